/*
 * Finds the highest n among call-<n>.wav files in a folder at construction and names this run's
 * recordings above it. forCall adds the run's call number to that value without rescanning, so
 * files written to the folder later are not seen.
 */
#include "tools/operator_sim/media/RecordingNames.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace operator_sim {
namespace {

constexpr std::string_view kPrefix = "call-";
constexpr std::string_view kSuffix = ".wav";

// n of "call-<n>.wav"; nothing for any other name.
std::optional<long long> recordingNumber(std::string_view name) {
    // At least one character must sit between prefix and suffix, so "call-.wav" is rejected.
    if (name.size() <= kPrefix.size() + kSuffix.size() ||
        name.substr(0, kPrefix.size()) != kPrefix ||
        name.substr(name.size() - kSuffix.size()) != kSuffix)
        return std::nullopt;
    const std::string_view digits =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    long long number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The middle must be entirely a non-negative number: "call-12a.wav" and "call--3.wav" give
    // nothing, while "call-007.wav" gives 7.
    if (error != std::errc() || end != digits.data() + digits.size() || number < 0)
        return std::nullopt;
    return number;
}

}  // namespace

RecordingNames::RecordingNames(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::error_code error;
    // Any listing error, a missing folder included, ends the scan quietly with what was found so
    // far.
    for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end;
         it.increment(error)) {
        if (const auto number = recordingNumber(it->path().filename().string()))
            highestEarlier_ = std::max(highestEarlier_, *number);
    }
}

std::string RecordingNames::forCall(int callNumber) const {
    // Example: with call-7.wav present, call 1 is named call-8.wav and call 2 call-9.wav.
    return (folder_ / (std::string(kPrefix) + std::to_string(highestEarlier_ + callNumber) +
                       std::string(kSuffix)))
        .string();
}

}  // namespace operator_sim
