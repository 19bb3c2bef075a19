#include "platform/voice/Channel.h"

#include "platform/voice/CodecFactory.h"
#include "platform/voice/SilkCodec.h"
#include "platform/voice/Trace.h"
#include "platform/voice/VoiceErrors.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>

namespace voice {
namespace {

constexpr size_t kFrame16k = AudioProcessor::kFrameSamples;
constexpr int kHangoverFrames = 20;      // 200 ms of speech kept after the detector falls silent
constexpr int kComfortNoiseRepeat = 10;  // packets between comfort-noise refreshes
// Before a sending run's first voice, a frame quieter than this (in dB below full scale, a
// comfort-noise level) is silence; anything louder is sound the voice opens with.
constexpr uint8_t kSilentFrameLevel = 70;
constexpr int kFirstDynamicPayloadType = 96;
constexpr int kLastPayloadType = 127;
constexpr int kNarrowbandRate = 8000;
constexpr size_t kMaxPayloadBytes = 1400;
// Playout delay: a stream starts with this much spare delay against late packets; when the
// buffer has held more than kMaxSpareDelayMs unused over a whole window, the excess is cut
// back to it.
constexpr size_t kSpareDelayMs = 60;
constexpr size_t kMaxSpareDelayMs = 100;
// Sequence numbers this far apart either way are a new numbering, not loss.
constexpr uint16_t kSequenceJump = 1000;
constexpr int kDelayWindowTicks = 100;

void channelTerse(int channel, const std::string& text) {
    Trace::addText(kTraceError, kTraceVoice, channel, text);
    Trace::addText(kTraceTerseInfo, kTraceVoice, channel, text);
}

int comfortNoisePayloadFor(int rate) {
    if (rate >= 32000) {
        return CodecTable::kComfortNoise32k;
    }
    return rate >= 16000 ? CodecTable::kComfortNoise16k : CodecTable::kComfortNoise8k;
}

int16_t saturate(float v) { return static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f)); }

// The row an SDP binding of a number reads as. Telephone events at any clock rate are events:
// the link reads them whatever the rate, which only scales their durations (a 16 kHz call
// binds them at 16000, a rate the table's row does not name).
const CodecTableRow* receiveRowFor(std::string_view name, int clockRate) {
    if (CodecTable::namesEqual(name, "telephone-event")) {
        for (int i = 0; i < CodecTable::size(); ++i) {
            if (CodecTable::row(i)->kind == CodecKind::TelephoneEvent) return CodecTable::row(i);
        }
    }
    return CodecTable::findByEncoding(name, clockRate);
}

}  // namespace

Channel::Channel(int id, std::shared_ptr<platform::Clock> clock)
    : id_(id),
      clock_(std::move(clock)),
      link_(std::make_unique<RtpLink>(id, static_cast<RtpLink::Listener&>(*this))) {}

Channel::~Channel() = default;

int64_t Channel::nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now().time_since_epoch())
        .count();
}

void Channel::shutdown() {
    std::lock_guard lock(mutex_);
    shutDown_ = true;
    receiving_ = false;
    playing_ = false;
    sending_ = false;
    dtmf_.clear();
}

// ---- network ----

int Channel::setLocalReceiver(int port, int rtcpPort, const char* ip) {
    std::lock_guard lock(mutex_);
    if (receiving_) {
        Trace::add(kTraceError, kTraceVoice, id_, "SetLocalReceiver() already receiving");
        return kVoeAlreadyListening;
    }
    std::string address = ip != nullptr && ip[0] != '\0' ? ip : "0.0.0.0";
    switch (link_->bind(address, port, rtcpPort)) {
        case RtpLink::BindResult::Ok:
            Trace::add(kTraceStateInfo, kTraceVoice, id_, "local receiver on %s:%d/%d",
                       address.c_str(), link_->localRtpPort(), link_->localRtcpPort());
            return kVoeOk;
        case RtpLink::BindResult::InvalidIp:
            channelTerse(id_, "voice set local receive preparation fail:invalid IP address");
            return kVoeInvalidIpAddress;
        case RtpLink::BindResult::InvalidPort:
            channelTerse(id_, "voice set local receive preparation fail:invalid port");
            return kVoeInvalidPortNumber;
        case RtpLink::BindResult::InvalidSocket:
            channelTerse(id_, "voice set local receive preparation fail:invalid socket");
            return kVoeSocketError;
        case RtpLink::BindResult::BindFailed:
            channelTerse(id_, "voice set local receive preparation fail:binding failed");
            return kVoeSocketError;
    }
    return kVoeSocketError;
}

int Channel::setLocalSockets(int rtpSocket, int rtcpSocket) {
    std::lock_guard lock(mutex_);
    if (receiving_) {
        Trace::add(kTraceError, kTraceVoice, id_, "SetLocalReceiver() already receiving");
        return kVoeAlreadyListening;
    }
    if (link_->adoptSockets(rtpSocket, rtcpSocket) != RtpLink::BindResult::Ok) {
        channelTerse(id_, "voice set local receive preparation fail:invalid socket");
        return kVoeSocketError;
    }
    Trace::add(kTraceStateInfo, kTraceVoice, id_, "local receiver on its own sockets %s:%d/%d",
               link_->localIp().c_str(), link_->localRtpPort(), link_->localRtcpPort());
    return kVoeOk;
}

int Channel::localReceiver(int& port, int& rtcpPort, std::string& ip) {
    std::lock_guard lock(mutex_);
    if (!link_->bound()) {
        return kVoePortNotDefined;
    }
    port = link_->localRtpPort();
    rtcpPort = link_->localRtcpPort();
    ip = link_->localIp();
    return kVoeOk;
}

