// One run of the client, headless, for the tests that kill it during an in-app purchase. It
// keeps its files in --home (so a later run is a restart), buys from the local app store of
// the bundle (the one a plain run uses) and talks to the operator at --server, its contact
// backup at --contact-backup and its social networks' pages at --social (as scripts/run
// names every service; those two are optional).
//
//   recharge_purchase_run --home DIR --server URL --buy PRODUCT [--stop-at TEXT]
//       logs in, launches the shell and buys the store product; with --stop-at it stops
//       itself (SIGSTOP) at the first log line holding TEXT, for its parent to kill it there
//   recharge_purchase_run --home DIR --server URL --tick
//       launches again, lets the store deliver what it kept and the first uploads end, then
//       moves the clock one resubmission period and waits for the upload that starts
//
// Exit codes: 0 done, 1 a wait ran out, 2 a bad command line or no local store, 3 a purchase
// that ran to its end without meeting TEXT.
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "app/BuiltScreens.h"
#include "app/DalmoClientAppDelegate.h"
#include "app/LaunchSettings.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/kits/storekit/AppStoreSimulator.h"
#include "platform/ui/MainLoopBridge.h"
#include "recharge/InAppRageIAPHelper.h"
#include "tests/support/FakeMediaEngine.h"
#include "tests/support/ui/UiDriver.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using platform::storekit::AppStoreSimulator;

struct RunOptions {
    std::string home;
    std::string server;
    std::optional<std::string> contactBackup;
    std::optional<std::string> social;
    std::string buy;
    std::string stopAt;
    bool tick = false;
};

std::optional<RunOptions> parse(int argc, char** argv) {
    RunOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--tick") {
            options.tick = true;
            continue;
        }
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        if (argument == "--home") options.home = value;
        else if (argument == "--server") options.server = value;
        else if (argument == "--contact-backup") options.contactBackup = value;
        else if (argument == "--social") options.social = value;
        else if (argument == "--buy") options.buy = value;
        else if (argument == "--stop-at") options.stopAt = value;
        else return std::nullopt;
    }
    if (options.home.empty() || options.server.empty() || options.tick == !options.buy.empty()) return std::nullopt;
    return options;
}

// Runs both loops until the condition holds; false when it does not within the limit (real
// time: answers travel over a socket).
bool pumpUntil(netphone::test::UiDriver& ui, const std::function<bool()>& done,
               std::chrono::seconds limit = 60s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        ui.drain();
        std::this_thread::sleep_for(5ms);
    }
    ui.drain();
    return true;
}

void logIn() {
    CommonFunc::SetLocalDataString(std::string("10001"), setting_key::zqid);
    CommonFunc::SetLocalDataString(std::string("123456"), setting_key::zqpsw);
    CommonFunc::SetLocalDataString(std::string("008613800138000"), "phone");
    PublicFunc::SetAccountCountryCodeAndName(std::string("+86"), std::string("中国"));
    CommonFunc::SetLocalDataString(std::string("1"), launch::isFirstLoad);
}

bool buy(netphone::test::UiDriver& ui, const std::string& product) {
    auto helper = InAppRageIAPHelper::sharedHelper();
    helper->setProductIdentifiers({product});
    helper->requestProducts();
    if (!pumpUntil(ui, [&] { return !helper->products().empty(); })) return false;
    helper->buyProduct(helper->products().front());
    return true;
}

bool deliverAndTick(netphone::test::UiDriver& ui) {
    auto helper = InAppRageIAPHelper::sharedHelper();
    const auto settled = [&] {
        return AppStoreSimulator::shared().unfinishedTransactions().empty() && helper->uploadsInFlight() == 0;
    };
    if (!pumpUntil(ui, settled)) return false;
    ui.advance(IAPHelper::kResubmitPeriod);
    return pumpUntil(ui, settled);
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = parse(argc, argv);
    if (!options) {
        std::cerr << "usage: recharge_purchase_run --home DIR --server URL [--contact-backup URL] [--social URL] "
                     "(--buy PRODUCT [--stop-at TEXT] | --tick)\n";
        return 2;
    }
    platform::ui::QtApplicationScope application(argc, argv);
    platform::Sandbox::useRoot(options->home);
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::setShared(clock);
    platform::RunLoop::resetMain(clock);
    netphone::test::UiDriver ui{clock};

    const std::string stopAt = options->stopAt;
    platform::Logger::shared().setSink([stopAt](platform::LogLevel, const std::string& line) {
        std::cerr << line << std::endl;
        if (!stopAt.empty() && line.find(stopAt) != std::string::npos) std::raise(SIGSTOP);
    });

    std::string problem;
    if (!AppStoreSimulator::shared().useLocalStore(&problem)) {
        std::cerr << "recharge_purchase_run: " << problem << "\n";
        return 2;
    }
    SoftPhoneController::share().setMediaEngineFactory([] { return std::make_unique<netphone::test::FakeMediaEngine>(); });
    if (!options->tick) logIn();
    installBuiltScreens();
    auto& app = DalmoClientAppDelegate::create({options->server, options->contactBackup, options->social});
    app.didFinishLaunchingWithOptions();
    ui.drain();
    // The recharge tab makes the purchase handler, as the shell does when it opens.
    app.setSelectedTab(3);
    ui.drain();

    int result = 0;
    if (options->tick) {
        result = deliverAndTick(ui) ? 0 : 1;
    } else if (!buy(ui, options->buy)) {
        result = 1;
    } else {
        // Only a kill ends a purchase that meets TEXT.
        pumpUntil(ui, [] { return false; }, 30s);
        result = 3;
    }
    DalmoClientAppDelegate::destroy();
    ui.drain();
    return result;
}
