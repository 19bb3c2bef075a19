/*
 * Implements G.711 companding one sample at a time. compress and expand pick mu-law or A-law,
 * encode copies each code into every channel slot, and decode averages the channel slots back into
 * one sample. Both laws code 8 kHz audio at one byte per sample per channel.
 */
#include "platform/voice/G711Codec.h"

namespace voice {

G711Codec::G711Codec(Law law, int channels) : law_(law), channels_(channels == 2 ? 2 : 1) {}

uint8_t G711Codec::linearToMuLaw(int16_t sample) {
    constexpr int kBias = 0x84;
    constexpr int kClip = 32635;
    int s = sample;
    // Takes the sign from the high byte; a negative sample is then coded by its magnitude.
    int sign = (s >> 8) & 0x80;
    if (sign != 0) {
        s = -s;
    }
    if (s > kClip) {
        s = kClip;
    }
    // The bias shifts the value before its top bit is found: 1000 becomes 1132, which gives
    // exponent 3, mantissa 1 and code 0xCE, and that code decodes to 988.
    s += kBias;
    int exponent = 7;
    for (int mask = 0x4000; (s & mask) == 0 && exponent > 0; mask >>= 1) {
        --exponent;
    }
    int mantissa = (s >> (exponent + 3)) & 0x0F;
    // The code is sent inverted, and muLawToLinear undoes this with ~code.
    return static_cast<uint8_t>(~(sign | (exponent << 4) | mantissa));
}

int16_t G711Codec::muLawToLinear(uint8_t code) {
    int c = ~code & 0xFF;
    int sign = c & 0x80;
    int exponent = (c >> 4) & 0x07;
    int mantissa = c & 0x0F;
    int magnitude = ((mantissa << 3) + 0x84) << exponent;
    magnitude -= 0x84;
    return static_cast<int16_t>(sign != 0 ? -magnitude : magnitude);
}

uint8_t G711Codec::linearToALaw(int16_t sample) {
    int s = sample;
    int sign = 0x80;
    if (s < 0) {
        sign = 0;
        // Negative magnitudes are taken as -s - 1, so -32768 maps to 32767 without overflow.
        s = -s - 1;
    }
    if (s > 32767) {
        s = 32767;
    }
    s >>= 3;  // 13-bit magnitude
    uint8_t code;
    if (s < 32) {
        code = static_cast<uint8_t>(s >> 1);
    } else {
        int exponent = 1;
        while ((s >> (exponent + 5)) != 0 && exponent < 7) {
            ++exponent;
        }
        // 1000 gives 125 after the shift, then exponent 2, mantissa 15 and code 0x2F before the
        // sign and XOR; aLawToLinear turns it back into 1008.
        code = static_cast<uint8_t>((exponent << 4) | ((s >> exponent) & 0x0F));
    }
    return static_cast<uint8_t>((code | sign) ^ 0x55);
}

int16_t G711Codec::aLawToLinear(uint8_t code) {
    int c = code ^ 0x55;
    int sign = c & 0x80;
    int exponent = (c >> 4) & 0x07;
    int mantissa = c & 0x0F;
    int magnitude;
    if (exponent == 0) {
        // The added half step puts the decoded value at the middle of its interval.
        magnitude = (mantissa << 4) + 8;
    } else {
        magnitude = ((mantissa << 4) + 0x108) << (exponent - 1);
    }
    // A set sign bit means positive here, matching the encoder's 0x80 for non-negative samples.
    return static_cast<int16_t>(sign != 0 ? magnitude : -magnitude);
}

uint8_t G711Codec::compress(int16_t s) const {
    return law_ == Law::MuLaw ? linearToMuLaw(s) : linearToALaw(s);
}

int16_t G711Codec::expand(uint8_t c) const {
    return law_ == Law::MuLaw ? muLawToLinear(c) : aLawToLinear(c);
}

int G711Codec::encode(const int16_t* pcm, size_t samples, uint8_t* out, size_t capacity) {
    size_t bytes = samples * static_cast<size_t>(channels_);
    // Stereo needs two bytes per sample, so 160 samples take 320 bytes; when they don't fit, -1 is
    // returned and nothing is written.
    if (bytes > capacity) {
        return -1;
    }
    for (size_t i = 0; i < samples; ++i) {
        uint8_t c = compress(pcm[i]);
        for (int ch = 0; ch < channels_; ++ch) {
            out[i * static_cast<size_t>(channels_) + static_cast<size_t>(ch)] = c;
        }
    }
    return static_cast<int>(bytes);
}

int G711Codec::decode(const uint8_t* payload, size_t bytes, std::vector<int16_t>& out) {
    // An odd trailing byte of a stereo payload is dropped.
    size_t frames = bytes / static_cast<size_t>(channels_);
    for (size_t i = 0; i < frames; ++i) {
        int sum = 0;
        for (int ch = 0; ch < channels_; ++ch) {
            sum += expand(payload[i * static_cast<size_t>(channels_) + static_cast<size_t>(ch)]);
        }
        out.push_back(static_cast<int16_t>(sum / channels_));
    }
    return static_cast<int>(frames);
}

int G711Codec::conceal(size_t samples, std::vector<int16_t>& out) {
    // Fills lost audio with silence.
    out.insert(out.end(), samples, 0);
    return static_cast<int>(samples);
}

bool G711Codec::acceptsPacketSamples(int samples) const {
    // Accepts packets of 10 to 60 ms in 10 ms steps at 8 kHz.
    return samples >= 80 && samples <= 480 && samples % 80 == 0;
}

}  // namespace voice
