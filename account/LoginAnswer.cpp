/*
 * Writes and clears the stored account through CommonFunc's local data, so every login path leaves
 * the same keys behind. It also makes the shell's follow-up calls after a login.
 */
#include "account/LoginAnswer.h"

#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/ServerAnswerResult.h"
#include "LogicLayer/source/SettingKeys.h"
#include "account/AccountSettingKeys.h"
#include "account/AccountShell.h"

#include <optional>

namespace login_answer {

namespace {
constexpr int kServiceConfigurationRetries = 10;
}  // namespace

void clearStoredAccount() {
    // Only these four keys are cleared. Others, such as callType and first, keep their values
    // until a later login writes them.
    for (const char* key : {account_key::phone, account_key::email, setting_key::zqid, setting_key::zqpsw})
        CommonFunc::SetLocalDataString(std::nullopt, key);
}

bool opensAccount(const platform::Value& reply) {
    // An accepted result with an empty "uid" still counts as not opening an account.
    return server_answer::accepted(reply) && !reply["uid"].asText().empty();
}

void storePhoneLogin(const platform::Value& reply, const std::string& password) {
    // The phone number stored is the server's "mobile" field, not the account text that was typed.
    CommonFunc::SetLocalDataString(reply["mobile"].asText(), account_key::phone);
    CommonFunc::SetLocalDataString(reply["uid"].asText(), setting_key::zqid);
    CommonFunc::SetLocalDataString(password, setting_key::zqpsw);
    CommonFunc::SetLocalDataString(reply["invite_template"].asText(), setting_key::sms_info);
    CommonFunc::SetLocalDataString(reply["first"].asText(), account_key::first);
    CommonFunc::SetLocalDataBoolen(true, account_key::show_tip_modify_password);
    // Automatic call mode.
    CommonFunc::SetLocalDataString(std::string("0"), account_key::callType);
}

void storeEmailLogin(const platform::Value& reply, const std::string& email, const std::string& password) {
    CommonFunc::SetLocalDataString(reply["uid"].asText(), setting_key::zqid);
    CommonFunc::SetLocalDataString(email, account_key::email);
    CommonFunc::SetLocalDataString(password, setting_key::zqpsw);
    CommonFunc::SetLocalDataBoolen(true, account_key::show_tip_modify_password);
    // An e-mail login always stores "0" for first, while a phone login stores whatever the
    // server's "first" field holds.
    CommonFunc::SetLocalDataString(std::string("0"), account_key::first);
    // Always direct.
    CommonFunc::SetLocalDataString(std::string("1"), account_key::callType);
}

void startPhoneAccountServices(AccountShell& shell) {
    // The budget of 10 and a counter of 0 are set before requestOutTimer is called, so it starts
    // from a fresh count.
    shell.setDisplayPhoneServer(0);
    shell.setNeedCountRequest(kServiceConfigurationRetries);
    shell.setICountRequest(0);
    shell.requestOutTimer();
}

void requestNewAccountData(AccountShell& shell) {
    shell.getTempletConfigure();
    shell.getRecharegeListData();
}

}  // namespace login_answer
