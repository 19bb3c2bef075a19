#pragma once
// G.711 mu-law and A-law, mono or interleaved stereo on the wire (the kit's audio is mono:
// stereo packets carry the same sample twice and are averaged back on receipt).
#include "platform/voice/AudioCodec.h"

namespace voice {

class G711Codec : public AudioCodec {
public:
    enum class Law { MuLaw, ALaw };
    G711Codec(Law law, int channels);

    int sampleRate() const override { return 8000; }
    int encode(const int16_t* pcm, size_t samples, uint8_t* out, size_t capacity) override;
    int decode(const uint8_t* payload, size_t bytes, std::vector<int16_t>& out) override;
    int conceal(size_t samples, std::vector<int16_t>& out) override;
    bool acceptsPacketSamples(int samples) const override;

    static uint8_t linearToMuLaw(int16_t sample);
    static int16_t muLawToLinear(uint8_t code);
    static uint8_t linearToALaw(int16_t sample);
    static int16_t aLawToLinear(uint8_t code);

private:
    uint8_t compress(int16_t s) const;
    int16_t expand(uint8_t c) const;

    Law law_;
    int channels_;
};

}  // namespace voice
