#pragma once
// The style of presence documents this process writes. It starts as PIDF and follows the
// style of the NOTIFY bodies we receive, so a peer that speaks XPIDF (or the MSN dialect)
// gets its own dialect back in every later NOTIFY and PUBLISH.
#include <string_view>

enum PresenceStyle : int {
    PresenceStylePidf = 0,
    PresenceStyleXpidf = 1,
    PresenceStyleMsn = 2,
};

// "application/pidf+xml" for PIDF, "application/xpidf+xml" for the two XPIDF dialects.
std::string_view presence_content_type(PresenceStyle style);

// The process-wide style. Read and written on the core thread; kept atomic so that a
// reader elsewhere never sees a torn value.
PresenceStyle presence_style();
void presence_style_set(PresenceStyle style);
// Back to PIDF, the style at start; for tests.
void presence_style_reset();
