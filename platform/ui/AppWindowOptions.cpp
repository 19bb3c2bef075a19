#include "platform/ui/AppWindowOptions.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenRecorder.h"
#include "platform/ui/WindowCloseEndsProgram.h"
#include "platform/ui/WindowScale.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <iostream>

// The toolkit's own scale factor, which QT_SCALE_FACTOR sets when the application is made;
// QtGui exports the setter for a factor set later, before any window exists.
class Q_GUI_EXPORT QHighDpiScaling {
public:
    static void setGlobalFactor(qreal factor);
};

namespace platform::ui {

namespace {

bool onOffscreenPlatform() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

QScreen* screenNamed(const QString& name) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name) return screen;
    }
    return QGuiApplication::primaryScreen();
}

// Centres the window with its frame in the room its screen leaves, and says so on standard
// error when it does not fit there (a scale the person chose is kept). Moving a desktop window
// places its frame, so the frame measured before the application existed counts (in today's
// pixels: the room then and now give the ratio); without that measure it counts as none.
void placeCentred(QWidget& window, const std::optional<DesktopRoom>& desktop) {
    QScreen* screen = desktop ? screenNamed(desktop->screenName) : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect room = screen->availableGeometry();
    QMargins frame;
    if (desktop && desktop->room.width() > 0) {
        const double ratio = double(room.width()) / desktop->room.width();
        const auto scaled = [ratio](int side) { return static_cast<int>(std::ceil(side * ratio)); };
        frame = QMargins(scaled(desktop->frame.left()), scaled(desktop->frame.top()),
                         scaled(desktop->frame.right()), scaled(desktop->frame.bottom()));
    }
    const QSize outer = window.size().grownBy(frame);
    window.move(room.x() + std::max(0, (room.width() - outer.width()) / 2),
                room.y() + std::max(0, (room.height() - outer.height()) / 2));
    // Told in the screen's own pixels, as the person knows their screen.
    const double ratio = screen->devicePixelRatio();
    const auto pixels = [ratio](int side) { return static_cast<int>(std::lround(side * ratio)); };
    const std::string notice =
        WindowScale::overflowNotice(QSize(pixels(window.width()), pixels(window.height())),
                                    QSize(pixels(room.width()), pixels(room.height())),
                                    QMargins(pixels(frame.left()), pixels(frame.top()),
                                             pixels(frame.right()), pixels(frame.bottom())));
    if (!notice.empty())
        std::cerr << QCoreApplication::applicationName().toStdString() << ": " << notice << "\n";
}

}  // namespace

std::optional<AppWindowOptions> AppWindowOptions::parse(int argc, char** argv, std::string* error) {
    AppWindowOptions options;
    const auto fail = [error](const std::string& why) -> std::optional<AppWindowOptions> {
        if (error) *error = why;
        return std::nullopt;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--tall") {
            options.tall = true;
        } else if (arg == "--scale") {
            const std::string value = i + 1 < argc && argv[i + 1] ? argv[++i] : "";
            if (value != "1" && value != "2") return fail("--scale takes 1 or 2");
            options.scale = value == "1" ? 1 : 2;
        } else if (arg == "--screens") {
            const std::string value = i + 1 < argc && argv[i + 1] ? argv[++i] : "";
            if (value.empty() || value.rfind("--", 0) == 0) return fail("--screens needs a folder");
            options.screensFolder = std::filesystem::path(value);
        }
    }
    return options;
}

const char* AppWindowOptions::usage() {
    return "[--headless] [--screens DIR] [--scale 1|2] [--tall]";
}

const char* AppWindowOptions::help() {
    return "  --headless       no window: the screen is drawn offscreen\n"
           "  --screens DIR    writes a PNG of the screen into DIR after each change\n"
           "  --scale 1|2      the window at one or two device pixels per point (default: the\n"
           "                   largest scale at which it fits the screen)\n"
           "  --tall           the taller screen, 320x568 points (the 640x1136 mode), instead of\n"
           "                   320x480\n";
}

void AppWindowOptions::applyBeforeApplication() {
    if (headless) qputenv("QT_QPA_PLATFORM", "offscreen");
    Screen::main().setTallMode(tall);
    double windowScale = scale.value_or(2);
    if (!headless) {
        // Qt's own scale factor draws every widget and text at the window's scale, crisp
        // rather than magnified; a user's own setting wins.
        const QByteArray userFactor = qgetenv("QT_SCALE_FACTOR");
        if (!userFactor.isEmpty()) {
            bool ok = false;
            const double factor = userFactor.toDouble(&ok);
            if (!scale && ok && factor > 0) windowScale = factor;
        } else if (!scale && DesktopRoom::named()) {
            // The desktop's screens are read through the application about to be made.
            scaleFromDesktop = true;
            return;
        } else if (windowScale != 1) {
            qputenv("QT_SCALE_FACTOR", QByteArray::number(windowScale));
        }
    }
    Screen::main().setScale(WindowScale::pictureScale(windowScale));
}

void AppWindowOptions::applyToApplication() {
    if (!scaleFromDesktop) return;
    scaleFromDesktop = false;
    double windowScale = 2;
    if ((desktop = DesktopRoom::measure())) {
        const Rect points = Screen::main().bounds();
        windowScale = WindowScale::largestFitting(QSizeF(points.width(), points.height()),
                                                  desktop->room, desktop->frame);
    }
    if (windowScale != 1) {
        QHighDpiScaling::setGlobalFactor(windowScale);
        // Programs this one starts see the scale it runs at, as before.
        qputenv("QT_SCALE_FACTOR", QByteArray::number(windowScale));
    }
    Screen::main().setScale(WindowScale::pictureScale(windowScale));
}

bool AppWindowOptions::showWindow() const {
    // Shown on the offscreen platform too (headless makes it that), where it is drawn into
    // memory as into a window: a headless run paints, decodes and lays out what a person would see.
    QWidget& screen = Application::shared().screenWidget();
    const bool desktopWindow = !headless && !onOffscreenPlatform();
    if (desktopWindow) {
        placeCentred(screen, desktop);
        WindowCloseEndsProgram::install(screen);
    }
    Application::shared().showScreen();
    if (!desktopWindow) return false;
    screen.raise();
    screen.activateWindow();
    return true;
}

std::unique_ptr<ScreenRecorder> AppWindowOptions::makeScreenRecorder() const {
    if (!screensFolder) return nullptr;
    return std::make_unique<ScreenRecorder>(*screensFolder);
}

}  // namespace platform::ui
