#pragma once
// The SILK codec of the codec table (payload type 105, 16 kHz). No SILK coder is packaged for
// this platform, so Opus serves it, held in its SILK layer: voice application, wideband at
// most, voice signal, and an encoder rate kept below where Opus would leave SILK. The packets
// are Opus packets: they are NOT bit-compatible with other SILK decoders (G.729 is the codec
// that interoperates).
#include "platform/voice/AudioCodec.h"

#include <memory>

struct OpusEncoder;
struct OpusDecoder;

namespace voice {

class SilkCodec : public AudioCodec {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr int kMinBitrate = 5000;
    static constexpr int kMaxBitrate = 100000;
    static constexpr int kDefaultBitrate = 16000;
    // The SILK encoder starts with 60 ms packets whatever frame the send codec names; the
    // payload-length control changes it.
    static constexpr int kDefaultPacketSamples = 960;
    // Above this the Opus encoder may switch to its transform layer; higher settings are
    // reported as set but coded at this rate.
    static constexpr int kSilkLayerCeiling = 40000;
    // Below this the SILK layer of Opus falls apart (speech turns to noise); lower settings are
    // reported as set but coded at this rate.
    static constexpr int kSilkLayerFloor = 6000;

    SilkCodec();
    ~SilkCodec() override;

    int sampleRate() const override { return kSampleRate; }
    int encode(const int16_t* pcm, size_t samples, uint8_t* out, size_t capacity) override;
    int decode(const uint8_t* payload, size_t bytes, std::vector<int16_t>& out) override;
    int conceal(size_t samples, std::vector<int16_t>& out) override;
    int setBitrate(int bitsPerSecond) override;
    int bitrate() const override { return bitrate_; }
    bool acceptsPacketSamples(int samples) const override;

private:
    int encodeInTenMsFrames(const int16_t* pcm, size_t samples, uint8_t* out, size_t capacity);

    struct EncoderDeleter {
        void operator()(OpusEncoder* p) const;
    };
    struct DecoderDeleter {
        void operator()(OpusDecoder* p) const;
    };
    std::unique_ptr<OpusEncoder, EncoderDeleter> encoder_;
    std::unique_ptr<OpusDecoder, DecoderDeleter> decoder_;
    int bitrate_ = kDefaultBitrate;
};

}  // namespace voice
