#pragma once
// The running quality statistics of a call: one record per measured quantity, grown by one
// sample at every quality report. The block is what the engine hands out with its quality
// statistics event and what the session glue turns into the call-quality report.
#include <cstdint>

namespace qx_media_engine {

struct EModelStat {
    std::int32_t count = 0;  // samples so far; 0 means minimum and maximum hold no value yet
    double sum = 0.0;
    double average = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    double last = 0.0;

    bool operator==(const EModelStat&) const = default;
};

// Copied out at the moment of the event, in this order.
struct EModelStatistics {
    EModelStat mos;     // mean opinion score
    EModelStat tr;      // round-trip delay, ms
    EModelStat ppl;     // packet loss, percent
    EModelStat burstR;  // burst ratio
    EModelStat ie;      // codec impairment in use

    bool operator==(const EModelStatistics&) const = default;
};

}  // namespace qx_media_engine
