#pragma once
// The program's --account: the login a subscriber makes on the login screen, made before the
// launch without the screen. The same request goes to the operator and its answer is stored
// the same way, so the client starts with exactly the account a login would have left. An
// account number or phone number logs in as a China account (the country a number login
// needs on the login screen), an e-mail address as an e-mail login under the stored country.
#include "LogicLayer/source/NetPhoneServerController.h"

#include <optional>
#include <string>

class AccountShell;

class CommandLineLogin : public NetPhoneServerControllerDelegate {
public:
    // `shell`: what startAccountServices starts the account's services in (none: nothing).
    CommandLineLogin(std::string account, std::string password, AccountShell* shell);

    // Sends the login and waits for its answer on the main loop; nullopt on success, else
    // why the account was not stored (the server's text, or that no answer came).
    std::optional<std::string> run();
    // After the launch, before the application becomes active: what the shell starts for an
    // account that has just logged in and its activation does not (the caller-number display
    // query and the service configuration's retries of a number login).
    void startAccountServices() const;

    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                     int serverType) override;
    void requestNetPhoneServerFailed(int serverType) override;

private:
    bool isEmailLogin() const;

    AccountShell* const shell_;
    std::string account_;
    std::string password_;
    NetPhoneServerController request_;
    bool answered_ = false;
    std::optional<std::string> problem_;
};
