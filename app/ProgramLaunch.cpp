/*
 * Runs the launch steps in a fixed order and undoes them once. logIn makes and keeps a login only
 * when it succeeds. launch sets up the store, link openers, built screens and the shared alert
 * presenter before it creates the delegate. end tears down the delegate, screens and presenter,
 * and only after a launch.
 */
#include "app/ProgramLaunch.h"

#include "account/CommandLineLogin.h"
#include "app/BuiltScreens.h"
#include "app/DesktopLinkOpeners.h"
#include "app/LaunchSettings.h"
#include "app/TabWiring.h"
#include "platform/foundation/Bundle.h"
#include "platform/kits/storekit/AppStoreSimulator.h"
#include "platform/ui/AlertViewPresenter.h"
#include "platform/ui/Application.h"

#include <iostream>

namespace {

// Picks out the three addresses the client configuration needs from the launch options.
launch::ServerAddresses addressesOf(const DalmoClientAppDelegate::LaunchOptions& servers) {
    return {servers.serverAddress, servers.contactBackupAddress, servers.socialAddress};
}

}  // namespace

ProgramLaunch::ProgramLaunch() = default;

ProgramLaunch::~ProgramLaunch() { end(); }

void ProgramLaunch::end() {
    if (!launched_) return;
    // Cleared first, so a second end(), or the destructor after an explicit end, does nothing.
    launched_ = false;
    DalmoClientAppDelegate::destroy();
    releaseBuiltScreens();
    platform::AlertPresenter::setShared(nullptr);
}

std::optional<std::string> ProgramLaunch::logIn(const std::string& account, const std::string& password,
                                                const DalmoClientAppDelegate::LaunchOptions& servers) {
    // The request goes to the configured server with the configuration's keys.
    launch::initClientConfigure(platform::Bundle::main(), addressesOf(servers));
    login_ = std::make_unique<CommandLineLogin>(account, password, &appAccountShell());
    auto problem = login_->run();
    // A failed login is dropped, so launch() starts no account services for it.
    if (problem) login_.reset();
    return problem;
}

DalmoClientAppDelegate& ProgramLaunch::launch(const DalmoClientAppDelegate::LaunchOptions& servers) {
    std::string storeProblem;
    // A store that cannot be used only logs its reason; the launch goes on without it.
    if (!platform::storekit::AppStoreSimulator::shared().useLocalStore(&storeProblem)) {
        std::cerr << "NetPhone: in-app purchase unavailable: " << storeProblem << "\n";
    }
    registerDesktopLinkOpeners();
    installBuiltScreens();
    // The message boxes of the screens show as alert views.
    alerts_ = std::make_shared<platform::ui::AlertViewPresenter>();
    platform::AlertPresenter::setShared(alerts_);
    // Set before the delegate is created, so the destructor's end() also runs if a later step
    // throws.
    launched_ = true;
    auto& delegate = DalmoClientAppDelegate::create(servers);
    delegate.didFinishLaunchingWithOptions();
    // Account services start only after the delegate has launched, and only for a login that
    // succeeded.
    if (login_) login_->startAccountServices();
    platform::ui::Application::shared().finishLaunching();
    return delegate;
}
