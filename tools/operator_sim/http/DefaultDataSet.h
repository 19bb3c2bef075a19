#pragma once
// The operator's default answers: a test account with its balance (and two more accounts to
// switch to: an e-mail account and a second phone account), the configurations, the
// recharge goods and the system messages, with the Chinese texts the real server sends. The
// account's password can change (change-password request), so the set is guarded.
#include "tools/operator_sim/http/ApiConfig.h"
#include "tools/operator_sim/http/HttpServerReply.h"
#include "tools/operator_sim/http/RawHttpRequest.h"
#include "tools/operator_sim/http/RequestSignature.h"

// The declarations only: this header reaches every test that runs the operator, and few of
// them touch the answers' JSON, which costs seconds of compile time per source file.
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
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
    // Caller-number display service: 0 not subscribed, 1 on, 2 subscribed and off; renewal
    // flag 2 on, anything else off; the end of the paid period.
    int showNumberStatus = 0;
    int showNumberFlag = 0;
    std::string showNumberRenewalTime;
    // Whether the service configuration sent to the account offers the new user's free trial;
    // false: an account past its trial, sent no offer.
    bool freeTrial = true;
};

// A prepaid recharge card the charge order with "syncflag" "y" accepts once, crediting its
// value to the basic balance. The service's own cards carry "1" as their number.
struct RechargeCard {
    std::string number;
    std::string password;
    int yuan = 0;
    bool used = false;
};

// A product of the app store the client buys call credit from, as the goods list offers it.
struct AppStoreProduct {
    std::string productID;
    int cents = 0;
    std::string title;
};

class DefaultDataSet {
public:
    using Json = nlohmann::ordered_json;

    // The e-mail account (no phone) and the second China phone account.
    static TestAccount emailAccount();
    static TestAccount secondPhoneAccount();
    // The verification code /mobile/change_phone sends to a number.
    static std::string verificationCodeFor(const std::string& phone);

    DefaultDataSet();

    TestAccount account() const;
    void setAccount(TestAccount account);
    // Another subscriber, known to the login by uid, phone or e-mail.
    void addAccount(TestAccount account);
    void addRechargeCard(RechargeCard card);
    // The app store whose receipts "ios_charge" accepts: its public key (Base64 DER) and the
    // products the goods list then offers as "apple" goods.
    void setAppStore(std::string publicKey, std::vector<AppStoreProduct> catalogue);
    // The store of a local run (the client's AppStoreSimulator.json): its public key and its
    // products at their prices; false, with *error, for a text that is no such store.
    bool setAppStore(const std::string& localStoreJson, std::string* error = nullptr);
    // Store transactions credited so far.
    std::vector<std::string> creditedStoreTransactions() const;
    std::vector<RechargeCard> rechargeCards() const;
    // Any account the operator knows, by phone, uid or e-mail address.
    std::optional<TestAccount> accountFor(const std::string& id) const;
    // Whether the id (phone, uid or e-mail) names an account whose password has this MD5 hex.
    bool acceptsPasswordDigest(const std::string& id, const std::string& digest) const;

    // The answer to a request whose signature has been checked.
    HttpServerReply answer(const RawHttpRequest& request, SignatureStatus signature,
                           const ApiConfig& config);

    static constexpr const char* kShowNumberFee = "6";

    // `site`: the address the pages of the mobile web site are served from (the tariff page);
    // `sipHost`/`sipPort`: the SIP server handed out for direct calls. Each configuration's
    // "flag" follows its content (addresses and ports included): a client that sends back
    // the flag of what is served now is answered 101 "配置未更新", any other gets it whole.
    static Json defaultConfig(const std::string& site = "http://127.0.0.1",
                              const std::string& sipHost = "127.0.0.1", int sipPort = 5060);
    // Where this server is reached (set when it starts).
    void setSiteAddress(std::string address);
    // The SIP server the configuration hands out (127.0.0.1:5060 until set).
    void setDirectCallServer(std::string host, int port);
    // A text message the operator sent to a subscriber's phone (the password of a phone
    // registration or of a forgotten password, the code that confirms a new number).
    struct SentSms {
        std::string phone;
        std::string text;
    };
    std::vector<SentSms> sentSms() const;
    // Called with each text message as it is sent, on the thread of the request that sent it
    // (with the data set held: it must not call back into it).
    void setSmsListener(std::function<void(const SentSms&)> listener);
    static Json serviceConfig();
    static Json templateConfig();
    static Json goodsList();
    static Json systemMessages();

private:
    Json answerGet(const RawHttpRequest& request, const ApiConfig& config);
    Json answerCommonInterface(const RawHttpRequest& request);
    // The service configuration as served to `uid`: without the free trial's offer
    // ("reg_award_switch" "false") for an account past its trial, else serviceConfig().
    Json serviceConfigFor(const std::string& uid) const;
    bool isAccount(const std::string& id) const;          // phone, uid or e-mail
    // The test account, the preset ones or an account registered by e-mail, by phone, uid or
    // e-mail address.
    const TestAccount* findAccount(const std::string& id) const;
    TestAccount* findAccount(const std::string& id);
    // The account of `id` when the digest is that of its password.
    TestAccount* signedInAccount(const std::string& id, const std::string& digest);
    Json changePhone(const RawHttpRequest& request);
    Json bindNewPhone(const RawHttpRequest& request);
    Json registerByEmail(const std::string& email, const std::string& password);
    Json registerByPhone(const std::string& phone);
    Json chargeCard(const std::string& number, const std::string& password);
    // A charge order for the payment client (its order id and notify address) or the
    // bank-card plugin (the four merchant fields), by the pay type's code.
    Json chargeOrder(const std::string& payType);
    Json iosCharge(const Json& biz);
    Json goodsWithAppStore() const;

    mutable std::mutex mutex_;
    TestAccount account_;
    std::vector<TestAccount> presets_;     // the e-mail and the second phone account
    std::vector<TestAccount> registered_;  // by e-mail or phone, in order; uids from 10003 on
    std::vector<SentSms> sentSms_;
    std::function<void(const SentSms&)> smsListener_;
    void sendSms(std::string phone, std::string text);
    std::string sipHost_ = "127.0.0.1";
    int sipPort_ = 5060;
    std::vector<RechargeCard> cards_{
        {"12345678901234567", "123456789012345678", 50},      // mobile: 17 / 18
        {"22345678901234567", "223456789012345678", 50},      // mobile: 17 / 18
        {"123456789012345", "1234567890123456789", 100},      // unicom: 15 / 19
        {"1234567890123456789", "123456789012345678", 30},    // telecom: 19 / 18
        {"1", "8888666677", 100},                             // own card: password only
    };
    Json showNumber(TestAccount& account, const std::string& operate);
    Json checkIn(const std::string& uid);
    std::map<std::string, long long> checkInDays_;  // uid -> server day of its last check-in
    std::string siteAddress_ = "http://127.0.0.1";
    std::map<std::string, std::string> pendingPhone_;  // uid -> number a code was sent to
    int nextOrder_ = 1;
    std::string appStoreKey_;
    std::vector<AppStoreProduct> appStoreCatalogue_;
    std::vector<std::string> creditedTransactions_;
};

} // namespace operator_sim
