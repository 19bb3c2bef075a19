#pragma once
// One voice channel: its RTP session, send codec, voice activity and comfort noise, DTMF,
// jitter buffer with decoding and concealment, receive-side processing and statistics.
// Called from API threads, from the device's 10 ms tick (send and receive) and from the
// engine's process thread (time-outs); one mutex serialises all of it. Observer codes found
// under the lock are queued and handed out by takeEvents() after it is released.
#include "platform/foundation/Clock.h"
#include "platform/voice/AudioCodec.h"
#include "platform/voice/AudioProcessor.h"
#include "platform/voice/BurstHistogram.h"
#include "platform/voice/CodecTable.h"
#include "platform/voice/ComfortNoise.h"
#include "platform/voice/DtmfSender.h"
#include "platform/voice/Resampler.h"
#include "platform/voice/RtpLink.h"
#include "platform/voice/VoiceTypes.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace voice {

struct ChannelEvents {
    std::vector<int> observerCodes;    // 8182, 8082, 8035 in the order found
    std::vector<int> telephoneEvents;  // received DTMF events
};

class Channel : private RtpLink::Listener {
public:
    static constexpr int kMinTimeoutSeconds = 1;
    static constexpr int kMaxTimeoutSeconds = 150;

    // `clock` times the packet time-out (a test's manual clock moves it without waiting).
    Channel(int id, std::shared_ptr<platform::Clock> clock);
    ~Channel() override;
    int id() const { return id_; }

    // Each returns 0 or a VoiceError; failures are traced, with the short texts where the
    // application sees them.
    int setLocalReceiver(int port, int rtcpPort, const char* ip);
    // The same with RTP and RTCP sockets the caller bound already (UDP, IPv4 or IPv6): the
    // channel keeps copies of the descriptors and closes those, the caller's stay its own.
    int setLocalSockets(int rtpSocket, int rtcpSocket);
    int localReceiver(int& port, int& rtcpPort, std::string& ip);
    int setSendDestination(int port, const char* ip, int sourcePort, int rtcpPort);
    int sendDestination(int& port, std::string& ip, int& rtcpPort);
    int startReceive();
    int stopReceive();
    bool receiving();
    int startPlayout();
    int stopPlayout();
    bool playing();
    int startSend();
    int stopSend();
    bool sending();

    int setSendCodec(const CodecInst& codec);
    // What packets of codec.pltype carry, by the encoding (name and clock rate) the call's SDP
    // binds to that number: it then decodes as that row of the table, whatever the table's
    // own row of that number is (RFC 3264 5.1: a dynamic number means what its rtpmap says).
    // An encoding the table lacks: packets of that number are dropped. kVoeInvalidPltype
    // outside 0-127.
    int setReceivePayloadType(const CodecInst& codec);
    // The number silence descriptions go out under (the one the far end bound comfort noise at
    // the send codec's rate to); -1 puts back the table's own for the rate. kVoeInvalidPltype
    // outside 0-127.
    int setSendComfortNoisePayloadType(int payloadType);
    int sendCodec(CodecInst& codec);
    int setVad(bool enable, VadModes mode, bool disableDtx);
    int vad(bool& enabled, VadModes& mode, bool& dtxDisabled);
    int setSilkBitrate(int bitsPerSecond);
    int silkBitrate(int& bitsPerSecond);
    int setPayloadLength(int samples);
    int payloadLength(int& samples);

    int sendTelephoneEvent(int event, bool outOfBand, int lengthMs, int attenuationDb);
    int setSendTelephoneEventPayloadType(int payloadType);
    int sendTelephoneEventPayloadType();

    int setInputMute(bool mute);
    bool inputMute();
    int setOutputVolumeScaling(float scaling);
    float outputVolumeScaling();

    int setRxNs(bool enable, NsModes mode);
    int rxNs(bool& enabled, NsModes& mode);
    int setRxAgc(bool enable, AgcModes mode);
    int rxAgc(bool& enabled, AgcModes& mode);