int Channel::setSendDestination(int port, const char* ip, int sourcePort, int rtcpPort) {
    std::lock_guard lock(mutex_);
    std::string address = ip != nullptr ? ip : "";
    if (port < 1 || port > 65535 || rtcpPort > 65535 || (rtcpPort < 0 && port == 65535)) {
        Trace::add(kTraceError, kTraceVoice, id_, "SetSendDestination() invalid port %d", port);
        return kVoeInvalidPortNumber;
    }
    if (sourcePort != kVoEDefault && sourcePort != link_->localRtpPort()) {
        // Sending always leaves from the receiving socket (the peer answers to it).
        Trace::add(kTraceWarning, kTraceVoice, id_, "SetSendDestination() source port %d ignored",
                   sourcePort);
    }
    switch (link_->setDestination(address, port, rtcpPort)) {
        case RtpLink::DestinationResult::Ok:
            return kVoeOk;
        case RtpLink::DestinationResult::InvalidIp:
            channelTerse(id_, "voice set send destination preparation fail:invalid IP address [" +
                                  address + "]");
            return kVoeInvalidIpAddress;
        case RtpLink::DestinationResult::InvalidSocket:
            channelTerse(id_, "voice set send destination preparation fail:invalid socket");
            return kVoeSocketError;
    }
    return kVoeSocketError;
}

int Channel::sendDestination(int& port, std::string& ip, int& rtcpPort) {
    std::lock_guard lock(mutex_);
    if (!link_->hasDestination()) {
        return kVoeDestinationNotSet;
    }
    port = link_->remoteRtpPort();
    ip = link_->remoteIp();
    rtcpPort = link_->remoteRtcpPort();
    return kVoeOk;
}

int Channel::startReceive() {
    std::lock_guard lock(mutex_);
    if (shutDown_) {
        return kVoeChannelNotValid;
    }
    if (!link_->bound()) {
        channelTerse(
            id_,
            "voice start receive preparation fail:Failed to StartReceiving, no socket initialized");
        return kVoeSocketError;
    }
    if (!receiving_) {
        receiving_ = true;
        lastRtpMs_ = nowMs();
        timedOut_ = false;
        resetReceiveStateLocked();
    }
    return kVoeOk;
}

int Channel::stopReceive() {
    std::lock_guard lock(mutex_);
    receiving_ = false;
    return kVoeOk;
}

bool Channel::receiving() {
    std::lock_guard lock(mutex_);
    return receiving_;
}

int Channel::startPlayout() {
    std::lock_guard lock(mutex_);
    if (shutDown_) {
        return kVoeChannelNotValid;
    }
    playing_ = true;
    return kVoeOk;
}

int Channel::stopPlayout() {
    std::lock_guard lock(mutex_);
    playing_ = false;
    return kVoeOk;
}

bool Channel::playing() {
    std::lock_guard lock(mutex_);
    return playing_;
}

int Channel::startSend() {
    std::lock_guard lock(mutex_);
    if (shutDown_) {
        return kVoeChannelNotValid;
    }
    if (!link_->hasDestination() || !haveSendCodec_) {
        channelTerse(id_, "voice start send preparation fail:RTP/RTCP failed to start sending");
        return link_->hasDestination() ? kVoeRtpRtcpModuleError : kVoeDestinationNotSet;
    }
    if (!sending_) {
        sending_ = true;
        inSilence_ = true;
        streamOpened_ = false;
        voiceOpened_ = false;
        leadWithSilenceLocked();
    }
    return kVoeOk;
}

int Channel::stopSend() {
    std::lock_guard lock(mutex_);
    sending_ = false;
    dtmf_.clear();
    return kVoeOk;
}

bool Channel::sending() {
    std::lock_guard lock(mutex_);
    return sending_;
}

// ---- codec ----

int Channel::setSendCodec(const CodecInst& codec) {
    std::lock_guard lock(mutex_);
    const CodecTableRow* row = CodecTable::findSendable(codec);
    if (row == nullptr) {
        channelTerse(id_, "voice set send codec fail:invalid codec and Engine do not support");
        return kVoeInvalidPlname;
    }
    if (codec.pltype < 0 || codec.pltype > 127) {
        channelTerse(id_, "voice set send codec fail:failed to register codec to RTP/RTCP module");
        return kVoeInvalidPltype;
    }
    if (std::find(row->packetSizes.begin(), row->packetSizes.end(), codec.pacsize) ==
        row->packetSizes.end()) {
        channelTerse(id_, "voice set send codec fail:failed to set audio packet size");
        return kVoeInvalidPacsize;
    }
    std::unique_ptr<AudioCodec> encoder = CodecFactory::create(*row, codec.channels);
    if (!encoder || !encoder->acceptsPacketSamples(codec.pacsize)) {
        channelTerse(id_,
                     "voice set send codec fail:failed to register codec to audio coding module");
        return kVoeAudioCodingModuleError;
    }
    if (row->kind == CodecKind::Silk) {
        int rate = codec.rate > 0 ? codec.rate : SilkCodec::kDefaultBitrate;
        if (encoder->setBitrate(rate) != 0) {
            channelTerse(
                id_, "voice set send codec fail:failed to register codec to audio coding module");
            return kVoeInvalidRate;
        }
    }
    bool rateChanged = !haveSendCodec_ || sendCodec_.plfreq != codec.plfreq;
    sendCodec_ = codec;
    std::memcpy(sendCodec_.plname, row->inst.plname, sizeof sendCodec_.plname);
    sendCodec_.rate = encoder->bitrate() > 0 ? encoder->bitrate() : row->inst.rate;
    sendRow_ = row;
    encoder_ = std::move(encoder);
    packetSamples_ =
        row->kind == CodecKind::Silk ? SilkCodec::kDefaultPacketSamples : codec.pacsize;
    haveSendCodec_ = true;
    sendResampler_.configure(AudioProcessor::kSampleRate, codec.plfreq);
    encodeBuffer_.clear();
    link_->setSendPayloadType(codec.pltype);
    if (rateChanged) {
        // Telephone events share the stream's timestamp base (RFC 4733 2.1).
        link_->setTelephoneEventPayloadType(telephoneEventPayloadType_, codec.plfreq);
        // The receive clock follows the negotiated codec: both directions use the same one.
        receiveRate_ = codec.plfreq;
        receiveResampler_.configure(receiveRate_, playoutRate_);
        resetReceiveStateLocked();
        if (rxProcessor_) {
            rxProcessorLocked();
        }
    }
    return kVoeOk;
}

