/*
 * Measures the level of PCM blocks in -dBov, stores the level taken from a received payload and
 * fills silence with noise at that level. generate turns the stored level back into an rms
 * amplitude and draws uniform samples from a linear congruential generator whose state carries
 * over between calls.
 */
#include "platform/voice/ComfortNoise.h"

#include <algorithm>
#include <cmath>

namespace voice {

uint8_t ComfortNoise::levelOf(const int16_t* pcm, size_t samples) {
    if (samples == 0) {
        return 127;
    }
    double energy = 0.0;
    for (size_t i = 0; i < samples; ++i) {
        energy += static_cast<double>(pcm[i]) * pcm[i];
    }
    double meanSquare = energy / static_cast<double>(samples);
    if (meanSquare <= 0.0) {
        return 127;
    }
    // A mean square of 32768²/100 gives 10·log10(0.01) = -20 dBov, returned as level 20.
    double dbov = 10.0 * std::log10(meanSquare / (32768.0 * 32768.0));
    // The fraction is truncated by the cast.
    return static_cast<uint8_t>(std::clamp(-dbov, 0.0, 127.0));
}

bool ComfortNoise::update(const uint8_t* payload, size_t bytes) {
    if (bytes == 0) {
        return false;
    }
    // The low seven bits are kept, which holds the level in 0 to 127.
    level_ = static_cast<uint8_t>(payload[0] & 0x7F);
    return true;
}

void ComfortNoise::generate(size_t samples, std::vector<int16_t>& out) {
    // Level 20 gives an rms of 3276.8 and an amplitude near 5676. Level 0 would need about 56755
    // and is clamped to 32767.
    double rms = 32768.0 * std::pow(10.0, -static_cast<double>(level_) / 20.0);
    // Uniform noise in [-a, a] has an rms of a / sqrt(3).
    double amplitude = std::min(32767.0, rms * std::sqrt(3.0));
    for (size_t i = 0; i < samples; ++i) {
        seed_ = seed_ * 1664525u + 1013904223u;
        // The top 24 bits of the state map into [-1, 1).
        double u = static_cast<double>(seed_ >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
        out.push_back(static_cast<int16_t>(std::lround(u * amplitude)));
    }
}

}  // namespace voice
