/*
 * Provides the ConductorTest fixture and its helpers. SetUp installs a manual shared clock and a
 * device factory that builds file-backed devices from deviceOptions, and sends Conductor events to
 * whichever EventLog is current. TearDown undoes all of it after resetting the Conductor. UdpSink
 * and KitPeer act as the far end on loopback, the latter as a second voice engine with its own
 * manually paced device. speechLike, talkInTurns and envelopeMatch make speech-shaped audio and
 * score how closely received audio follows what was sent, frame by frame.
 */
#include "tests/voip/media/ConductorTestKit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <numeric>
#include <thread>

#include "platform/voice/AudioDeviceFactory.h"
#include "platform/voice/CodecTable.h"
#include "platform/voice/PacketModeFlag.h"
#include "platform/voice/Trace.h"

namespace qx_media_engine::test {
namespace {

// Samples per second of the generated audio. A 160-sample frame is 10 ms at this rate, which is
// why envelopeMatch turns milliseconds into frames by dividing by 10.
constexpr int kRate = 16000;
constexpr std::size_t kFrame = 160;

// EventLog::callback is a plain function with no object, so it finds its log through this one
// slot. The last EventLog constructed wins, and its destructor empties the slot.
std::atomic<EventLog*>& currentLog() {
    static std::atomic<EventLog*> log{nullptr};
    return log;
}

// Root-mean-square level of each whole 160-sample frame starting at from. A trailing partial frame
// is dropped, so 1000 samples give 6 frames.
std::vector<double> envelope(const std::vector<std::int16_t>& samples, std::size_t from) {
    std::vector<double> out;
    for (std::size_t i = from; i + kFrame <= samples.size(); i += kFrame) {
        double sum = 0;
        for (std::size_t j = i; j < i + kFrame; ++j)
            sum += static_cast<double>(samples[j]) * samples[j];
        out.push_back(std::sqrt(sum / kFrame));
    }
    return out;
}

// Pearson correlation of count values of a, starting at offset, with the first count values of b.
// If either run is flat, the result is 0 instead of a division by zero. Callers keep count
// positive and within both vectors.
double correlation(const std::vector<double>& a, const std::vector<double>& b, std::size_t offset,
                   std::size_t count) {
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < count; ++i) {
        ma += a[offset + i];
        mb += b[i];
    }
    ma /= count;
    mb /= count;
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double da = a[offset + i] - ma;
        const double db = b[i] - mb;
        sab += da * db;
        saa += da * da;
        sbb += db * db;
    }
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0.0;
}

// Finds a codec table row by name. An unknown name fails the test but returns a default CodecInst
// so the caller can go on.
voice::CodecInst codecNamed(const char* name) {
    for (int i = 0; i < voice::CodecTable::size(); ++i) {
        const voice::CodecTableRow* row = voice::CodecTable::row(i);
        if (voice::CodecTable::namesEqual(row->inst.plname, name)) return row->inst;
    }
    ADD_FAILURE() << "no codec " << name;
    return {};
}

}  // namespace

std::vector<std::int16_t> speechLike(double seconds, double pitchHz) {
    const std::size_t total = static_cast<std::size_t>(seconds * kRate);
    std::vector<std::int16_t> out(total, 0);
    // Syllables of 180..300 ms with pauses of 90..200 ms, in a fixed irregular pattern.
    const int syllableMs[] = {220, 180, 300, 240, 200, 260};
    const int pauseMs[] = {120, 200, 90, 160, 110, 180};
    std::size_t at = 0;
    double phase = 0;
    for (int k = 0; at < total; ++k) {
        // Syllable length in samples: 220 ms is 3520 samples. The gain rises and falls as a half
        // sine, and the pitch swings 12 percent either way across the syllable.
        const std::size_t length = static_cast<std::size_t>(syllableMs[k % 6]) * kRate / 1000;
        for (std::size_t i = 0; i < length && at + i < total; ++i) {
            const double t = static_cast<double>(i) / length;
            const double gain = std::sin(std::numbers::pi * t);
            const double pitch = pitchHz * (1.0 + 0.12 * std::sin(2 * std::numbers::pi * t + k));
            // Phase carries on across samples and syllables, and every harmonic is a multiple of
            // it, so pitch changes make no jumps.
            phase += 2 * std::numbers::pi * pitch / kRate;
            double sample = 0;
            for (int h = 1; h <= 12; ++h) {
                const double f = h * pitch;
                // Two broad resonances, as vowels have.
                const double weight = std::exp(-std::pow((f - 600) / 300, 2)) +
                                      0.6 * std::exp(-std::pow((f - 1500) / 400, 2)) + 0.05;
                sample += weight * std::sin(h * phase);
            }
            // Twelve harmonics weighted near 600 and 1500 Hz are scaled by 6000 and clamped to
            // ±32000, inside the int16 range.
            out[at + i] =
                static_cast<std::int16_t>(std::clamp(6000.0 * gain * sample, -32000.0, 32000.0));
        }
        // Pause samples keep the zeros the vector was filled with.
        at += length + static_cast<std::size_t>(pauseMs[k % 6]) * kRate / 1000;
    }
    return out;
}

