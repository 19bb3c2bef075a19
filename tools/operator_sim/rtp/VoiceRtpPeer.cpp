/*
 * Runs the voice-mode peer on the voice kit: open creates a paced file device that loops the play
 * file as its microphone and keeps playout in memory, builds the engine on it and binds one
 * channel's local receiver. bindPayload records SDP number-to-codec bindings in bound_, and start
 * applies them as the send codec and receive payload types before it starts receive, playout and
 * send. stop halts the channel once and writes the kept audio to the record file. Engine observer
 * callbacks count received packets and collect telephone events, under their own atomic and mutex.
 */
#include "tools/operator_sim/rtp/VoiceRtpPeer.h"

#include "platform/voice/VoEBase.h"
#include "platform/voice/VoECodec.h"
#include "platform/voice/VoEDtmf.h"
#include "tools/operator_sim/rtp/RtpAddress.h"

#include <sndfile.h>
#include <strings.h>

#include <cstdlib>

namespace operator_sim {
namespace {

// Observer code the kit raises for every RTP packet a channel takes in.
constexpr int kRtpReceivedCode = 8182;

// Leaves *error untouched when the caller passed null.
void voiceRtpPeerSetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

// stop runs first, so a started peer still ends its media and writes its recording. The observers
// are removed while engine_ is still valid, and then the engine is deleted. When open failed after
// the engine was created, engine_ is still set, so this cleanup runs in that case too.
VoiceRtpPeer::~VoiceRtpPeer() {
    stop();
    if (engine_) {
        engine_->base().DeRegisterVoiceEngineObserver();
        engine_->dtmf().RegisterTelephoneEventObserver(nullptr);
        voice::VoiceEngine::Delete(engine_);
    }
}

bool VoiceRtpPeer::open(const RtpPeerOptions& options, std::string* error) {
    if (!isIpAddressText(options.localIp)) {
        voiceRtpPeerSetError(error, "local address is not an IPv4 or IPv6 text: " + options.localIp);
        return false;
    }
    // Port 0 passes and lets the receiver pick a free port; the bound numbers are read back below.
    if (options.localRtpPort < 0 || options.localRtpPort > kMaxRtpPort) {
        voiceRtpPeerSetError(error, "local RTP port out of range");
        return false;
    }
    voice::FileAudioDevice::Options deviceOptions;
    deviceOptions.pacing = voice::Pacing::Paced;
    deviceOptions.microphoneWav = options.playWav;
    deviceOptions.loopMicrophone = true;
    // What is heard is kept in memory and written at the media's end: a peer made ahead for a
    // call that never comes leaves no file behind.
    deviceOptions.keepPlayout = true;
    // Kept for writeRecording, which runs only from stop.
    recordWav_ = options.recordWav;
    device_ = std::make_unique<voice::FileAudioDevice>(std::move(deviceOptions));

    engine_ = voice::VoiceEngine::Create();
    if (!engine_) {
        voiceRtpPeerSetError(error, "voice engine could not be created");
        return false;
    }
    voice::VoEBase& base = engine_->base();
    base.RegisterVoiceEngineObserver(*this);
    engine_->dtmf().RegisterTelephoneEventObserver(this);
    // 2 and 4 mean the microphone or speaker failed: the peer goes on, as a phone would.
    if (base.Init(device_.get()) == -1) {
        voiceRtpPeerSetError(error, "voice engine init failed (" + std::to_string(base.LastError()) + ")");
        return false;
    }
    channel_ = base.CreateChannel();
    if (channel_ < 0) {
        voiceRtpPeerSetError(error, "no voice channel");
        return false;
    }
    char boundIp[64] = {};
    // GetLocalReceiver reads back the ports actually bound, so rtpPort() reports the chosen port
    // when 0 was asked for; boundIp is filled but not kept.
    if (base.SetLocalReceiver(channel_, options.localRtpPort, voice::kVoEDefault,
                              options.localIp.c_str()) != 0 ||
        base.GetLocalReceiver(channel_, rtpPort_, rtcpPort_, boundIp) != 0) {
        voiceRtpPeerSetError(error, "cannot bind " + options.localIp + ":" +
                            std::to_string(options.localRtpPort) + " (" +
                            std::to_string(base.LastError()) + ")");
        return false;
    }
    return true;
}

void VoiceRtpPeer::bindPayload(int payloadType, const std::string& encoding) {
    // For "SILK/16000" the name is "SILK" and the rate is 16000; atoi stops at the next non-digit,
    // so "opus/48000/2" gives 48000. Text without a slash, or a number outside 0..127, is ignored.
    const std::size_t slash = encoding.find('/');
    if (slash == std::string::npos || payloadType < 0 || payloadType > 127) return;
    const std::string name = encoding.substr(0, slash);
    const int rate = std::atoi(encoding.c_str() + slash + 1);
    voice::VoECodec& codec = engine_->codec();
    // The first kit codec whose clock rate equals the rate and whose name matches without regard
    // to case wins, renumbered to the SDP's number. A later call for the same number replaces the
    // entry, and an encoding the kit lacks leaves bound_ as it was.
    for (int i = 0; i < codec.NumOfCodecs(); ++i) {
        voice::CodecInst candidate;
        if (codec.GetCodec(i, candidate) == 0 && candidate.plfreq == rate &&
            strcasecmp(candidate.plname, name.c_str()) == 0) {
            candidate.pltype = payloadType;
            std::lock_guard lock(mutex_);
            bound_[payloadType] = candidate;
            return;
        }
    }
}

// Callers hold mutex_. A bound number wins over the kit's own numbering; otherwise the kit's list
// is scanned, and the last codec carrying that payload type is returned.
bool VoiceRtpPeer::codecFor(int payloadType, voice::CodecInst& out) {
    if (const auto bound = bound_.find(payloadType); bound != bound_.end()) {
        out = bound->second;
        return true;
    }
    voice::VoECodec& codec = engine_->codec();
    bool found = false;
    for (int i = 0; i < codec.NumOfCodecs(); ++i) {
        voice::CodecInst candidate;
        if (codec.GetCodec(i, candidate) == 0 && candidate.pltype == payloadType) {
            out = candidate;
            found = true;
        }
    }
    return found;
}

int VoiceRtpPeer::start(int payloadType, const std::string& remoteIp, int remoteRtpPort,
                        int telephoneEventPayloadType) {
    // Checks that need no lock come first. A remote port is accepted from 1 to kMaxRtpPort - 1,
    // and the event type may be -1 for none.
    if (!isIpAddressText(remoteIp) || remoteRtpPort <= 0 || remoteRtpPort >= kMaxRtpPort ||
        telephoneEventPayloadType < -1 || telephoneEventPayloadType > 127) {
        return -1;
    }
    std::lock_guard lock(mutex_);
    // A stopped peer cannot be started again, and a second start fails.
    if (started_ || stopped_) return -1;
    voice::CodecInst codec;
    if (!codecFor(payloadType, codec)) return -1;
    voice::VoEBase& base = engine_->base();
    if (engine_->codec().SetSendCodec(channel_, codec) != 0) return -1;
    // Every bound number is registered for receiving, so packets under those numbers decode as the
    // bound codecs and not only as the one sent with.
    for (const auto& [number, boundCodec] : bound_) {
        if (engine_->codec().SetRecPayloadType(channel_, boundCodec) != 0) return -1;
    }
    // After the codec: the kit registers the event type at the send codec's clock rate.
    if (telephoneEventPayloadType >= 0 &&
        engine_->dtmf().SetSendTelephoneEventPayloadType(
            channel_, static_cast<unsigned char>(telephoneEventPayloadType)) != 0)
        return -1;
    // RTCP is sent to the port after the RTP port. Any failing step returns -1 with started_ still
    // false, so a later stop does nothing.
    if (base.SetSendDestination(channel_, remoteRtpPort, remoteIp.c_str(), voice::kVoEDefault,
                                remoteRtpPort + 1) != 0 ||
        base.StartReceive(channel_) != 0 || base.StartPlayout(channel_) != 0 ||
        base.StartSend(channel_) != 0) {
        return -1;
    }
    started_ = true;
    return 0;
}

void VoiceRtpPeer::stop() {
    std::lock_guard lock(mutex_);
    // Only the first stop after a successful start acts. A stop before start leaves stopped_
    // false, so start still works afterwards.
    if (!started_ || stopped_) return;
    stopped_ = true;
    voice::VoEBase& base = engine_->base();
    base.StopSend(channel_);
    base.StopPlayout(channel_);
    base.StopReceive(channel_);
    // Runs under mutex_ after playout has stopped, so the file holds the audio heard up to this
    // point.
    writeRecording();
}

void VoiceRtpPeer::writeRecording() const {
    if (recordWav_.empty()) return;
    SF_INFO info{};
    // Mono 16-bit PCM at the device client's sample rate; if the file cannot be opened, nothing is
    // written and nothing is reported.
    info.samplerate = voice::AudioDeviceClient::kSampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(recordWav_.c_str(), SFM_WRITE, &info);
    if (!file) return;
    const std::vector<std::int16_t> samples = heard();
    sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

std::vector<std::int16_t> VoiceRtpPeer::heard() const {
    // A copy of the device's kept playout; empty before open has made a device.
    return device_ ? device_->playout() : std::vector<std::int16_t>{};
}

std::vector<int> VoiceRtpPeer::telephoneEvents() const {
    std::lock_guard lock(eventsMutex_);
    // Returns a copy under eventsMutex_, because events are appended from the engine's callback.
    return telephoneEvents_;
}

void VoiceRtpPeer::CallbackOnError(int, int errCode) {
    // The observer's error callback also carries per-packet notices; only that code is counted,
    // and other errors are ignored.
    if (errCode == kRtpReceivedCode) packetsReceived_.fetch_add(1);
}

void VoiceRtpPeer::OnReceivedTelephoneEvent(int, int event) {
    std::lock_guard lock(eventsMutex_);
    telephoneEvents_.push_back(event);
}

}  // namespace operator_sim
