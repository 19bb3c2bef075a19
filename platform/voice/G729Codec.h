#pragma once
// G.729 Annex A over bcg729: one encoder and one decoder context per instance (so every
// channel codes independently). Annex B stays off: silence is handled by the kit's own voice
// activity detection and comfort-noise packets. 10 ms (80 samples) make one 10-byte frame;
// a trailing 2-byte frame (an Annex B SID) decodes to no samples.
#include "platform/voice/AudioCodec.h"

#include <memory>

struct bcg729EncoderChannelContextStruct_struct;
struct bcg729DecoderChannelContextStruct_struct;

namespace voice {

class G729Codec : public AudioCodec {
public:
    static constexpr size_t kFrameSamples = 80;
    static constexpr size_t kFrameBytes = 10;

    G729Codec();
    ~G729Codec() override;

    int sampleRate() const override { return 8000; }
    int encode(const int16_t* pcm, size_t samples, uint8_t* out, size_t capacity) override;
    int decode(const uint8_t* payload, size_t bytes, std::vector<int16_t>& out) override;
    int conceal(size_t samples, std::vector<int16_t>& out) override;
    bool acceptsPacketSamples(int samples) const override;

private:
    struct EncoderDeleter {
        void operator()(bcg729EncoderChannelContextStruct_struct* p) const;
    };
    struct DecoderDeleter {
        void operator()(bcg729DecoderChannelContextStruct_struct* p) const;
    };
    std::unique_ptr<bcg729EncoderChannelContextStruct_struct, EncoderDeleter> encoder_;
    std::unique_ptr<bcg729DecoderChannelContextStruct_struct, DecoderDeleter> decoder_;
};

}  // namespace voice
