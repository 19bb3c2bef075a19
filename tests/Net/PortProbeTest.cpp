// The SIP port probe of ClientPingControl against two local SIP servers: the soft phone
// registers on each port in turn until one answers 200 or 403.
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "Net/ClientPingControl.h"
#include "tests/support/FakeMediaEngine.h"
#include "tests/support/TestSandbox.h"
#include "tools/operator_sim/sip/SimMessage.h"
#include "tools/operator_sim/sip/SipServer.h"
#include "voip/signalling/core/CoreMediaEngine.h"
#include "voip/signalling/session/SessionLibrary.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

using namespace std::chrono_literals;

namespace {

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
    void TearDown() override {
        control_.reset();
        SoftPhoneController::share().reset();
        SessionLibrary::shared().reset();
        first_.stop();
        second_.stop();
    }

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
        control_ = ClientPingControl::create();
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
};

TEST_F(PortProbeTest, TimedOutRegistrationMovesToTheNextPortWhichAnswers) {
    refuseRegistrations(first_, 408);
    EXPECT_EQ(probe(), std::to_string(second_.port()));
    EXPECT_FALSE(first_.requests("REGISTER").empty());
    EXPECT_FALSE(second_.requests("REGISTER").empty());
    EXPECT_TRUE(SoftPhoneController::share().sp_is_registered());
}

TEST_F(PortProbeTest, ForbiddenRegistrationStillSavesItsPort) {
    refuseRegistrations(first_, 403);
    EXPECT_EQ(probe(), std::to_string(first_.port()));
    EXPECT_TRUE(second_.requests("REGISTER").empty());
}

TEST_F(PortProbeTest, NoPortAnsweringKeepsThePreviousPort) {
    refuseRegistrations(first_, 408);
    refuseRegistrations(second_, 408);
    EXPECT_EQ(probe(), "5999");
    EXPECT_FALSE(second_.requests("REGISTER").empty());
}

TEST_F(PortProbeTest, EmptyPortListProbesNothing) {
    control_ = ClientPingControl::create();
    control_->startFindPortWithPortList({});
    EXPECT_FALSE(control_->isFindPort());
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::voipPort), "5999");
}

}  // namespace
