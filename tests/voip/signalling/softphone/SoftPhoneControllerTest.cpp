// The soft phone over the library: start, delegates on the event thread, account facts
// handed to registration (the password never logged), the engine owned from start to
// destroy, and shutting down from a delegate callback. The call core is the recording
// stand-in behind the glue's core interface.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Logger.h"
#include "tests/support/FakeMediaEngine.h"
#include "tests/voip/signalling/session/RecordingSessionCore.h"
#include "tests/voip/signalling/session/SessionRecorder.h"
#include "voip/signalling/session/SessionLibrary.h"
#include "voip/signalling/session/VoipInterface.h"
#include "voip/signalling/softphone/SoftPhoneController.h"
#include "tests/support/ScopedLogSink.h"

using netphone::test::FakeMediaEngine;
using sessiontest::RecordingSessionCore;
using sessiontest::ReportCall;
using sessiontest::SessionRecorder;
using sessiontest::StateCall;

namespace {

// One object implements both delegate interfaces, so the fixture hands the same shared_ptr to
// setDelegate and setReportDelegate. Every callback goes into a SessionRecorder, and the tests
// query it for the calls and for the threads they came in on.
class DelegateRecorder : public SoftPhoneControllerDelegate, public SoftPhoneReportDelegate {
public:
    void softPhoneCallBack(int event, int state, const std::string& description,
                           int reason) override {
        // The hook runs before the call is recorded. A hook that calls back into the controller,
        // such as the destroy-from-delegate test, therefore acts while the event is still being
        // delivered on the event thread.
        if (onEvent) onEvent(event);
        recorder.stateCallback()(event, state, description, reason);
    }
    void softPhoneReportWithLevel(int level, const std::string& detail,
                                  const std::string& summary) override {
        // The arguments are reordered for the recorder, which takes summary, detail and level. An
        // expected ReportCall therefore reads {summary, detail, level}, for example {"password is
        // NULL", "must have a valid value", 4}.
        recorder.reportCallback()(summary, detail, level);
    }
    SessionRecorder recorder;
    std::function<void(int event)> onEvent;
};

class SoftPhoneTest : public ::testing::Test {
protected:
    // Both singletons are reset first, so no engine, delegate or account from an earlier test
    // carries over. The core is installed in the library before the controller is configured and
    // before any sp_ call.
    void SetUp() override {
        SoftPhoneController::share().reset();
        SessionLibrary::shared().reset();
        SessionLibrary::shared().setCore(core_);
        SoftPhoneController& phone = SoftPhoneController::share();
        // The controller uses this factory to make its engine. Each engine counts itself in
        // enginesDestroyed_ when it is deleted and is remembered in lastEngine_. That raw pointer
        // is not owned and is only valid until the engine is destroyed.
        phone.setMediaEngineFactory([this] {
            auto engine = std::make_unique<FakeMediaEngine>();
            engine->setOnDestroy([this] { enginesDestroyed_++; });
            lastEngine_ = engine.get();
            return engine;
        });
        // The controller does not keep the delegate alive. Once the fixture resets delegate_, the
        // weak pointer in DelegateThatWentAwayIsNotCalled expires, and the controller then reports
        // null delegates.
        phone.setDelegate(delegate_);
        phone.setReportDelegate(delegate_);
        phone.setPlatform("linux");
        phone.setName("NetPhone");
        phone.setVersion("2.1");
    }
    // This runs while core_, delegate_ and enginesDestroyed_ still exist, so an engine deleted by
    // the reset can still count itself. The log sink is cleared because a test may have installed
    // one.
    void TearDown() override {
        SoftPhoneController::share().reset();
        SessionLibrary::shared().reset();
        platform::Logger::shared().setSink(nullptr);
    }

