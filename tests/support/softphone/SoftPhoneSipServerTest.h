#pragma once
// The soft phone against the local operator's SIP server: the whole library from the soft
// phone down (call core and SIP stack on short timers) with the recording media engine, in a
// sandbox of its own, and a SIP server that knows one account and challenges its
// registrations. A suite starts the phone with its own delegates, waits for the phone's
// readiness its own way, then starts the server.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "tests/support/FakeMediaEngine.h"
#include "tests/support/TestSandbox.h"
#include "tools/operator_sim/sip/SipServer.h"
#include "voip/signalling/session/PresenceCallCore.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

namespace netphone::test {

class SoftPhoneSipServerTest : public ::testing::Test {
protected:
    static constexpr const char* kPassword = "call-pw";

    explicit SoftPhoneSipServerTest(std::string user) : user_(std::move(user)) {}
    void TearDown() override;

    // Resets the soft phone and the session library, hands the phone the delegates and the
    // client facts ("linux", "netphone", "1.0"), lets prepare change them, and starts it:
    // sp_start's result.
    int startPhone(std::shared_ptr<SoftPhoneControllerDelegate> delegate,
                   std::shared_ptr<SoftPhoneReportDelegate> reportDelegate,
                   const std::function<void(SoftPhoneController&)>& prepare = {});
    // Starts the SIP server on a free loopback port with the account (kPassword) and a
    // registrar that challenges. Call it once the phone is ready: the stack sets up libosip2's
    // parser tables first.
    void startServer();
    // The call core the session library made last.
    std::shared_ptr<PresenceCallCore> runningCore();

    TestSandbox sandbox_;
    operator_sim::SipServer server_;
    FakeMediaEngine* engine_ = nullptr;
    const std::string user_;

private:
    std::mutex coreMutex_;
    std::shared_ptr<PresenceCallCore> core_;
};

}  // namespace netphone::test
