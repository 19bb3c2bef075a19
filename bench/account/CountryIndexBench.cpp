// The country picker's model: building its sections from the 233 records (pinyin included)
// should take well under 30 ms, and one keystroke's search over the names under 1 ms.
#include "account/CountryIndex.h"
#include "platform/kits/pinyin/Pinyin.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// As the picker does each time its view is built, once the pinyin kit has answered before.
void BM_BuildSections(benchmark::State& state) {
    benchmark::DoNotOptimize(CountryIndex());
    for (auto _ : state) {
        CountryIndex index;
        benchmark::DoNotOptimize(index.sectionArray().data());
    }
}
BENCHMARK(BM_BuildSections)->Unit(benchmark::kMillisecond);

// One keystroke: the search text grows by a character and the results are found and sorted.
void BM_SearchKeystroke(benchmark::State& state) {
    const CountryIndex index;
    const std::vector<std::string> texts = {"中", "中国", "亚", "尼亚", "岛", "c", "co", "斯"};
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(index.search(texts[next]));
        next = (next + 1) % texts.size();
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace
