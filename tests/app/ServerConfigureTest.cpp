// The configuration requests, their stored answers and the activation tasks against the local
// operator, on the driven clock.
#include "app/AppScreens.h"
#include "app/PlaceholderViewController.h"
#include "app/ServerAnswerLimits.h"
#include "app/ServerConfigure.h"
#include "Common/DB_SystemMessage.h"
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "LogicLayer/source/vaso_md5.h"
#include "LogicLayer/source/LocalTimeStamp.h"
#include "LogicLayer/source/NetPhoneServerType.h"
#include "platform/device/DeviceInfo.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/UserDefaults.h"
#include "recharge/RechargeConfigStore.h"
#include "tests/app/AppTestFixture.h"
#include "tests/support/ScopedLogSink.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <regex>

using namespace std::chrono_literals;
using operator_sim::HttpServerReply;
using platform::Value;

namespace {

// Routes of the four configuration requests as the operator simulator records them; tests find
// each request by its route.
constexpr char kServerConfigureTestDefaultRoute[] = "/common_interface/appserver/default_config";
constexpr char kServiceRoute[] = "/common_interface/appserver/service_config";
constexpr char kTemplateRoute[] = "/common_interface/appserver/template_config";
constexpr char kGoodsRoute[] = "/common_interface/term_conf/goods_cfg";


// Collects every log line at Debug level, since the client's progress is read back from lines such
// as "request 28 sent" and "answer 28 result". The destructor removes the sink before the fixture
// goes away, as the sink captures `this`, and puts the level back to Info.
class ServerConfigureTest : public AppTest {
protected:
    ServerConfigureTest() {
        auto& logger = platform::Logger::shared();
        logger.setLevel(platform::LogLevel::Debug);
        logger.setSink([this](platform::LogLevel, const std::string& line) {
            // The sink and every reader of lines_ take mutex_, as pumpUntilAnswered reads the log
            // while answers are still being handled.
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~ServerConfigureTest() override {
        platform::Logger::shared().setSink(nullptr);
        platform::Logger::shared().setLevel(platform::LogLevel::Info);
    }

    // Launches with the given account (nullopt stores no id or no password), then clears the log
    // and the recorded requests so sent(), answered() and routes() cover only what the test itself
    // starts.
    DalmoClientAppDelegate& launchAs(const std::optional<std::string>& id, const std::optional<std::string>& pwd) {
        markFirstRunDone();
        storeCredentials(id, pwd);
        auto& app = launch();
        clearLog();
        server.clearRequests();
        return app;
    }

    // The request types the client sent, in the order it sent them.
    std::vector<int> sent() const { return numbersAfter(R"(request (\d+) sent)"); }
    // Answer types in logged order; per the comment on pumpUntilAnswered, handled failures count
    // too.
    std::vector<int> answered() const { return numbersAfter(R"(answer (\d+) result)"); }
    void clearLog() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    // Runs both loops until `count` answers (or failures) have been handled.
    void pumpUntilAnswered(std::size_t count) {
        // At most 2000 rounds of 5 ms, about ten seconds of real time, draining the UI loop each
        // round. The final check is "at least", so extra answers pass. Its ASSERT ends only this
        // helper: after a timeout the calling test goes on with a recorded failure.
        for (int round = 0; round < 2000 && answered().size() < count; ++round) {
            ui.drain();
            std::this_thread::sleep_for(5ms);
        }
        ui.drain();
        ASSERT_GE(answered().size(), count);
    }
    std::vector<std::string> routes() const {
        std::vector<std::string> out;
        for (const auto& recorded : server.requests()) out.push_back(recorded.route);
        return out;
    }
    // Returns the "biz" form field of the first recorded request on the route, or "" when there is
    // no such request or it lacks the field. A test that activates twice must clear the requests
    // in between or it reads the first run's request again.
    std::string bizOf(const std::string& route) const {
        for (const auto& recorded : server.requests())
            if (recorded.route == route) return recorded.request.formValue("biz").value_or("");
        return {};
    }

private:
    // Compiles the pattern on each call and converts the first capture group of each matching line
    // with stoi, in log order; lines without a match are skipped.
    std::vector<int> numbersAfter(const char* pattern) const {
        std::lock_guard lock(mutex_);
        std::vector<int> out;
        const std::regex expression(pattern);
        for (const auto& line : lines_) {
            std::smatch match;
            if (std::regex_search(line, match, expression)) out.push_back(std::stoi(match[1]));
        }
        return out;
    }
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Positions of the members in the JSON text, to show their order.
void expectMemberOrder(const std::string& json, const std::vector<std::string>& members) {
    // Each name is searched as a quoted member, first occurrence only, and must not lie before the
    // previous one: for {"brandid", "uid"} with "brandid" at 2 and "uid" at 30 the order holds. A
    // missing member stops the helper at its ASSERT, so later members go unchecked.
    std::size_t last = 0;
    for (const auto& member : members) {
        const auto at = json.find("\"" + member + "\"");
        ASSERT_NE(at, std::string::npos) << member << " in " << json;
        EXPECT_GE(at, last) << member << " out of order in " << json;
        last = at;
    }
}

TEST_F(ServerConfigureTest, ActivationWithAnAccountSendsTheConfigurationsAndSystemMessages) {
    // The id holds a quote and a backslash, the password non-ASCII text and an apostrophe: the biz
    // text must parse back to exactly these values, which requires them to be escaped in the JSON.
    auto& app = launchAs(std::string("a\"b\\c"), std::string("密码'x"));
    app.startActivation();
    pumpUntilAnswered(5);
    // The log order is checked exactly, while the routes below are matched unordered.
    EXPECT_EQ(sent(), (std::vector<int>{28, 29, 30, 33, 17}));
    EXPECT_THAT(routes(), ::testing::UnorderedElementsAre(kServerConfigureTestDefaultRoute, kServiceRoute, kTemplateRoute, kGoodsRoute,
                                                          "/sysmsg/"));

    // The default-configuration request carries the password as given; the service and template
    // requests below carry its md5.
    const std::string defaultBiz = bizOf(kServerConfigureTestDefaultRoute);
    auto parsed = Value::fromJson(defaultBiz);
    ASSERT_TRUE(parsed) << defaultBiz;
    EXPECT_EQ((*parsed)["uid"].asText(), "a\"b\\c");
    EXPECT_EQ((*parsed)["pwd"].asText(), "密码'x");
    expectMemberOrder(defaultBiz, {"brandid", "uid", "pwd", "v", "pv", "flag"});

    const std::string serviceBiz = bizOf(kServiceRoute);
    parsed = Value::fromJson(serviceBiz);
    ASSERT_TRUE(parsed) << serviceBiz;
    EXPECT_EQ((*parsed)["pwd"].asText(), vaso_md5::shareUtility().md5("密码'x"));
    EXPECT_EQ((*parsed)["unionpay"].asText(), "ggdpowd");
    expectMemberOrder(serviceBiz, {"brandid", "uid", "pwd", "v", "pv", "unionpay", "flag"});
    parsed = Value::fromJson(bizOf(kTemplateRoute));
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)["pwd"].asText(), vaso_md5::shareUtility().md5("密码'x"));
    expectMemberOrder(bizOf(kGoodsRoute), {"brandid", "pv", "v", "uid"});

    // The stored goods answer reloaded the recharge tab once (the flag is set at launch).
    auto* recharge = tabScreen(3);
    ASSERT_TRUE(recharge);
    EXPECT_THAT(recharge->calls(), ::testing::ElementsAre("reloadViewData"));
    // The two answers come in either order. The pay types are new to this home, so when they
    // are stored after the goods answer has cleared the flag, they raise it again for the tab's
    // next appearance.
    const auto order = answered();
    // `at` gives a type's position in answer order. With answers 28, 29, 30, 33, 17, at(28) is 0
    // and at(33) is 3, so the reload flag must be false; had 28 come after 33, the pay types
    // stored later raise it again and it must be true.
    const auto at = [&order](int type) { return std::find(order.begin(), order.end(), type) - order.begin(); };
    EXPECT_EQ(app.isNeedReloadRechargeData(), at(28) > at(33));
    // The simulator's goods answer yields two sections, and a non-empty default same-flag shows
    // the default answer's flag was kept.
    EXPECT_EQ(recharge_config::storedGoodsSections().size(), 2u);
    EXPECT_FALSE(CommonFunc::GetLocalDataText("kDefaultSameFlag").empty());
}

TEST_F(ServerConfigureTest, TheAutomaticBackupIsAskedForAStoredAccount) {
    struct Case {
        std::optional<std::string> id, pwd;
        bool asked;
    };
    // Only a non-empty id with a stored password asks for the backup: an empty password counts as
    // stored, a missing one does not, and an empty or missing id never asks.
    const Case cases[] = {{"10001", "123456", true},  {"10001", "", true},          {"10001", std::nullopt, false},
                          {"", "123456", false},       {std::nullopt, "123456", false}, {std::nullopt, std::nullopt, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.value_or("(none)") + " / " + c.pwd.value_or("(none)"));
        auto& app = launchAs(c.id, c.pwd);
        int asked = 0;
        // The hook is swapped for a counter and restored after the case, so later cases and tests
        // see the original.
        const auto previous = AppScreens::shared().dealWithAutoBackup;
        AppScreens::shared().dealWithAutoBackup = [&asked] { ++asked; };
        // Called directly rather than through activation; the drain runs any UI work it queued
        // before the count is read.
        app.serverConfigure().initActiveSetting();
        ui.drain();
        AppScreens::shared().dealWithAutoBackup = previous;
        EXPECT_EQ(asked, c.asked ? 1 : 0);
    }
}

// Without an account only types 28, 20 and 17 go out, and the default request carries empty uid
// and pwd.
TEST_F(ServerConfigureTest, ActivationWithoutAnAccountReportsTheInstallation) {
    auto& app = launchAs(std::nullopt, std::nullopt);
    app.startActivation();
    pumpUntilAnswered(3);
    EXPECT_EQ(sent(), (std::vector<int>{28, 20, 17}));
    const auto parsed = Value::fromJson(bizOf(kServerConfigureTestDefaultRoute));
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)["uid"].asText(), "");
    EXPECT_EQ((*parsed)["pwd"].asText(), "");
}

TEST_F(ServerConfigureTest, InstallationReportTable) {
    struct Case {
        int result;
        bool recorded;
    };
    // The installation report's result decides whether it counts as recorded: 0 and -1 do, 1 does
    // not. A recorded report is not sent at the next activation, which then waits for two answers;
    // an unrecorded one is sent again, so three.
    for (const Case c : {Case{0, true}, Case{-1, true}, Case{1, false}}) {
        SCOPED_TRACE(c.result);
        auto& app = launchAs(std::nullopt, std::nullopt);
        // Reset after launch so each case starts with the report unsent.
        CommonFunc::SetLocalDataBoolen(false, "IsRecordInstall");
        // Only the first request on this route gets the row's reply; a report sent at the second
        // activation gets the simulator's usual answer.
        server.scriptOnce("/mobile/recordinstall",
                          HttpServerReply::json(R"({"result":)" + std::to_string(c.result) + "}"));
        app.startActivation();
        pumpUntilAnswered(3);
        EXPECT_EQ(CommonFunc::GetLocalDataBoolen("IsRecordInstall"), c.recorded);
        clearLog();
        app.startActivation();
        pumpUntilAnswered(c.recorded ? 2 : 3);
        const auto types = sent();
        EXPECT_EQ(std::count(types.begin(), types.end(), 20), c.recorded ? 0 : 1);
        clearLog();
    }
    auto& app = launchAs(std::nullopt, std::nullopt);
    CommonFunc::SetLocalDataBoolen(false, "IsRecordInstall");
    // On a simulator the report is skipped although it is marked unsent, leaving only 28 and 17.
    platform::DeviceInfo::shared().setSimulator(true);
    app.startActivation();
    pumpUntilAnswered(2);
    EXPECT_EQ(sent(), (std::vector<int>{28, 17}));
}

// An error page, one saying success, or a body that is not JSON is an answer without a
// result: nothing stored is touched, the same-flags stay, the installation is not taken as
// recorded, and the service configuration's retries go on.
TEST_F(ServerConfigureTest, ErrorPagesAndBodiesThatAreNotJsonKeepWhatIsStored) {
    auto& app = launchAs(std::string("1001"), std::string("pw"));
    app.startActivation();
    pumpUntilAnswered(5);
    // Settings the bad replies must leave alone, read after a good activation; the ASSERTs show
    // there was something to lose.
    const char* keys[] = {"kDefaultSameFlag", "kServerConfigSameFlag", "kTemeplateConfigSameFlag", "help_url_str",
                          "traiff_url_str", "share_text_sms", "update_version"};
    std::map<std::string, std::string> stored;
    for (const char* key : keys) stored[key] = CommonFunc::GetLocalDataText(key);
    ASSERT_FALSE(stored["kDefaultSameFlag"].empty());
    ASSERT_FALSE(stored["help_url_str"].empty());
    ASSERT_EQ(recharge_config::storedGoodsSections().size(), 2u);
    const Value goods = CommonFunc::GetLocalDataValue(recharge_config::kRechargeConfigeInfo);
    const Value payTypes = CommonFunc::GetLocalDataValue(recharge_config::kPayTypeConfigeInfo);

    // The second row says success in a JSON body under status 500 and must still be refused: a
    // body claiming success does not make the reply an answer.
    const std::pair<const char*, HttpServerReply> table[] = {
        {"500 page", HttpServerReply::text(500, "<html><body>500 Internal Server Error</body></html>", "text/html")},
        {"500 saying success", HttpServerReply::json(R"({"result":0,"flag":"new","goods_list":[],"defaultconfig":{}})", 500)},
        {"not JSON", HttpServerReply::text(200, "Service Unavailable")},
    };
    for (const auto& [name, reply] : table) {
        SCOPED_TRACE(name);
        // "*" scripts every route, the installation report and system messages included, and stays
        // in force until clearScripts at the end of the test.
        server.scriptAlways("*", reply);
        clearLog();
        app.startActivation();
        pumpUntilAnswered(5);
        for (const char* key : keys) EXPECT_EQ(CommonFunc::GetLocalDataText(key), stored[key]) << key;
        EXPECT_EQ(CommonFunc::GetLocalDataValue(recharge_config::kRechargeConfigeInfo), goods);
        EXPECT_EQ(CommonFunc::GetLocalDataValue(recharge_config::kPayTypeConfigeInfo), payTypes);

        clearLog();
        // Ten allowed retries counted from zero; after requestOutTimer each six-second advance
        // sends one service request, so two advances give {29, 29}: a reply without a result does
        // not end the retries.
        app.setNeedCountRequest(10);
        app.setICountRequest(0);
        app.serverConfigure().requestOutTimer();
        ui.advance(6s);
        pumpUntilAnswered(1);
        ui.advance(6s);
        pumpUntilAnswered(2);
        EXPECT_EQ(sent(), (std::vector<int>{29, 29}));
        // Zero allowed retries keeps the timer from sending into the next case.
        app.setNeedCountRequest(0);
    }

    // Launched while "*" still gives the bad reply, so the installation report gets no result and
    // stays unrecorded.
    auto& fresh = launchAs(std::nullopt, std::nullopt);
    CommonFunc::SetLocalDataBoolen(false, "IsRecordInstall");
    fresh.startActivation();
    pumpUntilAnswered(3);
    EXPECT_EQ(sent(), (std::vector<int>{28, 20, 17}));
    EXPECT_FALSE(CommonFunc::GetLocalDataBoolen("IsRecordInstall")) << "sent again at the next activation";
    server.clearScripts();
}

// An answer damaged on the way carries the operator's own flag. Were that flag kept, the
// operator would answer "unchanged" from then on and the refused part would never come.
TEST_F(ServerConfigureTest, AnAnswerWithARefusedPartLeavesTheFlagSoTheNextAnswerBringsIt) {
    auto& app = launchAs(std::string("1001"), std::string("pw"));
    app.startActivation();
    pumpUntilAnswered(5);
    // The good state built from the simulator's own answer; both the damaged answer and the repeat
    // are compared against it.
    const std::string operatorFlag = CommonFunc::GetLocalDataText("kDefaultSameFlag");
    const Value servers = CommonFunc::GetLocalDataValue("storeVoipList");
    const Value ports = CommonFunc::GetLocalDataValue("storePortList");
    const std::string voip = CommonFunc::GetLocalDataText(setting_key::voip);
    const std::string voipPort = CommonFunc::GetLocalDataText(setting_key::voipPort);
    ASSERT_FALSE(operatorFlag.empty());
    ASSERT_TRUE(servers.array() && servers.size() == 1);
    ASSERT_FALSE(voipPort.empty());
    const std::size_t payTypes = recharge_config::storedPayTypes().size();
    ASSERT_GT(payTypes, 0u);

    // 65 pay types are one past the bound of 64 shown in
    // EveryListIsBoundedInEntriesAndRefusedWholePastIt, and the 3000-character help address is
    // past the 2048 bound shown in OversizedValuesAreRefusedWithTheirKey. The comma goes before
    // every entry but the first.
    std::string manyPayTypes = "[";
    for (int i = 0; i < 65; ++i) manyPayTypes += std::string(i ? "," : "") + R"({"desc":"d","paytype":"1","paykind":"701"})";
    manyPayTypes += "]";
    const std::string longHelp(3000, 'h');
    struct Case {
        const char* name;
        std::string bootini;
    };
    // The first two cases reuse the stored server and port, so the refused part is their only
    // difference from the good configuration.
    const Case cases[] = {
        {"servers as a list of lists", R"({"driect_call":{"sip_addr":[[")" + voip + R"("]],"sip_port":[")" + voipPort + R"("]}})"},
        {"65 pay types", R"({"driect_call":{"sip_addr":[")" + voip + R"("],"sip_port":[")" + voipPort + R"("]},"paytypes":)" +
                             manyPayTypes + "}"},
        {"a help address past its bound", R"({"url_help":")" + longHelp + R"("})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A home whose first configuration is the damaged one.
        for (const char* key : {"kDefaultSameFlag", "storeVoipList", "storePortList", setting_key::voip, setting_key::voipPort})
            CommonFunc::SetLocalDataString(std::nullopt, key);
        CommonFunc::SetLocalDataValue(Value{Value::Array{}}, recharge_config::kPayTypeConfigeInfo);
        // The damaged answer carries the operator's real flag. After it the stored flag must read
        // empty; the second activation, answered by the simulator as usual, must bring back the
        // flag, servers, ports and the pay-type count.
        server.scriptOnce(kServerConfigureTestDefaultRoute,
                          HttpServerReply::json(R"({"result":0,"flag":")" + operatorFlag +
                                                R"(","defaultconfig":{"bootini":)" + c.bootini + "}}"));
        clearLog();
        app.startActivation();
        pumpUntilAnswered(5);
        EXPECT_EQ(CommonFunc::GetLocalDataText("kDefaultSameFlag"), "");

        clearLog();
        app.startActivation();
        pumpUntilAnswered(5);
        EXPECT_EQ(CommonFunc::GetLocalDataText("kDefaultSameFlag"), operatorFlag);
        EXPECT_EQ(CommonFunc::GetLocalDataValue("storeVoipList"), servers);
        EXPECT_EQ(CommonFunc::GetLocalDataValue("storePortList"), ports);
        EXPECT_EQ(CommonFunc::GetLocalDataText(setting_key::voip), voip);
        EXPECT_EQ(CommonFunc::GetLocalDataText(setting_key::voipPort), voipPort);
        EXPECT_EQ(recharge_config::storedPayTypes().size(), payTypes);
    }
}

// A part the bounds refused says nothing about what is stored: the good configuration stays
// (only the answer's accepted parts are taken), the answer's flag is not kept, and so the next
// request brings the whole configuration again, the operator's own values in place of the
// accepted parts of the damaged answer. A list that lost one entry to the bounds is such a
// part: no shorter list is stored in place of the good one.
TEST_F(ServerConfigureTest, ARefusedPartRemovesNothingAndTheNextAnswerBringsTheWholeConfiguration) {
    auto& app = launchAs(std::string("1001"), std::string("pw"));
    app.startActivation();
    pumpUntilAnswered(5);
    const char* keys[] = {"share_text_weixin", "share_text_weixin_quan", "share_text_renren", "share_text_sina_weibo",
                          "share_text_tencent_weibo", "share_text_sms", "new_user_info", "new_user_end_time",
                          "new_user_end_second", "help_url_str", "traiff_url_str", "hideFunctionForApp",
                          setting_key::voip, setting_key::voipPort};
    std::map<std::string, std::string> good;
    for (const char* key : keys) {
        good[key] = CommonFunc::GetLocalDataText(key);
        ASSERT_FALSE(good[key].empty()) << key;
    }
    const char* lists[] = {"storeVoipList", "storePortList", recharge_config::kPayTypeConfigeInfo,
                           recharge_config::kRechargeConfigeInfo};
    std::map<std::string, Value> goodLists;
    for (const char* key : lists) {
        goodLists[key] = CommonFunc::GetLocalDataValue(key);
        ASSERT_GT(goodLists[key].size(), 0u) << key;
    }
    const std::size_t payTypes = recharge_config::storedPayTypes().size();
    ASSERT_GT(payTypes, 0u);
    std::map<std::string, std::string> operatorFlags;
    for (const char* flagKey : {"kDefaultSameFlag", "kServerConfigSameFlag", "kTemeplateConfigSameFlag"}) {
        operatorFlags[flagKey] = CommonFunc::GetLocalDataText(flagKey);
        ASSERT_FALSE(operatorFlags[flagKey].empty()) << flagKey;
    }

    // Values past their bounds: texts of 5000 and 300 characters, and 65 pay types.
    const std::string longText(5000, 'x');
    // Share texts equal to the stored ones except the first two, which a case may replace.
    const auto shareTexts = [&](const std::string& weixin, const std::string& weixinquan) {
        return Value{Value::Dictionary{{"weixin", weixin},
                                       {"weixinquan", weixinquan},
                                       {"renren", good["share_text_renren"]},
                                       {"weibo", good["share_text_sina_weibo"]},
                                       {"tqq", good["share_text_tencent_weibo"]},
                                       {"sms", good["share_text_sms"]}}};
    };
    Value manyPayTypes{Value::Array{}};
    for (int i = 0; i < 65; ++i)
        manyPayTypes.array()->push_back(Value{Value::Dictionary{{"desc", "d"}, {"paytype", "1"}, {"paykind", "701"}}});
    const std::string longWord(300, 'w');
    // Builders for one pay type and one goods entry whose text a case makes long.
    const auto payType = [](const std::string& desc) {
        return Value{Value::Dictionary{{"desc", desc}, {"paytype", "9"}, {"paykind", "701"}}};
    };
    const auto goods = [](const std::string& name) {
        return Value{Value::Dictionary{{"price", 2000}, {"goods_id", 9}, {"goods_type", "1"}, {"name", name}}};
    };
    // The stored pay types as the answer lists them: an answer without them would empty them.
    Value servedPayTypes{Value::Array{}};
    // Rebuilt from the stored nodes, so the served list equals the stored one.
    for (const PayTypeNode& node : recharge_config::storedPayTypes())
        servedPayTypes.array()->push_back(Value{Value::Dictionary{
            {"desc", node.payNameStr()}, {"paytype", node.payCodeStr()}, {"paykind", node.payKindStr()}}});
    // Wraps bootini members into a default answer, always with a new help address as the part to
    // be accepted, and with the served pay types unless the case brings its own.
    const auto bootini = [&](Value members) {
        members.set("url_help", "http://127.0.0.1/elsewhere");
        if (!members.contains("paytypes")) members.set("paytypes", servedPayTypes);
        return Value{Value::Dictionary{{"defaultconfig", Value{Value::Dictionary{{"bootini", std::move(members)}}}}}};
    };
    // A service answer whose share texts equal the stored ones, so only the free-trial members
    // differ.
    const auto freeTrial = [&](const std::string& info, const std::string& endTime, Value surplus) {
        return Value{Value::Dictionary{
            {"serviceconfig",
             Value{Value::Dictionary{
                 {"recommend_url", shareTexts(good["share_text_weixin"], good["share_text_weixin_quan"])},
                 {"reg_award_tip", Value{Value::Dictionary{{"reg_award_switch", "true"},
                                                           {"info", info},
                                                           {"end_time", endTime},
                                                           {"surplus", std::move(surplus)}}}}}}}}};
    };
    // The operator's own period: from the same moment it gives the same end as stored.
    const Value operatorSurplus(1800);
    // acceptedKey names the one setting expected to change; every other key and list must read as
    // before.
    struct Case {
        const char* name;
        const char* route;
        const char* flagKey;      // nullptr: an answer without a flag
        Value answer;             // the damaged answer, under the operator's flag
        const char* acceptedKey;  // the setting an accepted part of it changes (nullptr: none)
        const char* acceptedValue;
    };
    // Each damaged answer pairs one part past its bound with one acceptable change. "a new-user
    // text" carries a 5000-character info, refused, and a new end time, stored; "a list" carries
    // 65 pay types and a long hidefunction, both refused, and a new help address, stored. The
    // goods case has no flag, so only the first half of the loop applies.
    const Case cases[] = {
        {"a share text", kTemplateRoute, "kTemeplateConfigSameFlag",
         Value{Value::Dictionary{
             {"templateconfig", Value{Value::Dictionary{{"recommend_url", shareTexts(longText, "别处的分享")}}}}}},
         "share_text_weixin_quan", "别处的分享"},
        {"a new-user text", kServiceRoute, "kServerConfigSameFlag",
         Value{Value::Dictionary{
             {"serviceconfig",
              Value{Value::Dictionary{
                  {"recommend_url", shareTexts(good["share_text_weixin"], good["share_text_weixin_quan"])},
                  {"reg_award_tip", Value{Value::Dictionary{{"reg_award_switch", "true"},
                                                            {"info", longText},
                                                            {"end_time", "2031-01-01 00:00:00"},
                                                            {"surplus", operatorSurplus}}}}}}}}},
         "new_user_end_time", "2031-01-01 00:00:00"},
        {"the trial's end time", kServiceRoute, "kServerConfigSameFlag",
         freeTrial("别的体验", longWord, operatorSurplus), "new_user_info", "别的体验"},
        {"the trial's period", kServiceRoute, "kServerConfigSameFlag",
         freeTrial(good["new_user_info"], "2031-01-01 00:00:00", Value(longText)), "new_user_end_time",
         "2031-01-01 00:00:00"},
        {"the free-trial switch", kServiceRoute, "kServerConfigSameFlag",
         Value{Value::Dictionary{
             {"serviceconfig",
              Value{Value::Dictionary{
                  {"recommend_url", shareTexts(good["share_text_weixin"], "别处的分享")},
                  {"reg_award_tip", Value{Value::Dictionary{{"reg_award_switch", std::string(300, 't')}}}}}}}}},
         "share_text_weixin_quan", "别处的分享"},
        {"a list", kServerConfigureTestDefaultRoute, "kDefaultSameFlag",
         Value{Value::Dictionary{
             {"defaultconfig",
              Value{Value::Dictionary{{"bootini", Value{Value::Dictionary{{"url_help", "http://127.0.0.1/elsewhere"},
                                                                          {"hidefunction", longText},
                                                                          {"paytypes", manyPayTypes}}}}}}}}},
         "help_url_str", "http://127.0.0.1/elsewhere"},
        {"a pay type's text", kServerConfigureTestDefaultRoute, "kDefaultSameFlag",
         bootini(Value{Value::Dictionary{{"paytypes", Value{Value::Array{payType("别的卡"), payType(longWord)}}}}}),
         "help_url_str", "http://127.0.0.1/elsewhere"},
        {"the text of every pay type", kServerConfigureTestDefaultRoute, "kDefaultSameFlag",
         bootini(Value{Value::Dictionary{{"paytypes", Value{Value::Array{payType(longWord)}}}}}), "help_url_str",
         "http://127.0.0.1/elsewhere"},
        {"a SIP server", kServerConfigureTestDefaultRoute, "kDefaultSameFlag",
         bootini(Value{Value::Dictionary{
             {"driect_call", Value{Value::Dictionary{{"sip_addr", Value{Value::Array{Value("127.0.0.9"),
                                                                                     Value(std::string(300, 'h'))}}},
                                                     {"sip_port", Value{Value::Array{Value("5999")}}}}}}}}),
         "help_url_str", "http://127.0.0.1/elsewhere"},
        {"a SIP port", kServerConfigureTestDefaultRoute, "kDefaultSameFlag",
         bootini(Value{Value::Dictionary{
             {"driect_call",
              Value{Value::Dictionary{{"sip_addr", goodLists["storeVoipList"]},
                                      {"sip_port", Value{Value::Array{Value("5999"), Value(longWord)}}}}}}}}),
         "help_url_str", "http://127.0.0.1/elsewhere"},
        {"a goods entry's text", kGoodsRoute, nullptr,
         Value{Value::Dictionary{{"goods_list", Value{Value::Array{goods("别的套餐"), goods(longWord)}}}}}, nullptr,
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer gets result 0 and, where the case names one, the operator's current flag for
        // that request.
        Value damaged = c.answer;
        damaged.set("result", 0);
        if (c.flagKey) damaged.set("flag", operatorFlags[c.flagKey]);
        server.scriptOnce(c.route, HttpServerReply::json(damaged.toJson()));
        clearLog();
        app.startActivation();
        pumpUntilAnswered(5);
        for (const char* key : keys) {
            // The accepted key is skipped because it is meant to change.
            if (c.acceptedKey && std::string(key) == c.acceptedKey) continue;
            EXPECT_EQ(CommonFunc::GetLocalDataText(key), good[key]) << key << " is kept";
        }
        EXPECT_EQ(recharge_config::storedPayTypes().size(), payTypes);
        for (const char* key : lists) EXPECT_EQ(CommonFunc::GetLocalDataValue(key), goodLists[key]) << key << " is kept";
        if (c.acceptedKey)
            EXPECT_EQ(CommonFunc::GetLocalDataText(c.acceptedKey), c.acceptedValue) << "the accepted part is stored";
        // Without a flag there is nothing to clear or bring back, so the repeat activation is
        // skipped.
        if (!c.flagKey) continue;
        EXPECT_FALSE(CommonFunc::GetLocalDataString(c.flagKey)) << "no flag names what is now stored";

        clearLog();
        // Cleared so bizOf reads the repeat request and not the first one.
        server.clearRequests();
        app.startActivation();
        pumpUntilAnswered(5);
        const auto biz = Value::fromJson(bizOf(c.route));
        ASSERT_TRUE(biz);
        // The repeat request sends an empty flag, and the simulator's answer to it must restore
        // every good value and the operator's flag.
        EXPECT_EQ((*biz)["flag"].asText(), "");
        for (const char* key : keys) EXPECT_EQ(CommonFunc::GetLocalDataText(key), good[key]) << key << " as served";
        for (const char* key : lists) EXPECT_EQ(CommonFunc::GetLocalDataValue(key), goodLists[key]) << key << " as served";
        EXPECT_EQ(CommonFunc::GetLocalDataText(c.flagKey), operatorFlags[c.flagKey]);
    }
}

TEST_F(ServerConfigureTest, RetriesEverySixSecondsUpToTheLimit) {
    auto& app = launchAs(std::string("1001"), std::string("pw"));
    // A "false" switch answers every service request, so the retries go on to the limit.
    server.scriptAlways(kServiceRoute, HttpServerReply::json(
        R"({"result":0,"serviceconfig":{"reg_award_tip":{"reg_award_switch":"false"}}})"));
    // Set so that the clearing by the "false" switch can be seen.
    CommonFunc::SetLocalDataString(std::string("old"), "new_user_info");
    app.setNeedCountRequest(10);
    app.setICountRequest(0);
    app.serverConfigure().requestOutTimer();
    // Twelve steps of six seconds: steps 1 to 10 each add one request, steps 11 and 12 add none,
    // since min(step, 10) caps both the wait and the expected count at 10.
    for (int step = 1; step <= 12; ++step) {
        ui.advance(6s);
        pumpUntilAnswered(std::min(step, 10));
        EXPECT_EQ(static_cast<int>(sent().size()), std::min(step, 10)) << "step " << step;
    }
    EXPECT_EQ(app.iCountRequest(), 10);
    // The "false" switch leaves the new-user info and its end second empty.
    EXPECT_EQ(CommonFunc::GetLocalDataText("new_user_info"), "");
    EXPECT_EQ(CommonFunc::GetLocalDataText("new_user_end_second"), "");
}

TEST_F(ServerConfigureTest, RetriesEndWithTheFreeTrialOffer) {
    auto& app = launchAs(std::string("1001"), std::string("pw"));
    // A "true" switch with info, end time and a surplus of 3600 seconds.
    server.scriptAlways(kServiceRoute, HttpServerReply::json(
        R"({"result":0,"serviceconfig":{"reg_award_tip":{"reg_award_switch":"true","info":"送30分钟",)"
        R"("end_time":"2026-12-31","surplus":3600}}})"));
    app.setNeedCountRequest(10);
    app.setICountRequest(0);
    app.serverConfigure().requestOutTimer();
    ui.advance(6s);
    pumpUntilAnswered(1);
    // Read right after the one answer and before the further advances, so the stored end second
    // must equal the clock then plus 3600 seconds, as localTimeStamp formats it.
    const auto expectedEnd = localTimeStamp(platform::Clock::shared()->wallNow() + std::chrono::seconds(3600));
    // Four more periods send nothing: the offer ended the retries after the first request.
    for (int step = 0; step < 4; ++step) ui.advance(6s);
    ui.drain();
    EXPECT_EQ(sent(), (std::vector<int>{29}));
    EXPECT_EQ(CommonFunc::GetLocalDataText("new_user_info"), "送30分钟");
    EXPECT_EQ(CommonFunc::GetLocalDataText("new_user_end_time"), "2026-12-31");
    EXPECT_EQ(CommonFunc::GetLocalDataText("new_user_end_second"), expectedEnd);
}

TEST_F(ServerConfigureTest, CallerNumberDisplayReconciliation) {
    struct Case {
        int searchResult;
        bool wanted;
        const char* followUp;  // nullptr: no further request
    };
    // Rows give the search result, whether the display is wanted, and the request expected next: 0
    // and unwanted sends stop, 1 and wanted sends open, 2 and unwanted sends stop; result 7 and
    // the remaining pairs send nothing more.
    const Case cases[] = {{0, false, "stop"}, {0, true, nullptr},  {1, true, "open"}, {1, false, nullptr},
                          {2, false, "stop"}, {2, true, nullptr},  {7, true, nullptr}, {7, false, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.searchResult) + (c.wanted ? " wanted" : " not wanted"));
        auto& app = launchAs(std::string("1001"), std::string("pw"));
        CommonFunc::SetLocalDataBoolen(c.wanted, "displayPhoneSet");
        // The search gets the row's result once; any later request gets result 1 from the lasting
        // script.
        server.scriptOnce("/mobile/openService", HttpServerReply::json(R"({"result":)" + std::to_string(c.searchResult) + "}"));
        // The answers to open and stop (any result) end the exchange.
        server.scriptAlways("/mobile/openService", HttpServerReply::json(R"({"result":1})"));
        app.serverConfigure().setDisplayPhoneServer(0);
        pumpUntilAnswered(c.followUp ? 2 : 1);
        ui.drain();
        const auto requests = server.requests();
        // Exactly one or two requests: another request after open or stop fails the row.
        ASSERT_EQ(requests.size(), c.followUp ? 2u : 1u);
        EXPECT_EQ(requests[0].request.queryValue("operate"), "search");
        if (c.followUp) EXPECT_EQ(requests[1].request.queryValue("operate"), c.followUp);
        // Cleared per row so one row's lasting reply cannot answer the next row's search.
        server.clearScripts();
    }
}

// The stored-answer rules, without the network.
class StoredAnswerTest : public ::testing::Test {
protected:
    netphone::test::TestSandbox sandbox{true};
    bool reload = false;
    std::vector<int> displayed;
    int reloads = 0;
    int prompts = 0;
    std::vector<bool> settled;
    // The seven host callbacks record into the fields above, so a test can count reloads,
    // displayed tags, prompts and settled flags and read or set the reload flag; one callback
    // always returns false.
    ServerConfigure configure{ServerConfigure::Host{
        [this] { ++reloads; }, [this](int tag) { displayed.push_back(tag); }, [this] { ++prompts; },
        [this] { return reload; }, [this](bool flag) { reload = flag; }, [] { return false; },
        [this](bool flag) { settled.push_back(flag); }}};

