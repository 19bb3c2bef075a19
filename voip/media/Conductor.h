#pragma once
// The media engine's working object: one reference-counted instance per process that owns
// the voice-engine kit, the one voice channel of the current call, and a worker that every
// 3000 ms measures call quality, applies pending configuration and adapts the send rate (all
// three about the call's channel: between calls the worker sleeps). It
// starts and stops a call's media for the engine object the call core drives, and turns the
// kit's observer codes and terse trace lines into engine events (type, code, data).
//
// Locks: a process-wide one serialises Instance and Release; each instance has one for its
// fields, held by every operation that reads or changes the channel. The event callback is
// never called with that lock held: events found under it are raised afterwards, in order.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/voice/Trace.h"
#include "platform/voice/VoiceEngineObserver.h"
#include "platform/voice/VoiceTypes.h"
#include "voip/media/BitrateAdapter.h"
#include "voip/media/ConductorWorker.h"
#include "voip/media/EModel.h"
#include "voip/media/MediaEngineEvent.h"
#include "voip/media/MediaEngineTypes.h"
#include "voip/media/QualityReport.h"

namespace voice {
class VoiceEngine;
class VoEInterfaceBase;
class VoEBase;
class VoEAudioProcessing;
class VoECodec;
class VoEHardware;
class VoEDtmf;
class VoEVolumeControl;
class VoERTP_RTCP;
class VoEFile;
class VoENetwork;
class VoENetEqStats;
}  // namespace voice

namespace qx_media_engine {

class VoiceChannelProbe;

// What a call's SDP agreed on beside its codec and endpoint (see AudioStartParams).
struct CallMediaOptions {
    MediaDirection direction = MediaDirectionSendRecv;
    int telephoneEventPayloadType = kDefaultTelephoneEventPayloadType;
    int comfortNoisePayloadType = kNoPayloadType;
    // The encoding the far end bound the payload type to; empty: the kit's codec at that
    // number.
    std::string codecName;
    int clockRate = 0;
    // The numbers this side gave and what they carry.
    std::vector<PayloadBinding> receivePayloads;
    // Sockets bound on the local port pair already (-1: the channel binds the port itself).
    int localRtpSocket = -1;
    int localRtcpSocket = -1;
};

class Conductor : public voice::VoiceEngineObserver, public voice::TraceCallback {
    struct CreationKey {
        explicit CreationKey() = default;
    };

public:
    // The kit's trace filter after Init: only the terse lines meant for the application.
    static constexpr int kDefaultTraceFilter = voice::kTraceTerseInfo;

    // The instance with one more reference, created and initialised on first use; null when
    // the kit cannot be brought up.
    static Conductor* Instance();
    // Drops one reference and tears the instance down at the last; the references left. The
    // last release joins the worker, so it must not come from an event callback.
    static int Release();
    static MediaEngineState GetState();
    static void SetState(MediaEngineState state);
    // The one event callback (null: no events). Set it before calls start.
    static int SetEventCallback(MediaEngineEventCallback callback);
    // Called by the last Release once the instance is gone, so the engine object forgets its
    // pointer to it (null: none).
    static void SetReleaseHook(void (*hook)());
    // Tests: tears down whatever instance is left and forgets callback, hook and state.
    static void ResetForTests();

    explicit Conductor(CreationKey);
    ~Conductor() override;
    Conductor(const Conductor&) = delete;
    Conductor& operator=(const Conductor&) = delete;

    // Starts a call's media: 0, or -1 when no channel could be made, the payload type has no
    // codec, or the channel could not bind, receive or start sending (the channel is then
    // gone again). While a call's channel exists it returns 0 and changes nothing.
    int StartCall(int payloadType, int localPort, const char* remoteIp, int remotePort,
                  const CallMediaOptions& options = {});
    // The running call held or resumed: sending stops or starts again, and the RTP time-out
    // is watched only while neither side holds the call (counting afresh from the resumption).
    // -1 without a call's channel.
    int SetCallDirection(MediaDirection direction);
    int StopCall();
    // Applies the configuration groups marked dirty to the current channel.
    void ApplyConfig();
    int SendDtmf(char key);
    int SetSpeakerVolume(unsigned volume);
    int SetMicVolume(unsigned volume);
    int SetLoudspeakerStatus(bool on);
    int SetInputMute(bool mute);
    int SetAudioDevices(int recordingIndex, int playoutIndex);
    int SetTraceFile(const char* path);
    int SetTraceFilter(int filter);
    int HasCodec(const char* name);
    int HasPayloadType(int payloadType);
    int ListPayloadTypes(int* out, int max);

