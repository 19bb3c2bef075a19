#pragma once
// What the bit-rate and packet-length adaptation needs of the call's voice channel. The
// engine answers from the voice-engine kit; tests answer from a fake. Reads return false
// when they failed; the results of the writes are not looked at.
#include <cstdint>
#include <string>

namespace qx_media_engine {

class BitrateAdaptationKit {
public:
    virtual ~BitrateAdaptationKit() = default;

    // Name of the channel's send codec ("SILK", "G729", ...).
    virtual bool sendCodecName(std::string& out) = 0;
    virtual bool silkBitrate(int& out) = 0;
    virtual void setSilkBitrate(int bitsPerSecond) = 0;
    // Payload length in samples of the codec's clock.
    virtual bool payloadLength(int& out) = 0;
    virtual void setPayloadLength(int samples) = 0;
    // Fraction lost (0..255) the peer reports of this side's stream.
    virtual bool remoteFractionLost(std::uint16_t& out) = 0;
    // Fraction lost (0..255) this side sees of the stream it receives.
    virtual bool localFractionLost(std::uint16_t& out) = 0;
    // Process-wide count of UDP sends the system refused, and its reset.
    virtual std::uint32_t failedSendCount() = 0;
    virtual void resetFailedSendCount() = 0;
    // Trace line at level 4 (error).
    virtual void trace(const std::string& text) = 0;
};

}  // namespace qx_media_engine
