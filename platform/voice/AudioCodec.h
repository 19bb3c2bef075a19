#pragma once
// One speech codec instance of a channel: the send side encodes whole packets, the receive
// side decodes payloads and conceals lost ones. Instances hold their own coder state, so two
// channels never share one.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace voice {

class AudioCodec {
public:
    virtual ~AudioCodec() = default;

    virtual int sampleRate() const = 0;

    // Encodes `samples` mono samples (one packet) into `out`. Returns the payload size, 0 when
    // the codec has nothing to send for this input, or -1 on failure.
    virtual int encode(const int16_t* pcm, size_t samples, uint8_t* out, size_t capacity) = 0;
    // Appends the decoded mono samples of one payload; returns how many, or -1.
    virtual int decode(const uint8_t* payload, size_t bytes, std::vector<int16_t>& out) = 0;
    // Appends about `samples` samples standing in for lost audio; returns how many.
    virtual int conceal(size_t samples, std::vector<int16_t>& out) = 0;

    // Bit rate in bit/s where the codec has a variable one; -1 where it has not.
    virtual int setBitrate(int bitsPerSecond) { return -1; }
    virtual int bitrate() const { return -1; }

    // Packet length in samples: whether the codec accepts it.
    virtual bool acceptsPacketSamples(int samples) const = 0;
};

}  // namespace voice