int Channel::setReceivePayloadType(const CodecInst& codec) {
    std::lock_guard lock(mutex_);
    if (codec.pltype < 0 || codec.pltype > kLastPayloadType) {
        return kVoeInvalidPltype;
    }
    // An encoding the table lacks binds the number to nothing: its packets are dropped
    // rather than played as whatever the table has at that number.
    const CodecTableRow* row = receiveRowFor(
        std::string_view(codec.plname, strnlen(codec.plname, sizeof codec.plname)), codec.plfreq);
    receivePayloads_[codec.pltype] = row;
    link_->bindReceivePayload(codec.pltype, row);
    return kVoeOk;
}

int Channel::setSendComfortNoisePayloadType(int payloadType) {
    std::lock_guard lock(mutex_);
    if (payloadType < -1 || payloadType > kLastPayloadType) {
        return kVoeInvalidPltype;
    }
    sendComfortNoisePayloadType_ = payloadType;
    return kVoeOk;
}

int Channel::sendCodec(CodecInst& codec) {
    std::lock_guard lock(mutex_);
    if (!haveSendCodec_) {
        return kVoeCannotGetSendCodec;
    }
    codec = sendCodec_;
    return kVoeOk;
}

int Channel::setVad(bool enable, VadModes mode, bool disableDtx) {
    if (mode < kVadConventional || mode > kVadAggressiveHigh) {
        return kVoeInvalidArgument;
    }
    std::lock_guard lock(mutex_);
    vadEnabled_ = enable;
    vadMode_ = mode;
    dtxDisabled_ = disableDtx;
    return kVoeOk;
}

int Channel::vad(bool& enabled, VadModes& mode, bool& dtxDisabled) {
    std::lock_guard lock(mutex_);
    enabled = vadEnabled_;
    mode = vadMode_;
    dtxDisabled = dtxDisabled_;
    return kVoeOk;
}

int Channel::sendCodecKindLocked(CodecKind& kind) const {
    if (!haveSendCodec_ || sendRow_ == nullptr) {
        return kVoeCannotGetSendCodec;
    }
    kind = sendRow_->kind;
    return kVoeOk;
}

int Channel::setSilkBitrate(int bitsPerSecond) {
    std::lock_guard lock(mutex_);
    CodecKind kind{};
    if (sendCodecKindLocked(kind) != kVoeOk) {
        Trace::add(kTraceError, kTraceVoice, id_, "setCodecRate() failed to retrieve send codec");
        return kVoeCodecRateError;
    }
    if (kind != CodecKind::Silk) {
        Trace::add(kTraceError, kTraceVoice, id_, "setCodecRate() send codec is not SILK");
        return kVoeCodecRateError;
    }
    if (encoder_->setBitrate(bitsPerSecond) != 0) {
        Trace::add(kTraceError, kTraceVoice, id_, "setCodecRate() rate %d outside %d..%d",
                   bitsPerSecond, SilkCodec::kMinBitrate, SilkCodec::kMaxBitrate);
        return kVoeInvalidRate;
    }
    sendCodec_.rate = bitsPerSecond;
    return kVoeOk;
}

int Channel::silkBitrate(int& bitsPerSecond) {
    std::lock_guard lock(mutex_);
    CodecKind kind{};
    if (sendCodecKindLocked(kind) != kVoeOk) {
        Trace::add(kTraceError, kTraceVoice, id_, "getCodecRate() failed to retrieve send codec");
        return kVoeCodecRateError;
    }
    if (kind != CodecKind::Silk) {
        Trace::add(kTraceError, kTraceVoice, id_, "getCodecRate() send codec is not SILK");
        return kVoeCodecRateError;
    }
    bitsPerSecond = encoder_->bitrate();
    return kVoeOk;
}

int Channel::setPayloadLength(int samples) {
    std::lock_guard lock(mutex_);
    CodecKind kind{};
    if (sendCodecKindLocked(kind) != kVoeOk) {
        return kVoeCannotGetSendCodec;
    }
    bool valid = false;
    if (kind == CodecKind::Silk) {
        // Above 0, at most 100 ms, whole 20 ms steps at 16 kHz.
        valid = samples > 0 && samples <= 1600 && samples % 320 == 0;
    } else if (kind == CodecKind::G729) {
        // Whole 10 ms frames up to 60 ms: anything else could not be coded.
        valid = samples > 0 && samples <= 480 && samples % 80 == 0;
    } else {
        return kVoeFuncNotSupported;
    }
    if (!valid) {
        Trace::add(kTraceError, kTraceVoice, id_, "setPayloadLen() %d samples not accepted",
                   samples);
        return kVoeInvalidPacsize;
    }
    packetSamples_ = samples;
    sendCodec_.pacsize = samples;
    return kVoeOk;
}

int Channel::payloadLength(int& samples) {
    std::lock_guard lock(mutex_);
    CodecKind kind{};
    if (sendCodecKindLocked(kind) != kVoeOk) {
        return kVoeCannotGetSendCodec;
    }
    if (kind != CodecKind::Silk && kind != CodecKind::G729) {
        return kVoeFuncNotSupported;
    }
    samples = packetSamples_;
    return kVoeOk;
}

// ---- DTMF ----

int Channel::sendTelephoneEvent(int event, bool outOfBand, int lengthMs, int attenuationDb) {
    std::lock_guard lock(mutex_);
    if (!sending_) {
        return kVoeNotSending;
    }
    if (event < 0 || event > 255) {
        return kVoeDtmfOutOfRange;
    }
    if (lengthMs < 100 || lengthMs > 60000 || attenuationDb < 0 || attenuationDb > 36) {
        return kVoeInvalidArgument;
    }
    if (!outOfBand) {
        return kVoeFuncNotSupported;
    }
    if (!dtmf_.enqueue(static_cast<uint8_t>(event), lengthMs,
                       static_cast<uint8_t>(attenuationDb))) {
        return kVoeStillPlayingPrevDtmf;
    }
    return kVoeOk;
}

