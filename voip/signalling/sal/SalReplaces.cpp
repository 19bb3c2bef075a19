#include "voip/signalling/sal/SalReplaces.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool has_control_characters(std::string_view text) {
    for (const char c : text)
        if (std::iscntrl(static_cast<unsigned char>(c))) return true;
    return false;
}

bool same_name(std::string_view a, const char* b) {
    const std::string name(a);
    return strcasecmp(name.c_str(), b) == 0;
}

}  // namespace

std::optional<SalReplaces> SalReplaces::parse(std::string_view text) {
    if (has_control_characters(text)) return std::nullopt;
    SalReplaces result;
    std::size_t start = 0;
    bool first = true;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        const std::string_view part = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (first) {
            result.callId_ = std::string(part);
            first = false;
            continue;
        }
        const std::size_t equals = part.find('=');
        const std::string_view name = trimmed(part.substr(0, equals));
        const std::string_view value = equals == std::string_view::npos
                                           ? std::string_view()
                                           : trimmed(part.substr(equals + 1));
        if (same_name(name, "to-tag")) {
            result.toTag_ = std::string(value);
        } else if (same_name(name, "from-tag")) {
            result.fromTag_ = std::string(value);
        } else if (same_name(name, "early-only")) {
            result.earlyOnly_ = true;
        }
    }
    if (result.callId_.empty() || result.toTag_.empty() || result.fromTag_.empty())
        return std::nullopt;
    return result;
}

bool SalReplaces::names(const std::string& callId, const std::string& localTag,
                        const std::string& remoteTag) const {
    return callId == callId_ && localTag == toTag_ && remoteTag == fromTag_;
}
