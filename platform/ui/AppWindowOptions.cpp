#include "platform/ui/AppWindowOptions.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScreenRecorder.h"

#include <QGuiApplication>
#include <QWidget>

namespace platform::ui {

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

void AppWindowOptions::applyBeforeApplication() const {
    if (headless) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own scale factor draws every widget, text and picture at two device pixels per
    // point, which gives a crisp 640x960 window; a user's own setting wins.
    if (!headless && scale > 1 && qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", "2");
    Screen::main().setTallMode(tall);
    Screen::main().setScale(scale);
}

bool AppWindowOptions::showWindow() const {
    // Shown on the offscreen platform too (headless makes it that), where it is drawn into
    // memory as into a window: a headless run paints, decodes and lays out what a person would see.
    QWidget& screen = Application::shared().screenWidget();
    Application::shared().showScreen();
    if (headless || QGuiApplication::platformName() == QLatin1String("offscreen")) return false;
    screen.raise();
    screen.activateWindow();
    return true;
}

std::unique_ptr<ScreenRecorder> AppWindowOptions::makeScreenRecorder() const {
    if (!screensFolder) return nullptr;
    return std::make_unique<ScreenRecorder>(*screensFolder);
}

}  // namespace platform::ui
