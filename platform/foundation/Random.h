#pragma once
// One random engine for the process, seeded once from the system's entropy source.
// Thread-safe. Tests may reseed it for repeatable runs.
#include <cstdint>
#include <mutex>
#include <random>

namespace platform {

class Random {
public:
    static Random& shared();

    // Uniform integer in [low, high].
    std::int64_t uniform(std::int64_t low, std::int64_t high);
    std::uint32_t next32();
    void seed(std::uint64_t seed);

private:
    Random();
    std::mutex mutex_;
    std::mt19937_64 engine_;
};

} // namespace platform
