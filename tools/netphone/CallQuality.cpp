/*
 * Keeps the latest quality statistics block the media engine reported, behind a mutex, and turns
 * it into console text. The engine's callback hands each block to the shared instance, which
 * replaces the one before. last() copies the block out under the lock, so summary() and
 * latestReport() each work on one snapshot. summary() also rates the call through the E-model
 * computation in rating().
 */
#include "tools/netphone/CallQuality.h"

#include <cstdio>

#include "voip/media/EModelFormula.h"
#include "voip/media/MediaEngineTypes.h"

CallQuality& CallQuality::shared() {
    static CallQuality quality;
    return quality;
}

void CallQuality::onEngineEvent(int type, int, const void* data) {
    // Other event types, and a quality event without its block, are ignored; the middle argument
    // is never read.
    if (type != qx_media_engine::MediaEventQualityStats || data == nullptr) return;
    shared().record(*static_cast<const qx_media_engine::EModelStatistics*>(data));
}

void CallQuality::record(const qx_media_engine::EModelStatistics& stats) {
    std::lock_guard lock(mutex_);
    last_ = stats;
}

std::optional<qx_media_engine::EModelStatistics> CallQuality::last() const {
    std::lock_guard lock(mutex_);
    return last_;
}

double CallQuality::rating(const qx_media_engine::EModelStatistics& stats) {
    using namespace qx_media_engine;
    const double ie = stats.ie.last;
    EModelPathParams path = emodel_default_path_params();
    path.Ppl = stats.ppl.average;
    path.Tr = stats.tr.average;
    // The one-way delays are taken as half the average round trip: an 18 ms round trip gives Ta =
    // T = 9 ms.
    path.Ta = stats.tr.average / 2;
    path.T = stats.tr.average / 2;
    path.Bpl = emodel_bpl_for_loss(stats.ppl.average, ie);
    // Without any burst-ratio sample the ratio stays 1.
    path.BurstR = stats.burstR.count > 0 ? stats.burstR.average : 1;
    return emodel_compute(ie, path, emodel_default_terminal_params(), kEModelAdvantage);
}

std::string CallQuality::summary() const {
    const auto stats = last();
    // A block whose MOS count is zero is treated like no block at all.
    if (!stats || stats->mos.count == 0) return "quality: no report from the media engine";
    char line[320];
    std::snprintf(line, sizeof line,
                  "quality: R %.1f, MOS %.2f (min %.2f, max %.2f), loss %.2f %% (max %.2f %%), "
                  "round trip %.0f ms, burst ratio %.2f, codec impairment %.1f, %d reports",
                  rating(*stats), stats->mos.average, stats->mos.minimum, stats->mos.maximum,
                  stats->ppl.average, stats->ppl.maximum, stats->tr.average, stats->burstR.average,
                  stats->ie.last, stats->mos.count);
    return line;
}

std::string CallQuality::latestReport() const {
    const auto stats = last();
    if (!stats || stats->mos.count == 0) return {};
    char line[160];
    std::snprintf(line, sizeof line, "MOS %.2f, round trip %.0f ms, burst ratio %.2f",
                  stats->mos.last, stats->tr.last, stats->burstR.last);
    return line;
}
