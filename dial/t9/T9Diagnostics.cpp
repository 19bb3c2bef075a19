/*
 * Sends each T9 consistency report to the shared logger as a warning tagged T9.
 */
#include "dial/t9/T9Diagnostics.h"

#include "platform/foundation/Logger.h"

namespace t9 {
void diagnostic(const std::string& text) { platform::Logger::shared().warning("T9", text); }
}
