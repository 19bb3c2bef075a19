#pragma once
// The operator's default answers: a test account with its balance, the configurations, the
// recharge goods and the system messages, with the Chinese texts the real server sends. The
// account's password can change (change-password request), so the set is guarded.
#include "tools/operator_sim/http/ApiConfig.h"
#include "tools/operator_sim/http/HttpServerReply.h"
#include "tools/operator_sim/http/RawHttpRequest.h"
#include "tools/operator_sim/http/RequestSignature.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>
#include <vector>

namespace operator_sim {

struct TestAccount {
    std::string phone = "13800138000";
    std::string uid = "10001";
    std::string password = "123456";
    std::string email = "test@example.com";
    std::string basicBalance = "12.50";
    std::string giftBalance = "3.00";
    std::string validDate = "2030-12-31";
};

class DefaultDataSet {
public:
    using Json = nlohmann::ordered_json;

    static constexpr const char* kDefaultConfigFlag = "df-1";
    static constexpr const char* kServiceConfigFlag = "sc-1";
    static constexpr const char* kTemplateConfigFlag = "tc-1";

    TestAccount account() const;
    void setAccount(TestAccount account);

    // The answer to a request whose signature has been checked.
    HttpServerReply answer(const RawHttpRequest& request, SignatureStatus signature,
                           const ApiConfig& config);

    static Json defaultConfig();
    static Json serviceConfig();
    static Json templateConfig();
    static Json goodsList();
    static Json systemMessages();

private:
    Json answerGet(const RawHttpRequest& request, const ApiConfig& config);
    Json answerCommonInterface(const RawHttpRequest& request);
    bool isAccount(const std::string& id) const;          // phone, uid or e-mail
    bool isPasswordDigest(const std::string& digest) const;
    // The test account or an account registered by e-mail, by phone, uid or e-mail address.
    const TestAccount* findAccount(const std::string& id) const;
    Json registerByEmail(const std::string& email, const std::string& password);

    mutable std::mutex mutex_;
    TestAccount account_;
    std::vector<TestAccount> registered_;  // by e-mail, in order; uids from 10003 on
};

} // namespace operator_sim
