#pragma once
// The media engine's quality statistics of the running call, kept as they arrive (the engine
// hands a block every quality report) and summed up at the end: transmission rating R, MOS,
// packet loss, round trip, burst ratio and the codec impairment.
#include <mutex>
#include <optional>
#include <string>

#include "voip/media/EModelStatistics.h"

class CallQuality {
public:
    static CallQuality& shared();

    // The engine's event callback (register it on the engine before Init).
    static void onEngineEvent(int type, int code, const void* data);

    void record(const qx_media_engine::EModelStatistics& stats);
    std::optional<qx_media_engine::EModelStatistics> last() const;
    // "R 86.5, MOS 4.24 (4.23-4.24), loss 0.00 % (max 0.00 %), round trip 9 ms, ..." or a
    // line saying no report came.
    std::string summary() const;
    // The figures of the latest report: "MOS 4.24, round trip 9 ms, burst ratio 1.00", or
    // nothing before the first.
    std::string latestReport() const;
    // R for the call's average loss, round trip and burst ratio at its codec's impairment.
    static double rating(const qx_media_engine::EModelStatistics& stats);

private:
    mutable std::mutex mutex_;
    std::optional<qx_media_engine::EModelStatistics> last_;
};
