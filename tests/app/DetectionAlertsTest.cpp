// The detection alerts of the application delegate against the local operator: the
// no-network alert, the access-point switch offer (once per process) with its progress alert
// over a real walk (fake pinger on the driven clock, dead servers are closed ports), and the
// network test's offer and progress steps.
#include "tests/app/AppTestFixture.h"

#include "app/DetectionAlerts.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "Net/MutilPointDetectController.h"
#include "Net/PingSession.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/IcmpPinger.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "tests/support/ScopedLogSink.h"
#include "tests/support/net/PingAnswerClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;
using platform::ui::AlertView;
using platform::Value;

namespace {

class DetectionAlertsTest : public AppTest {
protected:
    DetectionAlertsTest() {
        platform::Reachability::setShared(network);
        platform::IcmpPinger::setMaker(platform::FakeIcmpPinger::Script::makerFor(script));
        markFirstRunDone();
        storeCredentials(std::string("10001"), std::string("123456"));
        operator_sim::HttpApiServer closed;
        EXPECT_TRUE(closed.start());
        deadUrl = closed.baseUrl();
    }
    ~DetectionAlertsTest() override {
        platform::IcmpPinger::setMaker(nullptr);
        platform::Reachability::setShared(nullptr);
    }

    MutilPointDetectController& detector() { return MutilPointDetectController::instance(); }
    // Lets an alert fade in or out.
    void settle() { ui.advance(kSettle); }
    static constexpr std::chrono::milliseconds kSettle{500};
    AlertView* alert() const { return AlertView::visibleAlert(); }
    int alertTag() const { return alert() ? alert()->tag() : -1; }
    std::string progressText() {
        auto* label = DalmoClientAppDelegate::shareAppDelegate()->detectionAlerts().mutilPointLabel();
        return label ? label->text() : "<no label>";
    }
    std::string networkText() {
        auto* label = DalmoClientAppDelegate::shareAppDelegate()->detectionAlerts().networkLabel();
        return label ? label->text() : "<no label>";
    }
    // Runs both loops (real time) until the condition holds.
    bool until(const std::function<bool()>& condition) {
        for (int round = 0; round < 3000 && !condition(); ++round) {
            ui.drain();
            std::this_thread::sleep_for(5ms);
        }
        return condition();
    }