int Channel::setSendTelephoneEventPayloadType(int payloadType) {
    std::lock_guard lock(mutex_);
    const CodecTableRow* row = CodecTable::findByPayloadType(payloadType);
    // The kit's own numbers, or a dynamic one the call agreed on (RFC 3551 6).
    bool known = payloadType == CodecTable::kTelephoneEventSendPayload ||
                 (row != nullptr && row->kind == CodecKind::TelephoneEvent) ||
                 (payloadType >= kFirstDynamicPayloadType && payloadType <= kLastPayloadType);
    if (!known) {
        channelTerse(
            id_,
            "voice set send telephone dtmf fail:failed to register send payload type, engine do "
            "not support");
        return kVoeInvalidPltype;
    }
    telephoneEventPayloadType_ = payloadType;
    link_->setTelephoneEventPayloadType(payloadType,
                                        haveSendCodec_ ? sendCodec_.plfreq : kNarrowbandRate);
    return kVoeOk;
}

int Channel::sendTelephoneEventPayloadType() {
    std::lock_guard lock(mutex_);
    return telephoneEventPayloadType_;
}

// ---- volume and receive processing ----

int Channel::setInputMute(bool mute) {
    std::lock_guard lock(mutex_);
    inputMute_ = mute;
    return kVoeOk;
}

bool Channel::inputMute() {
    std::lock_guard lock(mutex_);
    return inputMute_;
}

int Channel::setOutputVolumeScaling(float scaling) {
    if (scaling < 0.0f || scaling > 10.0f) {
        return kVoeInvalidArgument;
    }
    std::lock_guard lock(mutex_);
    outputScaling_ = scaling;
    return kVoeOk;
}

float Channel::outputVolumeScaling() {
    std::lock_guard lock(mutex_);
    return outputScaling_;
}

AudioProcessor* Channel::rxProcessorLocked() {
    // The processor runs on the decoded stream, before it is resampled for the device: at the
    // stream's rate, so an 8 kHz codec costs 8 kHz processing.
    if (!rxProcessor_ || rxProcessor_->sampleRate() != receiveRate_) {
        auto processor =
            std::make_unique<AudioProcessor>(receiveRate_, AudioProcessor::Role::Playout);
        if (!processor->valid()) {
            rxProcessor_.reset();
            return nullptr;
        }
        processor->setNsStatus(rxNsEnabled_, rxNsMode_);
        processor->setAgcStatus(rxAgcEnabled_, rxAgcMode_);
        rxProcessor_ = std::move(processor);
    }
    return rxProcessor_.get();
}

int Channel::setRxNs(bool enable, NsModes mode) {
    std::lock_guard lock(mutex_);
    if (!enable && !rxProcessor_) {
        // Nothing runs: no processor is made (its set-up is part of a call's start).
        if (mode != kNsUnchanged) {
            rxNsMode_ = mode;
        }
        rxNsEnabled_ = false;
        return kVoeOk;
    }
    AudioProcessor* processor = rxProcessorLocked();
    if (processor == nullptr || processor->setNsStatus(enable, mode) != 0) {
        return kVoeInvalidArgument;
    }
    processor->nsStatus(rxNsEnabled_, rxNsMode_);
    return kVoeOk;
}

int Channel::rxNs(bool& enabled, NsModes& mode) {
    std::lock_guard lock(mutex_);
    enabled = rxNsEnabled_;
    mode = rxNsMode_;
    return kVoeOk;
}

int Channel::setRxAgc(bool enable, AgcModes mode) {
    std::lock_guard lock(mutex_);
    if (mode == kAgcAdaptiveAnalog) {
        return kVoeInvalidArgument;  // nothing analog to steer on the playout side
    }
    if (!enable && !rxProcessor_) {
        if (mode != kAgcUnchanged) {
            rxAgcMode_ = mode == kAgcDefault ? kAgcAdaptiveDigital : mode;
        }
        rxAgcEnabled_ = false;
        return kVoeOk;
    }
    AudioProcessor* processor = rxProcessorLocked();
    if (processor == nullptr || processor->setAgcStatus(enable, mode) != 0) {
        return kVoeInvalidArgument;
    }
    processor->agcStatus(rxAgcEnabled_, rxAgcMode_);
    return kVoeOk;
}

int Channel::rxAgc(bool& enabled, AgcModes& mode) {
    std::lock_guard lock(mutex_);
    enabled = rxAgcEnabled_;
    mode = rxAgcMode_;
    return kVoeOk;
}

// ---- RTP/RTCP ----

int Channel::setRtcpStatus(bool enable) {
    std::lock_guard lock(mutex_);
    link_->setRtcpEnabled(enable);
    return kVoeOk;
}

bool Channel::rtcpStatus() {
    std::lock_guard lock(mutex_);
    return link_->rtcpEnabled();
}

int Channel::setRtcpInterval(int milliseconds) {
    if (milliseconds < 100 || milliseconds > 60000) {
        return kVoeInvalidArgument;
    }
    std::lock_guard lock(mutex_);
    link_->setRtcpInterval(milliseconds);
    return kVoeOk;
}

int Channel::setLocalSsrc(uint32_t ssrc) {
    std::lock_guard lock(mutex_);
    if (sending_) {
        return kVoeAlreadySending;
    }
    link_->setLocalSsrc(ssrc);
    return kVoeOk;
}

uint32_t Channel::localSsrc() {
    std::lock_guard lock(mutex_);
    return link_->localSsrc();
}

int Channel::remoteSsrc(uint32_t& ssrc) {
    std::lock_guard lock(mutex_);
    if (!link_->remoteSsrcKnown()) {
        return kVoeNoRemoteReport;
    }
    ssrc = link_->remoteSsrc();
    return kVoeOk;
}

