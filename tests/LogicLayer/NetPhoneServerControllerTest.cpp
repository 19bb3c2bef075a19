// The server request client against the local operator's HTTP API (tools/operator_sim),
// started in-process on 127.0.0.1 with an ephemeral port. Assertions are on what went over the
// wire, as the server recorded it, and on what reached the delegate.
#include "LogicLayer/source/BizJsonWriter.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/NetPhoneServerController.h"
#include "platform/device/DeviceInfo.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Reachability.h"
#include "tests/support/LoopbackPorts.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/operator/OperatorClientSettings.h"
#include "tools/operator_sim/http/HttpApiServer.h"
#include "tools/operator_sim/http/SimDigest.h"
#include "tests/support/ScopedLogSink.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <sstream>
#include <thread>

using namespace std::chrono_literals;
using operator_sim::HttpApiServer;
using operator_sim::HttpServerReply;
using operator_sim::RecordedRequest;
using operator_sim::SignatureStatus;
using platform::RunLoop;
using netphone::test::HeldLoopbackPort;
using netphone::test::pointClientAtOperator;
using platform::Value;

namespace {

// Fixed keys shared by the simulated server's configuration and the expected values below, so the
// server can check signatures and decipher RC4 fields the client sends.
constexpr const char* kKey = "test-key-K";
constexpr const char* kSecret = "t3st-s3cr#t!";
constexpr const char* kNumberKey = "num-key-12ab";

// Builds a dictionary Value from literal pairs, keeping the test tables short.
Value dict(std::initializer_list<std::pair<const char*, Value>> entries) {
    Value value{Value::Dictionary{}};
    for (const auto& [key, element] : entries) value.set(key, element);
    return value;
}

// Expected digests and ciphers come from the simulator's own helpers rather than the client's, so
// the client is checked against an independent implementation.
std::string md5(const std::string& text) { return operator_sim::md5Hex(text); }
std::string rc4(const std::string& text) { return operator_sim::rc4CipherHex(text, kKey).value(); }

// Records every callback with its arguments and the calling thread; onCallback runs after the
// record is stored, so tests can count callbacks or act inside them.
struct RecordingDelegate : NetPhoneServerControllerDelegate {
    struct Finish {
        Value reply;
        std::string text;
        int type;
    };
    std::vector<Finish> finishes;
    std::vector<int> failures;
    std::vector<std::thread::id> threads;
    std::function<void()> onCallback;

    void requestNetPhoneServerFinish(const Value& reply, const std::string& text, int type) override {
        finishes.push_back({reply, text, type});
        threads.push_back(std::this_thread::get_id());
        if (onCallback) onCallback();
    }
    void requestNetPhoneServerFailed(int type) override {
        failures.push_back(type);
        threads.push_back(std::this_thread::get_id());
        if (onCallback) onCallback();
    }
    // Finishes and failures together, the count the wait helpers poll.
    std::size_t callbacks() const { return finishes.size() + failures.size(); }
};

operator_sim::ApiConfig testConfig() {
    operator_sim::ApiConfig config;
    config.publicKey = kKey;
    config.appSignSecret = kSecret;
    config.numberServiceKey = kNumberKey;
    return config;
}

class ServerControllerTest : public ::testing::Test {
protected:
    // Starts the simulator on an ephemeral loopback port and points the client at it. It also
    // stores the app id that type 18 sends as "id", fixes the network type to WiFi (netmode
    // "wifi"), and fixes the machine identifier and hardware address behind ptype and type 20's
    // device_id.
    ServerControllerTest() : server_(testConfig()) {
        std::string error;
        EXPECT_TRUE(server_.start(0, "127.0.0.1", &error)) << error;
        pointClientAtOperator(server_);
        const std::pair<const char*, std::string> settings[] = {
            {"kAppStoreId", "123456789"},
            {"kNumberServiceAddress", server_.baseUrl()},
            {"kAppStoreLookupAddress", server_.baseUrl() + "/"},
        };
        for (const auto& [key, value] : settings) CommonFunc::SetLocalDataString(value, key);
        platform::Reachability::setShared(reachability_);
        platform::DeviceInfo::shared().setMachineIdentifier("iPhone3,3");
        platform::DeviceInfo::shared().setHardwareAddress(
            std::array<unsigned char, 6>{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F});
        // The delegate is a plain member, and the controller only gets its address.
        controller_->setDelegate(&delegate_);
    }
    // The controller goes first so nothing it started can call back while the shared HTTP client,
    // the server and the shared reachability are torn down.
    ~ServerControllerTest() override {
        controller_.reset();
        platform::HttpClient::resetShared();
        server_.stop();
        platform::Reachability::setShared(nullptr);
        platform::DeviceInfo::resetShared();
    }

    void request(int kind, int type, const Value& info) {
        controller_->requestHttpServerType(kind, type, info);
    }
    // Callbacks are delivered on the main run loop, so the test must pump it; false means the
    // count was not reached within the timeout.
    bool waitForCallbacks(std::size_t count, std::chrono::milliseconds timeout = 10s) {
        return RunLoop::main().runUntil([&] { return delegate_.callbacks() >= count; }, timeout);
    }
    // The predicate never holds, so the loop runs the whole span and delivers anything queued,
    // which lets tests prove that no callback arrives.
    void runMainLoopFor(std::chrono::milliseconds span) {
        RunLoop::main().runUntil([] { return false; }, span);
    }
    // Sends, waits for the delegate, and gives the one request the server saw.
    RecordedRequest roundTrip(int kind, int type, const Value& info) {
        const std::size_t before = server_.requestCount();
        const std::size_t callbacks = delegate_.callbacks();
        request(kind, type, info);
        EXPECT_TRUE(waitForCallbacks(callbacks + 1)) << "no callback for type " << type;
        const auto requests = server_.requests();
        EXPECT_EQ(requests.size(), before + 1) << "type " << type;
        return requests.empty() ? RecordedRequest{} : requests.back();
    }

