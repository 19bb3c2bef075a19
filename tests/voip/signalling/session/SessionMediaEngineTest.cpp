// The session glue over the real media engine (the engine object, its Conductor and the
// voice-engine kit on a null audio device and a manual clock): what the voice engine's threads
// tell the library while a call ends under the library's core lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "SessionRecorder.h"
#include "platform/foundation/Clock.h"
#include "platform/voice/AudioDeviceFactory.h"
#include "platform/voice/NullAudioDevice.h"
#include "tests/support/LoopbackPorts.h"
#include "voip/media/Conductor.h"
#include "voip/media/MediaEngineTypes.h"
#include "voip/media/SardoEngine.h"
#include "voip/signalling/core/SessionCore.h"
#include "voip/signalling/session/SessionLibrary.h"
#include "voip/signalling/session/VoipInterface.h"
#include "voip/signalling/ua/CallFlowRecords.h"
#include "voip/signalling/ua/FlowLog.h"

using netphone::test::freeUdpPortPair;
using sessiontest::SessionRecorder;
using sessiontest::StateCall;

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kRtpTimeoutSeconds = 2;
// Past the RTP time-out, short of the engine worker's first tick (3 s), whose quality report
// would only add a thread to the picture.
constexpr auto kPastTheRtpTimeout = 2500ms;
// Far more than any of the waits below needs on a busy machine; a wait this long means a
// thread will never come.
constexpr auto kStuck = 20s;

const std::string kCallId = "7f3a9c1e5d@127.0.0.1";
const std::string kCallRecord = "(S)INVITE[RURI:10086@127.0.0.1]->(R)200 OK->";

// Sees each engine event before the library does (its callback takes the first slot), so a
// hang-up can tell when the voice engine's process thread is handing on the RTP time-out.
class TimeoutRaised {
public:
    static void callback(int type, int, const void*) {
        if (type != qx_media_engine::MediaEventRtpTimeout) return;
        {
            std::lock_guard lock(mutex_);
            raised_ = true;
        }
        changed_.notify_all();
    }
    static bool waitFor(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, wait, [] { return raised_; });
    }
    static void reset() {
        std::lock_guard lock(mutex_);
        raised_ = false;
    }

private:
    static inline std::mutex mutex_;
    static inline std::condition_variable changed_;
    static inline bool raised_ = false;
};

// A call core with one outgoing call. Its next pass after answer() starts the call's audio on
// the engine and shows the call connected; its hang-up, like the real core's, stops that audio
// while the library holds its core lock. Before stopping, the hang-up moves the clock past the
// RTP time-out and waits until the voice engine's process thread is raising it: the audio then
// stops while that thread is inside the library's engine callback.
class HangUpDuringTimeoutCore : public SessionCore {
public:
    HangUpDuringTimeoutCore(qx_media_engine::MediaEngineInterface& engine,
                            platform::ManualClock& clock)
        : engine_(engine), clock_(clock) {}

    void answer() {
        std::lock_guard lock(mutex_);
        answerPending_ = true;
    }
    bool timeoutRaisedDuringHangUp() const { return timeoutRaisedDuringHangUp_; }

    void setDeviceInfo(const std::optional<std::string>&, const std::optional<std::string>&,
                       const std::optional<std::string>&) override {}
    void init(DisplayStatus displayStatus) override {
        {
            std::lock_guard lock(mutex_);
            display_ = displayStatus;
        }
        displayStatus("Ready", 0, "");
    }
    void uninit() override {}
    void iterate() override {
        {
            std::lock_guard lock(mutex_);
            if (!answerPending_) return;
            answerPending_ = false;
        }
        const DisplayStatus display = displayStatus();
        qx_media_engine::AudioStartParams params;
        params.payloadType = 18;
        std::strncpy(params.remoteIp, "127.0.0.1", sizeof params.remoteIp - 1);
        params.remotePort = freeUdpPortPair();
        params.localPort = freeUdpPortPair();
        ASSERT_EQ(engine_.StartAudio(&params), 0);
        inCall_ = true;
        display("Connected. By 10086.", 200, "");
    }
    void setMediaEngine(qx_media_engine::MediaEngineInterface*) override {}
    void setEmodelReport(const std::string&) override {}
    int sendDtmf(char) override { return 0; }
    int setMute(bool) override { return 0; }
    int setHandsfree(bool) override { return 0; }
    int registerState() override { return 11; }
    int registerAccount(const SessionAccount&) override { return 0; }
    void unregisterAll() override {}
    void invite(const std::string&) override {}
    void terminateAllCalls() override {
        if (!inCall_) return;
        clock_.advance(kPastTheRtpTimeout);
        timeoutRaisedDuringHangUp_ = TimeoutRaised::waitFor(kStuck);
        engine_.StopAudio();
        inCall_ = false;
        displayStatus()("Call terminated.", 0, kCallId);
    }
    std::string currentCallId() override { return inCall_ ? kCallId : std::string(); }

private:
    DisplayStatus displayStatus() {
        std::lock_guard lock(mutex_);
        return display_;
    }

