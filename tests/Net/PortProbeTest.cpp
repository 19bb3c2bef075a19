// The SIP port probe of ClientPingControl against two local SIP servers: the soft phone
// registers on each port in turn until one answers 200 or 403, else the last port is kept.
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "Net/ClientPingControl.h"
#include "platform/net/IcmpPinger.h"
#include "tests/support/FakeMediaEngine.h"
#include "tests/support/RowNames.h"
#include "tests/support/TestSandbox.h"
#include "tools/operator_sim/sip/SimMessage.h"
#include "tools/operator_sim/sip/SipServer.h"
#include "voip/signalling/core/CoreMediaEngine.h"
#include "voip/signalling/session/SessionLibrary.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

using namespace std::chrono_literals;

namespace {

// Wall-clock limit for a probe, whose registrations travel over real local sockets.
constexpr auto kPortProbeTestWait = 20s;

class PortProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        SoftPhoneController::share().reset();
        SessionLibrary::shared().reset();
        core_process_state_reset();
        auto& phone = SoftPhoneController::share();
        phone.setMediaEngineFactory([] { return std::make_unique<netphone::test::FakeMediaEngine>(); });
        ASSERT_EQ(phone.sp_start(), 0);
        operator_sim::SimMessage warmUp("OPTIONS sip:x SIP/2.0\r\n\r\n");  // the parser's tables first
        for (auto* server : {&first_, &second_}) {
            std::string error;
            ASSERT_TRUE(server->start(0, "127.0.0.1", &error)) << error;
        }
        CommonFunc::SetLocalDataString(std::string("127.0.0.1"), setting_key::voip);
        CommonFunc::SetLocalDataString(std::string("10001"), setting_key::zqid);
        CommonFunc::SetLocalDataString(std::string("123456"), setting_key::zqpsw);
        CommonFunc::SetLocalDataString(std::string("5999"), setting_key::voipPort);
    }
    // The control is released first, before the pinger maker is cleared and the singletons are
    // reset, and only then are the servers stopped.
    void TearDown() override {
        control_.reset();
        platform::IcmpPinger::setMaker(nullptr);
        SoftPhoneController::share().reset();
        SessionLibrary::shared().reset();
        first_.stop();
        second_.stop();
    }

    // scriptAlways applies the scripted status to every REGISTER the server receives, not just the
    // first.
    static void refuseRegistrations(operator_sim::SipServer& server, int status) {
        operator_sim::SipScript script;
        script.beforeChallenge = true;
        operator_sim::SipAnswerScript answer;
        answer.status = status;
        script.answers = {answer};
        server.scriptAlways("REGISTER", script);
    }

    // Probes the two servers' ports in order and waits for the probe to end.
    std::optional<std::string> probe() {
        if (!control_) control_ = ClientPingControl::create();
        control_->startFindPortWithPortList({std::to_string(first_.port()), std::to_string(second_.port())});
        EXPECT_TRUE(control_->isFindPort());
        EXPECT_TRUE(control_->waitUntilIdle(kPortProbeTestWait)) << "the probe did not end";
        EXPECT_FALSE(control_->isFindPort());
        EXPECT_EQ(control_->findIndex(), ClientPingControl::kNotFound);
        return CommonFunc::GetLocalDataString(setting_key::voipPort);
    }

    netphone::test::TestSandbox sandbox_;
    operator_sim::SipServer first_, second_;
    std::shared_ptr<ClientPingControl> control_;
    std::shared_ptr<platform::FakeIcmpPinger::Script> pings_ = std::make_shared<platform::FakeIcmpPinger::Script>();
};

// A 408 on the first port moves the probe to the second, which answers by default, so the phone
// ends registered and the second port is saved.
TEST_F(PortProbeTest, TimedOutRegistrationMovesToTheNextPortWhichAnswers) {
    refuseRegistrations(first_, 408);
    EXPECT_EQ(probe(), std::to_string(second_.port()));
    EXPECT_FALSE(first_.requests("REGISTER").empty());
    EXPECT_FALSE(second_.requests("REGISTER").empty());
    EXPECT_TRUE(SoftPhoneController::share().sp_is_registered());
}