    int setRtcpStatus(bool enable);
    bool rtcpStatus();
    int setRtcpInterval(int milliseconds);
    int setLocalSsrc(uint32_t ssrc);
    uint32_t localSsrc();
    int remoteSsrc(uint32_t& ssrc);
    int rtcpStatistics(CallStatistics& stats);
    int remoteRtcpData(unsigned& ntpHigh, unsigned& ntpLow, unsigned& timestamp,
                       unsigned& playoutTimestamp, unsigned& jitter, unsigned short& fractionLost);
    int rtpStatistics(unsigned& averageJitterMs, unsigned& maxJitterMs, unsigned& discardedPackets);
    int networkStatistics(NetworkStatistics& stats);

    int sendUdpPacket(const void* data, int length, int& transmittedBytes, bool useRtcpSocket);
    int setPacketTimeoutNotification(bool enable, int timeoutSeconds);
    int packetTimeoutNotification(bool& enabled, int& timeoutSeconds);

    // Device tick: the channel's 10 ms of playout at `outRate` (the device's 16 kHz, or the
    // stream's own rate when the engine mixes at it), outRate / 100 samples, silence when
    // nothing is due. `readNetwork` false: the sockets were read a moment ago (the tick
    // follows another on the same wake-up); only what was read already is played.
    // Returns whether the channel plays out (its audio belongs in the mix).
    bool receiveTick(int16_t* out, int outRate, bool readNetwork);
    // The rate of the stream it receives (its codec's clock).
    int receiveRate();
    // Device tick: one 10 ms microphone frame at `sampleRate` (16 kHz or the codec's 8 kHz;
    // null without a microphone) and whether the capture side heard speech in it.
    void sendTick(const int16_t* frame, int sampleRate, bool voice);
    // What the sending codec takes: its rate and the time one packet spans; zeros while the
    // channel does not send.
    struct SendFormat {
        int sampleRate = 0;
        int packetMs = 0;
    };
    SendFormat sendFormat();
    // Process thread: raises the time-out once no RTP came for the configured time.
    void checkTimeout(int64_t nowMs);
    // The process clock's millisecond at which checkTimeout would raise the time-out if no RTP
    // came before; nullopt while none is watched (not receiving, off, or raised already).
    std::optional<int64_t> timeoutDueMs();
    ChannelEvents takeEvents();

    // Stops everything before the channel is dropped.
    void shutdown();

private:
    void onRtpDatagram() override;
    void onTelephoneEvent(int event) override;
    void onTelephoneEventPacket(uint32_t ssrc, uint16_t sequence) override;

    void handlePacket(const RtpLink::ReceivedPacket& packet);
    // Follows the source and its sequence numbers for the loss figure: every packet received,
    // and every number skipped counted lost until it comes late.
    void countPacketLocked(uint32_t ssrc, uint16_t sequence);
    AudioCodec* decoderFor(const CodecTableRow& row);
    // The row packets of that number decode as: the call's binding, else the table's own.
    const CodecTableRow* receiveRowLocked(int payloadType) const;
    // The receive-side processor at the stream's rate, made (or remade after a change of
    // rate) with the channel's settings; null when the library cannot make one.
    AudioProcessor* rxProcessorLocked();
    void resetReceiveStateLocked();
    void startStreamAtLocked(uint32_t timestamp);
    void concealGapLocked(size_t gap, AudioCodec* decoder, bool comfortNoise);
    void fillPlayoutLocked(size_t samples, std::vector<int16_t>& out);
    void limitDelayLocked();
    void leadWithSilenceLocked();
    void encodeReadyPacketsLocked();
    void sendComfortNoiseLocked(uint32_t timestamp, const int16_t* pcm, size_t samples);
    int sendCodecKindLocked(CodecKind& kind) const;
    int64_t nowMs() const;