    std::shared_ptr<platform::FixedReachability> network =
        std::make_shared<platform::FixedReachability>(platform::NetworkType::WiFi);
    std::shared_ptr<platform::FakeIcmpPinger::Script> script = std::make_shared<platform::FakeIcmpPinger::Script>();
    std::string deadUrl;
};

TEST_F(DetectionAlertsTest, OfflineActivationShowsTheNoNetworkAlert) {
    network->setType(platform::NetworkType::None);
    launch();
    platform::NotificationCenter::defaultCenter().post(platform::ui::Application::kDidBecomeActive);
    ASSERT_TRUE(until([&] { return alert() != nullptr; }));
    settle();
    EXPECT_EQ(alert()->title(), "");
    EXPECT_EQ(alert()->message(), "网络无连接，现在去设置网络吧！");
    EXPECT_EQ(alert()->numberOfButtons(), 1);
    EXPECT_EQ(alert()->buttonTitleAtIndex(0), "确定");
    ASSERT_TRUE(ui.tap(ui.button("确定")));
    settle();
    EXPECT_TRUE(until([&] { return alert() == nullptr; }));
}

TEST_F(DetectionAlertsTest, SwitchOfferLeadsThroughTheWalkToSuccess) {
    auto& app = launch();
    // Three access points whose pings end B, A, C; only C's server answers.
    Value::Array points{Value("a.test"), Value("b.test"), Value("c.test")};
    CommonFunc::SetLocalDataValue(Value(points), MutilPointDetectController::kMutilPointTestAddress);
    Value servers{Value::Dictionary{}};
    servers.set("a.test", deadUrl);
    servers.set("b.test", deadUrl);
    servers.set("c.test", server.baseUrl());
    CommonFunc::SetLocalDataValue(servers, MutilPointDetectController::kAddreddToPingIpDic);
    for (auto [host, delay] : {std::pair{"b.test", 10ms}, std::pair{"a.test", 400ms}, std::pair{"c.test", 900ms}}) {
        platform::FakeIcmpPinger::HostScript hostScript;
        hostScript.answerAfter = delay;
        script->set(host, hostScript);
    }

    // Each access point is pinged on a thread of its own: the clock moves from one answer to the
    // next, each handed on before it moves further, and stands still from the tap until every
    // first echo is out.
    netphone::test::PingAnswerClock pings(script, PingSession::kEchoTimeout, [&](auto by) { ui.advance(by); });
    for (const char* host : {"a.test", "b.test", "c.test"}) pings.add(host, 3);

    app.detectNetworkSucess();
    app.detectNetworkSucess();  // offered once per process
    settle();
    ASSERT_EQ(alertTag(), DetectionAlerts::kSwitchOfferTag);
    EXPECT_EQ(AlertView::queuedAlerts().size(), 1u);
    EXPECT_EQ(alert()->message(), DetectionAlerts::kSwitchOfferMessage);
    EXPECT_EQ(alert()->buttonTitleAtIndex(0), "取消");
    EXPECT_EQ(alert()->buttonTitleAtIndex(1), "立即转换");
    ui.savePng("offer");

    ASSERT_TRUE(ui.tap(ui.button("立即转换")));
    // The alerts' fades are timed on the same clock: the walk's first answers let them settle.
    while (pings.elapsed() < kSettle) ASSERT_TRUE(pings.step());
    ASSERT_TRUE(until([&] { return alertTag() == DetectionAlerts::kSwitchProgressTag; }));
    EXPECT_TRUE(detector().isDetectNetWebFlag());
    EXPECT_EQ(progressText(), "1.转换接入点1,请稍候...");
    EXPECT_EQ(alert()->frame().width(), 250);
    EXPECT_EQ(alert()->frame().height(), 150);
    EXPECT_EQ(alert()->numberOfButtons(), 0);
    ui.savePng("walk");  // mid-walk: the access points are being pinged

    // Several steps can pass within one turn of the loops: the log has every text shown.
    std::mutex mutex;
    std::vector<std::string> texts;
    platform::Logger::shared().setLevel(platform::LogLevel::Debug);
    const netphone::test::ScopedLogSink logSink([&](platform::LogLevel, const std::string& line) {
        const std::string marker = "access-point progress: ";
        if (auto at = line.find(marker); at != std::string::npos) {
            std::lock_guard lock(mutex);
            texts.push_back(line.substr(at + marker.size()));
        }
    });
    // The clock stops at the last ping's end: the walk's probes then answer in real time, and the
    // success's own timers below count from there.
    ASSERT_TRUE(pings.run());
    const std::string success = "3.转化接入点3,接入成功\n";
    ASSERT_TRUE(until([&] { return progressText() == success; }));
    platform::Logger::shared().setSink(nullptr);
    platform::Logger::shared().setLevel(platform::LogLevel::Info);
    // The log keeps each text on its line: its line break is written as "\n".
    EXPECT_EQ(texts, (std::vector<std::string>{"1.转化接入点1,请稍候...\\n", "1.转化接入点1,接入失败\\n",
                                               "2.转化接入点2,请稍候...\\n", "2.转化接入点2,接入失败\\n",
                                               "3.转化接入点3,请稍候...\\n", "3.转化接入点3,接入成功\\n"}));
    ui.savePng("success");
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::kServerAddress), server.baseUrl());
    EXPECT_FALSE(detector().isDetectNetWebFlag());

    // The success's timers count from the moment it came; the close is timed from the next text.
    int waited = 0;
    while (progressText() != "转换成功，马上去拨打电话吧！" && waited < 2000) {
        ui.advance(1ms);
        ++waited;
    }
    EXPECT_LE(waited, 1500);
    EXPECT_EQ(progressText(), "转换成功，马上去拨打电话吧！");
    ui.advance(2999ms);
    EXPECT_EQ(alertTag(), DetectionAlerts::kSwitchProgressTag);
    ui.advance(1ms);
    EXPECT_TRUE(until([&] { return alert() == nullptr; }));
}