    // The library holds this through setCore. Tests read the text requests it recorded, such as
    // "invite 10086" or "uninit", through count and requests.
    std::shared_ptr<RecordingSessionCore> core_ = std::make_shared<RecordingSessionCore>();
    std::shared_ptr<DelegateRecorder> delegate_ = std::make_shared<DelegateRecorder>();
    // This is atomic because an engine may be destroyed on the event thread, as when sp_destory is
    // called from inside a delegate callback.
    std::atomic<int> enginesDestroyed_{0};
    FakeMediaEngine* lastEngine_ = nullptr;
};

// sp_start returns 0 once the engine exists, but Ready comes later through the event queue.
// waitForStates blocks until the first state call has been recorded, and its recorded thread must
// differ from the test's. The core must see exactly one device request, and the engine must be
// initialised exactly once.
TEST_F(SoftPhoneTest, StartRaisesReadyOnTheEventThread) {
    SoftPhoneController& phone = SoftPhoneController::share();
    EXPECT_EQ(phone.sp_start(), 0);
    EXPECT_TRUE(phone.hasMediaEngine());
    ASSERT_TRUE(delegate_->recorder.waitForStates(1));
    EXPECT_EQ(delegate_->recorder.states()[0], (StateCall{0, 0, "Ready", 200}));
    EXPECT_NE(delegate_->recorder.stateThreads()[0], std::this_thread::get_id());
    EXPECT_EQ(core_->count("device ios NetPhone 2.1"), 1);
    EXPECT_EQ(lastEngine_->callCount("Init"), 1);
}

// A factory that yields no engine makes sp_start fail with -1 and leaves the library stopped.
// sp_destory on that half-started phone still returns 0.
TEST_F(SoftPhoneTest, EngineHandOverFailureLeavesTheLibraryStopped) {
    SoftPhoneController& phone = SoftPhoneController::share();
    phone.setMediaEngineFactory([] { return nullptr; });
    EXPECT_EQ(phone.sp_start(), -1);
    EXPECT_FALSE(voip_is_started());
    EXPECT_EQ(phone.sp_destory(), 0);
}

// The log sink collects every line logged while the test runs. The mutex guards the vector, since
// lines may be logged from threads other than the test's.
TEST_F(SoftPhoneTest, RegistrationGetsTheAccountAndNeverLogsThePassword) {
    std::vector<std::string> lines;
    std::mutex linesMutex;
    const netphone::test::ScopedLogSink logSink([&](platform::LogLevel, const std::string& line) {
        std::lock_guard lock(linesMutex);
        lines.push_back(line);
    });
    SoftPhoneController& phone = SoftPhoneController::share();
    phone.setServer_addr("1.2.3.4:5060");
    phone.setUserId("1001");
    phone.setUserPwd("s3cr3t-pw");
    phone.setUserDisplay(std::nullopt);
    EXPECT_EQ(phone.sp_register_login(), 0);
    // The password must reach the core in the register request, yet no log line may contain it.
    // The lines list must also not be empty, so something was logged at all.
    EXPECT_EQ(core_->requests().back(),
              "register \"1001\"<sip:1001@1.2.3.4:5060> sip:1.2.3.4:5060 1001 1001 s3cr3t-pw "
              "1.2.3.4 1");
    std::lock_guard lock(linesMutex);
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) EXPECT_EQ(line.find("s3cr3t-pw"), std::string::npos) << line;
}

// A register attempt without a password fails with -1 before anything is sent. The report is
// already recorded when the call returns and came on the caller's own thread, not through the
// event queue.
TEST_F(SoftPhoneTest, MissingPasswordIsReportedOnTheCallersThread) {
    SoftPhoneController& phone = SoftPhoneController::share();
    phone.sp_start();
    phone.setServer_addr("1.2.3.4:5060");
    phone.setUserId("1001");
    EXPECT_EQ(phone.sp_register_login(), -1);
    EXPECT_EQ(delegate_->recorder.reports(),
              (std::vector<ReportCall>{{"password is NULL", "must have a valid value", 4}}));
    EXPECT_EQ(delegate_->recorder.reportThreads()[0], std::this_thread::get_id());
}

// Of the register states tried, only 11 makes sp_is_registered true.
TEST_F(SoftPhoneTest, RegisteredOnlyInState11) {
    SoftPhoneController& phone = SoftPhoneController::share();
    phone.sp_start();
    for (int state : {10, 12, 13}) {
        core_->setRegisterState(state);
        EXPECT_FALSE(phone.sp_is_registered()) << state;
    }
    core_->setRegisterState(11);
    EXPECT_TRUE(phone.sp_is_registered());
}

// A missing number is refused with -1 and sends no invite. A log level without its second argument
// is refused too, while every other operation is passed to the core as one text request each.
TEST_F(SoftPhoneTest, OperationsAndTheirRefusals) {
    SoftPhoneController& phone = SoftPhoneController::share();
    phone.sp_start();
    EXPECT_EQ(phone.sp_call_phone(std::nullopt), -1);
    EXPECT_EQ(core_->count("invite 10086"), 0);
    EXPECT_EQ(phone.sp_call_phone("10086"), 0);
    EXPECT_EQ(core_->count("invite 10086"), 1);
    EXPECT_EQ(phone.sp_send_DTMF('#'), 0);
    EXPECT_EQ(phone.sp_set_mute(true), 0);
    EXPECT_EQ(phone.sp_set_handsfree(true), 0);
    EXPECT_EQ(phone.sp_hangup_call(), 0);
    EXPECT_EQ(phone.sp_unregister(), 0);
    EXPECT_EQ(phone.sp_set_logLevel(4, std::nullopt), -1);
    EXPECT_EQ(core_->count("dtmf #"), 1);
    EXPECT_EQ(core_->count("mute on"), 1);
    EXPECT_EQ(core_->count("handsfree on"), 1);
    EXPECT_EQ(core_->count("unregister"), 1);
}