int Channel::rtcpStatistics(CallStatistics& stats) {
    std::lock_guard lock(mutex_);
    const ReportBlockFigures& sent = link_->tap().sentReport();
    auto clampInt = [](uint64_t v) { return static_cast<int>(std::min<uint64_t>(v, 0x7fffffff)); };
    stats.fractionLost = sent.fractionLost;
    stats.cumulativeLost = static_cast<unsigned>(std::max(0, sent.cumulativeLost));
    stats.extendedMax = sent.extendedHighestSequence;
    stats.jitterSamples = sent.jitter;
    stats.rttMs = std::max(0, link_->tap().rttMs());
    stats.bytesSent = clampInt(link_->bytesSent());
    stats.packetsSent = clampInt(link_->packetsSent());
    stats.bytesReceived = clampInt(link_->bytesReceived());
    stats.packetsReceived = clampInt(link_->packetsReceived());
    return kVoeOk;
}

int Channel::remoteRtcpData(unsigned& ntpHigh, unsigned& ntpLow, unsigned& timestamp,
                            unsigned& playoutTimestamp, unsigned& jitter,
                            unsigned short& fractionLost) {
    std::lock_guard lock(mutex_);
    const ReportBlockFigures& peer = link_->tap().peerReport();
    if (!peer.valid) {
        return kVoeNoRemoteReport;
    }
    const PeerSenderInfo& info = link_->tap().peerSenderInfo();
    ntpHigh = info.ntpSeconds;
    ntpLow = info.ntpFraction;
    timestamp = info.rtpTimestamp;
    playoutTimestamp = receiveStarted_ ? expectedTimestamp_ + static_cast<uint32_t>(playedAhead_) -
                                             static_cast<uint32_t>(playoutBuffer_.size())
                                       : 0;
    jitter = peer.jitter;
    fractionLost = peer.fractionLost;
    return kVoeOk;
}

int Channel::rtpStatistics(unsigned& averageJitterMs, unsigned& maxJitterMs,
                           unsigned& discardedPackets) {
    std::lock_guard lock(mutex_);
    unsigned jitterSamples = link_->tap().sentReport().jitter;
    averageJitterMs =
        receiveRate_ > 0 ? jitterSamples * 1000u / static_cast<unsigned>(receiveRate_) : 0;
    maxJitterMs = averageJitterMs;
    discardedPackets = static_cast<unsigned>(link_->lateOrDiscarded() + tooOldPackets_);
    return kVoeOk;
}

int Channel::networkStatistics(NetworkStatistics& stats) {
    std::lock_guard lock(mutex_);
    stats = NetworkStatistics{};
    stats.burstStatistic = bursts_.takeStatistic();
    size_t rate = static_cast<size_t>(std::max(receiveRate_, 1));
    stats.currentBufferSize =
        static_cast<unsigned short>(std::min<size_t>(65535, playoutBuffer_.size() * 1000 / rate));
    // The spare delay the playout keeps against late packets.
    stats.preferredBufferSize = static_cast<unsigned short>(kSpareDelayMs);
    uint64_t expected = receivedSinceRead_ + lostSinceRead_;
    stats.currentPacketLossRate =
        expected > 0 ? static_cast<unsigned short>((lostSinceRead_ << 14) / expected) : 0;
    stats.currentExpandRate = playedSinceRead_ > 0
                                  ? static_cast<unsigned short>(std::min<uint64_t>(
                                        16384, (concealedSinceRead_ << 14) / playedSinceRead_))
                                  : 0;
    stats.meanWaitingTimeMs = stats.preferredBufferSize;
    stats.maxWaitingTimeMs = stats.preferredBufferSize;
    receivedSinceRead_ = lostSinceRead_ = playedSinceRead_ = concealedSinceRead_ = 0;
    return kVoeOk;
}

int Channel::sendUdpPacket(const void* data, int length, int& transmittedBytes,
                           bool useRtcpSocket) {
    std::lock_guard lock(mutex_);
    if (data == nullptr || length <= 0 || length > 1500) {
        return kVoeInvalidArgument;
    }
    if (!link_->bound()) {
        return kVoeSocketError;
    }
    if (!link_->hasDestination()) {
        return kVoeDestinationNotSet;
    }
    int n = link_->sendRaw(static_cast<const uint8_t*>(data), static_cast<size_t>(length),
                           useRtcpSocket);
    if (n < 0) {
        transmittedBytes = 0;
        return kVoeSendError;
    }
    transmittedBytes = n;
    return kVoeOk;
}

int Channel::setPacketTimeoutNotification(bool enable, int timeoutSeconds) {
    std::lock_guard lock(mutex_);
    if (enable && (timeoutSeconds < kMinTimeoutSeconds || timeoutSeconds > kMaxTimeoutSeconds)) {
        return kVoeInvalidArgument;
    }
    timeoutEnabled_ = enable;
    if (enable) {
        timeoutSeconds_ = timeoutSeconds;
        lastRtpMs_ = nowMs();
        timedOut_ = false;
    }
    return kVoeOk;
}

int Channel::packetTimeoutNotification(bool& enabled, int& timeoutSeconds) {
    std::lock_guard lock(mutex_);
    enabled = timeoutEnabled_;
    timeoutSeconds = timeoutSeconds_;
    return kVoeOk;
}

// ---- observer plumbing ----

void Channel::onRtpDatagram() {
    // Called from RtpLink under our lock.
    lastRtpMs_ = nowMs();
    if (timedOut_) {
        timedOut_ = false;
        pending_.observerCodes.push_back(kVoePacketReceiptRestarted);
    } else {
        pending_.observerCodes.push_back(kVoeRtpPacketReceived);
    }
}

void Channel::onTelephoneEvent(int event) { pending_.telephoneEvents.push_back(event); }

void Channel::checkTimeout(int64_t now) {
    std::lock_guard lock(mutex_);
    if (!receiving_ || !timeoutEnabled_ || timedOut_) {
        return;
    }
    if (now - lastRtpMs_ >= static_cast<int64_t>(timeoutSeconds_) * 1000) {
        timedOut_ = true;
        pending_.observerCodes.push_back(kVoeReceivePacketTimeout);
    }
}

