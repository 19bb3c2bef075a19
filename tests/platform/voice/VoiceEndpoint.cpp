/*
 * Test scaffolding for one end of a voice call. `VoiceEndpoint` creates an engine over a
 * `FileAudioDevice` it owns, fetches every interface and registers an `ObserverRecorder` for error
 * codes and telephone events. Tests drive it in order: `init`, `openChannel`, `sendTo`/`setCodec`,
 * `start`, and then `pump`, `pumpBoth` or `pumpBothByWakeUps` to advance the hand-driven device
 * clocks. The recorders keep what they capture behind a mutex and hand out copies. `TraceRecorder`
 * hooks the global trace to collect terse lines, and `codecByName` picks a row of the kit's codec
 * table with optional overrides.
 */
#include "tests/platform/voice/VoiceEndpoint.h"

#include "platform/voice/CodecTable.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace voice::test {

// Only the error code is kept, and the channel number is dropped.
void ObserverRecorder::CallbackOnError(int, int errCode) {
    std::lock_guard lock(mutex_);
    codes_.push_back(errCode);
}

void ObserverRecorder::OnReceivedTelephoneEvent(int, int event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
}

// Returns a copy taken under the lock, so the caller can inspect it while callbacks keep arriving.
std::vector<int> ObserverRecorder::codes() const {
    std::lock_guard lock(mutex_);
    return codes_;
}

std::vector<int> ObserverRecorder::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

int ObserverRecorder::count(int code) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(codes_.begin(), codes_.end(), code));
}

TraceRecorder::TraceRecorder() {
    // ORs the terse level into the current filter, so levels already enabled stay enabled.
    Trace::setFilter(Trace::filter() | kTraceTerseInfo);
    Trace::setCallback(this);
}

// Paired with the constructor, which handed `this` to Trace as its callback.
TraceRecorder::~TraceRecorder() { Trace::resetForTests(); }

void TraceRecorder::Print(int level, const char* message, int length) {
    // Only terse lines are stored, built from the pointer and the given length rather than up to a
    // terminator.
    if (level != kTraceTerseInfo) {
        return;
    }
    std::lock_guard lock(mutex_);
    terse_.emplace_back(message, static_cast<size_t>(length));
}

// Matches a whole line exactly, not a substring.
bool TraceRecorder::sawTerse(const std::string& text) const {
    std::lock_guard lock(mutex_);
    return std::find(terse_.begin(), terse_.end(), text) != terse_.end();
}

std::vector<std::string> TraceRecorder::terseLines() const {
    std::lock_guard lock(mutex_);
    return terse_;
}

FileAudioDevice::Options handDriven(std::string microphoneWav) {
    FileAudioDevice::Options o;
    // Manual pacing: the device advances only when the test pumps it.
    o.pacing = Pacing::Manual;
    o.microphoneWav = std::move(microphoneWav);
    return o;
}

CodecInst codecByName(const char* name, int pacsize, int rate) {
    // A linear scan in which the first row whose name matches wins.
    for (int i = 0; i < CodecTable::size(); ++i) {
        const CodecTableRow* row = CodecTable::row(i);
        if (CodecTable::namesEqual(row->inst.plname, name)) {
            CodecInst c = row->inst;
            // Zero or a negative value keeps the row's own value. For example, codecByName("PCMU",
            // 80) gives the PCMU row with 80-sample (10 ms) packets.
            if (pacsize > 0) {
                c.pacsize = pacsize;
            }
            if (rate > 0) {
                c.rate = rate;
            }
            return c;
        }
    }
    // Records a non-fatal failure and returns a default `CodecInst`, so the test continues and
    // fails later at the call that uses it.
    ADD_FAILURE() << "no codec " << name;
    return CodecInst{};
}

