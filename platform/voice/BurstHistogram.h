#pragma once
// Histogram of loss bursts seen by a receiving channel: counter k counts bursts of k + 1
// consecutive lost packets (the last counter takes every longer burst). Its statistic is
// (c0 + ... + c998) / (1 c0 + 2 c1 + ... + 999 c998), that is bursts per lost packet, or 0
// when either sum is 0. Reading the statistic clears the histogram. A channel keeps one for
// its jitter-buffer statistics but counts no losses into it: its loss shows in the loss rate,
// and the quality estimate keeps a burst ratio of 1.
#include <array>
#include <cstdint>

namespace voice {

class BurstHistogram {
public:
    static constexpr int kCounters = 999;

    void addBurst(uint32_t lostPackets);
    void addToCounter(int index, uint32_t amount);  // direct access, for tests and tools
    double takeStatistic();

private:
    std::array<uint64_t, kCounters> counters_{};
};

}  // namespace voice
