/*
 * Runs the resolver program for one ENUM domain and turns its printed NAPTR answer into SIP
 * addresses. The domain is checked again first, the program is run as "program -t naptr domain"
 * with its output captured, a non-zero exit counts as failure, and parse_naptr_answer takes the
 * addresses out of the text.
 */
#include "voip/signalling/core/EnumLookup.h"

#include "voip/signalling/core/CommandCapture.h"
#include "voip/signalling/core/EnumDomain.h"
#include "voip/signalling/core/NaptrAnswer.h"
#include "voip/signalling/sal/CoreLog.h"

int enum_lookup(std::string_view enumDomain, std::vector<std::string>& result,
                std::string_view program) {
    // Cleared first, so every -1 return leaves result empty.
    result.clear();
    if (!enum_domain_is_valid(enumDomain)) {
        core_error("Refusing ENUM lookup of [%s]: not an ENUM domain.",
                   std::string(enumDomain).c_str());
        return -1;
    }
    std::string answer;
    int exitStatus = 0;
    const std::vector<std::string> argv = {std::string(program), "-t", "naptr",
                                           std::string(enumDomain)};
    // A false return is taken as the program not starting; its exit status is checked on its own
    // below.
    if (!run_command_capture(argv, answer, &exitStatus)) {
        core_error("Could not spawn the 'host' command.");
        return -1;
    }
    if (exitStatus != 0) {
        core_error("Host exited with %i error status.", exitStatus);
        return -1;
    }
    core_message("Answer received from dns (err=%i): %s", exitStatus, answer.c_str());

    // An Unterminated result already holds no addresses, so no partial list ever reaches result.
    NaptrParseResult parsed = parse_naptr_answer(answer);
    switch (parsed.status) {
        case NaptrParseStatus::NoSipAddress:
            core_error("No sip address found in dns naptr answer.");
            return -1;
        case NaptrParseStatus::Unterminated:
            core_error("Parse error in enum_lookup().");
            return -1;
        case NaptrParseStatus::Ok:
            break;
    }
    result = std::move(parsed.addresses);
    // The count is at most kEnumMaxResults, so the cast to int cannot overflow.
    return static_cast<int>(result.size());
}