    static Value defaultAnswer(Value result, const std::string& flag) {
        return Value{Value::Dictionary{
            {"result", std::move(result)},
            {"flag", flag},
            {"defaultconfig", Value{Value::Dictionary{{"bootini", Value{Value::Dictionary{{"url_help", "http://h/"}}}}}}}}};
    }
};

TEST_F(StoredAnswerTest, UnchangedFlagTable) {
    struct Case {
        const char* storedFlag;
        int result;
        const char* answerFlag;
        bool stored;
        const char* flagAfter;
    };
    // Result 0 stores; 101 and 5 store nothing and leave the flag. With result 0 a non-empty
    // answer flag replaces the stored one and an empty one keeps it: "old", 0, "" ends with "old".
    const Case cases[] = {
        {"", 0, "", true, ""},       {"", 0, "new", true, "new"},      {"", 101, "", false, ""},
        {"", 101, "new", false, ""}, {"", 5, "", false, ""},           {"", 5, "new", false, ""},
        {"old", 0, "", true, "old"}, {"old", 0, "new", true, "new"},   {"old", 101, "", false, "old"},
        {"old", 101, "new", false, "old"}, {"old", 5, "", false, "old"}, {"old", 5, "new", false, "old"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.storedFlag) + "/" + std::to_string(c.result) + "/" + c.answerFlag);
        // The flag is set and the help address removed per row, so a stored address can only come
        // from that row.
        CommonFunc::SetLocalDataString(std::string(c.storedFlag), "kDefaultSameFlag");
        CommonFunc::SetLocalDataString(std::nullopt, "help_url_str");
        configure.requestNetPhoneServerFinish(defaultAnswer(c.result, c.answerFlag), "", 28);
        EXPECT_EQ(CommonFunc::GetLocalDataText("help_url_str") == "http://h/", c.stored);
        EXPECT_EQ(CommonFunc::GetLocalDataText("kDefaultSameFlag"), c.flagAfter);
    }
}