VoiceEndpoint::VoiceEndpoint(FileAudioDevice::Options options)
    : device_(std::make_unique<FileAudioDevice>(std::move(options))) {
    engine = VoiceEngine::Create();
    base = VoEBase::GetInterface(engine);
    codec = VoECodec::GetInterface(engine);
    dtmf = VoEDtmf::GetInterface(engine);
    volume = VoEVolumeControl::GetInterface(engine);
    rtp = VoERTP_RTCP::GetInterface(engine);
    network = VoENetwork::GetInterface(engine);
    netEq = VoENetEqStats::GetInterface(engine);
    apm = VoEAudioProcessing::GetInterface(engine);
    base->RegisterVoiceEngineObserver(observer_);
    dtmf->RegisterTelephoneEventObserver(&observer_);
}

// The destructor body runs before the members are destroyed, so `device_` and `observer_` outlive
// the engine that was given them. Terminate comes first, then every interface is released, then
// the engine is deleted.
VoiceEndpoint::~VoiceEndpoint() {
    base->Terminate();
    for (VoEInterfaceBase* i : std::initializer_list<VoEInterfaceBase*>{base, codec, dtmf, volume,
                                                                        rtp, network, netEq, apm}) {
        i->Release();
    }
    VoiceEngine::Delete(engine);
}

// The endpoint keeps ownership of the device; the engine only gets the raw pointer.
int VoiceEndpoint::init() { return base->Init(device_.get()); }

void VoiceEndpoint::openChannel() {
    channel = base->CreateChannel();
    // A failed ASSERT returns from this function only. The caller goes on, and the later calls
    // fail with their own messages.
    ASSERT_GE(channel, 0);
    // Port 0 lets the system choose a free port, which `GetLocalReceiver` then reads back. RTCP is
    // expected on the port right after RTP.
    ASSERT_EQ(0, base->SetLocalReceiver(channel, 0, kVoEDefault, "127.0.0.1"));
    char ip[64];
    ASSERT_EQ(0, base->GetLocalReceiver(channel, rtpPort, rtcpPort, ip));
    ASSERT_GT(rtpPort, 0);
    ASSERT_EQ(rtpPort + 1, rtcpPort);
}

void VoiceEndpoint::sendTo(int peerRtp, int peerRtcp) {
    ASSERT_EQ(0, base->SetSendDestination(channel, peerRtp, "127.0.0.1", kVoEDefault, peerRtcp));
}

void VoiceEndpoint::setCodec(const CodecInst& c) {
    ASSERT_EQ(0, codec->SetSendCodec(channel, c)) << base->LastError();
}

void VoiceEndpoint::start() {
    ASSERT_EQ(0, base->StartReceive(channel));
    ASSERT_EQ(0, base->StartPlayout(channel));
    // Receive, playout, then send. The first assertion that fails skips the rest, and `LastError`
    // is added to the failure message.
    ASSERT_EQ(0, base->StartSend(channel)) << base->LastError();
}

void pumpBoth(VoiceEndpoint& a, VoiceEndpoint& b, int ticks) {
    // Alternating single ticks keeps either side at most one tick ahead of the other.
    for (int i = 0; i < ticks; ++i) {
        a.pump(1);
        b.pump(1);
    }
}

void pumpBothByWakeUps(VoiceEndpoint& a, VoiceEndpoint& b, int ticks) {
    int ranA = 0;
    int ranB = 0;
    // A side that has already reached `ticks` is still pumped while the other catches up, so it
    // can overshoot. For example, with 2 ticks per wake on `a`, 1 on `b` and a target of 3, the
    // loop runs three wakes and `a` ends at 6 ticks.
    while (ranA < ticks || ranB < ticks) {
        const int stepA = a.pumpWake();
        const int stepB = b.pumpWake();
        // Without this check the loop would never end once both clocks stop running ticks.
        if (stepA == 0 && stepB == 0) return;  // neither clock has a client
        ranA += stepA;
        ranB += stepB;
    }
}

bool openPair(VoiceEndpoint& a, VoiceEndpoint& b) {
    // Short-circuits, so `b` is not initialised if `a` fails. Channels are opened only when both
    // inits returned 0.
    if (a.init() != 0 || b.init() != 0) return false;
    a.openChannel();
    b.openChannel();
    return true;
}

}  // namespace voice::test
