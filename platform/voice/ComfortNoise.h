#pragma once
// Comfort noise after RFC 3389, level only: the sender describes a silent stretch by its
// level in -dBov (the first payload byte; spectral bytes that may follow are ignored), the
// receiver fills the silence with noise of that level.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace voice {

class ComfortNoise {
public:
    // Level of a block of samples in -dBov, 0 (full scale) to 127 (digital silence).
    static uint8_t levelOf(const int16_t* pcm, size_t samples);

    // Remembers the level of a received comfort-noise payload; false for an empty one.
    bool update(const uint8_t* payload, size_t bytes);
    // Appends `samples` samples of noise at the current level.
    void generate(size_t samples, std::vector<int16_t>& out);
    uint8_t level() const { return level_; }

private:
    uint8_t level_ = 127;
    uint32_t seed_ = 0x1234567u;
};

}  // namespace voice