// A value past its bound is no absent one: it leaves the setting as it was.
TEST_F(StoredAnswerTest, HideFunctionValues) {
    // Missing, empty, "appear" and "hide" read back "1"; "show" and "x" read back "0". A missing
    // member still writes "1" over the preset "0", while the 300-character value leaves the
    // preset.
    const std::pair<Value, const char*> cases[] = {{Value(), "1"},      {Value(""), "1"},   {Value("appear"), "1"},
                                                   {Value("hide"), "1"}, {Value("show"), "0"}, {Value("x"), "0"},
                                                   {Value(std::string(300, 'h')), "0"}};
    for (const auto& [hide, expected] : cases) {
        CommonFunc::SetLocalDataString(std::string("0"), "hideFunctionForApp");
        Value answer = defaultAnswer(0, "");
        Value bootini{Value::Dictionary{}};
        if (!hide.isNull()) bootini.set("hidefunction", hide);
        answer.set("defaultconfig", Value{Value::Dictionary{{"bootini", bootini}}});
        configure.requestNetPhoneServerFinish(answer, "", 28);
        EXPECT_EQ(CommonFunc::GetLocalDataText("hideFunctionForApp"), expected) << hide.asText();
    }
}

TEST_F(StoredAnswerTest, PayTypesAndUpdateTrigger) {
    // The running version, which update_version takes below when the answer names none.
    CommonFunc::SetLocalDataString(std::string("1.9"), setting_key::kVersion);
    Value answer = Value::fromJson(R"({"result":0,"defaultconfig":{"bootini":{"paytypes":[
        {"desc":"移动","paytype":"1","paykind":"701"},{"desc":"其他","paytype":"2","paykind":"706"}]}}})").value();
    configure.saveServiceDefaultConfig(answer);
    // Storing pay types raises the reload flag through the host.
    EXPECT_TRUE(reload);
    const auto payTypes = recharge_config::storedPayTypes();
    ASSERT_EQ(payTypes.size(), 2u);
    // The two pay types differ in text, paytype and paykind; only the first gets an icon name.
    EXPECT_EQ(payTypes[0].payIconImageName(), "yd.png");
    EXPECT_EQ(payTypes[1].payIconImageName(), "");
    EXPECT_EQ(CommonFunc::GetLocalDataText("update_version"), "1.9");  // no version known: the running one
    EXPECT_EQ(prompts, 0);

    // An answer with upgrade info and no bootini: it prompts once, stores the update address, and
    // empties the stored pay types, as an answer without pay types does.
    answer.set("defaultconfig", Value::fromJson(R"({"upgradeinfo":{"mandatory":"auto","new_version":"1.10",
        "update_addr":"http://u/","update_info":"修复"}})").value());
    configure.saveServiceDefaultConfig(answer);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(CommonFunc::GetLocalDataText("update_addr"), "http://u/");
    EXPECT_TRUE(recharge_config::storedPayTypes().empty());
}

