#pragma once
// The media engine the call core drives: a thin object that forwards every operation to the
// process-wide Conductor, which owns the voice-engine kit, the call's channel and the worker.
// The object itself holds no call state; the Conductor pointer and the table of event
// callbacks are process-wide, so the soft phone makes one engine object and keeps it for its
// whole life.
//
// Without a Conductor (before Init, after the last Terminate, or when the kit could not come
// up) the operations answer on their own: Terminate, StopAudio and the video operations 0;
// GetVersion, GetState, SetState and RegisterEventCallback work as usual; StartAudio first
// tries Init and answers -1 when there is still no Conductor; everything else answers -1
// (SetAudioDirection included).
//
// Threads: the forwarding operations may come from any thread; the Conductor serialises
// them. Init, Terminate and the destructor belong to the thread that starts and stops the
// soft phone, and must not run while another thread is inside an operation. Register the
// event callbacks before Init: events are dispatched on the Conductor's and the kit's threads.
#include <array>
#include <atomic>

#include "voip/media/MediaEngineInterface.h"

namespace qx_media_engine {

class Conductor;

class SardoEngine : public MediaEngineInterface {
public:
    static constexpr std::size_t kEventCallbackSlots = 10;

    // Forgets the Conductor pointer (the Conductor is not released).
    SardoEngine();
    // Releases one Conductor reference when a Conductor is held.
    ~SardoEngine() override;
    SardoEngine(const SardoEngine&) = delete;
    SardoEngine& operator=(const SardoEngine&) = delete;

    int Init() override;
    int Terminate() override;
    // -1 for a null callback and when all kEventCallbackSlots are taken. The same callback
    // registered twice takes two slots and is called twice per event.
    int RegisterEventCallback(MediaEngineEventCallback callback) override;
    // -1 for a null block, a remote address that is not a NUL-terminated IPv4 or IPv6 text, a
    // port out of range, a binding count out of range or an encoding name without its
    // terminator, no Conductor, or a failed start. A local port of 0 binds
    // kDefaultLocalRtpPort.
    int StartAudio(const AudioStartParams* params) override;
    int StopAudio() override;
    int StartVideo(const VideoStartParams* params) override;
    int StopVideo() override;
    int IsAudioRunning() override;
    int SendDtmf(char key) override;
    int SetMute(bool mute) override;
    int SetHandsfree(bool on) override;
    int SetTraceFilter(int levelMask) override;
    int GetVersion(char* buffer, std::size_t size) override;
    MediaEngineState GetState() override;
    void SetState(MediaEngineState state) override;
    // By payload type the text must be a decimal number; anything else is refused (0).
    int IsCodecSupported(std::string_view text, bool byPayloadType) override;
    int GetPayloadTypes(int* out, int max) override;
    int SetTraceFile(const char* path) override;
    int GetConfig(int* packetMode, void* reserved, VQEConfig* vqe, RtpConfig* rtp) override;
    int SetConfig(const int* packetMode, const void* reserved, const VQEConfig* vqe,
                  const RtpConfig* rtp) override;
    int SetAudioDevices(int recordingIndex, int playoutIndex) override;
    int SetSpeakerVolume(unsigned volume) override;
    int SetMicVolume(unsigned volume) override;
    int Reserved() override;
    int SetAudioDirection(MediaDirection direction) override;

    // The Conductor's event callback: calls every registered callback in slot order.
    static void DispatchEvent(int type, int code, const void* data);
    // Tests: empties the callback table and forgets the Conductor pointer. The Conductor
    // keeps its own state (Conductor::ResetForTests).
    static void ResetForTests();

private:
    // The Conductor's last Release calls this once the instance is gone.
    static void ForgetConductor();

    static std::atomic<Conductor*> s_pConductor;
    static std::array<std::atomic<MediaEngineEventCallback>, kEventCallbackSlots> s_eventCallbacks;
};

}  // namespace qx_media_engine