    netphone::test::TestSandbox sandbox_;
    HttpApiServer server_;
    // Shared with the platform, so tests can change the network type the controller sees between
    // requests.
    std::shared_ptr<platform::FixedReachability> reachability_ =
        std::make_shared<platform::FixedReachability>(platform::NetworkType::WiFi);
    RecordingDelegate delegate_;
    // Held by pointer so tests can destroy the controller mid-test or from a callback.
    std::unique_ptr<NetPhoneServerController> controller_ = std::make_unique<NetPhoneServerController>();
};

// ---------------------------------------------------------------------------------------
// Every GET type: path, parameter names in order, values, signature.

constexpr const char* kSign = "{sign}";  // checked by the server
// Expected-value placeholder: the received value must pass isSerialNumber instead of matching a
// literal.
constexpr const char* kSn = "{sn}";      // a fresh non-negative 31-bit decimal

// Expected shape of one GET. The query pairs are in wire order; kSign means the value must equal
// the signature the server computed, and signature is what the server must have concluded about
// it.
struct GetCase {
    int type;
    Value info;
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;
    SignatureStatus signature = SignatureStatus::Valid;
};

// One row for each GET type 1 to 24. Passwords appear as md5 digests or RC4 hex depending on the
// type. Invite, v, pv and brandid are not in info, so they come from the controller's settings.
// Types 17 and 18 are unsigned, and type 21's percent-encoded suggestion must arrive decoded.
std::vector<GetCase> getCases() {
    const std::string pt = "iPhone 4 (CDMA)";
    return {
        {1, dict({{"kRegPhone", "13900001111"}, {"kRegInvitedFlag", "1"}, {"kRegInvitedWay", "sms"}}),
         "/mobile/register",
         {{"phone", "13900001111"}, {"invite", "inv01"}, {"v", "2.1.0"}, {"pv", "linux"},
          {"sign", kSign}, {"brandid", "vaso"}, {"device_id", ""}, {"invitedflag", "1"},
          {"invitedway", "sms"}}},
        {2, dict({{"kEmailRegEmail", "a+b@example.cn"}, {"kEmailRegPwd", "pässwort"},
                  {"kEmailRegMacAddress", "00:11:22:33:44:55"}, {"kEmailRegInvitedFlag", "0"},
                  {"kEmailRegInvitedWay", "none"}}),
         "/mobile/emailreg",
         {{"account", "a+b@example.cn"}, {"password", rc4("pässwort")}, {"invite", "inv01"},
          {"v", "2.1.0"}, {"pv", "linux"}, {"sign", kSign}, {"brandid", "vaso"},
          {"device_id", "00:11:22:33:44:55"}, {"invitedflag", "0"}, {"invitedway", "none"}}},
        {3, dict({{"kSimRegOldPhone", "13700000000"}, {"kSimRegPhoneType", "iphone"},
                  {"kSimRegNetType", "wifi"}, {"kSimRegMobileType", "46000"},
                  {"kSimRegIMSI", "460001234567890"}}),
         "/getnum",
         {{"oldphone", "13700000000"}, {"invite", "inv01"}, {"brandid", "vaso"},
          {"phone_type", "iphone"}, {"net_type", "wifi"}, {"mobile_type", "46000"},
          {"imsi", "460001234567890"}, {"sign", kSign}}},
        {4, dict({{"kSimRegSid", "sid9"}, {"kSimRegPhoneType", "iphone"}, {"kSimRegNetType", "3g"},
                  {"kSimRegMobileType", "46001"}, {"kSimRegIMSI", "460011"},
                  {"kSimRegTime", "2024-01-01 10:00:00"}, {"kSimRegPhoneNum", "13800138000"}}),
         "/auto/reg",
         {{"sid", "sid9"}, {"invite", "inv01"}, {"pv", "linux"}, {"v", "2.1.0"}, {"brandid", "vaso"},
          {"phone_type", "iphone"}, {"net_type", "3g"}, {"mobile_type", "46001"}, {"imsi", "460011"},
          {"time", "2024-01-01 10:00:00"}, {"phonenumber", "13800138000"}, {"sign", kSign},
          {"device_id", ""}}},
        {5, dict({{"kLoginAccount", "13800138000"}, {"kLoginPwd", "123456"}}),
         "/mobile/login",
         {{"account", "13800138000"}, {"pwd", md5("123456")}, {"v", "2.1.0"}, {"pv", "linux"},
          {"sign", kSign}, {"brandid", "vaso"}, {"netmode", "wifi"}, {"ptype", pt}}},
        {6, dict({{"kEmailLoginEmail", "test@example.com"}, {"kEmailLoginPwd", "123456"}}),
         "/mobile/emaillogin",
         {{"account", "test@example.com"}, {"password", md5("123456")}, {"v", "2.1.0"},
          {"pv", "linux"}, {"sign", kSign}, {"brandid", "vaso"}}},
        {7, dict({{"kCallAccount", "10001"}, {"kCallPwd", "123456"}, {"kCallPhone", "02088886666"}}),
         "/mobile/call",
         {{"zqid", "10001"}, {"pwd", md5("123456")}, {"called_number", "02088886666"},
          {"sign", kSign}, {"pv", "linux"}, {"v", "2.1.0"}, {"brandid", "vaso"}}},
        {8, dict({{"kChangePhoneAccount", "10001"}, {"kChangePhonePwd", "123456"},
                  {"kChangePhoneNewPhone", "13911112222"}}),
         "/mobile/change_phone",
         {{"zqid", "10001"}, {"pwd", md5("123456")}, {"new_phone", "13911112222"}, {"sign", kSign},
          {"pv", "linux"}, {"v", "2.1.0"}, {"brandid", "vaso"}}},
        {9, dict({{"kBindNewPhoneAccount", "10001"}, {"kBindNewPhonePwd", "123456"},
                  {"kBindNewPhoneCode", "8642"}}),
         "/mobile/bind_new_phone",
         {{"zqid", "10001"}, {"pwd", md5("123456")}, {"code", "8642"}, {"sign", kSign},
          {"pv", "linux"}, {"v", "2.1.0"}, {"brandid", "vaso"}}},
        {10, dict({{"kSearchBalanceAccount", "10001"}, {"kSearchBalancePwd", "123456"}}),
         "/mobile/search_balance",
         {{"zqid", "10001"}, {"pwd", md5("123456")}, {"sign", kSign}, {"pv", "linux"},
          {"v", "2.1.0"}, {"brandid", "vaso"}}},
        {11, dict({{"kFindPwdAccount", "13800138000"}}), "/mobile/find_password",
         {{"phone", "13800138000"}, {"sign", kSign}, {"brandid", "vaso"}}},
        {12, dict({{"kEmailFindPwdEmail", "test@example.com"}}), "/mobile/email_find_password",
         {{"account", "test@example.com"}, {"sign", kSign}, {"brandid", "vaso"}}},
        {13, dict({{"kModifyPwdAccount", "10001"}, {"kModifyPwdOldPwd", "123456"},
                   {"kModifyPwdNewPwd", "123456"}}),
         "/mobile/change_password",
         {{"brandid", "vaso"}, {"uid", "10001"}, {"oldpwd", rc4("123456")},
          {"newpwd", rc4("123456")}, {"v", "2.1.0"}, {"pv", "linux"}, {"sign", kSign}}},
        {14, dict({{"kDisplayPhoneAccount", "10001"}, {"kDisplayPhonePwd", "123456"},
                   {"kDisplayPhoneOperate", "1"}}),
         "/mobile/openService",
         {{"uid", "10001"}, {"pwd", md5("123456")}, {"operate", "1"}, {"sign", kSign},
          {"brandid", "vaso"}}},
        {15, dict({{"kShowPhoneAccount", "10001"}, {"kShowPhonePwd", "123456"},
                   {"kShowPhoneOperate", "0"}}),
         "/mobile/shownumber",
         {{"uid", "10001"}, {"pwd", md5("123456")}, {"operate", "0"}, {"sign", kSign},
          {"brandid", "vaso"}, {"sn", kSn}}},
        {16, dict({{"kRechargeSrc", "35"}, {"kRechargeZqid", "10001"}, {"kRechargePaytype", "1"},
                   {"kRechargeGoodtype", "2"}, {"kRechargeMoney", "50"},
                   {"kRechargeCardno", "1234567890123456"}, {"kRechargeCardPwd", "987654321"},
                   {"kRechargeBuynum", "1"}, {"KRechargeGoodGroup", "50"}}),
         "/charge",
         {{"src", "35"}, {"zqid", "10001"}, {"paytype", "1"}, {"goodstype", "2"}, {"money", "50"},
          {"cardno", "1234567890123456"}, {"cardpwd", "987654321"}, {"pv", "linux"},
          {"v", "2.1.0"}, {"sign", kSign}, {"buynum", "1"}, {"brandid", "vaso"},
          {"moneygroup", "50"}}},
        {17, dict({}), "/sysmsg/",
         {{"pv", "linux"}, {"v", "2.1.0"}, {"partner", "zq"}, {"zqid", ""}, {"brandid", "vaso"},
          {"netmode", "wifi"}, {"ptype", pt}},
         SignatureStatus::NotSigned},
        {18, dict({}), "/lookup", {{"id", "123456789"}}, SignatureStatus::NotSigned},
        {19, dict({{"kMacAddress", "00:1A:2B:3C:4D:5E"}, {"kNotifyTime", "1700000000"}}),
         "/mobile/trackmac",
         {{"brandid", "vaso"}, {"mac", rc4("00:1A:2B:3C:4D:5E")}, {"notify_time", "1700000000"},
          {"sign", kSign}, {"pv", "linux"}, {"v", "2.1.0"}}},
        {20, dict({}), "/mobile/recordinstall",
         {{"brandid", "vaso"}, {"channel_id", "inv01"}, {"device_id", "0A:1B:2C:3D:4E:5F"},
          {"pv", "linux"}, {"v", "2.1.0"}, {"sign", kSign}}},
        {21, dict({{"KSuggestionAccount", "10001"}, {"kSuggestionPassword", md5("123456")},
                   {"KSuggestionsContentStr", "%E5%BE%88%E5%A5%BD%20ok"}}),
         "/mobile/submit_suggestion",
         {{"uid", "10001"}, {"pwd", md5("123456")}, {"v", "2.1.0"}, {"pv", "linux"},
          {"sign", kSign}, {"brandid", "vaso"}, {"suggestions", "很好 ok"}}},
        {22, dict({{"kServiceConfigAccount", "10001"}, {"kServiceConfigPwd", "123456"}}),
         "/mobile/serviceconfig",
         {{"v", "2.1.0"}, {"pv", "linux"}, {"sign", kSign}, {"uid", "10001"},
          {"pwd", md5("123456")}, {"brandid", "vaso"}}},
        {23, dict({{"KServiceDefaultConfigAccount", "10001"}, {"KServiceDefaultConfigPwd", "123456"}}),
         "/mobile/defaultconfig",
         {{"v", "2.1.0"}, {"pv", "linux"}, {"sign", kSign}, {"uid", "10001"},
          {"pwd", md5("123456")}, {"brandid", "vaso"}, {"sn", kSn}}},
        {24, dict({{"kPushFeedbackAccount", "10001"}, {"kPushFeedbackPWD", ""},
                   {"kPushFeedbackPushid", "p77"}}),
         "/mobile/push_feedback",
         {{"v", "2.1.0"}, {"pv", "linux"}, {"sign", kSign}, {"uid", "10001"}, {"pwd", ""},
          {"brandid", "vaso"}, {"push_id", "p77"}, {"sn", kSn}}},
    };
}

bool isSerialNumber(const std::string& text) {
    // At most 10 digits keeps std::stoll in range. A sign is refused because '-' is not a digit,
    // so "2147483647" passes while "2147483648" and "-1" fail.
    if (text.empty() || text.size() > 10 || !std::all_of(text.begin(), text.end(), ::isdigit)) return false;
    return std::stoll(text) <= 0x7FFFFFFF;
}

TEST_F(ServerControllerTest, EveryGetTypeSendsItsPathParametersAndAnAcceptedSignature) {
    // Every raw value on the wire is escaped: only these characters and %XX may appear.
    const std::regex wireValue(R"(^[A-Za-z0-9\-._~'%]*$)");
    for (const GetCase& expected : getCases()) {
        SCOPED_TRACE("type " + std::to_string(expected.type));
        const RecordedRequest sent = roundTrip(NetPhoneHttpTypeGet, expected.type, expected.info);
        EXPECT_EQ(sent.request.method, "GET");
        EXPECT_EQ(sent.request.path, expected.path);
        EXPECT_EQ(sent.signature, expected.signature) << sent.request.target;
        // ASSERT here ends the whole test, not just this row, since a wrong parameter count makes
        // the positional checks below meaningless.
        ASSERT_EQ(sent.request.query.size(), expected.query.size()) << sent.request.target;
        for (std::size_t i = 0; i < expected.query.size(); ++i) {
            const auto& [name, value] = expected.query[i];
            EXPECT_EQ(sent.request.query[i].first, name);
            if (value == std::string(kSign))
                EXPECT_EQ(sent.request.query[i].second, sent.expectedSignature);
            else if (value == std::string(kSn))
                EXPECT_TRUE(isSerialNumber(sent.request.query[i].second)) << sent.request.query[i].second;
            else
                EXPECT_EQ(sent.request.query[i].second, value) << name;
        }
        // Splits the raw, still-escaped query on '&'; each part must have '=' and a value made
        // only of the allowed characters, which checks the escaping itself rather than the decoded
        // values.
        for (const auto& part : [&] {
                 std::vector<std::string> parts;
                 std::stringstream stream(sent.request.rawQuery);
                 for (std::string p; std::getline(stream, p, '&');) parts.push_back(p);
                 return parts;
             }()) {
            const auto equals = part.find('=');
            ASSERT_NE(equals, std::string::npos);
            EXPECT_TRUE(std::regex_match(part.substr(equals + 1), wireValue)) << part;
        }
        // The controller reports the full URL it requested, matching the server's base URL plus
        // the target it received.
        EXPECT_EQ(controller_->requestURL(), server_.baseUrl() + sent.request.target);
        ASSERT_FALSE(delegate_.finishes.empty());
        EXPECT_EQ(delegate_.finishes.back().type, expected.type);
        // asInt(-99) supplies a value when result is missing, so only an explicit -1 counts as a
        // refused signature.
        EXPECT_EQ(delegate_.finishes.back().reply["result"].asInt(-99) == -1, false)
            << "the server refused the signature";
    }
    EXPECT_TRUE(delegate_.failures.empty());
}

// The order matters: login succeeds with "123456", the change stores "ñew-pass" at the server
// after it deciphers the RC4 form, and the same login then gets result 2 because the server's
// password has changed.
TEST_F(ServerControllerTest, PasswordFormsAreWhatTheServerExpects) {
    // Login with the digest, and a password change whose RC4 forms the server deciphers.
    roundTrip(NetPhoneHttpTypeGet, NetPhoneServerTypeLogin,
              dict({{"kLoginAccount", "13800138000"}, {"kLoginPwd", "123456"}}));
    EXPECT_EQ(delegate_.finishes.back().reply["result"].asInt(-1), 0);
    EXPECT_EQ(delegate_.finishes.back().text, "登录成功");
    EXPECT_EQ(delegate_.finishes.back().reply["uid"].asText(), "10001");

    roundTrip(NetPhoneHttpTypeGet, NetPhoneServerTypeChangePassword,
              dict({{"kModifyPwdAccount", "10001"}, {"kModifyPwdOldPwd", "123456"},
                    {"kModifyPwdNewPwd", "ñew-pass"}}));
    EXPECT_EQ(delegate_.finishes.back().reply["result"].asInt(-1), 0);
    EXPECT_EQ(server_.dataSet().account().password, "ñew-pass");

    roundTrip(NetPhoneHttpTypeGet, NetPhoneServerTypeLogin,
              dict({{"kLoginAccount", "13800138000"}, {"kLoginPwd", "123456"}}));
    EXPECT_EQ(delegate_.finishes.back().reply["result"].asInt(-1), 2);
    EXPECT_EQ(delegate_.finishes.back().text, "账号或密码错误");
}

// Account text full of query syntax must stay one parameter. The names are exactly the eight
// expected, the decoded value equals the input, the signature is over the raw text, and the target
// shows each reserved byte and each UTF-8 byte as %XX, with space as %20 rather than '+'.
TEST_F(ServerControllerTest, AccountTextWithQuerySyntaxAndChineseArrivesIntactAndAddsNoParameter) {
    const std::string account = "a&b=c#d%e+f 中文?/x";
    const auto sent = roundTrip(NetPhoneHttpTypeGet, NetPhoneServerTypeLogin,
                                dict({{"kLoginAccount", account}, {"kLoginPwd", "x"}}));
    EXPECT_EQ(sent.request.queryNames(),
              (std::vector<std::string>{"account", "pwd", "v", "pv", "sign", "brandid", "netmode", "ptype"}));
    EXPECT_EQ(sent.request.queryValue("account"), account);
    EXPECT_EQ(sent.signature, SignatureStatus::Valid);  // signed over the raw text
    EXPECT_TRUE(sent.request.target.starts_with(
        "/mobile/login?account=a%26b%3Dc%23d%25e%2Bf%20%E4%B8%AD%E6%96%87%3F%2Fx&pwd="))
        << sent.request.target;
}

// The model text's spaces and parentheses are percent-escaped, and an empty zqid is still sent as
// "zqid=".
TEST_F(ServerControllerTest, DeviceModelIsEscapedAndNetModeFollowsTheConnection) {
    auto sent = roundTrip(NetPhoneHttpTypeGet, NetPhoneServerTypeSysMsg, dict({}));
    EXPECT_TRUE(sent.request.target.ends_with("&netmode=wifi&ptype=iPhone%204%20%28CDMA%29"))
        << sent.request.target;
    EXPECT_NE(sent.request.target.find("&zqid=&"), std::string::npos);

    // Any connection other than WiFi, including none, is reported as netmode "2g".
    for (auto type : {platform::NetworkType::Other, platform::NetworkType::None}) {
        reachability_->setType(type);
        sent = roundTrip(NetPhoneHttpTypeGet, NetPhoneServerTypeLogin,
                         dict({{"kLoginAccount", "1"}, {"kLoginPwd", "2"}}));
        EXPECT_EQ(sent.request.queryValue("netmode"), "2g");
    }
}

// A suggestion that arrives already percent-encoded is sent as it is, not escaped again (no %25),
// while raw '&', '=' and '#' are escaped so the server still sees seven parameters.
TEST_F(ServerControllerTest, SuggestionTextIsNotEscapedTwiceButRawSyntaxIsEscaped) {
    auto sent = roundTrip(NetPhoneHttpTypeGet, NetPhoneServerTypeSubmitSuggestion,
                          dict({{"KSuggestionAccount", "10001"},
                                {"KSuggestionsContentStr", "%E5%A5%BD%26more"}}));
    EXPECT_TRUE(sent.request.target.ends_with("&suggestions=%E5%A5%BD%26more"));
    EXPECT_EQ(sent.request.queryValue("suggestions"), "好&more");

    sent = roundTrip(NetPhoneHttpTypeGet, NetPhoneServerTypeSubmitSuggestion,
                     dict({{"KSuggestionAccount", "10001"}, {"KSuggestionsContentStr", "a&evil=1#x"}}));
    EXPECT_EQ(sent.request.queryValue("suggestions"), "a&evil=1#x");
    EXPECT_EQ(sent.request.query.size(), 7u);
}

// With no stored sign secret or number key, the controller must use the bundle's. A second server
// configured from the bundle's configuration file accepting both signatures proves it.
TEST_F(ServerControllerTest, KeysComeFromTheClientConfigurationWhenNotStored) {
    // Without stored values the secret, number key and addresses are the bundle's.
    for (const char* key : {"kAppSignSecret", "kNumberServiceKey"})
        CommonFunc::SetLocalDataString(std::nullopt, key);
    const auto configuration = CommonFunc::clientConfigureFromBundle();
    ASSERT_TRUE(configuration.has_value());
    const auto bundled = operator_sim::ApiConfig::fromClientConfiguration(
        (platform::Bundle::main().pathForResource("vasoClientConfigureFile", "json")).value().string());
    ASSERT_TRUE(bundled.has_value());
    HttpApiServer bundleServer(*bundled);
    ASSERT_TRUE(bundleServer.start());
    CommonFunc::SetLocalDataString(bundleServer.baseUrl(), "kServerAddress");
    CommonFunc::SetLocalDataString(bundleServer.baseUrl(), "kNumberServiceAddress");
    CommonFunc::SetLocalDataString(bundled->publicKey, "kPublicKey");

    // A POST and a GET, each reaching a different stored key.
    request(NetPhoneHttpTypePost, NetPhoneServerTypeGoodsConfig,
            dict({{"ver", "1.0"}, {"bid", "term_conf"}, {"fid", "goods_cfg"},
                  {"biz_str", BizJsonWriter{{"brandid", "vaso"}, {"pv", "linux"}, {"v", "2.1.0"}, {"uid", ""}}.text()}}));
    ASSERT_TRUE(waitForCallbacks(1));
    request(NetPhoneHttpTypeGet, NetPhoneServerTypeGetNumber, dict({{"kSimRegOldPhone", "137"}}));
    ASSERT_TRUE(waitForCallbacks(2));
    const auto requests = bundleServer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].signature, SignatureStatus::Valid);
    EXPECT_EQ(requests[1].signature, SignatureStatus::Valid);
    EXPECT_EQ(delegate_.finishes.at(0).reply["goods_list"].size(), 3u);
    // The controller goes before bundleServer stops, so nothing in flight talks to a stopped
    // server.
    controller_.reset();
    bundleServer.stop();
}

