#pragma once
// The NetPhone program's launch once Qt runs, and its end: with an account, its login with the
// operator first, as the login screen does; then the local app store, the desktop's link
// openers, the built screens, alert views for the screens' message boxes, the application
// delegate and its launch, the logged-in account's services, the application's finished
// launch. The program runs it; the start benchmark times the same steps.
#include "app/DalmoClientAppDelegate.h"

#include <memory>
#include <optional>
#include <string>

class CommandLineLogin;

namespace platform::ui {
class AlertViewPresenter;
}

class ProgramLaunch {
public:
    ProgramLaunch();
    ~ProgramLaunch();
    ProgramLaunch(const ProgramLaunch&) = delete;
    ProgramLaunch& operator=(const ProgramLaunch&) = delete;

    // Before the launch: logs the account in with the server of `servers`; nullopt on success,
    // else why not (the server's text, or that no answer came).
    std::optional<std::string> logIn(const std::string& account, const std::string& password,
                                     const DalmoClientAppDelegate::LaunchOptions& servers);
    // The launch itself, on the main thread; the delegate's first screens are then laid out.
    DalmoClientAppDelegate& launch(const DalmoClientAppDelegate::LaunchOptions& servers);
    // Ends what launch() started: the delegate (its soft phone and windows), the built screens
    // and the alert views. Once; the destructor does it when nobody did.
    void end();

private:
    std::unique_ptr<CommandLineLogin> login_;
    std::shared_ptr<platform::ui::AlertViewPresenter> alerts_;
    bool launched_ = false;
};
