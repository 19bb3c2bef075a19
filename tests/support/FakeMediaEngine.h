#pragma once
// A media engine for signalling tests: records every call made through the interface, in
// order, answers like the real engine does by default (each result can be overridden), and
// raises engine events on request to the callbacks registered with it. Safe to call from the
// call core's thread while the test thread inspects it.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "voip/media/EModelStatistics.h"
#include "voip/media/MediaEngineInterface.h"

namespace netphone::test {

class FakeMediaEngine : public qx_media_engine::MediaEngineInterface {
public:
    struct Call {
        std::string name;  // the operation's name, e.g. "StartAudio"
        std::string args;  // its arguments as text, e.g. "18 127.0.0.1:4000 local 0"
        bool operator==(const Call&) const = default;
    };
    struct Codec {
        std::string name;
        int payloadType = 0;
    };
    static constexpr std::size_t kCallbackSlots = 10;

    FakeMediaEngine();
    ~FakeMediaEngine() override;

    // --- What the test sets up ---
    // The result an operation gives from now on (by name, e.g. "StartAudio", -1).
    void setResult(std::string_view operation, int result);
    void clearResult(std::string_view operation);
    // The codec list behind IsCodecSupported and GetPayloadTypes (default: the kit's table).
    void setCodecs(std::vector<Codec> codecs);
    // Run when the engine object is destroyed (the soft phone deletes it at stop).
    void setOnDestroy(std::function<void()> onDestroy);

    // --- What the test inspects ---
    std::vector<Call> calls() const;
    std::vector<std::string> callNames() const;
    int callCount(std::string_view name) const;
    void clearCalls();
    std::optional<qx_media_engine::AudioStartParams> lastStartAudio() const;
    // The direction the running call's audio has: the last start's, as SetAudioDirection
    // changed it since.
    std::optional<qx_media_engine::MediaDirection> audioDirection() const;
    std::string dtmfKeys() const;  // every key SendDtmf accepted, in order
    bool muted() const;
    bool handsfree() const;
    int registeredCallbacks() const;

    // --- Engine events, raised on the calling thread to every registered callback ---
    void raiseEvent(int type, int code, const void* data);
    void raiseText(int type, int code, const std::string& text);
    void raiseQualityStats(const qx_media_engine::EModelStatistics& stats);

    // --- The interface ---
    int Init() override;
    int Terminate() override;
    int RegisterEventCallback(qx_media_engine::MediaEngineEventCallback callback) override;
    int StartAudio(const qx_media_engine::AudioStartParams* params) override;
    int StopAudio() override;
    int StartVideo(const qx_media_engine::VideoStartParams* params) override;
    int StopVideo() override;
    int IsAudioRunning() override;
    int SendDtmf(char key) override;
    int SetMute(bool mute) override;
    int SetHandsfree(bool on) override;
    int SetTraceFilter(int levelMask) override;
    int GetVersion(char* buffer, std::size_t size) override;
    qx_media_engine::MediaEngineState GetState() override;
    void SetState(qx_media_engine::MediaEngineState state) override;
    int IsCodecSupported(std::string_view text, bool byPayloadType) override;
    int GetPayloadTypes(int* out, int max) override;
    int SetTraceFile(const char* path) override;
    int GetConfig(int* packetMode, void* reserved, qx_media_engine::VQEConfig* vqe,
                  qx_media_engine::RtpConfig* rtp) override;
    int SetConfig(const int* packetMode, const void* reserved,
                  const qx_media_engine::VQEConfig* vqe,
                  const qx_media_engine::RtpConfig* rtp) override;
    int SetAudioDevices(int recordingIndex, int playoutIndex) override;
    int SetSpeakerVolume(unsigned volume) override;
    int SetMicVolume(unsigned volume) override;
    int Reserved() override;
    int SetAudioDirection(qx_media_engine::MediaDirection direction) override;

private:
    // Records the call and gives the overridden result, if any, else fallback.
    int record(std::string name, std::string args, int fallback);
    std::optional<int> overrideFor(const std::string& name) const;

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::map<std::string, int, std::less<>> results_;
    std::vector<Codec> codecs_;
    std::vector<qx_media_engine::MediaEngineEventCallback> callbacks_;
    std::optional<qx_media_engine::AudioStartParams> lastStartAudio_;
    qx_media_engine::MediaEngineState state_ = qx_media_engine::MediaEngineStateNone;
    bool audioRunning_ = false;
    qx_media_engine::MediaDirection direction_ = qx_media_engine::MediaDirectionSendRecv;
    bool muted_ = false;
    bool handsfree_ = false;
    std::string dtmfKeys_;
    int packetMode_ = 0;
    qx_media_engine::VQEConfig vqe_;
    qx_media_engine::RtpConfig rtp_;
    std::function<void()> onDestroy_;
};

}  // namespace netphone::test