TEST_F(StoredAnswerTest, GoodsAnswers) {
    const Value answer = Value::fromJson(R"({"result":0,"goods_list":[{"price":990,"goods_id":1,"name":"a"},
        {"price":1000,"goods_id":2,"name":"b"}]})").value();
    reload = false;
    configure.saveRechargeListData(answer);
    EXPECT_EQ(reloads, 1);  // nothing was stored before
    // The same list again triggers no reload.
    configure.saveRechargeListData(answer);
    EXPECT_EQ(reloads, 1);
    // An empty list, a missing list and a non-zero result each trigger no reload and leave the two
    // stored sections.
    configure.saveRechargeListData(Value::fromJson(R"({"result":0,"goods_list":[]})").value());
    configure.saveRechargeListData(Value::fromJson(R"({"result":0})").value());
    configure.saveRechargeListData(Value::fromJson(R"({"result":3,"goods_list":[{"price":1}]})").value());
    EXPECT_EQ(reloads, 1);
    const auto sections = recharge_config::storedGoodsSections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(RechargeListNode::unarchive(sections[1].getAllCell().at(0))->moneyStr(), "10");
}

TEST_F(StoredAnswerTest, OversizedValuesAreRefusedWithTheirKey) {
    std::vector<std::string> lines;
    const netphone::test::ScopedLogSink sink(
        [&](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    // One mebibyte of 'x'; each case puts a prefix of its length in place of "@". Rows pin bounds
    // from both sides: a 2048-character help address is stored and 2049 refused, a 4096-character
    // SMS text stored and 4097 refused.
    const std::string megabyte(1 << 20, 'x');
    struct Case {
        int serverType;
        std::string answer;       // "@" stands for the long value
        std::size_t length;
        const char* settingKey;   // where the value would be kept
        bool stored;
        const char* loggedKey;    // nullptr: nothing refused
    };
    const Case cases[] = {
        {28, R"({"result":0,"defaultconfig":{"bootini":{"url_help":"@"}}})", 2048, "help_url_str", true, nullptr},
        {28, R"({"result":0,"defaultconfig":{"bootini":{"url_help":"@"}}})", 2049, "help_url_str", false,
         "defaultconfig.bootini.url_help"},
        {28, R"({"result":0,"defaultconfig":{"upgradeinfo":{"update_info":"@"}}})", megabyte.size(), "update_info",
         false, "defaultconfig.upgradeinfo.update_info"},
        {28, R"({"result":0,"defaultconfig":{"upgradeinfo":{"new_version":"@"}}})", 300, "update_version", false,
         "defaultconfig.upgradeinfo.new_version"},
        {29, R"({"result":0,"serviceconfig":{"recommend_url":{"sms":"@"}}})", 4097, "share_text_sms", false,
         "serviceconfig.recommend_url.sms"},
        {29, R"({"result":0,"serviceconfig":{"recommend_url":{"sms":"@"}}})", 4096, "share_text_sms", true, nullptr},
        {17, R"({"result":0,"service_phone":"@"})", 65, "customserver_phone", false, "service_phone"},
        {17, R"({"result":0,"pay_info":"@"})", megabyte.size(), "pay_info", false, "pay_info"},
    };
    for (const auto& c : cases) {
        std::string answer = c.answer;
        const std::string value = megabyte.substr(0, c.length);
        answer.replace(answer.find('@'), 1, value);
        SCOPED_TRACE(std::to_string(c.serverType) + " " + c.settingKey + " " + std::to_string(c.length));
        CommonFunc::SetLocalDataString(std::nullopt, c.settingKey);
        CommonFunc::SetLocalDataString(std::nullopt, "kDefaultSameFlag");
        CommonFunc::SetLocalDataString(std::nullopt, "kServerConfigSameFlag");
        lines.clear();
        configure.requestNetPhoneServerFinish(Value::fromJson(answer).value(), "", c.serverType);
        // Stored means the setting reads back exactly the value.
        EXPECT_EQ(CommonFunc::GetLocalDataText(c.settingKey) == value, c.stored);
        std::vector<std::string> refusals;
        for (const auto& line : lines)
            if (line.find("refused") != std::string::npos) refusals.push_back(line);
        // A refusal logs one line with "refused", the member's dotted path and an opening
        // parenthesis; a stored value logs none.
        if (c.loggedKey) {
            ASSERT_EQ(refusals.size(), 1u);
            EXPECT_NE(refusals[0].find(std::string("refused ") + c.loggedKey + " ("), std::string::npos)
                << refusals[0];
        } else {
            EXPECT_TRUE(refusals.empty());
        }
    }
    // After all rows, two of them a megabyte long, the settings file stays under 64 KiB, so no
    // refused value reached it.
    EXPECT_LT(std::filesystem::file_size(platform::UserDefaults::standard().file()), 64u * 1024);
}

// An entry with a text past its bound goes whole: a message goes and the others are kept; a
// list of servers that lost one is no list to store, and the stored one stays.
TEST_F(StoredAnswerTest, AnOversizedListEntryGoesWholeAndTheOthersAreKept) {
    const std::string longHost(300, 'h');
    const std::string longText(5000, 't');
    // A stored list the damaged answer must not replace.
    const Value stored{Value::Array{Value("s.example")}};
    CommonFunc::SetLocalDataValue(stored, "storeVoipList");
    // The second of three hosts is 300 characters: the whole server list is refused, the stored
    // one stays, and no port list from the same answer is stored.
    configure.requestNetPhoneServerFinish(
        Value::fromJson(R"({"result":0,"defaultconfig":{"bootini":{"driect_call":{"sip_addr":["a.example",")" +
                        longHost + R"(","b.example"],"sip_port":["5060","5061","5062"]}}}})")
            .value(),
        "", 28);
    EXPECT_EQ(CommonFunc::GetLocalDataValue("storeVoipList"), stored);
    EXPECT_FALSE(CommonFunc::GetLocalDataValue("storePortList").array());
    // Of two messages the one with 5000 characters of content goes, and the other is stored alone.
    configure.requestNetPhoneServerFinish(
        Value::fromJson(R"({"result":0,"syslist":[{"id":"1","title":"a","content":")" + longText +
                        R"("},{"id":"2","title":"b","content":"fine"}]})")
            .value(),
        "", 17);
    const auto messages = DB_SystemMessage::instance().getAllSystemMessageData();
    ASSERT_TRUE(messages);
    ASSERT_EQ(messages->size(), 1u);
    EXPECT_EQ(messages->front().msg_text, "fine");
}

