/*
 * Runs the one process-wide voice engine and its single call channel. Instance and Release count
 * references to one Conductor in a registry. The first Instance builds the kit's interfaces and
 * starts the worker, and the last Release stops the worker, the call and the kit in that order.
 * Public calls run their Locked bodies through WithLock. It holds m_lock, gathers events found
 * meanwhile in m_pending, and delivers them to the callback only after unlocking. StartCallLocked
 * builds and starts a channel and marks every configuration group dirty. The worker then applies
 * configuration, reports quality and adapts the bit rate until no channel remains, when it pauses.
 */
#include "voip/media/Conductor.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/voice/VoEAudioProcessing.h"
#include "platform/voice/VoEBase.h"
#include "platform/voice/VoECodec.h"
#include "platform/voice/VoEDtmf.h"
#include "platform/voice/VoEFile.h"
#include "platform/voice/VoEHardware.h"
#include "platform/voice/VoENetEqStats.h"
#include "platform/voice/VoENetwork.h"
#include "platform/voice/VoERTP_RTCP.h"
#include "platform/voice/VoEVolumeControl.h"
#include "platform/voice/VoiceEngine.h"
#include "platform/voice/VoiceErrors.h"
#include "voip/media/CompactHeaderModifier.h"
#include "voip/media/ConductorRules.h"
#include "voip/media/VoiceChannelProbe.h"

