#pragma once
// Fixtures for the Conductor's tests: a speech-like test signal and a measure of whether it
// came through, a raw UDP socket that plays the remote side, a recorder of engine events, a
// peer made of the voice-engine kit, and a test fixture that gives the Conductor's kit a
// hand-driven file device and the process a manual clock.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/LoopbackPorts.h"

#include "platform/foundation/Clock.h"
#include "platform/voice/FileAudioDevice.h"
#include "platform/voice/VoEBase.h"
#include "platform/voice/VoECodec.h"
#include "platform/voice/VoEDtmf.h"
#include "platform/voice/VoENetEqStats.h"
#include "platform/voice/VoENetwork.h"
#include "platform/voice/VoERTP_RTCP.h"
#include "platform/voice/VoiceEngine.h"
#include "voip/media/Conductor.h"
#include "voip/media/EModelStatistics.h"

namespace qx_media_engine::test {

// Syllables of a voiced, harmonic sound with pauses between them, at 16 kHz: the kit's
// voice detector and noise suppression treat it as speech, unlike a steady tone.
std::vector<std::int16_t> speechLike(double seconds, double pitchHz);

// Speech in turns, as people talk: speechLike() in alternate windows of turnSeconds, in the
// even windows when firstTurn, else in the odd ones; silence in the others. Echo control
// rightly holds back what is said while the other side talks.
std::vector<std::int16_t> talkInTurns(double seconds, double pitchHz, bool firstTurn,
                                      double turnSeconds = 2.0);

// Best correlation of the 10 ms loudness envelopes of sent and received, over lags of up to
// maxLagMs, looking at the received samples from `from` on (earlier ones are start-up).
double envelopeMatch(const std::vector<std::int16_t>& sent,
                     const std::vector<std::int16_t>& received, std::size_t from,
                     int maxLagMs = 500);

// A UDP socket on 127.0.0.1 and an ephemeral port.
class UdpSink {
public:
    UdpSink();
    ~UdpSink();
    UdpSink(const UdpSink&) = delete;
    UdpSink& operator=(const UdpSink&) = delete;
    int port() const { return port_; }
    // The next datagram, or nothing when none came within the wait.
    std::optional<std::vector<std::uint8_t>> receive(std::chrono::milliseconds wait);

private:
    int fd_ = -1;
    int port_ = 0;
};

// An even port whose odd neighbour is free too (for a channel's RTP and RTCP).
using netphone::test::freeUdpPortPair;

struct RecordedEvent {
    int type = 0;
    int code = 0;
    std::string text;
    std::optional<EModelStatistics> stats;
};

// Records every engine event the Conductor raises (one recorder at a time).
class EventLog {
public:
    EventLog();
    ~EventLog();
    static void callback(int type, int code, const void* data);

    std::vector<RecordedEvent> events() const;
    std::vector<RecordedEvent> ofType(int type) const;
    bool contains(int type, int code, const std::string& text) const;
    bool waitFor(const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    void clear();

private:
    void add(RecordedEvent event);
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<RecordedEvent> events_;
};

// One side of a call made of the kit itself, on a hand-driven file device, its channel bound
// on 127.0.0.1. Create it after the Conductor, so its channel gets the packet-mode modifiers.
class KitPeer : public voice::TelephoneEventObserver {
public:
    // payloadType: the number the peer sends the codec under and reads it at (-1: the
    // table's own).
    KitPeer(std::vector<std::int16_t> microphone, const char* codecName, int payloadType = -1);
    ~KitPeer() override;

    void sendTo(int rtpPort);
    void start();
    void pump(int ticks) { device_->pump(ticks); }
    std::vector<std::int16_t> playout() const { return device_->playout(); }
    std::vector<int> telephoneEvents() const;
    void OnReceivedTelephoneEvent(int channel, int event) override;

    voice::VoiceEngine* engine = nullptr;
    voice::VoEBase* base = nullptr;
    voice::VoECodec* codec = nullptr;
    voice::VoEDtmf* dtmf = nullptr;
    voice::VoERTP_RTCP* rtp = nullptr;
    voice::VoENetEqStats* netEq = nullptr;
    int channel = -1;
    int rtpPort = 0;

private:
    std::unique_ptr<voice::FileAudioDevice> device_;
    mutable std::mutex mutex_;
    std::vector<int> events_;
};

// The Conductor on a hand-driven file device and a manual clock; everything process-wide is
// put back afterwards.
class ConductorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // What the next kit device (made when the Conductor initialises its kit) is like.
    voice::FileAudioDevice::Options deviceOptions;
    // The device the Conductor's kit got (owned by the kit).
    voice::FileAudioDevice* device() const { return *device_; }
    // Creates the Conductor (with one reference).
    Conductor& conductor();
    // Moves the clock (by default one worker period) and waits until the worker has ticked.
    void workerTick(std::chrono::milliseconds by = std::chrono::milliseconds(3000));
    // Steps the Conductor's device and the peer's in turns, one 10 ms tick each.
    void pumpBoth(KitPeer& peer, int ticks);

    std::shared_ptr<platform::ManualClock> clock;
    EventLog events;
    // Takes what the Conductor sends in tests that do not look at it.
    UdpSink nowhere;

private:
    std::shared_ptr<voice::FileAudioDevice*> device_ =
        std::make_shared<voice::FileAudioDevice*>(nullptr);
    Conductor* conductor_ = nullptr;
};

}  // namespace qx_media_engine::test
