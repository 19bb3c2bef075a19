/*
 * Fills a format's first placeholder with a text, and reads a named text file from the main
 * bundle.
 */
#include "more/MoreTexts.h"

#include "platform/foundation/Bundle.h"

namespace more_texts {

std::string formatWithText(const std::string& format, const std::string& text) {
    std::string out = format;
    // Only the first "%@" is replaced. A format without one comes back unchanged.
    const std::size_t at = out.find("%@");
    if (at != std::string::npos) out.replace(at, 2, text);
    return out;
}

std::string bundleText(const std::string& name) {
    return platform::Bundle::main().textForResource(name, "").value_or(std::string());
}

}  // namespace more_texts
