// The toolkit's gallery: every widget in its states, one screen per page.
//
//   ui_gallery [--page NAME] [--tall] [--zoom 2]   shows the pages in a window; the arrow
//                                                    keys (or space) page through, Esc quits
//   ui_gallery --headless --out DIR [--tall]         writes DIR/<Group>__<state>.png per page
//   ui_gallery --list                                names the pages
#include "platform/ui/Application.h"
#include "platform/ui/MainLoopBridge.h"
#include "platform/ui/Screen.h"
#include "tools/ui_gallery/Gallery.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace {

// Parsed command-line flags; the optionals tell an absent value from a given one.
struct Options {
    bool headless = false;
    bool list = false;
    bool tall = false;
    std::optional<std::string> out;
    std::optional<std::string> page;
    std::optional<std::string> zoom;
};

int usage(const std::string& problem) {
    std::cerr << "ui_gallery: " << problem << "\n"
              << "usage: ui_gallery [--page NAME] [--tall] [--zoom 2]\n"
              << "       ui_gallery --headless --out DIR [--tall]\n"
              << "       ui_gallery --list\n";
    // 2 is the exit status main returns for every usage problem.
    return 2;
}

// Returns the first problem as a message, or nullopt when every argument was accepted; options is
// filled as it goes.
std::optional<std::string> parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the next argument into `into`, failing when the flag is the last one, e.g.
        // `--out` alone.
        const auto value = [&](std::optional<std::string>& into) -> bool {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--list") {
            options.list = true;
        } else if (arg == "--tall") {
            options.tall = true;
        } else if (arg == "--out") {
            if (!value(options.out)) return "--out needs a folder";
        } else if (arg == "--page") {
            if (!value(options.page)) return "--page needs a page name";
        } else if (arg == "--zoom") {
            // Only the exact strings 1 and 2 pass; `--zoom 3` or `--zoom 2.0` is refused.
            if (!value(options.zoom) || (*options.zoom != "1" && *options.zoom != "2")) return "--zoom takes 1 or 2";
        } else {
            return "unknown argument " + arg;
        }
    }
    // --list alone is enough with --headless, since listing writes nothing.
    if (options.headless && !options.out && !options.list) return "--headless needs --out DIR";
    return std::nullopt;
}

void updateTitle(const gallery::Gallery& gallery) {
    // Position is shown 1-based: current() 0 with 12 pages reads (1/12).
    const auto& page = gallery.pages()[gallery.current()];
    platform::ui::Application::shared().screenWidget().setWindowTitle(
        QString::fromStdString("ui_gallery — " + page.name() + " (" + std::to_string(gallery.current() + 1) + "/" +
                               std::to_string(gallery.pages().size()) + ")"));
}

// Pages through the gallery with the keyboard in the real window.
void bindKeys(gallery::Gallery& gallery) {
    QWidget& screen = platform::ui::Application::shared().screenWidget();
    // Holds gallery by reference; main keeps it alive for as long as exec() runs.
    const auto move = [&gallery](int by) {
        // show() wraps, so Right on the last page goes to the first.
        gallery.show(static_cast<std::ptrdiff_t>(gallery.current()) + by);
        updateTitle(gallery);
    };
    for (auto key : {Qt::Key_Right, Qt::Key_Space, Qt::Key_PageDown}) {
        new QShortcut(QKeySequence(key), &screen, [move] { move(1); });  // owned by the screen
    }
    for (auto key : {Qt::Key_Left, Qt::Key_Backspace, Qt::Key_PageUp}) {
        new QShortcut(QKeySequence(key), &screen, [move] { move(-1); });
    }
    for (auto key : {Qt::Key_Escape, Qt::Key_Q}) {
        new QShortcut(QKeySequence(key), &screen, [] { QApplication::quit(); });
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (auto problem = parse(argc, argv, options)) return usage(*problem);
    // Must be set before the application scope makes the Qt application, which picks its platform
    // then; --list and --headless then need no display.
    if (options.headless || options.list) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A QT_SCALE_FACTOR already in the environment wins over --zoom.
    if (options.zoom && qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", options.zoom->c_str());
    platform::ui::Screen::main().setTallMode(options.tall);

    platform::ui::QtApplicationScope scope(argc, argv);
    gallery::Gallery gallery;
    if (gallery.pages().empty()) return usage("no pages are registered");

    if (options.list) {
        for (const auto& page : gallery.pages()) std::cout << page.name() << "\n";
        return 0;
    }
    // --out without --headless writes the files and then goes on to show the window.
    if (options.out) {
        const auto result = gallery.writeAll(*options.out);
        for (const auto& file : result.files) std::cout << file.string() << "\n";
        if (!result.ok()) {
            std::cerr << "ui_gallery: " << result.error << "\n";
            return 1;
        }
        if (options.headless) return 0;
    }

    // Reached only without --headless and --list, so an offscreen platform here was not set by
    // this program.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        return usage("no display to show the gallery on; write it with --headless --out DIR");
    }
    std::size_t first = 0;
    // --page takes either a full page name or a group name, through find().
    if (options.page) {
        const auto found = gallery.find(*options.page);
        if (!found) return usage("no page named " + *options.page + " (see --list)");
        first = *found;
    }
    gallery.show(static_cast<std::ptrdiff_t>(first));
    updateTitle(gallery);
    bindKeys(gallery);
    platform::ui::Application::shared().showScreen();
    // Runs until Esc or Q quits; its result is the exit status.
    return QApplication::exec();
}
