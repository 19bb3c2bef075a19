// NetPhone: the client, as a person uses it.
//
//   NetPhone [--server URL] [--contact-backup URL] [--social URL] [--account ID] [--tall] [--scale 1|2]
//       opens the client in a window, centred, at the largest scale at which it fits the
//       screen (unless --scale or QT_SCALE_FACTOR says); closing it or Ctrl+Q ends the
//       client as Ctrl-C does; without a display it runs headless instead and says so
//   NetPhone --headless [--screens DIR] [--seconds N] [--server URL] [--account ID] [--tall]
//       runs offscreen for N seconds (default 5), writing a PNG of the screen into DIR after
//       each change, plus DIR/launch.png after the launch and DIR/exit.png at the end
//   NetPhone --help
//       prints what each option does (--tall: the taller screen, 320x568 points)
//
// The bundle is resources/ (or $NETPHONE_BUNDLE), the sandbox $NETPHONE_HOME. --server
// replaces the configuration's server address and the services placed on it; --contact-backup
// and --social do so for the contact-backup server and the social networks' server. --account logs
// the account in with the server before the launch, as the login screen does, so the client
// opens past registration with what that login stores; its password comes from
// $NETPHONE_ACCOUNT_PASSWORD, never from the command line, where other users could read it.
// A login the server refuses ends the program (exit code 1). Ctrl-C ends the client cleanly
// (the soft phone stopped, the windows closed). In-app purchases go to the local app store of
// the bundle's AppStoreSimulator.json (the one operator_sim checks receipts with).
#include "app/DalmoClientAppDelegate.h"
#include "app/ProgramLaunch.h"
#include "app/StopSignals.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/foundation/BackgroundPriority.h"
#include "platform/ui/AppWindowOptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainLoopBridge.h"
#include "platform/ui/ScreenRecorder.h"

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

namespace {

constexpr int kDefaultHeadlessSeconds = 5;
constexpr char kPasswordVariable[] = "NETPHONE_ACCOUNT_PASSWORD";

struct ProgramOptions {
    std::optional<std::string> server;
    std::optional<std::string> contactBackup;
    std::optional<std::string> social;
    std::optional<std::string> account;
    std::optional<int> seconds;
};

void printUsage(std::ostream& out) {
    out << "usage: NetPhone [--server URL] [--contact-backup URL] [--social URL] [--account ID] "
        << platform::ui::AppWindowOptions::usage() << " [--seconds N]\n"
        << "  --server URL     the operator's API server, and the services the configuration places on it\n"
        << "  --contact-backup URL, --social URL\n"
        << "                   the contact-backup server, the social networks' server\n"
        << "  --account ID     logs the account in with the server first; its password comes from $"
        << kPasswordVariable << "\n"
        << platform::ui::AppWindowOptions::help()
        << "  --seconds N      ends the program after N seconds (headless: default " << kDefaultHeadlessSeconds
        << ")\n";
}

int usage(const std::string& problem) {
    std::cerr << "NetPhone: " << problem << "\n";
    printUsage(std::cerr);
    return 2;
}

bool asksForHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return true;
    }
    return false;
}

std::optional<std::string> parse(int argc, char** argv, ProgramOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--server" || arg == "--contact-backup" || arg == "--social") {
            auto& address = arg == "--server" ? options.server
                            : arg == "--contact-backup" ? options.contactBackup : options.social;
            address = value();
            if (!address || address->rfind("http", 0) != 0) return arg + " needs an http address";
        } else if (arg == "--account") {
            options.account = value();
            if (!options.account || options.account->empty()) return "--account needs an account id";
        } else if (arg == "--seconds") {
            const auto text = value();
            char* end = nullptr;
            const long seconds = text ? std::strtol(text->c_str(), &end, 10) : 0;
            if (!text || *end != '\0' || seconds < 1 || seconds > 86400) return "--seconds takes 1 to 86400";
            options.seconds = static_cast<int>(seconds);
        } else if (arg == "--scale" || arg == "--screens") {
            ++i;  // the toolkit's options, with their values
        } else if (arg != "--headless" && arg != "--tall") {
            return "unknown argument " + arg;
        }
    }
    return std::nullopt;
}

void writeScreen(const std::optional<std::filesystem::path>& folder, const char* name) {
    if (!folder) return;
    const auto file = *folder / name;
    if (platform::ui::Application::shared().grabScreen().save(QString::fromStdString(file.string()))) {
        std::cout << file.string() << "\n";
    } else {
        std::cerr << "NetPhone: could not write " << file.string() << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    // From the start: an interrupt during the launch still ends the run cleanly.
    StopSignals stopSignals;
    if (asksForHelp(argc, argv)) {
        printUsage(std::cout);
        return 0;
    }
    std::string error;
    auto windowOptions = platform::ui::AppWindowOptions::parse(argc, argv, &error);
    if (!windowOptions) return usage(error);
    ProgramOptions options;
    if (auto problem = parse(argc, argv, options)) return usage(*problem);
    if (windowOptions->screensFolder) {
        std::error_code made;
        std::filesystem::create_directories(*windowOptions->screensFolder, made);
        if (made) return usage("cannot make " + windowOptions->screensFolder->string() + ": " + made.message());
    }

    // Work loaded in the background at launch yields to the first screen being drawn.
    platform::background_priority::enable(true);
    windowOptions->applyBeforeApplication();
    platform::ui::QtApplicationScope scope(argc, argv);
    windowOptions->applyToApplication();
    ProgramLaunch program;
    const DalmoClientAppDelegate::LaunchOptions servers{options.server, options.contactBackup, options.social};
    if (options.account) {
        const char* password = std::getenv(kPasswordVariable);
        if (!password || !*password) {
            std::cerr << "NetPhone: --account needs the password in $" << kPasswordVariable << "\n";
            return 2;
        }
        if (const auto problem = program.logIn(*options.account, password, servers)) {
            std::cerr << "NetPhone: the login of " << *options.account << " failed: " << *problem << "\n";
            return 1;
        }
        // Flushed: where the output is a pipe (scripts/run's) it is seen at once, not at the end.
        std::cout << "NetPhone: logged in as " << *options.account << std::endl;
    }
    auto recorder = windowOptions->makeScreenRecorder();
    program.launch(servers);

    bool headless = windowOptions->headless;
    // Headless too: the screen is then drawn offscreen.
    const bool windowOpened = windowOptions->showWindow();
    if (!headless && !windowOpened) {
        std::cerr << "NetPhone: no display to open the window on; running headless\n";
        headless = true;
    }
    platform::ui::MainLoopBridge::drain();
    writeScreen(windowOptions->screensFolder, "launch.png");

    stopSignals.onSignal([] { QApplication::quit(); });
    const std::optional<int> seconds = headless ? options.seconds.value_or(kDefaultHeadlessSeconds) : options.seconds;
    if (seconds) QTimer::singleShot(*seconds * 1000, [] { QApplication::quit(); });
    // The window may have been closed while the launch was still being drawn.
    const auto closedEarly = platform::ui::Application::shared().terminationStatus();
    const int result = closedEarly ? *closedEarly : QApplication::exec();

    platform::ui::MainLoopBridge::drain();
    writeScreen(windowOptions->screensFolder, "exit.png");
    recorder.reset();
    program.end();
    if (stopSignals.caught()) std::cout << "NetPhone: interrupted, stopped cleanly\n";
    return result;
}