// ---------------------------------------------------------------------------------------
// The common-interface POST.

TEST_F(ServerControllerTest, PostSendsSixFieldsInOrderWithItsHeadersAndAnAcceptedSignature) {
    // BizJsonWriter builds the biz JSON in the order given; the server must receive it byte for
    // byte as the biz field.
    const std::string biz = BizJsonWriter{{"brandid", "vaso"}, {"uid", "10001"}, {"pwd", md5("123456")},
                                          {"sign_mode", "normal"}, {"v", "2.1.0"}, {"pv", "linux"}}.text();
    const auto sent = roundTrip(NetPhoneHttpTypePost, NetPhoneServerTypeCheckin,
                                dict({{"ver", "1.0"}, {"bid", "appserver"}, {"fid", "checkin"}, {"biz_str", biz}}));
    EXPECT_EQ(sent.request.method, "POST");
    EXPECT_EQ(sent.request.target, "/common_interface");
    // The form has exactly six fields in this order; pid is a serial number like sn in the GET
    // cases.
    EXPECT_EQ(sent.request.formNames(),
              (std::vector<std::string>{"ver", "bid", "fid", "pid", "biz", "sign"}));
    EXPECT_EQ(sent.request.formValue("ver"), "1.0");
    EXPECT_EQ(sent.request.formValue("bid"), "appserver");
    EXPECT_EQ(sent.request.formValue("fid"), "checkin");
    EXPECT_TRUE(isSerialNumber(sent.request.formValue("pid").value_or("")));
    EXPECT_EQ(sent.request.formValue("biz"), biz);
    EXPECT_EQ(sent.signature, SignatureStatus::Valid);
    EXPECT_EQ(sent.request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sent.request.header("Content-Length"), std::to_string(sent.request.body.size()));
    // Counts Content-Length headers so a duplicate would be caught even when both values agree.
    int lengths = 0;
    for (const auto& header : sent.request.headers) lengths += header.first == "Content-Length";
    EXPECT_EQ(lengths, 1);
    EXPECT_TRUE(sent.request.body.starts_with("ver=1.0&bid=appserver&fid=checkin&pid="));

    ASSERT_EQ(delegate_.finishes.size(), 1u);
    EXPECT_EQ(delegate_.finishes[0].type, NetPhoneServerTypeCheckin);
    EXPECT_EQ(delegate_.finishes[0].text, "签到成功");
}

