/*
 * Wraps bcg729 so each instance owns one encoder and one decoder, freed through the deleters.
 * encode and decode work in whole frames of 80 samples and 10 bytes, and conceal asks the decoder
 * to extrapolate erased frames. encode, decode and conceal return -1 when their context failed to
 * initialise.
 */
#include "platform/voice/G729Codec.h"

extern "C" {
#include <bcg729/decoder.h>
#include <bcg729/encoder.h>
}

namespace voice {

void G729Codec::EncoderDeleter::operator()(bcg729EncoderChannelContextStruct_struct* p) const {
    closeBcg729EncoderChannel(p);
}

void G729Codec::DecoderDeleter::operator()(bcg729DecoderChannelContextStruct_struct* p) const {
    closeBcg729DecoderChannel(p);
}

G729Codec::G729Codec()
    : encoder_(initBcg729EncoderChannel(0)), decoder_(initBcg729DecoderChannel()) {}

G729Codec::~G729Codec() = default;

int G729Codec::encode(const int16_t* pcm, size_t samples, uint8_t* out, size_t capacity) {
    if (!encoder_ || samples % kFrameSamples != 0) {
        return -1;
    }
    size_t frames = samples / kFrameSamples;
    // 160 samples make two frames and need 20 bytes of room.
    if (frames * kFrameBytes > capacity) {
        return -1;
    }
    size_t written = 0;
    for (size_t f = 0; f < frames; ++f) {
        uint8_t length = 0;
        bcg729Encoder(encoder_.get(), pcm + f * kFrameSamples, out + written, &length);
        // Adds the length the encoder reports rather than assuming kFrameBytes.
        written += length;
    }
    return static_cast<int>(written);
}

int G729Codec::decode(const uint8_t* payload, size_t bytes, std::vector<int16_t>& out) {
    if (!decoder_) {
        return -1;
    }
    size_t decoded = 0;
    size_t offset = 0;
    int16_t frame[kFrameSamples];
    // 22 bytes give two frames, and the 2 bytes left over are ignored.
    while (bytes - offset >= kFrameBytes) {
        bcg729Decoder(decoder_.get(), payload + offset, kFrameBytes, 0, 0, 0, frame);
        out.insert(out.end(), frame, frame + kFrameSamples);
        decoded += kFrameSamples;
        offset += kFrameBytes;
    }
    // What is left is a 2-byte silence descriptor (Annex B) or garbage: neither yields samples.
    return static_cast<int>(decoded);
}

int G729Codec::conceal(size_t samples, std::vector<int16_t>& out) {
    if (!decoder_) {
        return -1;
    }
    // Rounds up to whole frames, so a request for 100 samples yields 160, and the return value
    // says so.
    size_t frames = (samples + kFrameSamples - 1) / kFrameSamples;
    int16_t frame[kFrameSamples];
    for (size_t f = 0; f < frames; ++f) {
        // With the erasure flag set and no bitstream, the decoder conceals from its own state.
        bcg729Decoder(decoder_.get(), nullptr, 0, 1, 0, 0, frame);
        out.insert(out.end(), frame, frame + kFrameSamples);
    }
    return static_cast<int>(frames * kFrameSamples);
}

bool G729Codec::acceptsPacketSamples(int samples) const {
    return samples >= 80 && samples <= 480 && samples % 80 == 0;
}

}  // namespace voice