// Silences alternate blocks of turnSeconds. firstTurn true keeps blocks 0, 2, 4 and false keeps 1,
// 3, 5, so two peers given opposite values talk in turn. With 1 s turns, sample 20000 lies in
// block 1.
std::vector<std::int16_t> talkInTurns(double seconds, double pitchHz, bool firstTurn,
                                      double turnSeconds) {
    std::vector<std::int16_t> out = speechLike(seconds, pitchHz);
    const std::size_t turn = static_cast<std::size_t>(turnSeconds * kRate);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const bool even = (i / turn) % 2 == 0;
        if (even != firstTurn) out[i] = 0;
    }
    return out;
}

// Returns the best correlation of frame levels over delays of 0 to maxLagMs in 10 ms steps, or -1
// if no delay leaves 50 frames in common. For example, from 16000 gives frameFrom 100, and lag 5
// compares received frame 100 with sent frame 95, a 50 ms delay.
double envelopeMatch(const std::vector<std::int16_t>& sent,
                     const std::vector<std::int16_t>& received, std::size_t from, int maxLagMs) {
    const std::vector<double> a = envelope(sent, 0);
    const std::vector<double> b = envelope(received, from);
    const std::size_t frameFrom = from / kFrame;
    double best = -1;
    for (int lag = 0; lag <= maxLagMs / 10; ++lag) {
        // received frame j corresponds to sent frame (frameFrom + j - lag)
        if (frameFrom < static_cast<std::size_t>(lag)) continue;
        const std::size_t offset = frameFrom - static_cast<std::size_t>(lag);
        if (offset >= a.size()) continue;
        const std::size_t count = std::min(a.size() - offset, b.size());
        if (count < 50) continue;
        best = std::max(best, correlation(a, b, offset, count));
    }
    return best;
}

// Binds a loopback datagram socket to port 0 so the system picks a free port, and reads that port
// back only if the bind worked.
UdpSink::UdpSink() {
    fd_ = netphone::test::bindLoopback(SOCK_DGRAM, 0);
    if (fd_ >= 0) port_ = netphone::test::boundPort(fd_);
}

UdpSink::~UdpSink() {
    if (fd_ >= 0) ::close(fd_);
}

// Waits up to wait for a datagram; a timeout or error gives nullopt. recv cuts a datagram longer
// than 2048 bytes to that size.
std::optional<std::vector<std::uint8_t>> UdpSink::receive(std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return std::nullopt;
    std::vector<std::uint8_t> buffer(2048);
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

EventLog::EventLog() { currentLog().store(this); }

EventLog::~EventLog() { currentLog().store(nullptr); }

// Quality statistics arrive as an EModelStatistics record and are copied whole, while every other
// type carries text. Events arriving with no current log are dropped.
void EventLog::callback(int type, int code, const void* data) {
    EventLog* log = currentLog().load();
    if (log == nullptr) return;
    RecordedEvent event{type, code, {}, std::nullopt};
    if (type == MediaEventQualityStats) {
        event.stats = *static_cast<const EModelStatistics*>(data);
    } else {
        event.text = static_cast<const char*>(data);
    }
    log->add(std::move(event));
}

// Notifies after releasing the lock, so a woken waitFor can take it at once.
void EventLog::add(RecordedEvent event) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    changed_.notify_all();
}

std::vector<RecordedEvent> EventLog::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

// Moves out of the copy that events returns, leaving the stored log unchanged.
std::vector<RecordedEvent> EventLog::ofType(int type) const {
    std::vector<RecordedEvent> out;
    for (RecordedEvent& e : events())
        if (e.type == type) out.push_back(std::move(e));
    return out;
}

bool EventLog::contains(int type, int code, const std::string& text) const {
    for (const RecordedEvent& e : events())
        if (e.type == type && e.code == code && e.text == text) return true;
    return false;
}

// Evaluates done under the lock, first at once and then on each wakeup, and returns its last
// result when the timeout ends.
bool EventLog::waitFor(const std::function<bool(const std::vector<RecordedEvent>&)>& done,
                       std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(events_); });
}

void EventLog::clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

