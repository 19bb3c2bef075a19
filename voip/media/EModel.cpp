/*
 * Holds the call's codec impairment and its running statistics. Each update turns one report's
 * round trip, loss and burst statistic into path parameters, computes R with EModelFormula and
 * adds the MOS and inputs to the records. init or reset chooses the impairment, and setCodec or
 * clearCodec changes it later. The impairment in use also selects the loss table used for Bpl.
 */
#include "voip/media/EModel.h"

#include "voip/media/EModelFormula.h"

namespace qx_media_engine {

void emodel_stats_reset(EModelStat& stat) { stat = EModelStat{}; }

// A count of 0 or below starts over, and the sample replaces sum, minimum and maximum. Samples 0
// then 3 give count 2, average 1.5, minimum 0 and maximum 3.
void emodel_stats_add(EModelStat& stat, double sample) {
    const bool first = stat.count <= 0;
    stat.count = first ? 1 : stat.count + 1;
    stat.sum = first ? sample : stat.sum + sample;
    stat.average = stat.sum / stat.count;
    stat.last = sample;
    if (first || sample < stat.minimum) stat.minimum = sample;
    if (first || sample > stat.maximum) stat.maximum = sample;
}

void EModel::init() { reset(kPayloadTypeG729); }

void EModel::reset(int payloadType) {
    // Any payload type other than 18, including 105, selects the SILK 16000 preset.
    ie_ = payloadType == kPayloadTypeG729 ? kEModelIePresets[EModelIeG729]
                                          : kEModelIePresets[EModelIeSilk16000];
    stats_ = EModelStatistics{};
}

void EModel::setCodec(int presetIndex) { ie_ = emodel_ie_preset(presetIndex); }

void EModel::clearCodec() { ie_ = 0.0; }

double EModel::update(double burstStatistic, double roundTripMs, double lossPercent) {
    EModelPathParams path = emodel_default_path_params();
    const EModelTerminalParams terminal = emodel_default_terminal_params();
    // The one-way delays are half the round trip. A 200 ms round trip gives T = Ta = 100, which is
    // not above 100, so it adds no absolute-delay impairment.
    path.Tr = roundTripMs;
    path.T = roundTripMs / 2;
    path.Ta = roundTripMs / 2;
    path.Ppl = lossPercent;
    path.Bpl = emodel_bpl_for_loss(lossPercent, ie_);
    path.BurstR = emodel_burst_r(lossPercent, burstStatistic);

    // emodel_compute clamps its own copies, so the records keep the raw inputs. A 40 % loss is
    // computed as 30 but recorded as 40.
    const double r = emodel_compute(ie_, path, terminal, kEModelAdvantage);
    emodel_stats_add(stats_.mos, emodel_r_to_mos(r));
    emodel_stats_add(stats_.ppl, lossPercent);
    emodel_stats_add(stats_.tr, roundTripMs);
    emodel_stats_add(stats_.ie, ie_);
    emodel_stats_add(stats_.burstR, path.BurstR);
    return r;
}

}  // namespace qx_media_engine