    const int id_;
    const std::shared_ptr<platform::Clock> clock_;
    std::mutex mutex_;
    std::unique_ptr<RtpLink> link_;
    ChannelEvents pending_;

    bool receiving_ = false;
    bool playing_ = false;
    bool sending_ = false;
    bool shutDown_ = false;

    // send side
    bool haveSendCodec_ = false;
    CodecInst sendCodec_;
    const CodecTableRow* sendRow_ = nullptr;
    std::unique_ptr<AudioCodec> encoder_;
    int packetSamples_ = 0;
    Resampler sendResampler_;
    std::vector<int16_t> encodeBuffer_;
    std::vector<int16_t> scratch_;
    uint32_t nextSendTimestamp_ = 0;
    bool vadEnabled_ = false;
    VadModes vadMode_ = kVadConventional;
    bool dtxDisabled_ = false;
    int hangoverFrames_ = 0;
    bool packetHasVoice_ = false;
    bool inSilence_ = true;
    bool streamOpened_ = false;  // a packet of this sending run has gone out
    bool voiceOpened_ = false;   // a codec packet of this sending run has gone out
    int silencePackets_ = 0;
    bool inputMute_ = false;
    DtmfSender dtmf_;
    std::vector<DtmfPacket> dtmfOut_;
    int telephoneEventPayloadType_ = CodecTable::kTelephoneEventSendPayload;
    int sendComfortNoisePayloadType_ = -1;  // -1: the table's for the send rate

    // receive side
    std::map<int, const CodecTableRow*> receivePayloads_;  // the call's bindings
    int receiveRate_ = 8000;
    uint32_t receiveUserTimestamp_ = 0;
    std::map<int, std::unique_ptr<AudioCodec>> decoders_;
    AudioCodec* lastDecoder_ = nullptr;
    std::deque<int16_t> playoutBuffer_;  // at receiveRate_
    bool receiveStarted_ = false;
    uint32_t expectedTimestamp_ = 0;  // where the received stream ends (the buffer's end)
    // Concealment played past that end while the buffer was dry; the next packet's gap is
    // counted against it.
    size_t playedAhead_ = 0;
    size_t lowestBuffered_ = SIZE_MAX;  // over the current delay window
    int delayWindowTicks_ = 0;
    uint64_t tooOldPackets_ = 0;  // came after their samples had been received already
    bool comfortNoiseActive_ = false;
    ComfortNoise comfortNoise_;
    bool haveLastSequence_ = false;
    uint16_t lastSequence_ = 0;  // the highest received
    // Which of the 64 numbers up to the highest came (bit n: lastSequence_ - n).
    uint64_t recentSequences_ = 0;
    // A new source was seen (an event may be its first packet): its first audio starts the
    // stream afresh.
    bool newSource_ = false;
    Resampler receiveResampler_;
    std::vector<int16_t> decodeScratch_;
    int playoutRate_ = AudioProcessor::kSampleRate;  // the rate the engine last mixed at
    std::deque<int16_t> playoutOut_;                 // resampled, at playoutRate_
    std::unique_ptr<AudioProcessor> rxProcessor_;
    bool rxNsEnabled_ = false;
    NsModes rxNsMode_ = kNsModerateSuppression;
    bool rxAgcEnabled_ = false;
    AgcModes rxAgcMode_ = kAgcAdaptiveDigital;
    float outputScaling_ = 1.0f;

    // statistics
    BurstHistogram bursts_;
    uint64_t receivedSinceRead_ = 0;
    uint64_t lostSinceRead_ = 0;
    uint64_t playedSinceRead_ = 0;
    uint64_t concealedSinceRead_ = 0;

    // time-out
    bool timeoutEnabled_ = false;
    int timeoutSeconds_ = 2;
    bool timedOut_ = false;
    int64_t lastRtpMs_ = 0;
};

}  // namespace voice
