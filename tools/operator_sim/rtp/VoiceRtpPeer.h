#pragma once
// Voice mode of the operator's RTP peer: a voice engine of its own on a file device, one
// channel, the speech file as its microphone and a recorder as its loudspeaker.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/voice/FileAudioDevice.h"
#include "platform/voice/VoiceEngine.h"
#include "platform/voice/VoiceEngineObserver.h"
#include "platform/voice/VoiceTypes.h"
#include "tools/operator_sim/rtp/RtpPeer.h"

namespace operator_sim {

class VoiceRtpPeer : public RtpPeer,
                     private voice::VoiceEngineObserver,
                     private voice::TelephoneEventObserver {
public:
    VoiceRtpPeer() = default;
    ~VoiceRtpPeer() override;

    // Brings the engine up and binds the channel; false with the reason in *error.
    bool open(const RtpPeerOptions& options, std::string* error);

    int rtpPort() const override { return rtpPort_; }
    int rtcpPort() const override { return rtcpPort_; }
    using RtpPeer::start;
    int start(int payloadType, const std::string& remoteIp, int remoteRtpPort,
              int telephoneEventPayloadType) override;
    void bindPayload(int payloadType, const std::string& encoding) override;
    void stop() override;
    std::uint64_t packetsReceived() const override { return packetsReceived_.load(); }
    std::vector<std::int16_t> heard() const override;
    std::vector<int> telephoneEvents() const override;

private:
    void CallbackOnError(int channel, int errCode) override;
    void OnReceivedTelephoneEvent(int channel, int event) override;
    // The kit's codec for a payload type; false when it has none.
    bool codecFor(int payloadType, voice::CodecInst& out);
    // The heard audio to the recording's file, if the options named one.
    void writeRecording() const;

    std::unique_ptr<voice::FileAudioDevice> device_;
    voice::VoiceEngine* engine_ = nullptr;
    int channel_ = -1;
    int rtpPort_ = 0;
    int rtcpPort_ = 0;
    std::string recordWav_;
    // The numbers the call's SDP bound, as the kit's codecs under them.
    std::map<int, voice::CodecInst> bound_;

    std::mutex mutex_;  // guards started_/stopped_ and the start and stop sequences
    bool started_ = false;
    bool stopped_ = false;

    std::atomic<std::uint64_t> packetsReceived_{0};
    mutable std::mutex eventsMutex_;
    std::vector<int> telephoneEvents_;
};

}  // namespace operator_sim
