#pragma once
// Speech-quality estimate of the running call: the codec impairment in use and the running
// statistics of MOS, round trip, loss, burst ratio and impairment, one sample per quality
// report. Not thread-safe: its owner serialises it (the media engine holds its lock).
#include "voip/media/EModelStatistics.h"

namespace qx_media_engine {

inline constexpr int kPayloadTypeG729 = 18;
inline constexpr int kPayloadTypeSilk = 105;

// A record back to all zeros.
void emodel_stats_reset(EModelStat& stat);
// One sample into a record. The first sample sets minimum and maximum whatever its value,
// so a real 0 counts like any other value.
void emodel_stats_add(EModelStat& stat, double sample);

class EModel {
public:
    // Impairment 0 and empty records, as before any call.
    EModel() = default;

    // Ready for a session: the G.729 preset and empty records.
    void init();
    // Ready for a call: the G.729 preset for payload type 18, else SILK at 16000 bit/s, and
    // empty records.
    void reset(int payloadType);
    // Switches the codec impairment to a preset (EModelIePreset); other indexes give 0.
    void setCodec(int presetIndex);
    // Impairment 0, as after the engine was torn down.
    void clearCodec();

    // One sample: burst statistic of the jitter buffer, round trip in ms, loss in percent.
    // Returns the R of the sample.
    double update(double burstStatistic, double roundTripMs, double lossPercent);

    EModelStatistics stats() const { return stats_; }
    double ie() const { return ie_; }

private:
    double ie_ = 0.0;
    EModelStatistics stats_;
};

}  // namespace qx_media_engine
