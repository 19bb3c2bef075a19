/*
 * Holds the process-wide presence style in one atomic and maps a style to its content type.
 */
#include "voip/signalling/presence/PresenceStyle.h"

#include <atomic>

namespace {
std::atomic<int>& current_style() {
    // A function-local static is initialised on first call, so a read during another file's static
    // initialisation still sees PIDF.
    static std::atomic<int> style{PresenceStylePidf};
    return style;
}
}  // namespace

std::string_view presence_content_type(PresenceStyle style) {
    return style == PresenceStylePidf ? "application/pidf+xml" : "application/xpidf+xml";
}

PresenceStyle presence_style() {
    return static_cast<PresenceStyle>(current_style().load(std::memory_order_relaxed));
}

void presence_style_set(PresenceStyle style) {
    current_style().store(style, std::memory_order_relaxed);
}

void presence_style_reset() { presence_style_set(PresenceStylePidf); }
