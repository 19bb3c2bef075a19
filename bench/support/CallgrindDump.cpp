/*
 * Lets a bench read back its own instruction count when run under callgrind. callgrindStart zeroes
 * the counters. callgrindDump asks callgrind to write a dump, finds the newest dump file of this
 * process in the working folder, and returns the total read from it. Outside valgrind both calls
 * do nothing, and the dump returns no value.
 */
#include "bench/support/CallgrindDump.h"

#include <unistd.h>
#include <valgrind/callgrind.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace bench_support {

namespace {

// The dump callgrind has just written: callgrind.out.<pid>.<n> in the working folder, the
// highest n.
std::optional<std::filesystem::path> latestDump() {
    const std::string prefix = "callgrind.out." + std::to_string(::getpid()) + ".";
    std::optional<std::filesystem::path> latest;
    long latestNumber = -1;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
        const std::string name = entry.path().filename().string();
        // rfind at position 0 is a prefix test. The pid is part of the prefix, so dump files of
        // other processes are skipped.
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string suffix = name.substr(prefix.size());
        // Only an all-digit suffix is taken, so a file like callgrind.out.123.2 yields 2 and beats
        // .1.
        if (suffix.empty() || suffix.find_first_not_of("0123456789") != std::string::npos) continue;
        const long number = std::stol(suffix);
        if (number > latestNumber) {
            latestNumber = number;
            latest = entry.path();
        }
    }
    return latest;
}

// The first event's total of a dump: its "totals:" line (older versions: "summary:").
std::optional<std::uint64_t> instructionsIn(const std::filesystem::path& dump) {
    std::ifstream in(dump);
    std::string line;
    std::optional<std::uint64_t> summary;
    while (std::getline(in, line)) {
        for (const char* key : {"totals:", "summary:"}) {
            const std::string prefix = key;
            if (line.rfind(prefix, 0) != 0) continue;
            try {
                const std::uint64_t value = std::stoull(line.substr(prefix.size()));
                // A totals: line returns at once. A summary: value is only kept as a fallback
                // until the file ends.
                if (prefix == "totals:") return value;
                summary = value;
            } catch (const std::exception&) {
            }
        }
    }
    return summary;
}

}  // namespace

void callgrindStart() {
    if (RUNNING_ON_VALGRIND) CALLGRIND_ZERO_STATS;
}

std::optional<std::uint64_t> callgrindDump(const char* reason) {
    if (!RUNNING_ON_VALGRIND) return std::nullopt;
    CALLGRIND_DUMP_STATS_AT(reason);
    const auto dump = latestDump();
    if (!dump) return std::nullopt;
    return instructionsIn(*dump);
}

}  // namespace bench_support