// How many entries of a list, marked by their first letter, the settings (or the message
// store) keep.
bool marked(const std::string& text, char mark) { return !text.empty() && text[0] == mark; }
// Counts the stored entries whose text starts with the mark; a missing or non-list value counts 0.
// The counters below read other stores the same way, so the table can check any list alike.
std::size_t storedServers(char mark) {
    const Value list = CommonFunc::GetLocalDataValue("storeVoipList");
    return list.array() ? std::count_if(list.array()->begin(), list.array()->end(),
                                        [&](const Value& v) { return marked(v.asText(), mark); })
                        : 0;
}
std::size_t storedPorts(char mark) {
    const Value list = CommonFunc::GetLocalDataValue("storePortList");
    return list.array() ? std::count_if(list.array()->begin(), list.array()->end(),
                                        [&](const Value& v) { return marked(v.asText(), mark); })
                        : 0;
}
std::size_t storedPayTypes(char mark) {
    const auto payTypes = recharge_config::storedPayTypes();
    return std::count_if(payTypes.begin(), payTypes.end(),
                         [&](const PayTypeNode& node) { return marked(node.payNameStr(), mark); });
}
std::size_t storedGoods(char mark) {
    std::size_t count = 0;
    for (const auto& section : recharge_config::storedGoodsSections())
        for (const Value& cell : section.getAllCell())
            if (marked(RechargeListNode::unarchive(cell)->moneyNameStr(), mark)) ++count;
    return count;
}
std::size_t storedMessages(char mark) {
    const auto messages = DB_SystemMessage::instance().getAllSystemMessageData();
    return messages ? std::count_if(messages->begin(), messages->end(),
                                    [&](const SystemMessageRecord& m) { return marked(m.msg_text, mark); })
                    : 0;
}

