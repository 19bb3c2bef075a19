/*
 * One mt19937_64 engine behind a mutex serves every draw, so callers on different threads share
 * one sequence without racing on it.
 */
#include "voip/signalling/ua/StackRandom.h"

namespace ua {

namespace {

std::uint64_t entropy_seed() {
    std::random_device device;
    // Two 32-bit draws of random_device make the 64-bit seed.
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

} // namespace

StackRandom::StackRandom(std::optional<std::uint64_t> seed)
    : engine_(seed ? *seed : entropy_seed()) {}

std::uint32_t StackRandom::next32() {
    std::lock_guard<std::mutex> guard(mutex_);
    // The top 32 bits of the 64-bit draw.
    return static_cast<std::uint32_t>(engine_() >> 32);
}

std::string StackRandom::digits(std::size_t count) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // The first digit is drawn from 1 to 9: with low 1, engine_() % 9 maps onto '1'..'9', so
        // the text never starts with zero.
        const int low = i == 0 ? 1 : 0;
        text.push_back(static_cast<char>('0' + low + engine_() % (10 - low)));
    }
    return text;
}

std::string StackRandom::hex(std::size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::lock_guard<std::mutex> guard(mutex_);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text.push_back(kDigits[engine_() % 16]);
    return text;
}

} // namespace ua
