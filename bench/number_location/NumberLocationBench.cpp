// Load time of the generated upbkAtt.dat and lookups per second over it.
#include "Common/NumberLocationTable.h"
#include "Common/PhoneNumberAttribution.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> fileBytes() {
    // Opening at the end lets tellg give the file size; if the open fails tellg returns -1, which
    // std::max turns into an empty vector.
    std::ifstream in(NETPHONE_UPBKATT_FILE, std::ios::binary | std::ios::ate);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

const NumberLocationTable& table() {
    // Parsed once, on the first lookup, and kept for the whole program.
    static const NumberLocationTable parsed = *NumberLocationTable::parse(fileBytes());
    return parsed;
}

// Builds count numbers of exactly digits characters: prefix, a random head, then random digits.
// E.g. "0086" + "138" + eight digits is 15 characters, and "00" + "852" + eight digits is 13. Seed
// 42 makes each list identical across runs.
std::vector<std::string> numbers(const std::string& prefix, int count, int digits, const char* const* heads,
                                 std::size_t headCount) {
    std::mt19937 random(42);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        std::string number = prefix + heads[random() % headCount];
        while (static_cast<int>(number.size()) < digits) number.push_back(static_cast<char>('0' + random() % 10));
        out.push_back(number);
    }
    return out;
}

const char* const kMobileHeads[] = {"130", "135", "138", "139", "150", "158", "186", "189"};
const char* const kFixedHeads[] = {"010", "020", "0755", "0571", "024", "0991", "0898"};
const char* const kForeignHeads[] = {"1", "44", "81", "852", "886", "971", "49"};

// Reading and parsing the whole file, as the background load does.
void BM_LoadGeneratedFile(benchmark::State& state) {
    for (auto _ : state) {
        const auto bytes = fileBytes();
        auto parsed = NumberLocationTable::parse(bytes);
        benchmark::DoNotOptimize(parsed);
    }
    // Bytes are counted with one more read of the file after the loop.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(fileBytes().size()));
}
BENCHMARK(BM_LoadGeneratedFile)->Unit(benchmark::kMillisecond);

// The whole load through the shared lookup: queue, file, parse, publish.
void BM_LoadThroughQueue(benchmark::State& state) {
    PhoneNumberAttribution& lookup = PhoneNumberAttribution::instance();
    for (auto _ : state) {
        // Resetting before every load makes each iteration load from nothing instead of reusing
        // the previous table.
        PhoneNumberAttribution::resetForTesting();
        lookup.setDataFile(NETPHONE_UPBKATT_FILE);
        lookup.loadDataFromFile();
        // Blocks until the background load ends, so the time covers the whole load rather than
        // just queuing it.
        lookup.waitUntilLoaded();
    }
    // Checks only the last iteration's load.
    if (!lookup.bLoadDataFinished()) state.SkipWithError("load failed");
    PhoneNumberAttribution::resetForTesting();
}
BENCHMARK(BM_LoadThroughQueue)->Unit(benchmark::kMillisecond);

void runLookups(benchmark::State& state, const std::vector<std::string>& list) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table().attribution(list[i], true));
        i = (i + 1) % list.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_MobileLookup(benchmark::State& state) {
    // Static, so the 4096 numbers are built once on the first run.
    static const auto list = numbers("0086", 4096, 15, kMobileHeads, std::size(kMobileHeads));
    runLookups(state, list);
}
BENCHMARK(BM_MobileLookup);

void BM_FixedLineLookup(benchmark::State& state) {
    static const auto list = numbers("0086", 4096, 15, kFixedHeads, std::size(kFixedHeads));
    runLookups(state, list);
}
BENCHMARK(BM_FixedLineLookup);

void BM_InternationalLookup(benchmark::State& state) {
    static const auto list = numbers("00", 4096, 13, kForeignHeads, std::size(kForeignHeads));
    runLookups(state, list);
}
BENCHMARK(BM_InternationalLookup);

void BM_BinarySearch(benchmark::State& state) {
    std::mt19937 random(7);
    std::vector<long long> prefixes;
    // Gives prefixes from 1300000 to 2199999.
    for (int i = 0; i < 4096; ++i) prefixes.push_back(1300000 + random() % 900000);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table().binarySearch(prefixes[i]));
        i = (i + 1) % prefixes.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BinarySearch);

}  // namespace
