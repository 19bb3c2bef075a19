/*
 * Builds the soft phone on factories that record the call core and media engine it makes, and the
 * SIP server it registers with. TearDown resets both singletons before it stops the server.
 * startPhone must run before runningCore or engine_ hold anything, and startServer only once the
 * stack is ready.
 */
#include "tests/support/softphone/SoftPhoneSipServerTest.h"

#include "tests/support/ShortStackTimers.h"
#include "tools/operator_sim/sip/SimMessage.h"
#include "voip/signalling/core/CoreMediaEngine.h"
#include "voip/signalling/session/SessionLibrary.h"

namespace netphone::test {

void SoftPhoneSipServerTest::TearDown() {
    SoftPhoneController::share().reset();
    SessionLibrary::shared().reset();
    server_.stop();
}

int SoftPhoneSipServerTest::startPhone(std::shared_ptr<SoftPhoneControllerDelegate> delegate,
                                       std::shared_ptr<SoftPhoneReportDelegate> reportDelegate,
                                       const std::function<void(SoftPhoneController&)>& prepare) {
    // Resetting both singletons and the core's process state first lets each test start from
    // nothing, even after an earlier test left a phone running.
    SoftPhoneController::share().reset();
    SessionLibrary::shared().reset();
    core_process_state_reset();
    // core_ is written under coreMutex_, the same lock runningCore reads it with.
    SessionLibrary::shared().setCoreFactory([this] {
        auto core = std::make_shared<PresenceCallCore>(shortCallCoreTimers());
        std::lock_guard lock(coreMutex_);
        core_ = core;
        return core;
    });
    SoftPhoneController& phone = SoftPhoneController::share();
    phone.setMediaEngineFactory([this] {
        auto engine = std::make_unique<FakeMediaEngine>();
        // engine_ is only a view; the phone owns the engine through the returned unique_ptr.
        engine_ = engine.get();
        return engine;
    });
    phone.setDelegate(std::move(delegate));
    phone.setReportDelegate(std::move(reportDelegate));
    phone.setPlatform("linux");
    phone.setName("netphone");
    phone.setVersion("1.0");
    // prepare runs after the defaults, so whatever it sets replaces them, and before sp_start.
    if (prepare) prepare(phone);
    return phone.sp_start();
}

void SoftPhoneSipServerTest::startServer() {
    // The stack set up libosip2's parser tables; the server's thread may start now.
    operator_sim::SimMessage warmUp("OPTIONS sip:x SIP/2.0\r\n\r\n");
    std::string error;
    ASSERT_TRUE(server_.start(0, "127.0.0.1", &error)) << error;
    server_.setMediaAddress("127.0.0.1", 40000);
    // The account is user_ at the loopback address, so the phone must register as that user with
    // kPassword.
    server_.setAccount(user_ + "@127.0.0.1", kPassword);
    operator_sim::SipRegistrarSettings registrar;
    registrar.challenge = true;
    server_.setRegistrar(registrar);
}

std::shared_ptr<PresenceCallCore> SoftPhoneSipServerTest::runningCore() {
    std::lock_guard lock(coreMutex_);
    return core_;
}

}  // namespace netphone::test