// A 403 still saves the first port, and the second server never sees a REGISTER.
TEST_F(PortProbeTest, ForbiddenRegistrationStillSavesItsPort) {
    refuseRegistrations(first_, 403);
    EXPECT_EQ(probe(), std::to_string(first_.port()));
    EXPECT_TRUE(second_.requests("REGISTER").empty());
}

// When both ports answer 408, the last port tried is the one kept.
TEST_F(PortProbeTest, NoPortAnsweringSavesTheLastPort) {
    refuseRegistrations(first_, 408);
    refuseRegistrations(second_, 408);
    EXPECT_EQ(probe(), std::to_string(second_.port()));
    EXPECT_FALSE(second_.requests("REGISTER").empty());
}

// A ping run asked for while the probe's first registration waits for its answer: the run is
// started from the first server's own thread as the REGISTER arrives, before it is answered.
// The probe must still move on to the second port and end as it would have alone.
struct PingDuringProbeCase {
    const char* name;
    int secondPortAnswer;
};

class PingDuringProbeTest : public PortProbeTest, public ::testing::WithParamInterface<PingDuringProbeCase> {};

TEST_P(PingDuringProbeTest, ProbeGoesOnToTheNextPortAndEndsWithIt) {
    // The fake pinger is installed only for this test, with sip.example answering at once as
    // 127.0.0.1.
    platform::IcmpPinger::setMaker(platform::FakeIcmpPinger::Script::makerFor(pings_));
    platform::FakeIcmpPinger::HostScript answering;
    answering.address = "127.0.0.1";
    answering.answerAfter = std::chrono::milliseconds(0);
    pings_->set("sip.example", answering);
    refuseRegistrations(first_, 408);
    refuseRegistrations(second_, GetParam().secondPortAnswer);

    control_ = ClientPingControl::create();
    // The flag is shared with the log callback, which runs on the first server's thread;
    // exchange(true) lets only the first REGISTER start a ping run.
    auto pingStarted = std::make_shared<std::atomic<bool>>(false);
    // A weak_ptr, so the callback does not keep the control alive once the test drops it.
    first_.setLog([control = std::weak_ptr<ClientPingControl>(control_), pingStarted](const std::string& line) {
        // rfind(..., 0) matches only lines that start with "recv REGISTER".
        if (line.rfind("recv REGISTER", 0) != 0 || pingStarted->exchange(true)) return;
        if (auto running = control.lock()) running->startPingWithHostList({"sip.example"}, 1);
    });
    // Whether the second port answers 200 or 408, the probe ends on it: a registration in the
    // first case, the last port in the second.
    EXPECT_EQ(probe(), std::to_string(second_.port()));
    // The log is cleared so that no later REGISTER to the first server starts another run.
    first_.setLog(nullptr);
    EXPECT_TRUE(pingStarted->load());
    EXPECT_EQ(pings_->pingersStarted("sip.example"), 1);
    EXPECT_FALSE(control_->isPinging());
    EXPECT_FALSE(second_.requests("REGISTER").empty());
}

INSTANTIATE_TEST_SUITE_P(SecondPort, PingDuringProbeTest,
                         ::testing::Values(PingDuringProbeCase{"Registers", 200},
                                           PingDuringProbeCase{"TimesOutToo", 408}),
                         netphone::test::RowName{});

// An empty port list starts no probe and leaves the voipPort of 5999 stored in SetUp.
TEST_F(PortProbeTest, EmptyPortListProbesNothing) {
    control_ = ClientPingControl::create();
    control_->startFindPortWithPortList({});
    EXPECT_FALSE(control_->isFindPort());
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::voipPort), "5999");
}

}  // namespace