TEST_F(ServerControllerTest, BizWithQuotesChineseAndFormSyntaxIsValidJsonAtTheServer) {
    // Double quotes, backslash, Chinese, form syntax, '%', curly and straight apostrophes all in
    // one value.
    const std::string awkward = "他说\"你好\" & a=b; 100% ’ok’ 'x' \\ end";
    const std::string biz = BizJsonWriter{{"brandid", "vaso"}, {"account", awkward}, {"goodsid", 7}}.text();
    const auto sent = roundTrip(NetPhoneHttpTypePost, NetPhoneServerTypeOrderCharge,
                                dict({{"ver", "1.0"}, {"bid", "order"}, {"fid", "charge"}, {"biz_str", biz}}));
    EXPECT_EQ(sent.signature, SignatureStatus::Valid);  // over the unescaped biz
    // Parsed without exceptions; ordered_json keeps key order, so the first key shows that biz
    // order survived.
    const auto parsed = nlohmann::ordered_json::parse(sent.request.formValue("biz").value_or(""), nullptr, false);
    ASSERT_TRUE(parsed.is_object());
    EXPECT_EQ(parsed["account"], awkward);
    EXPECT_EQ(parsed["goodsid"], 7);
    EXPECT_EQ(parsed.begin().key(), "brandid");
    // "&" and "=" inside biz travel escaped: the body has exactly the five field separators.
    EXPECT_EQ(std::count(sent.request.body.begin(), sent.request.body.end(), '&'), 5);
    EXPECT_NE(sent.request.body.find("%26"), std::string::npos);
    EXPECT_NE(sent.request.body.find("%3D"), std::string::npos);
    // The ASCII apostrophe stays unescaped, matching the wire-value pattern above, while the curly
    // ones travel as their UTF-8 bytes.
    EXPECT_NE(sent.request.body.find("'x'"), std::string::npos);  // the apostrophe stays
    EXPECT_NE(sent.request.body.find("%E2%80%99ok%E2%80%99"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Replies.

TEST_F(ServerControllerTest, FeedbackTextIsTheReasonOrTheBusyText) {
    // A non-empty string reason is passed through; an empty, missing or non-string reason gives
    // the busy text, whatever result says.
    const std::pair<const char*, const char*> table[] = {
        {R"({"result":0,"reason":"操作成功"})", "操作成功"},
        {R"({"result":0,"reason":""})", "系统繁忙，请稍后再试"},
        {R"({"result":0})", "系统繁忙，请稍后再试"},
        {R"({"result":3,"reason":42})", "系统繁忙，请稍后再试"},
    };
    for (const auto& [body, text] : table) {
        SCOPED_TRACE(body);
        // scriptOnce replaces only the next answer on that path; later requests get the
        // simulator's normal reply.
        server_.scriptOnce("/mobile/find_password", HttpServerReply::json(body));
        roundTrip(NetPhoneHttpTypeGet, NetPhoneServerTypeFindPassword, dict({{"kFindPwdAccount", "1"}}));
        EXPECT_EQ(delegate_.finishes.back().text, text);
        EXPECT_EQ(controller_->feedbackString(), text);
        // The delegate's reply and returnDic() are the whole parsed body, not just result and
        // reason.
        EXPECT_EQ(delegate_.finishes.back().reply, Value::fromJson(body).value());
        EXPECT_EQ(controller_->returnDic(), delegate_.finishes.back().reply);
    }
    EXPECT_TRUE(delegate_.failures.empty());
}

// Whatever the server completes is a reply: a body that is not a JSON object, or any answer
// with an error status, reaches the finish callback with an empty dictionary and the busy
// text. The body of an error status is not read, so an error page saying success is none.
TEST_F(ServerControllerTest, ErrorPagesAndBodiesThatAreNotJsonFinishWithAnEmptyReplyAndTheBusyText) {
    const std::pair<const char*, HttpServerReply> table[] = {
        {"500 page", HttpServerReply::text(500, "<html><body><h1>500 Internal Server Error</h1></body></html>",
                                           "text/html")},
        {"text", HttpServerReply::text(200, "hello, not json")},
        {"list", HttpServerReply::json(R"([{"result":0}])")},
        {"empty body", HttpServerReply::json("")},
        {"cut JSON", HttpServerReply::json(R"({"result":0,"reason":"ok")")},
        {"404 with JSON", HttpServerReply::json(R"({"result":3,"reason":"未知请求"})", 404)},
        {"500 saying success", HttpServerReply::json(R"({"result":0,"reason":"ok","uid":"10001"})", 500)},
        {"503 empty", HttpServerReply::text(503, "")},
    };
    const Value empty{Value::Dictionary{}};
    for (const auto& [name, reply] : table) {
        SCOPED_TRACE(name);
        // Each bad answer is tried for one GET and one POST type, each on its own path.
        for (const int kind : {NetPhoneHttpTypeGet, NetPhoneHttpTypePost}) {
            const bool get = kind == NetPhoneHttpTypeGet;
            server_.scriptOnce(get ? "/mobile/email_find_password" : "/common_interface/order/ios_charge", reply);
            const int type = get ? NetPhoneServerTypeEmailFindPassword : NetPhoneServerTypeIosCharge;
            const std::size_t finishedBefore = delegate_.finishes.size();
            roundTrip(kind, type,
                      get ? dict({{"kEmailFindPwdEmail", "e"}})
                          : dict({{"ver", "1.0"}, {"bid", "order"}, {"fid", "ios_charge"}, {"biz_str", "{}"}}));
            // ASSERT, because the checks below read finishes.back() and would otherwise inspect an
            // older callback.
            ASSERT_EQ(delegate_.finishes.size(), finishedBefore + 1) << "this answer finished";
            EXPECT_EQ(delegate_.finishes.back().type, type);
            EXPECT_EQ(delegate_.finishes.back().reply, empty);
            EXPECT_EQ(delegate_.finishes.back().text, "系统繁忙，请稍后再试");
            EXPECT_EQ(controller_->returnDic(), empty);
            EXPECT_EQ(controller_->feedbackString(), "系统繁忙，请稍后再试");
        }
    }
    EXPECT_TRUE(delegate_.failures.empty());
}

TEST_F(ServerControllerTest, AConnectionClosedWithoutAnAnswerFails) {
    // A connection closed with no answer counts as a failure with no finish, unlike the error
    // statuses above, which finish.
    server_.scriptOnce("/mobile/email_find_password", HttpServerReply::closeWithoutAnswer());
    roundTrip(NetPhoneHttpTypeGet, NetPhoneServerTypeEmailFindPassword, dict({{"kEmailFindPwdEmail", "e"}}));
    EXPECT_EQ(delegate_.failures, std::vector<int>{NetPhoneServerTypeEmailFindPassword});
    EXPECT_TRUE(delegate_.finishes.empty());
}

TEST_F(ServerControllerTest, RefusedConnectionFails) {
    // A held port that is not listening refuses connections, and because it is held no other
    // process can start listening there during the test.
    const HeldLoopbackPort refusing(SOCK_STREAM, 0);  // not listening: nobody else can answer there
    ASSERT_TRUE(refusing.held());
    CommonFunc::SetLocalDataString("http://127.0.0.1:" + std::to_string(refusing.port()), "kServerAddress");
    request(NetPhoneHttpTypeGet, NetPhoneServerTypeLogin, dict({{"kLoginAccount", "1"}}));
    ASSERT_TRUE(waitForCallbacks(1));
    request(NetPhoneHttpTypePost, NetPhoneServerTypeCheckin, dict({{"bid", "appserver"}}));
    ASSERT_TRUE(waitForCallbacks(2));
    EXPECT_EQ(delegate_.failures, (std::vector<int>{NetPhoneServerTypeLogin, NetPhoneServerTypeCheckin}));
}

TEST_F(ServerControllerTest, EachRequestKindGivesUpAfterItsOwnTimeout) {
    NetPhoneServerController::Timeouts timeouts;
    timeouts.get = 150ms;
    timeouts.shortGet = 10s;
    timeouts.post = 10s;
    controller_->setTimeouts(timeouts);
    server_.scriptAlways("*", HttpServerReply::neverAnswer());

    // Returns the time from sending to failure when the failure comes within 1 s; otherwise it
    // stops the request, so no later failure is counted by the next call, and returns
    // duration::max() to mean no time-out fired.
    auto timed = [&](int kind, int type) {
        const auto started = std::chrono::steady_clock::now();
        const std::size_t before = delegate_.failures.size();
        request(kind, type, dict({{"bid", "appserver"}}));
        const bool failed = RunLoop::main().runUntil([&] { return delegate_.failures.size() > before; }, 1s);
        if (!failed) controller_->stopRequest();
        return failed ? std::chrono::steady_clock::now() - started : std::chrono::steady_clock::duration::max();
    };
    // An ordinary GET gives up after the (shortened) 40 s time-out; the two short types and
    // the POST do not use that one.
    EXPECT_LT(timed(NetPhoneHttpTypeGet, NetPhoneServerTypeLogin), 1s);
    // TrackMac is one of the short GET types, so the 150 ms ordinary timeout does not apply to it;
    // shortGet is still 10 s.
    EXPECT_EQ(timed(NetPhoneHttpTypeGet, NetPhoneServerTypeTrackMac), std::chrono::steady_clock::duration::max());

    timeouts.get = 10s;
    timeouts.shortGet = 150ms;
    controller_->setTimeouts(timeouts);
    // AutoRegister and TrackMac use shortGet, while the POST still waits on its own 10 s.
    EXPECT_LT(timed(NetPhoneHttpTypeGet, NetPhoneServerTypeAutoRegister), 1s);
    EXPECT_LT(timed(NetPhoneHttpTypeGet, NetPhoneServerTypeTrackMac), 1s);
    EXPECT_EQ(timed(NetPhoneHttpTypePost, NetPhoneServerTypeCheckin), std::chrono::steady_clock::duration::max());

    timeouts.post = 150ms;
    controller_->setTimeouts(timeouts);
    EXPECT_LT(timed(NetPhoneHttpTypePost, NetPhoneServerTypeCheckin), 1s);
    EXPECT_TRUE(delegate_.finishes.empty());
}

TEST_F(ServerControllerTest, DefaultTimeoutsAreFortyTenAndTheClientDefault) {
    // post left unset means the POST uses the shared HTTP client's default, which is 10 s.
    const NetPhoneServerController::Timeouts defaults;
    EXPECT_EQ(defaults.get, 40s);
    EXPECT_EQ(defaults.shortGet, 10s);
    EXPECT_FALSE(defaults.post.has_value());
    EXPECT_EQ(platform::HttpClient::shared().defaultTimeout(), 10s);
}

// ---------------------------------------------------------------------------------------
// Cancelling, replacing, unknown types, threads.

TEST_F(ServerControllerTest, StoppedOrDestroyedBeforeTheReplyNeverCallsBack) {
    // Replies come 300 ms after the request, so each controller below is stopped or destroyed
    // while its request is outstanding.
    server_.scriptAlways("/mobile/search_balance", HttpServerReply::json(R"({"result":0})").after(300ms));
    request(NetPhoneHttpTypeGet, NetPhoneServerTypeSearchBalance, dict({}));
    ASSERT_TRUE(server_.waitForRequests(1, 5s));
    controller_->stopRequest();
    EXPECT_FALSE(controller_->isRequestInFlight());

    NetPhoneServerController second;
    second.setDelegate(&delegate_);
    second.requestHttpServerType(NetPhoneHttpTypeGet, NetPhoneServerTypeSearchBalance, dict({}));
    ASSERT_TRUE(server_.waitForRequests(2, 5s));
    {
        // The third controller is destroyed with its POST still outstanding.
        auto third = std::make_unique<NetPhoneServerController>();
        third->setDelegate(&delegate_);
        third->requestHttpServerType(NetPhoneHttpTypePost, NetPhoneServerTypeCheckin, dict({}));
        ASSERT_TRUE(server_.waitForRequests(3, 5s));
    }  // destroyed
    second.stopRequest();
    // 700 ms covers the 300 ms reply delay for all three requests, so any late delivery would be
    // counted.
    runMainLoopFor(700ms);
    EXPECT_EQ(delegate_.callbacks(), 0u);
}

TEST_F(ServerControllerTest, StoppedAfterTheReplyArrivedButBeforeDeliveryNeverCallsBack) {
    // A private client makes transferCount() observable, so the test can tell when the transfer
    // has finished.
    platform::HttpClient client;
    controller_->setHttpClient(&client);
    request(NetPhoneHttpTypeGet, NetPhoneServerTypeFindPassword, dict({{"kFindPwdAccount", "1"}}));
    ASSERT_TRUE(server_.waitForRequests(1, 5s));
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Waits until the transfer is done; the completion is then queued for the main loop, which
    // this thread is not running.
    while (client.transferCount() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);  // the completion now waits on the main loop
    // The reply has arrived but is not yet delivered; stopping must discard the queued delivery.
    controller_->stopRequest();
    runMainLoopFor(100ms);
    EXPECT_EQ(delegate_.callbacks(), 0u);
    // The controller points at the local client, which is destroyed at the end of this test body,
    // so the controller must go first.
    controller_.reset();
}

TEST_F(ServerControllerTest, ANewRequestCancelsTheOneStillRunning) {
    server_.scriptOnce("/mobile/search_balance", HttpServerReply::json(R"({"result":0,"reason":"old"})").after(300ms));
    request(NetPhoneHttpTypeGet, NetPhoneServerTypeSearchBalance, dict({}));
    ASSERT_TRUE(server_.waitForRequests(1, 5s));
    // Sent while the first request is waiting on its 300 ms reply; it must cancel that one.
    request(NetPhoneHttpTypeGet, NetPhoneServerTypeFindPassword, dict({{"kFindPwdAccount", "1"}}));
    ASSERT_TRUE(waitForCallbacks(1));
    // Longer than the delayed reply, so a finish from the cancelled request would show up here.
    runMainLoopFor(600ms);
    ASSERT_EQ(delegate_.finishes.size(), 1u);
    EXPECT_EQ(delegate_.finishes[0].type, NetPhoneServerTypeFindPassword);
    EXPECT_EQ(controller_->requestNetPhoneServerType(), NetPhoneServerTypeFindPassword);
    EXPECT_TRUE(delegate_.failures.empty());
}

TEST_F(ServerControllerTest, UnknownTypesFailLaterAndSendNothing) {
    // Type numbers the controller does not handle: 0, numbers above 24, and -1.
    for (int type : {0, 25, 26, 27, 32, 99, -1}) {
        SCOPED_TRACE(type);
        delegate_.failures.clear();
        request(NetPhoneHttpTypeGet, type, dict({}));
        // The failure must not come from inside requestHttpServerType; only the main loop delivers
        // it.
        EXPECT_TRUE(delegate_.failures.empty());  // never from inside the call
        ASSERT_TRUE(waitForCallbacks(1));
        EXPECT_EQ(delegate_.failures, std::vector<int>{type});
    }
    // Stopped before the failure was delivered: nothing.
    delegate_.failures.clear();
    // An unknown type stopped before its failure is delivered produces no callback.
    request(NetPhoneHttpTypeGet, 25, dict({}));
    controller_->stopRequest();
    // An unknown kind starts nothing at all.
    request(7, NetPhoneServerTypeLogin, dict({}));
    runMainLoopFor(150ms);
    EXPECT_EQ(delegate_.callbacks(), 0u);
    // No unknown type or kind in this test ever reached the server.
    EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(ServerControllerTest, PasswordOutsideLatin1FailsInsteadOfSendingAGarbledCipher) {
    // "密码" has no Latin-1 form, so RC4 refuses it and the controller fails the request instead of
    // sending it.
    request(NetPhoneHttpTypeGet, NetPhoneServerTypeChangePassword,
            dict({{"kModifyPwdAccount", "10001"}, {"kModifyPwdOldPwd", "123456"}, {"kModifyPwdNewPwd", "密码"}}));
    ASSERT_TRUE(waitForCallbacks(1));
    EXPECT_EQ(delegate_.failures, std::vector<int>{NetPhoneServerTypeChangePassword});
    EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(ServerControllerTest, CallbacksArriveOnTheMainRunLoopThread) {
    // The main loop runs on a thread of its own here, as in the application.
    std::atomic<bool> done{false};
    std::thread::id mainThread;
    // The main loop runs on its own thread until done is set, so callbacks can be checked against
    // a thread other than the test's.
    std::thread loopThread([&] {
        mainThread = std::this_thread::get_id();
        RunLoop::main().runUntil([&] { return done.load(); }, 20s);
    });
    // Posts work to the loop thread and waits for it; the wait is what keeps the local flag alive
    // while the posted lambda uses it.
    auto onMain = [&](std::function<void()> work) {
        std::atomic<bool> ran{false};
        RunLoop::main().post([&] { work(); ran = true; });
        while (!ran) std::this_thread::sleep_for(1ms);
    };
    std::atomic<int> callbacks{0};
    // The hook is set on the loop thread, so it is never written while a callback reads it.
    onMain([&] { delegate_.onCallback = [&] { ++callbacks; }; });
    // Three paths in turn: a finish, an unknown-type failure and a refused-connection failure,
    // each awaited before the next starts.
    onMain([&] { request(NetPhoneHttpTypeGet, NetPhoneServerTypeFindPassword, dict({{"kFindPwdAccount", "1"}})); });
    while (callbacks < 1) std::this_thread::sleep_for(1ms);
    onMain([&] { request(NetPhoneHttpTypeGet, 25, dict({})); });
    while (callbacks < 2) std::this_thread::sleep_for(1ms);
    const HeldLoopbackPort refusing(SOCK_STREAM, 0);  // not listening: nobody else can answer there
    onMain([&] {
        CommonFunc::SetLocalDataString("http://127.0.0.1:" + std::to_string(refusing.port()), "kServerAddress");
        request(NetPhoneHttpTypeGet, NetPhoneServerTypeLogin, dict({}));
    });
    while (callbacks < 3) std::this_thread::sleep_for(1ms);
    // The loop's predicate sees done and returns, so join does not wait for the 20 s limit.
    done = true;
    loopThread.join();
    ASSERT_EQ(delegate_.threads.size(), 3u);
    for (const auto& thread : delegate_.threads) EXPECT_EQ(thread, mainThread);
    EXPECT_NE(mainThread, std::this_thread::get_id());
}

TEST_F(ServerControllerTest, DelegateMayDestroyTheClientInsideItsCallback) {
    // Destroying the controller from inside its own callback must be tolerated, first on the
    // finish path.
    delegate_.onCallback = [&] { controller_.reset(); };
    request(NetPhoneHttpTypeGet, NetPhoneServerTypeFindPassword, dict({{"kFindPwdAccount", "1"}}));
    ASSERT_TRUE(waitForCallbacks(1));
    EXPECT_EQ(controller_, nullptr);

    controller_ = std::make_unique<NetPhoneServerController>();
    controller_->setDelegate(&delegate_);
    // Type 26 is unknown, so this covers the same on the failure path.
    request(NetPhoneHttpTypeGet, 26, dict({}));
    ASSERT_TRUE(waitForCallbacks(2));
    EXPECT_EQ(controller_, nullptr);
}

// ---------------------------------------------------------------------------------------
// Logs.

TEST_F(ServerControllerTest, LogsNeverHoldPasswordsDigestsCiphersCardsOrReceipts) {
    std::vector<std::string> lines;
    // The sink is guarded by a mutex because log lines may come from threads other than the
    // test's.
    std::mutex linesMutex;
    // Debug level so the most verbose logging is scanned.
    platform::Logger::shared().setLevel(platform::LogLevel::Debug);
    const netphone::test::ScopedLogSink logSink([&](platform::LogLevel, const std::string& line) {
        std::lock_guard lock(linesMutex);
        lines.push_back(line);
    });
    const std::string password = "Pw-7731";
    const std::string card = "6222020200112233";
    const std::string receipt = "UmVjZWlwdERhdGE=";
    // Covers each form a secret can take: plain password, its digest, RC4 ciphers, card number,
    // receipt and the RC4 of a MAC address.
    roundTrip(NetPhoneHttpTypeGet, NetPhoneServerTypeLogin, dict({{"kLoginAccount", "10001"}, {"kLoginPwd", password}}));
    roundTrip(NetPhoneHttpTypeGet, NetPhoneServerTypeChangePassword,
              dict({{"kModifyPwdAccount", "10001"}, {"kModifyPwdOldPwd", password}, {"kModifyPwdNewPwd", password}}));
    roundTrip(NetPhoneHttpTypeGet, NetPhoneServerTypeCharge,
              dict({{"kRechargeCardno", card}, {"kRechargeCardPwd", password}}));
    roundTrip(NetPhoneHttpTypeGet, NetPhoneServerTypeTrackMac, dict({{"kMacAddress", "00:1A:2B:3C:4D:5E"}}));
    roundTrip(NetPhoneHttpTypePost, NetPhoneServerTypeIosCharge,
              dict({{"bid", "order"}, {"fid", "ios_charge"},
                    {"biz_str", BizJsonWriter{{"receipt", receipt}, {"cardno", card}}.text()}}));
    roundTrip(NetPhoneHttpTypeGet, NetPhoneServerTypeFindPassword, dict({{"kFindPwdAccount", "13800138000"}}));
    // Error pages and bodies that are not JSON may quote the request they answer.
    server_.scriptOnce("/common_interface/order/ios_charge",
                       HttpServerReply::text(500, "<html>failed: receipt=" + receipt + " card=" + card + "</html>",
                                             "text/html"));
    server_.scriptOnce("/mobile/login", HttpServerReply::text(200, "bad pwd " + md5(password)));
    server_.scriptOnce("/mobile/find_password", HttpServerReply::text(502, "proxy: " + password));
    roundTrip(NetPhoneHttpTypePost, NetPhoneServerTypeIosCharge,
              dict({{"bid", "order"}, {"fid", "ios_charge"}, {"biz_str", BizJsonWriter{{"receipt", receipt}}.text()}}));
    roundTrip(NetPhoneHttpTypeGet, NetPhoneServerTypeLogin, dict({{"kLoginAccount", "10001"}, {"kLoginPwd", password}}));
    roundTrip(NetPhoneHttpTypeGet, NetPhoneServerTypeFindPassword, dict({{"kFindPwdAccount", "13800138000"}}));
    // Detaches the sink and lowers the level before scanning, so no more lines are added to the
    // vector during the loop.
    platform::Logger::shared().setSink(nullptr);
    platform::Logger::shared().setLevel(platform::LogLevel::Info);

    const std::string forbidden[] = {password, md5(password), rc4(password), card, receipt,
                                     rc4("00:1A:2B:3C:4D:5E"), "Pw%2D7731"};
    // Logging is not just switched off: paths must appear, and a request without secrets still
    // logs its query.
    bool sawLoginPath = false, sawChargePath = false, sawPublicQuery = false;
    for (const auto& line : lines) {
        for (const auto& secret : forbidden) EXPECT_EQ(line.find(secret), std::string::npos) << line;
        sawLoginPath |= line.find("/mobile/login") != std::string::npos;
        sawChargePath |= line.find("/charge") != std::string::npos;
        sawPublicQuery |= line.find("phone=13800138000") != std::string::npos;
    }
    EXPECT_TRUE(sawLoginPath);
    EXPECT_TRUE(sawChargePath);
    EXPECT_TRUE(sawPublicQuery);  // requests without secrets still log their query
}

} // namespace