    qx_media_engine::MediaEngineInterface& engine_;
    platform::ManualClock& clock_;
    std::mutex mutex_;
    bool answerPending_ = false;
    DisplayStatus display_;
    // Changed and read under the library's core lock only.
    bool inCall_ = false;
    std::atomic<bool> timeoutRaisedDuringHangUp_{false};
};

class SessionMediaEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Clock::setShared(clock_);
        // No audio thread: only the process thread watches the call's packets.
        voice::AudioDeviceFactory::setMaker(
            [] { return std::make_unique<voice::NullAudioDevice>(voice::Pacing::Manual); });
        qx_media_engine::Conductor::ResetForTests();
        qx_media_engine::SardoEngine::ResetForTests();
        TimeoutRaised::reset();
        SessionLibrary::shared().reset();
        ua::flow_log_reset();
        ua::CallFlowRecords::shared().clear();
        ASSERT_EQ(engine_.RegisterEventCallback(&TimeoutRaised::callback), 0);
        SessionLibrary::shared().setCore(core_);
        ASSERT_EQ(voip_set_media_engine(&engine_), 0);
        voip_set_report_callback(recorder_.reportCallback());
        voip_set_state_callback(recorder_.stateCallback());
        ASSERT_EQ(voip_init(nullptr, "linux", "NetPhone", "1.0"), 0);
        ASSERT_TRUE(recorder_.waitForStates(1));
        qx_media_engine::RtpConfig rtp;
        rtp.uiRtpTimeout = kRtpTimeoutSeconds;
        ASSERT_EQ(engine_.SetConfig(nullptr, nullptr, nullptr, &rtp), 0);
    }
    void TearDown() override {
        voip_destroy();
        SessionLibrary::shared().reset();
        qx_media_engine::Conductor::ResetForTests();
        qx_media_engine::SardoEngine::ResetForTests();
        voice::AudioDeviceFactory::setMaker(nullptr);
        platform::Clock::setShared(nullptr);
    }

    // Runs the hang-up on a thread of its own and waits for it a bounded time. A hang-up that
    // never returns leaves threads stuck on the library's locks, which nothing can stop again:
    // the test program ends there, failed, rather than hang.
    void hangUpOrEnd() {
        std::packaged_task<int()> hangUp([] { return voip_hangup(); });
        std::future<int> done = hangUp.get_future();
        std::thread(std::move(hangUp)).detach();
        if (done.wait_for(kStuck) == std::future_status::ready) {
            EXPECT_EQ(done.get(), 0);
            return;
        }
        ADD_FAILURE() << "the hang-up did not return: the voice engine's process thread and the "
                         "hang-up wait for each other";
        std::fflush(stdout);
        std::_Exit(EXIT_FAILURE);
    }

    std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>();
    qx_media_engine::SardoEngine engine_;
    std::shared_ptr<HangUpDuringTimeoutCore> core_ =
        std::make_shared<HangUpDuringTimeoutCore>(engine_, *clock_);
    SessionRecorder recorder_;
};

// The call's RTP falls quiet just as the user hangs up: the voice engine's process thread
// hands the time-out to the library while the hang-up, holding the library's core lock, stops
// the audio and so waits for that thread's pass. The hang-up returns, and the time-out's end
// still names its call: its report carries the call's own messages.
TEST_F(SessionMediaEngineTest, AHangUpWhileTheRtpTimeOutIsRaisedReturnsAndTheEndNamesItsCall) {
    ua::CallFlowRecords::shared().begin(kCallId);
    ua::CallFlowRecords::shared().append(kCallId, kCallRecord);
    core_->answer();
    ASSERT_TRUE(recorder_.waitForStates(2));
    ASSERT_EQ(recorder_.states()[1], (StateCall{3, 4, "Connected. By 10086.", 200}));

    hangUpOrEnd();
    EXPECT_TRUE(core_->timeoutRaisedDuringHangUp());

    ASSERT_TRUE(recorder_.waitForReports(1));
    const auto states = recorder_.states();
    ASSERT_EQ(states.size(), 3u);
    const StateCall& end = states[2];
    EXPECT_EQ(end.event, 5);
    EXPECT_EQ(end.reason, 2) << "the RTP time-out's end comes first";
    EXPECT_NE(end.text.find("RTP timeout"), std::string::npos) << end.text;
    const auto reports = recorder_.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].detail, kCallRecord + "(E)" + end.text);
}

}  // namespace
