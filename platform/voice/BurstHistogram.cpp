/*
 * Counts loss bursts by length, with the last counter collecting every burst as long as kCounters
 * or longer. takeStatistic() returns the bursts divided by the packets they lost, which is the
 * inverse of the mean burst length, and clears all counters.
 */
#include "platform/voice/BurstHistogram.h"

#include <algorithm>

namespace voice {

void BurstHistogram::addBurst(uint32_t lostPackets) {
    if (lostPackets == 0) {
        return;
    }
    // A burst of n lost packets goes to counter n-1, capped at the last counter.
    int index = static_cast<int>(std::min<uint32_t>(lostPackets, kCounters)) - 1;
    counters_[static_cast<size_t>(index)] += 1;
}

void BurstHistogram::addToCounter(int index, uint32_t amount) {
    // An index outside 0..kCounters-1 is ignored.
    if (index >= 0 && index < kCounters) {
        counters_[static_cast<size_t>(index)] += amount;
    }
}

// For example, bursts of 1, 1 and 3 give counters [2,0,1]: 3 bursts, 2·1+1·3 = 5 weighted, so the
// result is 0.6. With no bursts the result is 0.
double BurstHistogram::takeStatistic() {
    uint64_t bursts = 0;
    uint64_t weighted = 0;
    for (int i = 0; i < kCounters; ++i) {
        bursts += counters_[static_cast<size_t>(i)];
        weighted += static_cast<uint64_t>(i + 1) * counters_[static_cast<size_t>(i)];
    }
    counters_.fill(0);
    if (bursts == 0 || weighted == 0) {
        return 0.0;
    }
    return static_cast<double>(bursts) / static_cast<double>(weighted);
}

}  // namespace voice