// Each list three times: at its bound (kept), one past it, and at its bound with one entry of
// another type, a list inside a list of texts say (both refused whole: one log line, nothing
// of the list stored, what was stored before kept).
TEST_F(StoredAnswerTest, EveryListIsBoundedInEntriesAndRefusedWholePastIt) {
    std::vector<std::string> lines;
    const netphone::test::ScopedLogSink sink(
        [&](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    struct Case {
        int serverType;
        const char* answer;  // "@" stands for the list
        const char* entry;   // "@" stands for the entry's mark and number
        const char* stranger;  // an entry of another type, "@" as in `entry`
        const char* loggedKey;
        std::size_t bound;
        std::size_t keptAtBound;  // what the store keeps of a list at the bound
        std::size_t (*stored)(char mark);
    };
    const std::string nestedTexts = R"(["@.example",")" + std::string(1000, 'n') + R"("])";
    // Bounds per list: 64 servers, ports and pay types, 256 goods and messages, and the message
    // store keeps 22 of a list at its bound. Each stranger is the wrong type for its list: a list
    // of texts among servers, an object among ports, a text among pay types, a list among goods,
    // null among messages.
    const Case cases[] = {
        {28, R"({"result":0,"defaultconfig":{"bootini":{"driect_call":{"sip_addr":@}}}})", R"("@.example")",
         nestedTexts.c_str(), "defaultconfig.bootini.driect_call.sip_addr", 64, 64, storedServers},
        {28, R"({"result":0,"defaultconfig":{"bootini":{"driect_call":{"sip_addr":["x.example"],"sip_port":@}}}})",
         R"("@")", R"({"port":"@"})", "defaultconfig.bootini.driect_call.sip_port", 64, 64, storedPorts},
        {28, R"({"result":0,"defaultconfig":{"bootini":{"paytypes":@}}})",
         R"({"desc":"@","paytype":"1","paykind":"701"})", R"("@")", "defaultconfig.bootini.paytypes", 64, 64,
         storedPayTypes},
        {33, R"({"result":0,"goods_list":@})", R"({"price":100,"goods_id":1,"name":"@"})",
         R"([{"price":100,"goods_id":1,"name":"@"}])", "goods_list", 256, 256, storedGoods},
        {17, R"({"result":0,"syslist":@})", R"({"id":"@","title":"t","content":"@"})", "null", "syslist", 256, 22,
         storedMessages},
    };
    // Replaces every "@" with the mark and the index: "\"@.example\"" with 'a' and 3 gives
    // "\"a3.example\"".
    const auto entryOf = [](const char* pattern, std::size_t i, char mark) {
        std::string one = pattern;
        for (auto at = one.find('@'); at != std::string::npos; at = one.find('@'))
            one.replace(at, 1, mark + std::to_string(i));
        return one;
    };
    // Builds `count` entries; with mark 'c' the last one is the stranger.
    const auto listOf = [&](const Case& c, std::size_t count, char mark) {
        std::string list = "[";
        for (std::size_t i = 0; i < count; ++i) {
            const bool strange = mark == 'c' && i + 1 == count;
            list += (i ? "," : "") + entryOf(strange ? c.stranger : c.entry, i, mark);
        }
        return list + "]";
    };
    for (const auto& c : cases) {
        // 'a' runs first, so the later rounds can check that its stored entries outlive the
        // refused lists.
        for (const char mark : {'a', 'b', 'c'}) {
            // 'b' carries bound + 1 entries, 'a' and 'c' exactly the bound.
            const std::size_t count = mark == 'b' ? c.bound + 1 : c.bound;
            SCOPED_TRACE(std::string(c.loggedKey) + " " + mark);
            std::string answer = c.answer;
            answer.replace(answer.find('@'), 1, listOf(c, count, mark));
            CommonFunc::SetLocalDataString(std::nullopt, "kDefaultSameFlag");
            lines.clear();
            configure.requestNetPhoneServerFinish(Value::fromJson(answer).value(), "", c.serverType);
            std::vector<std::string> refusals;
            for (const auto& line : lines)
                if (line.find("refused") != std::string::npos) refusals.push_back(line);
            if (mark == 'a') {
                EXPECT_EQ(c.stored(mark), c.keptAtBound);
                EXPECT_TRUE(refusals.empty());
                continue;
            }
            EXPECT_EQ(c.stored(mark), 0u) << "refused whole";
            EXPECT_EQ(c.stored('a'), c.keptAtBound) << "what was stored stays";
            ASSERT_EQ(refusals.size(), 1u) << "one line for the list, none for its entries";
            // The line gives the reason: for 'b' the count and the bound, "65 entries, at most 64"
            // for servers; for 'c' the stranger's index, the last one, "entry 255 is not " for
            // goods.
            const std::string why = mark == 'b' ? std::to_string(count) + " entries, at most " + std::to_string(c.bound)
                                                : "entry " + std::to_string(count - 1) + " is not ";
            EXPECT_NE(refusals[0].find(std::string("refused ") + c.loggedKey + " (" + why), std::string::npos)
                << refusals[0];
        }
    }
}

// The settings file is rewritten whole at every change and read at every start: no answer may
// take it past a megabyte. First a list of servers whose entries are lists of long texts
// (16 MB of answer), then every answer at every bound it admits.
TEST_F(StoredAnswerTest, NoAnswerTakesTheSettingsPastAMegabyte) {
    const netphone::test::ScopedLogSink quiet([](platform::LogLevel, const std::string&) {});
    // Build a JSON text of a given length and a JSON array from an entry builder.
    const auto text = [](std::size_t length, char fill = 'x') { return '"' + std::string(length, fill) + '"'; };
    const auto list = [](std::size_t count, const std::function<std::string(std::size_t)>& entry) {
        std::string out = "[";
        for (std::size_t i = 0; i < count; ++i) out += (i ? "," : "") + entry(i);
        return out + "]";
    };
    // Synchronizes first so the size includes pending writes.
    const auto settingsSize = [] {
        platform::UserDefaults::standard().synchronize();
        return std::filesystem::file_size(platform::UserDefaults::standard().file());
    };
    constexpr std::uintmax_t kMegabyte = 1 << 20;

    // 64 lists of 256 texts of 1000 characters, 16,384,000 characters of text: refused, no server
    // list stored, and the file stays under 64 KiB.
    const std::string nested =
        list(64, [&](std::size_t) { return list(256, [&](std::size_t) { return text(1000); }); });
    configure.requestNetPhoneServerFinish(
        Value::fromJson(R"({"result":0,"defaultconfig":{"bootini":{"driect_call":{"sip_addr":)" + nested +
                        "}}}}")
            .value(),
        "", 28);
    EXPECT_FALSE(CommonFunc::GetLocalDataValue("storeVoipList").array());
    EXPECT_LT(settingsSize(), 64u * 1024);

    // Each member at the bound of its key, so that a looser bound shows here.
    const auto at = [&](const char* key, char fill = 'x') {
        // Fills a member to exactly the bound ServerAnswerLimits gives for its key, so raising a
        // bound there grows these answers and would show as a file past a megabyte.
        return '"' + std::string(key) + "\":" + text(ServerAnswerLimits::boundOf(ServerAnswerLimits::kindOfKey(key)), fill);
    };
    const auto members = [&](std::initializer_list<const char*> keys) {
        std::string out = "{";
        // A comma is needed once anything follows the opening brace, hence a size above 1.
        for (const char* key : keys) out += (out.size() > 1 ? "," : "") + at(key);
        return out + "}";
    };
    const std::string host = text(ServerAnswerLimits::boundOf(ServerAnswerLimits::Kind::Host));
    const std::string port = text(ServerAnswerLimits::boundOf(ServerAnswerLimits::Kind::Word));
    const std::string share = members({"weixin", "weixinquan", "renren", "weibo", "tqq", "sms"});
    // One answer per request type, each list at its entry bound and each member at its length
    // bound. For type 17, substr(1) drops the members' opening brace so they continue the object
    // after "result":0.
    const std::pair<int, std::string> answers[] = {
        {28, R"({"result":0,)" + at("flag") + R"(,"defaultconfig":{"bootini":{)" + at("url_help") + "," +
                 at("url_tariff") + "," + at("product_id_url") + "," + at("charge_record_url") +
                 R"(,"driect_call":{"sip_addr":)" +
                 list(ServerAnswerLimits::entryBoundOf("sip_addr"), [&](std::size_t) { return host; }) +
                 R"(,"sip_port":)" +
                 list(ServerAnswerLimits::entryBoundOf("sip_port"), [&](std::size_t) { return port; }) +
                 R"(},"paytypes":)" + list(ServerAnswerLimits::entryBoundOf("paytypes"), [&](std::size_t) {
                     return members({"desc", "paytype", "paykind"});
                 }) + R"(,"recommend_award":{"content":)" + members({"headline", "detail"}) +
                 R"(}},"upgradeinfo":)" + members({"mandatory", "new_version", "update_addr", "update_info"}) +
                 "}}"},
        {29, R"({"result":0,)" + at("flag") + R"(,"serviceconfig":{"recommend_url":)" + share +
                 R"(,"reg_award_tip":{"reg_award_switch":"true",)" + at("info") + "," + at("end_time") +
                 R"(,"surplus":86400}}})"},
        {30, R"({"result":0,)" + at("flag") + R"(,"templateconfig":{"recommend_url":)" + share + "}}"},
        {33, R"({"result":0,"goods_list":)" + list(ServerAnswerLimits::entryBoundOf("goods_list"), [&](std::size_t) -> std::string {
             // Price and id are filled with '9' and '1' so the long values are still digits.
             return "{" + at("price", '9') + "," + at("goods_id", '1') + "," + at("goods_type") + "," + at("des") +
                    "," + at("name") + "," + at("apple_id") + "}";
         }) + "}"},
        {17, "{\"result\":0," + members({"pay_info", "favourable_info", "service_phone", "service_qq", "wapsite",
                                          "website"}).substr(1)},
    };
    for (const auto& [serverType, answer] : answers) {
        SCOPED_TRACE(serverType);
        const auto before = settingsSize();
        configure.requestNetPhoneServerFinish(Value::fromJson(answer).value(), "", serverType);
        // Each answer must grow the file, so none was refused outright, and the total must stay
        // under a megabyte.
        EXPECT_GT(settingsSize(), before) << "the answer was taken";
    }
    // All 64 pay types at the bound are stored.
    EXPECT_EQ(recharge_config::storedPayTypes().size(), 64u);
    EXPECT_LT(settingsSize(), kMegabyte);
}

TEST_F(StoredAnswerTest, AListInsideAListEntryPastItsBoundTakesTheEntryWithIt) {
    // 257 numbers, 0 to 256, one past the 256 entries a list may hold; the list sits inside the
    // second message, which goes with it while the first is stored.
    std::string many = "[";
    for (int i = 0; i <= 256; ++i) many += (i ? "," : "") + std::to_string(i);
    many += "]";
    configure.requestNetPhoneServerFinish(
        Value::fromJson(R"({"result":0,"syslist":[{"id":"1","title":"a","content":"kept"},)"
                        R"({"id":"2","title":"b","content":"gone","extra":)" + many + "}]}")
            .value(),
        "", 17);
    const auto messages = DB_SystemMessage::instance().getAllSystemMessageData();
    ASSERT_TRUE(messages);
    ASSERT_EQ(messages->size(), 1u);
    EXPECT_EQ(messages->front().msg_text, "kept");
}

TEST_F(StoredAnswerTest, AWrongTypeIsLoggedOncePerAnswer) {
    std::vector<std::string> lines;
    const netphone::test::ScopedLogSink sink(
        [&](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    // The first and third answers each hold three members of the wrong type and the second has
    // defaultconfig itself as a list, yet each answer logs exactly one line.
    const char* answers[] = {
        R"({"result":0,"defaultconfig":{"bootini":{"url_help":["x"],"product_id_url":{"a":1},"driect_call":{"sip_addr":"h"}}}})",
        R"({"result":0,"defaultconfig":[1,2]})",
        R"({"result":0,"syslist":{"id":"1"},"service_phone":[1],"website":{"x":"y"}})",
    };
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        lines.clear();
        configure.requestNetPhoneServerFinish(Value::fromJson(answer).value(), "", 28);
        const auto wrong = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("values of the wrong type are dropped") != std::string::npos;
        });
        EXPECT_EQ(wrong, 1);
    }
}

// What the log line says is dropped is dropped: a reader that stores a member whatever it
// holds (the service phone, the web site) never sees a value of the wrong type.
TEST_F(StoredAnswerTest, AValueOfTheWrongTypeIsNotStored) {
    // Stored values the wrong-typed members must not replace.
    CommonFunc::SetLocalDataString(std::string("4008001234"), setting_key::customserver_phone);
    CommonFunc::SetLocalDataString(std::string("http://site/"), setting_key::DATA_STORE_CUSTOMSERVER_PCWEB);
    // A nested list for the phone and an object for the website are dropped, while the text
    // service_qq from the same answer is stored.
    configure.requestNetPhoneServerFinish(
        Value::fromJson(R"({"result":0,"service_phone":[["x","y"]],"website":{"x":"y"},"service_qq":"800"})")
            .value(),
        "", 17);
    EXPECT_EQ(CommonFunc::GetLocalDataValue(setting_key::customserver_phone), Value("4008001234"));
    EXPECT_EQ(CommonFunc::GetLocalDataValue(setting_key::DATA_STORE_CUSTOMSERVER_PCWEB), Value("http://site/"));
    EXPECT_EQ(CommonFunc::GetLocalDataText(setting_key::customserver_qq), "800");

    // Pay types that are no list are no answer to take: the stored ones stay (a list left out
    // would empty them).
    configure.requestNetPhoneServerFinish(
        Value::fromJson(R"({"result":0,"defaultconfig":{"bootini":{"paytypes":[{"desc":"卡","paytype":"8"}]}}})").value(),
        "", 28);
    // One pay type is stored first, so there is something to keep.
    ASSERT_EQ(recharge_config::storedPayTypes().size(), 1u);
    // An object and a text in place of the list each leave the one stored pay type.
    for (const char* payTypes : {R"({"desc":"卡"})", R"("卡")"}) {
        CommonFunc::SetLocalDataString(std::nullopt, "kDefaultSameFlag");
        configure.requestNetPhoneServerFinish(
            Value::fromJson(std::string(R"({"result":0,"defaultconfig":{"bootini":{"paytypes":)") + payTypes + "}}}")
                .value(),
            "", 28);
        EXPECT_EQ(recharge_config::storedPayTypes().size(), 1u) << payTypes;
    }
}

TEST_F(StoredAnswerTest, ServiceAndTemplateShareTexts) {
    // A stored SMS text that the template answer below does not mention.
    CommonFunc::SetLocalDataString(std::string("old"), "share_text_sms");
    configure.saveServiceTempletConfigure(Value::fromJson(
        R"({"result":0,"templateconfig":{"recommend_url":{"weixin":"w","tqq":"t"}}})").value());
    EXPECT_EQ(CommonFunc::GetLocalDataText("share_text_weixin"), "w");
    EXPECT_EQ(CommonFunc::GetLocalDataText("share_text_tencent_weibo"), "t");
    // Share texts missing from an answer are removed: the template answer removes share_text_sms,
    // and the service answer then removes share_text_weixin.
    EXPECT_FALSE(CommonFunc::GetLocalDataString("share_text_sms"));
    configure.saveServiceDynamicConfigure(Value::fromJson(
        R"({"result":0,"serviceconfig":{"recommend_url":{"sms":"s"}}})").value());
    EXPECT_EQ(CommonFunc::GetLocalDataText("share_text_sms"), "s");
    EXPECT_FALSE(CommonFunc::GetLocalDataString("share_text_weixin"));
    // Exactly one display call across both saves, with tag 22223.
    EXPECT_THAT(displayed, ::testing::ElementsAre(22223));
}

}  // namespace

