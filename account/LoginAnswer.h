#pragma once
// What a successful login leaves behind, shared by the login screen and the program's
// --account login so both leave the same stored account: the keys a login clears before it
// asks, the keys each answer writes, and the services the shell starts for a new account.
#include "platform/foundation/Value.h"

#include <string>

class AccountShell;

namespace login_answer {

// Logs the stored account out: phone number, e-mail address, user id and password removed.
void clearStoredAccount();

// The answer opens an account: result 0 and a user id.
bool opensAccount(const platform::Value& reply);

// A phone or account-number login (request type 5) the server accepted.
void storePhoneLogin(const platform::Value& reply, const std::string& password);
// An e-mail login (request type 6) the server accepted.
void storeEmailLogin(const platform::Value& reply, const std::string& email, const std::string& password);

// What the shell does for an account that has just logged in with its number: the caller-number
// display service queried, the service configuration asked for again with up to 10 retries.
void startPhoneAccountServices(AccountShell& shell);
// What the shell asks for once the login window has gone: the template configuration and the
// recharge goods list.
void requestNewAccountData(AccountShell& shell);

}  // namespace login_answer