std::optional<int64_t> Channel::timeoutDueMs() {
    std::lock_guard lock(mutex_);
    if (!receiving_ || !timeoutEnabled_ || timedOut_) {
        return std::nullopt;
    }
    return lastRtpMs_ + static_cast<int64_t>(timeoutSeconds_) * 1000;
}

ChannelEvents Channel::takeEvents() {
    std::lock_guard lock(mutex_);
    ChannelEvents out = std::move(pending_);
    pending_ = ChannelEvents{};
    return out;
}

// ---- send path ----

Channel::SendFormat Channel::sendFormat() {
    std::lock_guard lock(mutex_);
    if (!sending_ || !encoder_ || sendCodec_.plfreq <= 0) {
        return {};
    }
    return {sendCodec_.plfreq, packetSamples_ * 1000 / sendCodec_.plfreq};
}

void Channel::sendTick(const int16_t* frame, int sampleRate, bool voice) {
    std::lock_guard lock(mutex_);
    if (!sending_ || !encoder_) {
        return;
    }
    const uint32_t tenMs = static_cast<uint32_t>(sendCodec_.plfreq / 100);
    if (dtmf_.busy()) {
        // Telephone events replace speech while they last; time goes on.
        uint32_t now = nextSendTimestamp_ - static_cast<uint32_t>(encodeBuffer_.size());
        dtmfOut_.clear();
        dtmf_.tick(now, sendCodec_.plfreq, dtmfOut_);
        for (const DtmfPacket& p : dtmfOut_) {
            link_->sendTelephoneEvent(p);
        }
        nextSendTimestamp_ = now + tenMs;
        encodeBuffer_.clear();
        inSilence_ = true;
        return;
    }
    if (frame == nullptr) {
        nextSendTimestamp_ += tenMs;
        return;
    }
    const size_t samples = static_cast<size_t>(sampleRate / 100);
    int16_t muted[kFrame16k] = {};
    const int16_t* input = inputMute_ ? muted : frame;
    sendResampler_.configure(sampleRate, sendCodec_.plfreq);
    scratch_.clear();
    sendResampler_.process(input, samples, scratch_);
    encodeBuffer_.insert(encodeBuffer_.end(), scratch_.begin(), scratch_.end());
    nextSendTimestamp_ += static_cast<uint32_t>(scratch_.size());
    bool speech = voice && !inputMute_;
    // The voice detector needs a few frames before it judges: a stream that waited for its
    // verdict would send silence descriptions while the person already speaks, and the first
    // voice would come packets later. So until the first voice of a sending run has gone out,
    // a frame counts as speech unless it is silence by its level.
    if (!voiceOpened_ && !inputMute_ && ComfortNoise::levelOf(input, samples) < kSilentFrameLevel)
        speech = true;
    if (speech) {
        hangoverFrames_ = kHangoverFrames;
    } else if (hangoverFrames_ > 0) {
        --hangoverFrames_;
    }
    packetHasVoice_ = packetHasVoice_ || speech || hangoverFrames_ > 0;
    encodeReadyPacketsLocked();
}

void Channel::encodeReadyPacketsLocked() {
    const size_t packet = static_cast<size_t>(packetSamples_);
    uint8_t payload[kMaxPayloadBytes];
    while (packet > 0 && encodeBuffer_.size() >= packet) {
        uint32_t timestamp = nextSendTimestamp_ - static_cast<uint32_t>(encodeBuffer_.size());
        if (vadEnabled_ && !dtxDisabled_ && !packetHasVoice_) {
            // A silence description opens every silent stretch, the stream's own start
            // included (the far end hears from us at once, not ten packets later), and is
            // repeated every kComfortNoiseRepeat packets.
            const bool opensSilence = !inSilence_ || !streamOpened_;
            if (opensSilence || ++silencePackets_ % kComfortNoiseRepeat == 0) {
                sendComfortNoiseLocked(timestamp, encodeBuffer_.data(), packet);
            }
            if (opensSilence) {
                silencePackets_ = 0;
            }
            inSilence_ = true;
        } else {
            int n = encoder_->encode(encodeBuffer_.data(), packet, payload, sizeof payload);
            if (n > 0) {
                link_->sendPacket(sendCodec_.pltype, payload, static_cast<size_t>(n), timestamp,
                                  inSilence_);
            } else if (n < 0) {
                Trace::add(kTraceError, kTraceAudioCoding, id_,
                           "encoding a packet of %zu samples failed", packet);
            }
            inSilence_ = false;
            voiceOpened_ = true;
        }
        streamOpened_ = true;
        encodeBuffer_.erase(encodeBuffer_.begin(),
                            encodeBuffer_.begin() + static_cast<std::ptrdiff_t>(packet));
        packetHasVoice_ = hangoverFrames_ > 0;
    }
}

void Channel::leadWithSilenceLocked() {
    // The first packet leaves with the first 10 ms captured, silence standing for the rest of
    // it, instead of a whole packet length later. No sample reaches the far end's playout any
    // later or sooner than it would have: it waits in the far end's buffer rather than in our
    // encoder; but the far end (and whatever on the way waits for our media) hears from us at
    // once.
    encodeBuffer_.clear();
    const size_t tenMs = static_cast<size_t>(sendCodec_.plfreq / 100);
    const size_t packet = static_cast<size_t>(packetSamples_);
    if (packet > tenMs) {
        encodeBuffer_.assign(packet - tenMs, 0);
        nextSendTimestamp_ += static_cast<uint32_t>(packet - tenMs);
    }
}

void Channel::sendComfortNoiseLocked(uint32_t timestamp, const int16_t* pcm, size_t samples) {
    uint8_t level = ComfortNoise::levelOf(pcm, samples);
    const int payloadType = sendComfortNoisePayloadType_ >= 0
                                ? sendComfortNoisePayloadType_
                                : comfortNoisePayloadFor(sendCodec_.plfreq);
    link_->sendPacket(payloadType, &level, 1, timestamp, false);
}

// ---- receive path ----