namespace qx_media_engine {
namespace {

// Passed to SendTelephoneEvent as the length of each key's event.
constexpr int kDtmfLengthMs = 160;
constexpr int kDtmfAttenuationDb = 10;
constexpr unsigned short kAgcTargetLevelDbOv = 6;
constexpr unsigned short kAgcCompressionGainDb = 9;
// StartCallLocked sets all three so the new channel gets every group, not only the ones changed
// since the last call.
constexpr std::uint32_t kAllConfigGroups =
    MediaConfigDirtyVQE | MediaConfigDirtyRtp | MediaConfigDirtyPacketMode;

// The single instance and its references, guarded by one lock that serialises Instance and
// Release.
struct ConductorRegistry {
    std::mutex mutex;
    std::unique_ptr<Conductor> instance;
    // Successful Instance calls not yet matched by Release; the instance exists only while this is
    // above 0.
    int refCount = 0;
};

// Built on first use; C++ makes that first construction happen once even with threads racing.
ConductorRegistry& registry() {
    static ConductorRegistry r;
    return r;
}

// Atomic so GetState needs no lock; StopCall and Release store it outside m_lock.
std::atomic<int>& engineState() {
    static std::atomic<int> state{MediaEngineStateNone};
    return state;
}

// Raise loads it for each event, so a new callback applies to every event raised after the store.
std::atomic<MediaEngineEventCallback>& eventCallback() {
    static std::atomic<MediaEngineEventCallback> callback{nullptr};
    return callback;
}

// Release calls it while still holding the registry mutex, so it must not call Instance or
// Release.
std::atomic<void (*)()>& releaseHook() {
    static std::atomic<void (*)()> hook{nullptr};
    return hook;
}

// Which instance's lock this thread holds, so events found meanwhile (also through the kit's
// callbacks, which may run on this thread inside a kit call) wait until it is released.
thread_local const Conductor* tLockHolder = nullptr;

// The mutex is taken before tLockHolder is set, because lock_ is declared first. The destructor
// restores the previous holder before the mutex is released, so the mark never names an instance
// whose lock this thread does not hold.
class LockScope {
public:
    LockScope(std::mutex& mutex, const Conductor* owner) : lock_(mutex), previous_(tLockHolder) {
        tLockHolder = owner;
    }
    ~LockScope() { tLockHolder = previous_; }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

private:
    std::lock_guard<std::mutex> lock_;
    const Conductor* previous_;
};

void trace(unsigned level, const char* text) {
    voice::Trace::addText(level, kConductorTraceModule, 0, text);
}

// snprintf cuts longer text to fit kEventTextSize and always ends it.
std::string formatted(const char* format, int value) {
    char buffer[kEventTextSize];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

// Lets the unique_ptr members end each interface through Release, so reset() in TearDown is all a
// release takes.
void Conductor::InterfaceRelease::operator()(voice::VoEInterfaceBase* kitInterface) const {
    kitInterface->Release();
}

void Conductor::EngineDelete::operator()(voice::VoiceEngine* engine) const {
    voice::VoiceEngine::Delete(engine);
}

// fn must return a value; the void-like bodies return 0 for that reason. m_pending is swapped out
// while the lock is still held. Its events, including those queued by kit callbacks on this
// thread, reach the callback after the unlock. A callback can therefore call back into the
// conductor without blocking on the non-recursive m_lock.
template <class Fn>
auto Conductor::WithLock(Fn&& fn) {
    std::vector<MediaEngineEvent> events;
    auto result = [&] {
        LockScope scope(m_lock, this);
        auto value = fn();
        events.swap(m_pending);
        return value;
    }();
    for (const MediaEngineEvent& event : events) Raise(event);
    return result;
}

// ---- process-wide operations ----

Conductor* Conductor::Instance() {
    ConductorRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    // An existing instance only gains a reference; nothing is initialised again.
    if (r.instance) {
        ++r.refCount;
        return r.instance.get();
    }
    r.instance = std::make_unique<Conductor>(CreationKey{});
    Conductor& conductor = *r.instance;
    // Init starts the worker even when the kit's Init failed, which is why the failure path below
    // stops it before TearDown.
    if (conductor.InitEngine() != -1 && conductor.Init() != -1) {
        // Ready is stored only when both steps succeeded; a failure leaves the state and the count
        // as they were.
        engineState().store(MediaEngineStateReady);
        ++r.refCount;
        return &conductor;
    }
    // The kit did not come up: nothing of it is kept.
    conductor.StopWorker();
    conductor.TearDown();
    r.instance.reset();
    return nullptr;
}

int Conductor::Release() {
    ConductorRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    // Nothing to release: the count is cleared and 0 returned.
    if (!r.instance) {
        r.refCount = 0;
        return 0;
    }
    // Only the last reference tears anything down; the others just get the remaining count.
    if (r.refCount > 1) return --r.refCount;
    r.refCount = 0;
    Conductor& conductor = *r.instance;
    // The worker goes first, without the instance lock its tick takes.
    conductor.StopWorker();
    // StopCall takes m_lock itself and stores Stopped, which the store of None below replaces.
    conductor.StopCall();
    conductor.TearDown();
    // The destructor runs TearDown again, which returns at once because the engine pointer is
    // already empty.
    r.instance.reset();
    engineState().store(MediaEngineStateNone);
    if (void (*hook)() = releaseHook().load()) hook();
    trace(voice::kTraceInfo, "voiceEngine destroy\n");
    return 0;
}

MediaEngineState Conductor::GetState() {
    return static_cast<MediaEngineState>(engineState().load());
}

void Conductor::SetState(MediaEngineState state) { engineState().store(state); }

int Conductor::SetEventCallback(MediaEngineEventCallback callback) {
    eventCallback().store(callback);
    return 0;
}

void Conductor::SetReleaseHook(void (*hook)()) { releaseHook().store(hook); }

// Release returns the references still held, so the loop drops every one, however many callers
// took them.
void Conductor::ResetForTests() {
    while (Release() > 0) {
    }
    SetEventCallback(nullptr);
    SetReleaseHook(nullptr);
    SetState(MediaEngineStateNone);
}

// ---- life of the instance ----

Conductor::Conductor(CreationKey) {}

// The worker stops before TearDown so no tick touches interfaces as they are reset.
Conductor::~Conductor() {
    m_worker.stop();
    TearDown();
}

int Conductor::InitEngine() {
    m_pVoiceEngine.reset(voice::VoiceEngine::Create());
    voice::VoiceEngine* engine = m_pVoiceEngine.get();
    // Interfaces are fetched only from a created engine. Any that were obtained stay held until
    // TearDown when another is missing.
    if (engine != nullptr) {
        m_pVoEBase.reset(voice::VoEBase::GetInterface(engine));
        m_pVoEApm.reset(voice::VoEAudioProcessing::GetInterface(engine));
        m_pVoECodec.reset(voice::VoECodec::GetInterface(engine));
        m_pVoEHardware.reset(voice::VoEHardware::GetInterface(engine));
        m_pVoEDtmf.reset(voice::VoEDtmf::GetInterface(engine));
        m_pVoEVolume.reset(voice::VoEVolumeControl::GetInterface(engine));
        m_pVoERtpRtcp.reset(voice::VoERTP_RTCP::GetInterface(engine));
        m_pVoENetEqStats.reset(voice::VoENetEqStats::GetInterface(engine));
        m_pVoEFile.reset(voice::VoEFile::GetInterface(engine));
        m_pVoENetwork.reset(voice::VoENetwork::GetInterface(engine));
    }
    if (engine == nullptr || !m_pVoEBase || !m_pVoEApm || !m_pVoECodec || !m_pVoEHardware ||
        !m_pVoEDtmf || !m_pVoEVolume || !m_pVoERtpRtcp || !m_pVoENetEqStats || !m_pVoEFile ||
        !m_pVoENetwork) {
        trace(voice::kTraceError, "Web RTC! InitEngine handle null \n");
        return -1;
    }
    // From here the kit's events can reach this object's callbacks.
    m_pVoEBase->RegisterVoiceEngineObserver(*this);
    // Every channel from now on understands compact packets and sends them in packet mode.
    CompactHeaderModifier::install();
    return 0;
}

int Conductor::InitBase() {
    // Only a state of 1, which TearDown sets, calls the kit's Init. A failed Init returns -1 and
    // leaves 1 in place, so the next StartCallLocked retries it.
    if (m_iInitState != 1) return 0;
    const int result = m_pVoEBase->Init();
    if (result == -1) {
        trace(voice::kTraceError, "InitEngine error\n");
        return -1;
    }
    // StartCallLocked later checks this stored result for 1 or 2 to flag the microphone.
    m_iInitState = result;
    return result;
}

int Conductor::Init() {
    const int result = InitBase();
    m_iTraceFilter = kDefaultTraceFilter;
    voice::VoiceEngine::SetTraceFilter(kDefaultTraceFilter);
    // Kit trace lines now reach Print, which turns terse-info ones into notices.
    voice::VoiceEngine::SetTraceCallback(this);
    const int count = m_pVoECodec->NumOfCodecs();
    // Traces every codec the kit offers at info level; codecs it cannot read are skipped.
    for (int i = 0; i < count; ++i) {
        voice::CodecInst codec;
        if (m_pVoECodec->GetCodec(i, codec) != 0) continue;
        voice::Trace::add(voice::kTraceInfo, kConductorTraceModule, 0,
                          "index = %d, name = %s, payload = %d, freqency = %d,pksize = %d, "
                          "channels = %d, rate = %d \n",
                          i, codec.plname, codec.pltype, codec.plfreq, codec.pacsize,
                          codec.channels, codec.rate);
    }
    m_emodel.init();
    StartWorker();
    // The kit's Init result, so Instance fails on -1 even though the worker is already running.
    return result;
}

void Conductor::StartWorker() {
    // The worker calls WorkerTick; StopWorker must end it before the interfaces go.
    m_worker.start([this] { WorkerTick(); });
}

void Conductor::StopWorker() { m_worker.stop(); }

void Conductor::TearDown() {
    // An already torn-down or never-built engine makes repeat calls do nothing.
    if (!m_pVoiceEngine) return;
    voice::VoiceEngine::SetTraceCallback(nullptr);  // waits for a Print under way
    // Channels created after this get no compact-header modifiers; existing ones keep theirs.
    CompactHeaderModifier::uninstall();
    // A later InitBase will call the kit's Init again.
    m_iInitState = 1;
    if (m_pVoEBase) {
        m_pVoEBase->Terminate();
        m_pVoEBase->DeRegisterVoiceEngineObserver();
    }
    // Interfaces are released before the engine they came from is deleted.
    m_pVoENetwork.reset();
    m_pVoEFile.reset();
    m_pVoENetEqStats.reset();
    m_pVoERtpRtcp.reset();
    m_pVoEVolume.reset();
    m_pVoEDtmf.reset();
    m_pVoEHardware.reset();
    m_pVoECodec.reset();
    m_pVoEApm.reset();
    m_pVoEBase.reset();
    m_pVoiceEngine.reset();
    m_emodel.clearCodec();
}

// ---- calls ----

int Conductor::StartCall(int payloadType, int localPort, const char* remoteIp, int remotePort,
                         const CallMediaOptions& options) {
    return WithLock(
        [&] { return StartCallLocked(payloadType, localPort, remoteIp, remotePort, options); });
}

int Conductor::StartCallLocked(int payloadType, int localPort, const char* remoteIp,
                               int remotePort, const CallMediaOptions& options) {
    // Retries the kit's Init if it has not succeeded yet.
    InitBase();
    // A second start while a channel exists returns 0 and leaves the running call untouched.
    if (m_iAudioChannelId >= 0) {
        trace(voice::kTraceError, "m_iAudioChannelId >= 0");
        return 0;
    }
    m_uiUplinkFailFlags = 0;
    m_uiDownlinkFailFlags = 0;
    // Every call starts its measurements afresh: quality records, packet counters of the
    // one-way-audio check, and the loss measure and dividers of the rate adaptation (the last
    // call's loss says nothing about this call's path, and would start it at a lowered rate).
    voice::CodecInst sendCodec;
    if (!ChooseSendCodec(payloadType, options, sendCodec)) {
        trace(voice::kTraceError, "codec not support");
        return -1;
    }
    // The kit's own number for the codec: what the quality model and the receive-side
    // processing know it by, whatever number this call gave it.
    const int kitPayloadType = sendCodec.pltype;
    // The channel sends under the number this call agreed on, while the E-Model below is keyed by
    // the kit's own number.
    sendCodec.pltype = payloadType;
    m_emodel.reset(kitPayloadType);
    m_qualityReport.startCall();
    // A default adapter has zero loss and zero dividers.
    m_adapter = BitrateAdapter{};
    // With the microphone flagged, the call still goes on: receive works, and the probes at the
    // end go out instead of voice.
    const bool microphoneFailed = m_iInitState == 1 || m_iInitState == 2;
    if (microphoneFailed) {
        m_uiUplinkFailFlags |= UplinkFailMicrophone;
        Notice(MediaNoticeAlert, "audio device fail:audio device initialization fail");
    }

    const int channel = m_pVoEBase->CreateChannel();
    if (channel == -1) {
        m_pVoEBase->LastError();
        trace(voice::kTraceError, "CreateChannel failure");
        return -1;
    }
    // Stored before the later steps so UndoChannelLocked can delete this channel.
    m_iAudioChannelId = channel;
    m_stSendCodec = sendCodec;
    // A failed send codec is only traced; the call goes on.
    if (m_pVoECodec->SetSendCodec(channel, m_stSendCodec) != 0)
        trace(voice::kTraceError, "webrtc SetSendCodec Failed!");
    // Each payload the kit refuses is only a warning.
    BindReceivePayloadsLocked(channel, options);
    // Silence descriptions only where the call agreed on comfort noise, and under the number
    // it agreed on: a far end that did not must not get a payload type it never accepted
    // (RFC 3264 5.1), so without one the pauses go out as the codec's frames.
    const bool comfortNoise = conductor_comfort_noise_agreed(
        KitCodecsLocked(), m_stSendCodec, options.comfortNoisePayloadType);
    if (comfortNoise &&
        m_pVoECodec->SetSendComfortNoisePayloadType(channel, options.comfortNoisePayloadType) != 0)
        trace(voice::kTraceError, "SetSendComfortNoisePayloadType Failed!");
    // Voice activity detection is on for every call; the last argument is true exactly when no
    // comfort noise was agreed.
    m_pVoECodec->SetVADStatus(channel, true, voice::kVadAggressiveHigh, !comfortNoise);
    // A failed bind marks the downlink, which undoes the channel below.
    if (!BindLocalPortsLocked(channel, localPort, options)) {
        m_uiDownlinkFailFlags |= DownlinkFailLocalReceiver;
        trace(voice::kTraceError, "webrtc SetLocalReceiver Failed!");
    }
    // A null address is passed as an empty string.
    if (m_pVoEBase->SetSendDestination(channel, remotePort, remoteIp != nullptr ? remoteIp : "") !=
        0)
        trace(voice::kTraceError, "webrtc SetSendDestination Failed!");
    if (m_pVoEBase->StartReceive(channel) != 0) {
        m_uiDownlinkFailFlags |= DownlinkFailStartReceive;
        trace(voice::kTraceError, "webrtc StartReceive Failed!");
    }
    // Playout failure is only traced and does not stop the call.
    if (m_pVoEBase->StartPlayout(channel) != 0)
        trace(voice::kTraceError, "webrtc StartPlayout Failed!");
    m_direction = options.direction;
    // Receive-only and inactive calls never start sending here; ApplyDirectionLocked starts it on
    // a later change.
    if (media_direction_sends(m_direction) && m_pVoEBase->StartSend(channel) != 0) {
        m_uiUplinkFailFlags |= UplinkFailStartSend;
        trace(voice::kTraceError, "webrtc StartSend Failed!");
    }
    // A number no RTP header can carry names no payload type: no keys then.
    m_telephoneEventPayloadType =
        options.telephoneEventPayloadType >= 0 && options.telephoneEventPayloadType <= 127
            ? options.telephoneEventPayloadType
            : kNoPayloadType;
    // A refused payload type is only traced; it stays set, so SendDtmf still tries to send keys.
    if (m_telephoneEventPayloadType != kNoPayloadType &&
        m_pVoEDtmf->SetSendTelephoneEventPayloadType(
            channel, static_cast<unsigned char>(m_telephoneEventPayloadType)) != 0)
        trace(voice::kTraceError, "SetSendTelephoneEventPayloadType Failed!");

    // A call that cannot bind, receive or send has no media: say so instead of reporting a
    // started call, and leave no channel behind that would swallow the next start.
    // (With the microphone known to be failed, sending cannot start: that call goes on with
    // the comfort-noise probes below.)
    const bool sendFailed = (m_uiUplinkFailFlags & UplinkFailStartSend) != 0 && !microphoneFailed;
    if (m_uiDownlinkFailFlags != 0 || sendFailed) {
        // StopCallLocked deletes the channel and sets the id back to -1, so the next StartCall is
        // not swallowed by the check at the top.
        UndoChannelLocked();
        return -1;
    }

    // SILK brings its own robustness; receive-side suppression and gain only for the others.
    const std::uint8_t receiveProcessing = kitPayloadType == kPayloadTypeSilk ? 0 : 1;
    // Stored in the VQE configuration so ApplyConfigLocked applies them to the channel just below.
    m_stVQEConfig.bRxAgcEnable = receiveProcessing;
    m_stVQEConfig.bRxNsEnable = receiveProcessing;
    // Each call's channel is new, so every group is applied to it, not only the first's.
    m_uiConfigDirty |= kAllConfigGroups;
    // Applies the RTP watch, the adaptation flags and the packet mode to the new channel now, not
    // at the next worker tick.
    ApplyConfigLocked();
    m_pVoEApm->SetEcStatus(false, voice::kEcAecm);
    m_pVoEApm->SetEcStatus(m_stVQEConfig.bEcEnable != 0, voice::kEcAecm);
    m_pVoEApm->SetAECMMode(voice::kAecmEarpiece, true);
    // InCall makes the worker's ticks run the quality report.
    engineState().store(MediaEngineStateInCall);
    // Wakes the worker, which paused when the last call's channel went.
    m_worker.resume();

    if (microphoneFailed && media_direction_sends(m_direction)) {
        // Fixed bytes sent straight to the peer; how many of them left is not checked.
        for (int i = 0; i < kComfortNoiseProbeCount; ++i) {
            int sent = 0;
            m_pVoENetwork->SendUDPPacket(channel, kComfortNoiseProbe.data(),
                                         static_cast<unsigned>(kComfortNoiseProbe.size()), sent,
                                         false);
        }
    }
    return 0;
}

// One entry per kit index, in kit order, so an index found in this list is a kit codec index.
std::vector<voice::CodecInst> Conductor::KitCodecsLocked() {
    std::vector<voice::CodecInst> codecs;
    const int count = m_pVoECodec->NumOfCodecs();
    for (int i = 0; i < count; ++i) {
        voice::CodecInst entry;
        m_pVoECodec->GetCodec(i, entry);
        codecs.push_back(entry);
    }
    return codecs;
}

bool Conductor::ChooseSendCodec(int payloadType, const CallMediaOptions& options,
                                voice::CodecInst& codec) {
    const int index = conductor_choose_send_codec(KitCodecsLocked(), payloadType,
                                                  options.codecName, options.clockRate);
    // A negative index means no kit codec fits the call; ChooseSendCodec then returns false.
    if (index < 0) return false;
    // Failing to read the chosen codec is only traced, and the codec is still used.
    if (m_pVoECodec->GetCodec(index, codec) != 0)
        trace(voice::kTraceError, "webrtc GetCodec Failed!");
    return true;
}

bool Conductor::BindLocalPortsLocked(int channel, int localPort, const CallMediaOptions& options) {
    // Sockets the call core has held since it offered the port: binding the port afresh
    // would leave it free for a moment, and anything could take it then.
    if (options.localRtpSocket >= 0 && options.localRtcpSocket >= 0)
        return m_pVoEBase->SetLocalReceiverSockets(channel, options.localRtpSocket,
                                                   options.localRtcpSocket) == 0;
    // Used unless both sockets were given.
    return m_pVoEBase->SetLocalReceiver(channel, localPort) == 0;
}

void Conductor::BindReceivePayloadsLocked(int channel, const CallMediaOptions& options) {
    for (const PayloadBinding& binding : options.receivePayloads) {
        voice::CodecInst codec;
        codec.pltype = binding.payloadType;
        // Copies at most the smaller buffer and forces the last byte to 0, so long names are cut,
        // not overrun.
        std::memcpy(codec.plname, binding.name, std::min(sizeof codec.plname, sizeof binding.name));
        codec.plname[sizeof codec.plname - 1] = '\0';
        codec.plfreq = binding.clockRate;
        if (m_pVoECodec->SetRecPayloadType(channel, codec) != 0)
            voice::Trace::add(voice::kTraceWarning, kConductorTraceModule, 0,
                              "payload %d (%s/%d) is not received", codec.pltype, codec.plname,
                              codec.plfreq);
    }
}

void Conductor::UndoChannelLocked() { StopCallLocked(); }

int Conductor::SetCallDirection(MediaDirection direction) {
    // The range is checked before the lock; with no channel the call returns -1 and the direction
    // is not stored.
    if (direction < MediaDirectionSendRecv || direction > MediaDirectionInactive) return -1;
    return WithLock([&] {
        if (m_iAudioChannelId < 0) return -1;
        ApplyDirectionLocked(direction);
        return 0;
    });
}

void Conductor::ApplyDirectionLocked(MediaDirection direction) {
    const MediaDirection old = m_direction;
    m_direction = direction;
    const int channel = m_iAudioChannelId;
    // Sending starts or stops only when the new direction differs from the old in whether it
    // sends.
    if (media_direction_sends(direction) && !media_direction_sends(old)) {
        if (m_pVoEBase->StartSend(channel) != 0) {
            m_uiUplinkFailFlags |= UplinkFailStartSend;
            trace(voice::kTraceError, "webrtc StartSend Failed!");
        }
    } else if (!media_direction_sends(direction) && media_direction_sends(old)) {
        m_pVoEBase->StopSend(channel);
    }
    // Switching the watch on again starts its count afresh: the hold's silence is not held
    // against the resumed call.
    if (media_direction_watches_rtp(direction) != media_direction_watches_rtp(old))
        WatchRtpLocked();
}

void Conductor::WatchRtpLocked() {
    // Arms the kit's RTP timeout with the configured timeout only for directions that watch RTP;
    // otherwise it disarms it.
    m_pVoENetwork->SetPacketTimeoutNotification(
        m_iAudioChannelId, media_direction_watches_rtp(m_direction), m_stRTPConfig.uiRtpTimeout);
}

int Conductor::StopCall() {
    WithLock([&] {
        StopCallLocked();
        return 0;
    });
    // Stopped is stored even when no channel existed, after the lock is released.
    engineState().store(MediaEngineStateStopped);
    return 0;
}

void Conductor::StopCallLocked() {
    if (m_iAudioChannelId < 0) return;
    const int channel = m_iAudioChannelId;
    // The channel stops sending, playing and receiving before it is deleted.
    m_pVoEBase->StopSend(channel);
    m_pVoEBase->StopPlayout(channel);
    m_pVoEBase->StopReceive(channel);
    m_pVoEBase->DeleteChannel(channel);
    m_iAudioChannelId = -1;
    // The next call or RTP configuration applies the fixed low setting again.
    m_bFixLowApplied = 0;
}

void Conductor::ApplyConfig() {
    WithLock([&] {
        ApplyConfigLocked();
        return 0;
    });
}

void Conductor::ApplyConfigLocked() {
    // Without a channel the dirty bits stay set, so the changes reach the next call's channel.
    if (m_iAudioChannelId < 0) return;
    const int channel = m_iAudioChannelId;
    if (m_uiConfigDirty & MediaConfigDirtyVQE) {
        m_pVoEApm->SetEcStatus(m_stVQEConfig.bEcEnable != 0, voice::kEcAecm);
        m_pVoEApm->SetAECMMode(voice::kAecmEarpiece, true);
        voice::AgcConfig agc;
        agc.targetLeveldBOv = kAgcTargetLevelDbOv;
        agc.digitalCompressionGaindB = kAgcCompressionGainDb;
        agc.limiterEnable = true;
        m_pVoEApm->SetAgcConfig(agc);
        m_pVoEApm->SetAgcStatus(m_stVQEConfig.bAgcEnable != 0, voice::kAgcAdaptiveDigital);
        m_pVoEApm->SetNsStatus(m_stVQEConfig.bNsEnable != 0, voice::kNsHighSuppression);
        m_pVoEApm->SetRxNsStatus(channel, m_stVQEConfig.bRxNsEnable != 0,
                                 voice::kNsHighSuppression);
        m_pVoEApm->SetRxAgcStatus(channel, m_stVQEConfig.bRxAgcEnable != 0,
                                  voice::kAgcAdaptiveDigital);
        m_uiConfigDirty &= ~static_cast<std::uint32_t>(MediaConfigDirtyVQE);
    }
    if (m_uiConfigDirty & MediaConfigDirtyRtp) {
        WatchRtpLocked();
        // Automatic packet length and fixed low rate are used only while packet mode is 1.
        m_autoChangePayload = m_stRTPConfig.uiAutoPayload != 0 && m_iPacketMode == 1;
        fixPayload_bitrate = m_stRTPConfig.uiFixLowPayload != 0 && m_iPacketMode == 1;
        // A new RTP configuration lets the fixed low setting be applied again.
        m_bFixLowApplied = 0;
        voice::Trace::add(voice::kTraceError, kConductorTraceModule, 0,
                          "update cfg m_autoChangePayload = %d  m_stRTPConfig.uiAutoPayload = %d  "
                          "fixPayload_bitrate = %d  m_stRTPConfig.uiFixLowPayload =%d",
                          m_autoChangePayload, m_stRTPConfig.uiAutoPayload, fixPayload_bitrate,
                          m_stRTPConfig.uiFixLowPayload);
        m_uiConfigDirty &= ~static_cast<std::uint32_t>(MediaConfigDirtyRtp);
    }
    if (m_uiConfigDirty & MediaConfigDirtyPacketMode) {
        m_pVoENetwork->SetPacketMode(channel, m_iPacketMode);
        m_uiConfigDirty &= ~static_cast<std::uint32_t>(MediaConfigDirtyPacketMode);
    }
}

void Conductor::GetConfig(int* packetMode, VQEConfig* vqe, RtpConfig* rtp) {
    WithLock([&] {
        if (packetMode != nullptr) *packetMode = m_iPacketMode;
        if (vqe != nullptr) *vqe = m_stVQEConfig;
        if (rtp != nullptr) *rtp = m_stRTPConfig;
        return 0;
    });
}

void Conductor::SetConfig(const int* packetMode, const VQEConfig* vqe, const RtpConfig* rtp) {
    // Only stores and marks groups dirty; the channel sees them at the next ApplyConfigLocked,
    // from the worker or ApplyConfig.
    WithLock([&] {
        if (packetMode != nullptr) {
            m_iPacketMode = *packetMode;
            m_uiConfigDirty |= MediaConfigDirtyPacketMode;
        }
        if (vqe != nullptr) {
            m_stVQEConfig = *vqe;
            m_uiConfigDirty |= MediaConfigDirtyVQE;
        }
        if (rtp != nullptr) {
            m_stRTPConfig = *rtp;
            m_uiConfigDirty |= MediaConfigDirtyRtp;
        }
        return 0;
    });
}

// ---- in-call controls ----

int Conductor::SendDtmf(char key) {
    return WithLock([&] {
        // Keys need a channel and a telephone-event payload type; an unknown key also returns -1.
        if (m_iAudioChannelId < 0 || m_telephoneEventPayloadType == kNoPayloadType) return -1;
        const int event = conductor_dtmf_event(key);
        if (event < 0) return -1;
        return m_pVoEDtmf->SendTelephoneEvent(m_iAudioChannelId, event, true, kDtmfLengthMs,
                                              kDtmfAttenuationDb);
    });
}

int Conductor::SetSpeakerVolume(unsigned volume) {
    // Goes straight to the kit without the instance lock; a result of -1 is traced and returned.
    const int result = m_pVoEVolume->SetSpeakerVolume(volume);
    if (result == -1) trace(voice::kTraceError, "webrtc SetSpeakerVolume failed");
    return result;
}

int Conductor::SetMicVolume(unsigned volume) {
    const int result = m_pVoEVolume->SetMicVolume(volume);
    if (result == -1) trace(voice::kTraceError, "webrtc SetMicVolume failed");
    return result;
}

int Conductor::SetLoudspeakerStatus(bool on) { return m_pVoEHardware->SetLoudspeakerStatus(on); }

int Conductor::SetInputMute(bool mute) {
    return WithLock([&] {
        // Without a call the channel id is -1, and the kit's answer decides the result.
        const int result = m_pVoEVolume ? m_pVoEVolume->SetInputMute(m_iAudioChannelId, mute) : -1;
        if (result != 0) {
            trace(voice::kTraceError, "webrtc SetInputMute failed");
            return -1;
        }
        return 0;
    });
}

int Conductor::SetAudioDevices(int recordingIndex, int playoutIndex) {
    if (m_pVoEHardware->SetRecordingDevice(recordingIndex, voice::kStereoBoth) == -1)
        trace(voice::kTraceError, "webrtc SetRecordingDevice failed");
    const int result = m_pVoEHardware->SetPlayoutDevice(playoutIndex);
    if (result == -1) trace(voice::kTraceError, "webrtc SetPlayoutDevice failed");
    return result;
}

int Conductor::SetTraceFile(const char* path) {
    // A path can be set even before the engine exists; clearing it needs an engine.
    if (path == nullptr && !m_pVoiceEngine) return -1;
    voice::VoiceEngine::SetTraceFile(path, false);
    return 0;
}

int Conductor::SetTraceFilter(int filter) {
    if (!m_pVoiceEngine) return -1;
    m_iTraceFilter = filter;
    voice::VoiceEngine::SetTraceFilter(static_cast<unsigned>(filter));
    return 0;
}

int Conductor::HasCodec(const char* name) {
    if (name == nullptr || !m_pVoECodec) return 0;
    const int count = m_pVoECodec->NumOfCodecs();
    for (int i = 0; i < count; ++i) {
        voice::CodecInst codec;
        // Names match without case.
        if (m_pVoECodec->GetCodec(i, codec) == 0 && strcasecmp(codec.plname, name) == 0) return 1;
    }
    return 0;
}

int Conductor::HasPayloadType(int payloadType) {
    if (!m_pVoECodec) return 0;
    const int count = m_pVoECodec->NumOfCodecs();
    for (int i = 0; i < count; ++i) {
        voice::CodecInst codec;
        if (m_pVoECodec->GetCodec(i, codec) == 0 && codec.pltype == payloadType) return 1;
    }
    return 0;
}

int Conductor::ListPayloadTypes(int* out, int max) {
    if (out == nullptr || max <= 0 || !m_pVoECodec) return -1;
    // Writes at most max entries and returns how many it wrote.
    const int count = std::min(max, m_pVoECodec->NumOfCodecs());
    for (int i = 0; i < count; ++i) {
        voice::CodecInst codec;
        m_pVoECodec->GetCodec(i, codec);
        out[i] = codec.pltype;
    }
    return count;
}

// ---- the worker ----

void Conductor::WorkerTick() {
    WithLock([&] {
        // Quality runs only in a call. Configuration is applied before adapting, so this tick's
        // adaptation uses the flags just derived.
        if (GetState() == MediaEngineStateInCall) QualityReportLocked();
        ApplyConfigLocked();
        AdaptBitrateLocked();
        // Without a call's channel all three leave everything as it is, so the worker sleeps
        // until the next call starts it again; a waiting program then never wakes for it.
        if (m_iAudioChannelId < 0) m_worker.pause();
        return 0;
    });
    // Counted after WithLock has raised the tick's events, so a waiter that sees the count also
    // sees those events delivered.
    m_ticksDone.fetch_add(1);
}

void Conductor::QualityReport() {
    WithLock([&] {
        QualityReportLocked();
        return 0;
    });
}

void Conductor::AdaptBitrate() {
    WithLock([&] {
        AdaptBitrateLocked();
        return 0;
    });
}

VoiceChannelProbe Conductor::ProbeLocked() {
    // The same probe serves the quality report and, as its kit, the bit-rate adapter.
    return VoiceChannelProbe(m_iAudioChannelId, m_pVoERtpRtcp.get(), m_pVoENetEqStats.get(),
                             m_pVoECodec.get());
}

void Conductor::QualityReportLocked() {
    // With no callback there is no one to report to, so the probe is not even built.
    if (eventCallback().load() == nullptr || !m_pVoERtpRtcp || m_iAudioChannelId < 0) return;
    VoiceChannelProbe probe = ProbeLocked();
    QualityReportOutcome outcome =
        m_qualityReport.run(probe, m_emodel, m_uiUplinkFailFlags, m_uiDownlinkFailFlags,
                            m_direction);
    for (const QualityTrace& line : outcome.traces) {
        voice::Trace::addText(static_cast<unsigned>(line.level), kConductorTraceModule, 0,
                              line.text);
    }
    // Queued, and raised by WithLock once the lock is released.
    for (MediaEngineEvent& event : outcome.events) m_pending.push_back(std::move(event));
}

void Conductor::AdaptBitrateLocked() {
    VoiceChannelProbe probe = ProbeLocked();
    // The int members are copied in and fixLowApplied copied back, so the adapter's once-only mark
    // survives between ticks.
    AdaptationFlags flags{m_autoChangePayload != 0, fixPayload_bitrate != 0, m_bFixLowApplied != 0};
    m_adapter.adapt(m_iAudioChannelId >= 0, flags, probe, m_emodel);
    m_bFixLowApplied = flags.fixLowApplied ? 1 : 0;
}

// ---- the kit's callbacks and events ----

void Conductor::CallbackOnError(int channel, int errCode) {
    // Only these two codes become events; all others are ignored.
    if (errCode == voice::kVoeRtpPacketReceived) {
        RaiseOrQueue(MediaEngineEvent{MediaEventRtpReceived, kMediaCodeRtpReceived,
                                      formatted("Channel[%d]RTP recevied!!!\n", channel),
                                      std::nullopt});
    } else if (errCode == voice::kVoeReceivePacketTimeout) {
        RaiseOrQueue(MediaEngineEvent{MediaEventRtpTimeout, kMediaCodeRtpTimeout,
                                      formatted("Channel[%d]RTP timeout!!!\n", channel),
                                      std::nullopt});
    }
}

void Conductor::Print(int level, const char* message, int length) {
    // Only terse-info trace lines become alert notices; every other level is dropped.
    if (level != voice::kTraceTerseInfo) return;
    Notice(MediaNoticeAlert, conductor_trace_text(message, length));
}

void Conductor::Notice(int code, std::string text) {
    RaiseOrQueue(MediaEngineEvent{MediaEventNotice, code, std::move(text), std::nullopt});
}

void Conductor::RaiseOrQueue(MediaEngineEvent event) {
    // The mark equals this instance only on a thread holding its lock, so kit callbacks on other
    // threads raise at once and never touch m_pending.
    if (tLockHolder == this) {
        m_pending.push_back(std::move(event));
    } else {
        Raise(event);
    }
}

void Conductor::Raise(const MediaEngineEvent& event) {
    // With no callback the event is dropped.
    if (MediaEngineEventCallback callback = eventCallback().load())
        callback(event.type, event.code, event.data());
}

// ---- readings ----

int Conductor::AudioChannelId() {
    // Readings take the lock so they never see a half-finished call start or stop.
    return WithLock([&] { return m_iAudioChannelId; });
}

int Conductor::InitState() {
    return WithLock([&] { return m_iInitState; });
}

std::uint32_t Conductor::UplinkFailFlags() {
    return WithLock([&] { return m_uiUplinkFailFlags; });
}

std::uint32_t Conductor::DownlinkFailFlags() {
    return WithLock([&] { return m_uiDownlinkFailFlags; });
}

std::uint32_t Conductor::ConfigDirty() {
    return WithLock([&] { return m_uiConfigDirty; });
}

}  // namespace qx_media_engine
