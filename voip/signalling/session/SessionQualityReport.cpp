/*
 * Builds the Emodel header text from the engine's statistics: a role field, then one quoted
 * min,max,avg field per statistic, each formatted by field.
 */
#include "voip/signalling/session/SessionQualityReport.h"

#include <cstdio>

namespace {

// "<name>=\"min,max,avg\"" with the given number of decimals.
std::string field(const char* name, const qx_media_engine::EModelStat& stat, int decimals) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%s=\"%.*f,%.*f,%.*f\"", name, decimals, stat.minimum,
                  decimals, stat.maximum, decimals, stat.average);
    return buffer;
}

}  // namespace

std::string session_quality_report(const qx_media_engine::EModelStatistics* stats,
                                   bool incomingCall) {
    if (stats == nullptr) return {};
    std::string report = incomingCall ? "R=\"answer\"" : "R=\"offer\"";
    report += ',' + field("M", stats->mos, 2);
    report += ',' + field("T", stats->tr, 1);
    report += ',' + field("B", stats->burstR, 2);
    report += ',' + field("P", stats->ppl, 2);
    report += ',' + field("I", stats->ie, 1);
    return report;
}