// The activation upload's answer: who invited this device, and that the upload has settled.
TEST_F(StoredAnswerTest, ActivationUploadAnswers) {
    // Invited flag "1" stores channelid in kInvite and ignores invitedby, and an empty channelid
    // keeps "inv01"; flag "0" stores invitedby and invitedway; a non-zero result stores neither
    // invite nor flag. Every row marks upload_mac_type and settles once with true.
    struct Case {
        const char* name;
        const char* answer;
        const char* invite;     // kInvite afterwards (stored "inv01" before)
        const char* invitedFlag;
        const char* invitedWay;
    } cases[] = {
        {"channel", R"({"result":0,"invitedflag":"1","channelid":"ch9","invitedby":"u77"})", "ch9", "1", ""},
        {"channel_empty", R"({"result":0,"invitedflag":"1","channelid":""})", "inv01", "1", ""},
        {"user", R"({"result":0,"invitedflag":"0","invitedby":"u77","invitedway":"sms"})", "u77", "0", "sms"},
        {"user_empty", R"({"result":0,"invitedflag":"0"})", "inv01", "0", ""},
        {"refused", R"({"result":5,"invitedflag":"1","channelid":"ch9"})", "inv01", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared and set per row so each row starts from the same state.
        for (const char* key : {"invited_flag", "invited_way", "upload_mac_type"}) CommonFunc::SetLocalDataString(std::nullopt, key);
        CommonFunc::SetLocalDataString(std::string("inv01"), setting_key::kInvite);
        settled.clear();
        configure.requestNetPhoneServerFinish(Value::fromJson(c.answer).value(), c.answer, NetPhoneServerTypeCpcActive);
        EXPECT_EQ(CommonFunc::GetLocalDataText(setting_key::kInvite), c.invite);
        EXPECT_EQ(CommonFunc::GetLocalDataText("invited_flag"), c.invitedFlag);
        EXPECT_EQ(CommonFunc::GetLocalDataText("invited_way"), c.invitedWay);
        EXPECT_TRUE(CommonFunc::GetLocalDataBoolen("upload_mac_type"));
        EXPECT_EQ(settled, (std::vector<bool>{true}));
    }
    settled.clear();
    // A failed upload leaves upload_mac_type false but still settles with true; a failure of
    // another request type settles nothing.
    configure.requestNetPhoneServerFailed(NetPhoneServerTypeCpcActive);
    EXPECT_FALSE(CommonFunc::GetLocalDataBoolen("upload_mac_type"));
    EXPECT_EQ(settled, (std::vector<bool>{true}));
    configure.requestNetPhoneServerFailed(NetPhoneServerTypeSysMsg);
    EXPECT_EQ(settled.size(), 1u) << "other failures settle nothing";
}

// The upload goes out as type 31 under fid "cpcactive". Its uid is empty although an account is
// stored, and maci is the device's address, or empty when getMacAddress has none. After the answer
// both the stored flag and the delegate's upload flag are set.
TEST_F(ServerConfigureTest, ActivationUploadSendsTheHardwareAddress) {
    auto& app = launchAs(std::string("13800138000"), std::string("pw"));
    app.serverConfigure().uploadMacAddress();
    pumpUntilAnswered(1);
    EXPECT_EQ(sent(), (std::vector<int>{31}));
    std::string biz;
    // With several upload requests the last one's biz is read.
    for (const auto& recorded : server.requests()) {
        if (recorded.request.formValue("fid") == "cpcactive") biz = recorded.request.formValue("biz").value_or("");
    }
    const auto parsed = Value::fromJson(biz);
    ASSERT_TRUE(parsed) << biz;
    EXPECT_EQ((*parsed)["uid"].asText(), "") << "the upload never names the account";
    EXPECT_EQ((*parsed)["maci"].asText(), CommonFunc::getMacAddress().value_or(""));
    expectMemberOrder(biz, {"brandid", "pv", "v", "uid", "maci"});
    EXPECT_TRUE(CommonFunc::GetLocalDataBoolen("upload_mac_type"));
    EXPECT_TRUE(app.bUploadMacFlag());
}