// The running library keeps the engine it was started with: a second start makes no engine,
// deletes none, hands none over and starts nothing.
TEST_F(SoftPhoneTest, SecondStartIsRefusedBeforeAnythingIsTouched) {
    SoftPhoneController& phone = SoftPhoneController::share();
    ASSERT_EQ(phone.sp_start(), 0);
    ASSERT_TRUE(delegate_->recorder.waitForStates(1));
    FakeMediaEngine* const first = lastEngine_;
    int enginesMade = 0;
    // The replacement factory only counts. If a second start asked it for an engine, enginesMade
    // would show it.
    phone.setMediaEngineFactory([&] {
        ++enginesMade;
        return std::make_unique<FakeMediaEngine>();
    });
    // The refused second start makes no engine and destroys none. The first engine keeps its
    // single Init and RegisterEventCallback, and the core sees no second device or "engine set"
    // request.
    EXPECT_EQ(phone.sp_start(), -1);
    EXPECT_EQ(enginesMade, 0);
    EXPECT_EQ(enginesDestroyed_, 0);
    EXPECT_TRUE(voip_is_started());
    EXPECT_EQ(first->callCount("Init"), 1);
    EXPECT_EQ(first->callCount("RegisterEventCallback"), 1);
    EXPECT_EQ(core_->count("device ios NetPhone 2.1"), 1);
    EXPECT_EQ(core_->count("engine set"), 1);
    EXPECT_TRUE(phone.hasMediaEngine());
    // Destroying after the refused start deletes the one engine that was running, so the count
    // goes to 1.
    EXPECT_EQ(phone.sp_destory(), 0);
    EXPECT_EQ(enginesDestroyed_, 1);
}

// A second sp_destory still returns 0 but finds no engine left. The engine is deleted and the core
// is told "uninit" once only.
TEST_F(SoftPhoneTest, DestroyTwiceDeletesTheEngineOnce) {
    SoftPhoneController& phone = SoftPhoneController::share();
    phone.sp_start();
    EXPECT_EQ(phone.sp_destory(), 0);
    EXPECT_FALSE(phone.hasMediaEngine());
    EXPECT_EQ(enginesDestroyed_, 1);
    EXPECT_EQ(phone.sp_destory(), 0);
    EXPECT_EQ(enginesDestroyed_, 1);
    EXPECT_EQ(core_->count("uninit"), 1);
}

// The delegate is dropped before start. The controller then reports null for both delegates, and
// events posted meanwhile are still taken off the library's queue, so the queue drains to zero
// with no one to receive them.
TEST_F(SoftPhoneTest, DelegateThatWentAwayIsNotCalled) {
    SoftPhoneController& phone = SoftPhoneController::share();
    std::weak_ptr<DelegateRecorder> gone = delegate_;
    delegate_.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_EQ(phone.delegate(), nullptr);
    EXPECT_EQ(phone.reportDelegate(), nullptr);
    phone.sp_start();
    // The event is posted straight into the library, with no engine involved.
    session_post_event(9, "Not found", 404);
    // The events are taken and dropped without an observer.
    for (int i = 0; i < 500 && SessionLibrary::shared().queue().size() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(SessionLibrary::shared().queue().size(), 0u);
}

// The Ready callback places a call and then destroys the phone from the event thread itself. The
// destroyed flag makes that happen once, and the test waits up to 5 seconds for it.
TEST_F(SoftPhoneTest, DestroyFromTheDelegateOnTheEventThread) {
    SoftPhoneController& phone = SoftPhoneController::share();
    std::atomic<bool> destroyed{false};
    delegate_->onEvent = [&](int event) {
        if (event == 0 && !destroyed) {
            SoftPhoneController::share().sp_call_phone("10086");
            SoftPhoneController::share().sp_destory();
            destroyed = true;
        }
    };
    phone.sp_start();
    ASSERT_TRUE(delegate_->recorder.waitForStates(1));
    for (int i = 0; i < 500 && !destroyed; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(destroyed);
    // Destroying from the callback still deletes the engine once and stops the library.
    EXPECT_EQ(enginesDestroyed_, 1);
    EXPECT_FALSE(voip_is_started());
    // The hook captures the local destroyed by reference, so it is cleared before the restart.
    // That also keeps the restart's Ready from destroying the phone again.
    delegate_->onEvent = nullptr;
    // And the phone starts again.
    EXPECT_EQ(phone.sp_start(), 0);
    // The restart raises a second Ready, so two state calls are recorded in all.
    ASSERT_TRUE(delegate_->recorder.waitForStates(2));
}

// One hundred start and destroy cycles each make and delete one engine. After the last destroy, an
// event posted into the library must reach no delegate within 50 ms.
TEST_F(SoftPhoneTest, StartAndDestroyManyTimes) {
    SoftPhoneController& phone = SoftPhoneController::share();
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(phone.sp_start(), 0);
        ASSERT_EQ(phone.sp_destory(), 0);
    }
    EXPECT_EQ(enginesDestroyed_, 100);
    const std::size_t seen = delegate_->recorder.states().size();
    session_post_event(0, "Ready", 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // nothing may deliver it
    EXPECT_EQ(delegate_->recorder.states().size(), seen);
}

}  // namespace
