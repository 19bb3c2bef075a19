#pragma once
// Random numbers of the SIP stack: fallback ports, tags, branches, Call-IDs. Seeded from the
// system's entropy unless a seed is given (repeatable tests). Thread-safe.
#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>

namespace ua {

class StackRandom {
public:
    explicit StackRandom(std::optional<std::uint64_t> seed = std::nullopt);

    std::uint32_t next32();
    // count decimal digits, the first one not zero.
    std::string digits(std::size_t count);
    // count lower-case hexadecimal digits.
    std::string hex(std::size_t count);

private:
    std::mutex mutex_;
    std::mt19937_64 engine_;
};

} // namespace ua