void Channel::resetReceiveStateLocked() {
    playoutBuffer_.clear();
    playedAhead_ = 0;
    lowestBuffered_ = SIZE_MAX;
    delayWindowTicks_ = 0;
    playoutOut_.clear();
    receiveStarted_ = false;
    comfortNoiseActive_ = false;
    haveLastSequence_ = false;
    newSource_ = false;
    lastDecoder_ = nullptr;
    decoders_.clear();
    receiveResampler_ = Resampler();
    receiveResampler_.configure(receiveRate_, playoutRate_);
    link_->resyncReceive();
}

const CodecTableRow* Channel::receiveRowLocked(int payloadType) const {
    const auto bound = receivePayloads_.find(payloadType);
    return bound != receivePayloads_.end() ? bound->second
                                           : CodecTable::findByPayloadType(payloadType);
}

AudioCodec* Channel::decoderFor(const CodecTableRow& row) {
    auto it = decoders_.find(row.inst.pltype);
    if (it != decoders_.end()) {
        return it->second.get();
    }
    auto codec = CodecFactory::create(row, row.inst.channels);
    AudioCodec* raw = codec.get();
    if (codec) {
        decoders_.emplace(row.inst.pltype, std::move(codec));
    }
    return raw;
}

void Channel::countPacketLocked(uint32_t ssrc, uint16_t sequence) {
    if (!link_->remoteSsrcKnown() || link_->remoteSsrc() != ssrc) {
        link_->setRemoteSsrc(ssrc);
        haveLastSequence_ = false;
        newSource_ = true;
    }
    ++receivedSinceRead_;
    if (!haveLastSequence_) {
        haveLastSequence_ = true;
        lastSequence_ = sequence;
        recentSequences_ = 1;
        return;
    }
    const auto ahead = static_cast<uint16_t>(sequence - lastSequence_);
    if (ahead == 0) return;
    if (ahead < kSequenceJump) {
        lostSinceRead_ += ahead - 1u;
        recentSequences_ = ahead < 64 ? recentSequences_ << ahead | 1u : 1u;
        lastSequence_ = sequence;
        return;
    }
    const auto behind = static_cast<uint16_t>(lastSequence_ - sequence);
    if (behind >= kSequenceJump) {
        // A jump either way: the sender's numbering starts again from here.
        lastSequence_ = sequence;
        recentSequences_ = 1;
        return;
    }
    // Behind the highest one: a packet that came late fills the gap it was counted lost in.
    const uint64_t bit = behind < 64 ? uint64_t{1} << behind : 0;
    if (bit != 0 && (recentSequences_ & bit) == 0) {
        recentSequences_ |= bit;
        if (lostSinceRead_ > 0) --lostSinceRead_;
    }
}

void Channel::onTelephoneEventPacket(uint32_t ssrc, uint16_t sequence) {
    countPacketLocked(ssrc, sequence);
}

void Channel::handlePacket(const RtpLink::ReceivedPacket& p) {
    // Events take their sequence numbers from the audio's (RFC 4733 2.1): the session's own
    // are counted as they are read (onTelephoneEventPacket), any others here, like any packet,
    // or a key burst would read as that many packets lost.
    countPacketLocked(p.ssrc, p.sequence);
    // Events first: the number may be a dynamic one the codec table gives to something else
    // (comfort noise 98), and events must never play as that.
    if (link_->readsTelephoneEvents(p.payloadType)) {
        return;  // events, read by the link
    }
    const CodecTableRow* row = receiveRowLocked(p.payloadType);
    if (row == nullptr || row->kind == CodecKind::TelephoneEvent ||
        row->inst.plfreq != receiveRate_) {
        return;
    }
    if (!receiveStarted_ || newSource_) {
        startStreamAtLocked(p.timestamp);  // another source's clock has nothing to do with ours
    }
    int32_t delta = static_cast<int32_t>(p.timestamp - expectedTimestamp_);
    if (delta > receiveRate_ || delta < -receiveRate_) {
        // More than a second away either way: the sender's clock jumped, or it stood still
        // through a long pause. No concealment can stand for that: start again here.
        startStreamAtLocked(p.timestamp);
        delta = 0;
    }
    if (row->kind == CodecKind::ComfortNoise) {
        comfortNoiseActive_ = comfortNoise_.update(p.payload, p.length);
        if (delta >= 0) {
            // Speech that should have preceded the silence description never came.
            concealGapLocked(static_cast<size_t>(delta), lastDecoder_, false);
            expectedTimestamp_ = p.timestamp;
        }
        return;
    }
    AudioCodec* decoder = decoderFor(*row);
    if (decoder == nullptr) {
        return;
    }
    decodeScratch_.clear();
    int n = decoder->decode(p.payload, p.length, decodeScratch_);
    if (n <= 0) {
        return;
    }
    // Samples before the expected timestamp have been received already (a duplicate, or a
    // packet overlapping the one before).
    size_t skip = delta < 0 ? std::min(static_cast<size_t>(-static_cast<int64_t>(delta)),
                                       static_cast<size_t>(n))
                            : 0;
    if (skip == static_cast<size_t>(n)) {
        ++tooOldPackets_;
        return;
    }
    if (delta > 0) {
        concealGapLocked(static_cast<size_t>(delta), decoder, comfortNoiseActive_);
    }
    // Whatever concealment played beyond the gap is not taken back: the rest of the stream
    // plays that much later (the buffer has grown by a late packet; limitDelayLocked() takes
    // it back when it is not needed).
    playedAhead_ = 0;
    playoutBuffer_.insert(playoutBuffer_.end(),
                          decodeScratch_.begin() + static_cast<std::ptrdiff_t>(skip),
                          decodeScratch_.end());
    expectedTimestamp_ = p.timestamp + static_cast<uint32_t>(n);
    comfortNoiseActive_ = false;
    lastDecoder_ = decoder;
    // Never let the buffer grow into long delay: keep at most one second.
    while (playoutBuffer_.size() > static_cast<size_t>(receiveRate_)) {
        playoutBuffer_.pop_front();
    }
}