// Builds a far end with its own engine and a manually paced file device that plays the given
// microphone samples. Its one channel receives on a system-chosen loopback port, which rtpPort
// then reports, and sends with the named codec. A payload type of 0 or more replaces the table's
// for both receiving and sending.
KitPeer::KitPeer(std::vector<std::int16_t> microphone, const char* codecName, int payloadType) {
    voice::FileAudioDevice::Options options;
    options.pacing = voice::Pacing::Manual;
    options.microphoneSamples = std::move(microphone);
    device_ = std::make_unique<voice::FileAudioDevice>(std::move(options));
    engine = voice::VoiceEngine::Create();
    base = voice::VoEBase::GetInterface(engine);
    codec = voice::VoECodec::GetInterface(engine);
    dtmf = voice::VoEDtmf::GetInterface(engine);
    rtp = voice::VoERTP_RTCP::GetInterface(engine);
    netEq = voice::VoENetEqStats::GetInterface(engine);
    EXPECT_EQ(0, base->Init(device_.get()));
    dtmf->RegisterTelephoneEventObserver(this);
    channel = base->CreateChannel();
    EXPECT_GE(channel, 0);
    EXPECT_EQ(0, base->SetLocalReceiver(channel, 0, voice::kVoEDefault, "127.0.0.1"));
    int rtcpPort = 0;
    char ip[64];
    EXPECT_EQ(0, base->GetLocalReceiver(channel, rtpPort, rtcpPort, ip));
    voice::CodecInst sendCodec = codecNamed(codecName);
    if (payloadType >= 0) {
        sendCodec.pltype = payloadType;
        EXPECT_EQ(0, codec->SetRecPayloadType(channel, sendCodec));
    }
    EXPECT_EQ(0, codec->SetSendCodec(channel, sendCodec));
}

// Terminates the engine and unregisters the observer before releasing each interface, and deletes
// the engine only after all five are released.
KitPeer::~KitPeer() {
    base->Terminate();
    dtmf->RegisterTelephoneEventObserver(nullptr);
    for (voice::VoEInterfaceBase* i :
         std::initializer_list<voice::VoEInterfaceBase*>{base, codec, dtmf, rtp, netEq})
        i->Release();
    voice::VoiceEngine::Delete(engine);
}

void KitPeer::sendTo(int port) {
    EXPECT_EQ(0, base->SetSendDestination(channel, port, "127.0.0.1"));
}

// Receive and playout start before send.
void KitPeer::start() {
    EXPECT_EQ(0, base->StartReceive(channel));
    EXPECT_EQ(0, base->StartPlayout(channel));
    EXPECT_EQ(0, base->StartSend(channel));
}

std::vector<int> KitPeer::telephoneEvents() const {
    std::lock_guard lock(mutex_);
    return events_;
}

void KitPeer::OnReceivedTelephoneEvent(int, int event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
}

// The clock is shared so the Conductor's worker runs on the test's manual time. The factory reads
// deviceOptions when a device is built, so tests change them before their first conductor() call.
// It also stores each new device's pointer where slot points.
void ConductorTest::SetUp() {
    clock = std::make_shared<platform::ManualClock>();
    platform::Clock::setShared(clock);
    deviceOptions.pacing = voice::Pacing::Manual;
    auto slot = device_;
    voice::AudioDeviceFactory::setMaker([this, slot] {
        auto made = std::make_unique<voice::FileAudioDevice>(deviceOptions);
        *slot = made.get();
        return std::unique_ptr<voice::AudioDevice>(std::move(made));
    });
    Conductor::SetEventCallback(&EventLog::callback);
}

// Resets the Conductor first, while the factory and clock it was built with are still installed.
// Then it clears the global factory, packet-mode flag, trace state and clock so nothing carries
// into the next test.
void ConductorTest::TearDown() {
    Conductor::ResetForTests();
    voice::AudioDeviceFactory::setMaker({});
    voice::PacketModeFlag::set(0);
    voice::Trace::resetForTests();
    platform::Clock::setShared(nullptr);
}

// Creates the instance on first use in a test and reuses it afterwards.
Conductor& ConductorTest::conductor() {
    if (conductor_ == nullptr) conductor_ = Conductor::Instance();
    EXPECT_NE(nullptr, conductor_);
    return *conductor_;
}

// Advances the clock by by, then polls every millisecond, up to 10000 times, until the worker's
// tick count moves. It fails the test if the count never moves, and one new tick is enough to
// return.
void ConductorTest::workerTick(std::chrono::milliseconds by) {
    const std::uint64_t before = conductor().TicksDone();
    clock->advance(by);
    for (int i = 0; i < 10000 && conductor().TicksDone() == before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(conductor().TicksDone(), before) << "the worker did not tick";
}

// Pumps the two manually paced devices one step at a time in turn, so neither side runs ahead of
// the other.
void ConductorTest::pumpBoth(KitPeer& peer, int ticks) {
    for (int i = 0; i < ticks; ++i) {
        device()->pump(1);
        peer.pump(1);
    }
}

}  // namespace qx_media_engine::test