// Becoming active runs the activation work and the detector's probe of the API server. An
// answered probe repeats nothing when the server it reached is the one the activation's requests
// went to; when the first server failed and the second one answered, the activation's requests
// go again, to the second. Either way the operator hears each once, and the default
// configuration twice (the activation's and the probe's).
TEST_F(DetectionAlertsTest, AnActivationReachesTheOperatorOnceWhicheverServerTheProbeFound) {
    operator_sim::HttpApiServer failing;
    ASSERT_TRUE(failing.start());
    failing.scriptAlways("*", operator_sim::HttpServerReply::text(503, "Service Unavailable"));
    struct Case {
        const char* name;
        std::string firstServer;
        std::string secondServer;
    };
    const Case cases[] = {{"the server answers", server.baseUrl(), ""},
                          {"the first server fails", failing.baseUrl(), server.baseUrl()}};
    const auto countOf = [](const operator_sim::HttpApiServer& at, const std::string& route) {
        const auto requests = at.requests();
        return std::count_if(requests.begin(), requests.end(), [&](const auto& r) { return r.route == route; });
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DalmoClientAppDelegate::destroy();
        MutilPointDetectController::resetForTesting();
        auto& app = launch();
        std::atomic<int> probesAnswered{0};
        const netphone::test::ScopedLogSink logSink([&](platform::LogLevel, const std::string& line) {
            if (line.find("probe answered") != std::string::npos) ++probesAnswered;
        });
        CommonFunc::SetLocalDataString(c.firstServer, setting_key::kServerAddress);
        CommonFunc::SetLocalDataString(c.secondServer, MutilPointDetectController::kSubServerAddress);
        server.clearRequests();
        failing.clearRequests();
        auto& first = c.firstServer == server.baseUrl() ? server : failing;
        // The activation's requests first, then the probe, so that each goes where the case says.
        app.startActivation();
        ASSERT_TRUE(until([&] { return first.requests().size() >= 5; }));
        detector().appActivedAction();
        ASSERT_TRUE(until([&] { return probesAnswered > 0 && server.requests().size() >= 6; }));
        // Time for a repeat to arrive.
        for (int round = 0; round < 100; ++round) {
            ui.drain();
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_EQ(countOf(server, "/common_interface/appserver/default_config"), 2);
        for (const char* route : {"/common_interface/appserver/service_config", "/common_interface/appserver/template_config",
                                  "/common_interface/term_conf/goods_cfg", "/sysmsg/"})
            EXPECT_EQ(countOf(server, route), 1) << route;
        EXPECT_EQ(probesAnswered, 1);
    }
}

TEST_F(DetectionAlertsTest, DecliningTheOfferStillWalksWithoutProgress) {
    auto& app = launch();
    app.detectNetworkSucess();
    settle();
    ASSERT_TRUE(ui.tap(ui.button("取消")));
    settle();
    EXPECT_TRUE(until([&] { return alert() == nullptr; }));
    EXPECT_TRUE(detector().isDetectNetWebFlag());
    EXPECT_EQ(progressText(), "<no label>");
    app.detectMutilPointFailed(2, true);  // reports of a walk without its alert change nothing
    ui.drain();
    EXPECT_EQ(alert(), nullptr);
}

TEST_F(DetectionAlertsTest, LastAccessPointFailingClosesTheProgressAfterThreeSeconds) {
    auto& app = launch();
    app.detectNetworkSucess();
    settle();
    ASSERT_TRUE(ui.tap(ui.button("立即转换")));
    settle();
    ASSERT_TRUE(until([&] { return alertTag() == DetectionAlerts::kSwitchProgressTag; }));
    app.detectMutilPointStart(0);
    EXPECT_EQ(progressText(), "1.转化接入点1,请稍候...\n");  // index 0 is access point 1
    app.detectMutilPointFailed(0, true);
    EXPECT_EQ(progressText(), "转换完毕,没有接入点可连接服务器,请您联系客服");
    ui.savePng("last");
    ui.advance(2999ms);
    EXPECT_EQ(alertTag(), DetectionAlerts::kSwitchProgressTag);
    ui.advance(1ms);
    EXPECT_TRUE(until([&] { return alert() == nullptr; }));
    EXPECT_FALSE(detector().isDetectNetWebFlag());
}

TEST_F(DetectionAlertsTest, NetworkTestShowsItsStepsAndClosesOnTheFifthTick) {
    auto& app = launch();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        detector().setIsDetectNetWebFlag(true);
        app.detectNetworkFailed();
        settle();
        ASSERT_EQ(alertTag(), DetectionAlerts::kNetworkOfferTag);
        EXPECT_EQ(alert()->message(), "网络已开启，但无法连接正常网络，请检测网络。");
        EXPECT_EQ(alert()->buttonTitleAtIndex(1), "立即检测");
        if (run == 0) ui.savePng("network_offer");
        ASSERT_TRUE(ui.tap(ui.button("立即检测")));
        settle();  // the steps' timer started with the tap
        ASSERT_TRUE(until([&] { return alertTag() == DetectionAlerts::kNetworkProgressTag; }));
        EXPECT_EQ(networkText(), "正在检测QQ门户(www.qq.com)，请稍候...");
        ui.advance(1500ms - kSettle);
        EXPECT_EQ(networkText(), "QQ门户检测失败");
        ui.advance(1500ms);
        EXPECT_EQ(networkText(), "QQ门户检测失败\n正在检测百度门户(www.baidu.com)，请稍候...");
        if (run == 0) ui.savePng("network");
        ui.advance(1500ms);
        EXPECT_EQ(networkText(), "QQ和百度门户均检测失败");
        ui.advance(1500ms);
        EXPECT_EQ(networkText(), "检测到您的手机无法正常连接网络(无法登录QQ),请您检查网络设置");
        if (run == 0) ui.savePng("network_end");
        EXPECT_EQ(alertTag(), DetectionAlerts::kNetworkProgressTag);
        ui.advance(1500ms);
        EXPECT_TRUE(until([&] { return alert() == nullptr; }));
        EXPECT_FALSE(detector().isDetectNetWebFlag());
    }
}

TEST_F(DetectionAlertsTest, DecliningTheNetworkTestClearsTheFlag) {
    auto& app = launch();
    detector().setIsDetectNetWebFlag(true);
    app.detectNetworkFailed();
    settle();
    ASSERT_TRUE(ui.tap(ui.button("取消")));
    settle();
    EXPECT_TRUE(until([&] { return alert() == nullptr; }));
    EXPECT_FALSE(detector().isDetectNetWebFlag());
}

}  // namespace
