#include "account/CommandLineLogin.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/ServerAnswerResult.h"
#include "account/AccountShell.h"
#include "account/LoginAnswer.h"

#include <QEventLoop>
#include <QTimer>

namespace {
constexpr char kChinaCode[] = "+86";
constexpr char kChinaName[] = "中国";
}  // namespace

CommandLineLogin::CommandLineLogin(std::string account, std::string password, AccountShell* shell)
    : shell_(shell), account_(std::move(account)), password_(std::move(password)) {
    request_.setDelegate(this);
}

bool CommandLineLogin::isEmailLogin() const { return account_.find('@') != std::string::npos; }

std::optional<std::string> CommandLineLogin::run() {
    login_answer::clearStoredAccount();
    platform::Value info{platform::Value::Dictionary{}};
    if (isEmailLogin()) {
        info.set("kEmailLoginEmail", account_);
        info.set("kEmailLoginPwd", password_);
        request_.requestHttpServerType(NetPhoneHttpTypeGet, NetPhoneServerTypeEmailLogin, info);
    } else {
        PublicFunc::SetAccountCountryCodeAndName(std::string(kChinaCode), std::string(kChinaName));
        info.set("kLoginAccount", account_);
        info.set("kLoginPwd", password_);
        request_.requestHttpServerType(NetPhoneHttpTypeGet, NetPhoneServerTypeLogin, info);
    }
    // The answer comes through the main run loop, which Qt's loop drives; the request client's
    // own time-out ends the wait when the server never answers.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
        if (answered_) loop.quit();
    });
    poll.start(20);
    loop.exec();
    return problem_;
}

void CommandLineLogin::requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                                   int serverType) {
    answered_ = true;
    if (!server_answer::accepted(reply)) {
        problem_ = returnString.empty() ? std::string("登陆失败") : returnString;
    } else if (!login_answer::opensAccount(reply)) {
        problem_ = "登陆失败";
    } else if (serverType == NetPhoneServerTypeEmailLogin) {
        login_answer::storeEmailLogin(reply, account_, password_);
    } else {
        login_answer::storePhoneLogin(reply, password_);
    }
    password_.assign(password_.size(), '\0');
}

void CommandLineLogin::requestNetPhoneServerFailed(int) {
    answered_ = true;
    problem_ = "no answer from the server";
}

void CommandLineLogin::startAccountServices() const {
    if (!shell_) return;
    // The template configuration and the goods list, which the login screen asks for as its
    // window closes, are left to the activation that follows the launch: it asks for both for
    // the account stored here, at the same moment.
    if (!isEmailLogin()) login_answer::startPhoneAccountServices(*shell_);
}
