/*
 * Wraps one mt19937_64 behind a mutex; each uniform() call builds its own distribution, and only
 * the draw from the engine is locked.
 */
#include "platform/foundation/Random.h"

#include <utility>

namespace platform {

Random& Random::shared() {
    static Random random;
    return random;
}

Random::Random() {
    std::random_device entropy;
    std::seed_seq seeds{entropy(), entropy(), entropy(), entropy()};
    engine_.seed(seeds);
}

std::int64_t Random::uniform(std::int64_t low, std::int64_t high) {
    // Reversed bounds are swapped, so uniform(5, 1) draws from [1, 5].
    if (low > high) std::swap(low, high);
    std::uniform_int_distribution<std::int64_t> distribution(low, high);
    std::lock_guard lock(mutex_);
    return distribution(engine_);
}

std::uint32_t Random::next32() {
    std::lock_guard lock(mutex_);
    // The high 32 bits of one 64-bit draw.
    return static_cast<std::uint32_t>(engine_() >> 32);
}

void Random::seed(std::uint64_t seed) {
    std::lock_guard lock(mutex_);
    engine_.seed(seed);
}

}  // namespace platform
