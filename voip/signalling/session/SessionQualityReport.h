#pragma once
// The call-quality report that goes to the operator in the Emodel header: one line of six
// comma-separated fields, R (our side: "offer" when we called, "answer" when we were
// called), then minimum, maximum and average of MOS (M), round-trip time (T), burst ratio
// (B), packet loss (P) and codec impairment (I).
#include <string>

#include "voip/media/EModelStatistics.h"

// The empty text when the engine handed no statistics.
std::string session_quality_report(const qx_media_engine::EModelStatistics* stats,
                                   bool incomingCall);