void Channel::startStreamAtLocked(uint32_t timestamp) {
    receiveStarted_ = true;
    newSource_ = false;
    expectedTimestamp_ = timestamp;
    playedAhead_ = 0;
    // The spare delay: silence ahead of the first packet.
    size_t spare = kSpareDelayMs * static_cast<size_t>(receiveRate_ / 1000);
    if (playoutBuffer_.size() < spare) {
        playoutBuffer_.insert(playoutBuffer_.end(), spare - playoutBuffer_.size(), 0);
    }
}

void Channel::concealGapLocked(size_t gap, AudioCodec* decoder, bool comfortNoise) {
    // Concealment already played while the buffer ran dry stands for the start of the gap.
    size_t covered = std::min(gap, playedAhead_);
    playedAhead_ -= covered;
    size_t missing = gap - covered;
    if (missing == 0) {
        return;
    }
    std::vector<int16_t> filler;
    if (comfortNoise) {
        comfortNoise_.generate(missing, filler);
    } else if (decoder != nullptr) {
        decoder->conceal(missing, filler);
        concealedSinceRead_ += static_cast<uint64_t>(missing);
    }
    filler.resize(missing, 0);
    playoutBuffer_.insert(playoutBuffer_.end(), filler.begin(), filler.end());
}

void Channel::fillPlayoutLocked(size_t samples, std::vector<int16_t>& out) {
    size_t available = std::min(samples, playoutBuffer_.size());
    out.insert(out.end(), playoutBuffer_.begin(),
               playoutBuffer_.begin() + static_cast<std::ptrdiff_t>(available));
    playoutBuffer_.erase(playoutBuffer_.begin(),
                         playoutBuffer_.begin() + static_cast<std::ptrdiff_t>(available));
    playedSinceRead_ += samples;
    size_t missing = samples - available;
    if (missing == 0 || !receiveStarted_) {
        out.resize(out.size() + missing, 0);
        return;
    }
    size_t before = out.size();
    if (comfortNoiseActive_) {
        comfortNoise_.generate(missing, out);
    } else if (lastDecoder_ != nullptr) {
        std::vector<int16_t> concealed;
        lastDecoder_->conceal(missing, concealed);
        concealed.resize(missing, 0);
        out.insert(out.end(), concealed.begin(), concealed.end());
        concealedSinceRead_ += missing;
    }
    out.resize(before + missing, 0);
    // The buffer ran dry: what comes next may be late rather than lost, so the expected
    // timestamp stays where the received stream ends. Moving it on here would make every later
    // packet "old" by the time it arrives, and the playout would drop all (or half) of each
    // for the rest of the call.
    playedAhead_ = std::min(playedAhead_ + missing, static_cast<size_t>(receiveRate_) * 2);
}

void Channel::limitDelayLocked() {
    // Late packets are played whole, and each adds its lateness to the delay; a sender that
    // runs ahead fills the buffer. What the buffer never fell below over a whole window is
    // delay no packet needed: too much of it is cut back to the usual spare.
    lowestBuffered_ = std::min(lowestBuffered_, playoutBuffer_.size());
    if (++delayWindowTicks_ < kDelayWindowTicks) {
        return;
    }
    const size_t perMs = static_cast<size_t>(receiveRate_ / 1000);
    if (lowestBuffered_ > kMaxSpareDelayMs * perMs) {
        size_t cut = lowestBuffered_ - kSpareDelayMs * perMs;
        playoutBuffer_.erase(playoutBuffer_.begin(),
                             playoutBuffer_.begin() + static_cast<std::ptrdiff_t>(cut));
    }
    delayWindowTicks_ = 0;
    lowestBuffered_ = SIZE_MAX;
}

int Channel::receiveRate() {
    std::lock_guard lock(mutex_);
    return receiveRate_;
}

bool Channel::receiveTick(int16_t* out, int outRate, bool readNetwork) {
    std::lock_guard lock(mutex_);
    const size_t outSamples = static_cast<size_t>(outRate / 100);
    std::fill(out, out + outSamples, 0);
    if (!receiving_) {
        return false;
    }
    const size_t tenMs = static_cast<size_t>(receiveRate_ / 100);
    receiveUserTimestamp_ += static_cast<uint32_t>(tenMs);
    if (readNetwork) {
        link_->receive(receiveUserTimestamp_,
                       [this](const RtpLink::ReceivedPacket& p) { handlePacket(p); });
    }

    decodeScratch_.clear();
    fillPlayoutLocked(tenMs, decodeScratch_);
    limitDelayLocked();
    if (rxProcessor_ && (rxNsEnabled_ || rxAgcEnabled_) &&
        decodeScratch_.size() == rxProcessor_->frameSamples()) {
        rxProcessor_->process(decodeScratch_.data(), 0);
    }
    if (outRate != playoutRate_) {
        // The engine mixes at another rate from now on (the call turned narrowband or back):
        // what waits at the old rate is dropped, a few milliseconds at most.
        playoutRate_ = outRate;
        receiveResampler_.configure(receiveRate_, playoutRate_);
        playoutOut_.clear();
    }
    scratch_.clear();
    receiveResampler_.process(decodeScratch_.data(), decodeScratch_.size(), scratch_);
    playoutOut_.insert(playoutOut_.end(), scratch_.begin(), scratch_.end());
    if (playoutOut_.size() < outSamples) {
        // The resampler's start-up delay: pad once at the front.
        playoutOut_.insert(playoutOut_.begin(), outSamples - playoutOut_.size(), 0);
    }
    std::copy(playoutOut_.begin(), playoutOut_.begin() + static_cast<std::ptrdiff_t>(outSamples),
              out);
    playoutOut_.erase(playoutOut_.begin(),
                      playoutOut_.begin() + static_cast<std::ptrdiff_t>(outSamples));
    if (playoutOut_.size() > outSamples * 4) {
        playoutOut_.clear();
    }
    if (outputScaling_ != 1.0f) {
        for (size_t i = 0; i < outSamples; ++i) {
            out[i] = saturate(static_cast<float>(out[i]) * outputScaling_);
        }
    }
    return playing_;
}

}  // namespace voice