    // The configuration records: copies out (or in, marking the group dirty) each one whose
    // pointer is not null. What is set applies at the next ApplyConfig.
    void GetConfig(int* packetMode, VQEConfig* vqe, RtpConfig* rtp);
    void SetConfig(const int* packetMode, const VQEConfig* vqe, const RtpConfig* rtp);

    // Run by the worker: the quality report while a call runs, then configuration and rate
    // adaptation. Public so tests can run one on their own thread.
    void WorkerTick();
    void QualityReport();
    void AdaptBitrate();

    // The kit's callbacks.
    void CallbackOnError(int channel, int errCode) override;
    void Print(int level, const char* message, int length) override;

    // What the engine object and tests read.
    int AudioChannelId();
    int InitState();
    std::uint32_t UplinkFailFlags();
    std::uint32_t DownlinkFailFlags();
    std::uint32_t ConfigDirty();
    std::uint64_t TicksDone() const { return m_ticksDone.load(); }
    bool WorkerTicking() const { return m_worker.ticking(); }
    voice::VoiceEngine* KitEngine() { return m_pVoiceEngine.get(); }

private:
    struct InterfaceRelease {
        void operator()(voice::VoEInterfaceBase* kitInterface) const;
    };
    struct EngineDelete {
        void operator()(voice::VoiceEngine* engine) const;
    };
    template <class T>
    using KitInterface = std::unique_ptr<T, InterfaceRelease>;

    int InitEngine();
    int InitBase();
    int Init();
    void StartWorker();
    void StopWorker();
    void TearDown();

    int StartCallLocked(int payloadType, int localPort, const char* remoteIp, int remotePort,
                        const CallMediaOptions& options);
    void ApplyDirectionLocked(MediaDirection direction);
    void WatchRtpLocked();
    std::vector<voice::CodecInst> KitCodecsLocked();
    bool ChooseSendCodec(int payloadType, const CallMediaOptions& options,
                         voice::CodecInst& codec);
    bool BindLocalPortsLocked(int channel, int localPort, const CallMediaOptions& options);
    void BindReceivePayloadsLocked(int channel, const CallMediaOptions& options);
    void UndoChannelLocked();
    void StopCallLocked();
    void ApplyConfigLocked();
    void QualityReportLocked();
    void AdaptBitrateLocked();
    VoiceChannelProbe ProbeLocked();
    void Notice(int code, std::string text);
    // Events found while this thread holds m_lock wait in m_pending; others go out at once.
    void RaiseOrQueue(MediaEngineEvent event);
    // Runs fn under m_lock, then raises the events it found.
    template <class Fn>
    auto WithLock(Fn&& fn);
    static void Raise(const MediaEngineEvent& event);

    std::uint32_t m_uiConfigDirty =
        MediaConfigDirtyVQE | MediaConfigDirtyRtp | MediaConfigDirtyPacketMode;
    VQEConfig m_stVQEConfig;
    RtpConfig m_stRTPConfig;
    std::int32_t m_iPacketMode = 0;
    std::int32_t m_iAudioChannelId = -1;
    std::int32_t m_iInitState = 1;
    std::unique_ptr<voice::VoiceEngine, EngineDelete> m_pVoiceEngine;
    KitInterface<voice::VoEBase> m_pVoEBase;
    KitInterface<voice::VoEAudioProcessing> m_pVoEApm;
    KitInterface<voice::VoECodec> m_pVoECodec;
    KitInterface<voice::VoEHardware> m_pVoEHardware;
    KitInterface<voice::VoEDtmf> m_pVoEDtmf;
    KitInterface<voice::VoEVolumeControl> m_pVoEVolume;
    KitInterface<voice::VoERTP_RTCP> m_pVoERtpRtcp;
    KitInterface<voice::VoEFile> m_pVoEFile;
    KitInterface<voice::VoENetwork> m_pVoENetwork;
    KitInterface<voice::VoENetEqStats> m_pVoENetEqStats;
    voice::CodecInst m_stSendCodec;
    ConductorWorker m_worker;
    std::int32_t m_iTraceFilter = 0;
    std::uint8_t m_autoChangePayload = 0;
    std::uint8_t fixPayload_bitrate = 0;
    std::uint8_t m_bFixLowApplied = 0;
    std::uint32_t m_uiUplinkFailFlags = 0;
    std::uint32_t m_uiDownlinkFailFlags = 0;
    MediaDirection m_direction = MediaDirectionSendRecv;
    int m_telephoneEventPayloadType = kDefaultTelephoneEventPayloadType;

    EModel m_emodel;
    qx_media_engine::QualityReport m_qualityReport;
    BitrateAdapter m_adapter;
    std::vector<MediaEngineEvent> m_pending;
    std::atomic<std::uint64_t> m_ticksDone{0};
    std::mutex m_lock;
};

}  // namespace qx_media_engine
