/*
 * Scans a resolver's printed NAPTR answer for addresses, each running from "sip:" to the next '!'.
 * Collection stops after kEnumMaxResults addresses, and a single unterminated address throws away
 * all of them.
 */
#include "voip/signalling/core/NaptrAnswer.h"

namespace {
constexpr std::string_view kNaptrAnswerSipScheme = "sip:";
}  // namespace

NaptrParseResult parse_naptr_answer(std::string_view answer) {
    NaptrParseResult result;
    std::size_t start = answer.find(kNaptrAnswerSipScheme);
    // With no "sip:" anywhere, the default status NoSipAddress is returned with no addresses.
    if (start == std::string_view::npos) return result;
    while (start != std::string_view::npos && result.addresses.size() < kEnumMaxResults) {
        const std::size_t end = answer.find('!', start);
        if (end == std::string_view::npos) {
            // A half address would send the call somewhere nobody asked for.
            result.addresses.clear();
            result.status = NaptrParseStatus::Unterminated;
            return result;
        }
        result.addresses.emplace_back(answer.substr(start, end - start));
        // The search resumes at the closing '!', so each address is taken once; anything after the
        // tenth address is never examined.
        start = answer.find(kNaptrAnswerSipScheme, end);
    }
    result.status = NaptrParseStatus::Ok;
    return result;
}
