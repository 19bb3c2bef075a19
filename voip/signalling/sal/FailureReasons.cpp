/*
 * Maps SIP failure responses to the library's error, reason and reported code. Matching is on
 * status and on phrases found in the reason phrase plus the Reason header. sal_failure_details
 * joins those two texts, which the response-based overload then hands to sal_call_failure_for.
 * Statuses that the authentication steps or retries handle come back as not reported.
 * reason_cause_value reads the cause number out of a Reason header value.
 */
#include "voip/signalling/sal/FailureReasons.h"

#include <charconv>
#include <cstring>

namespace {

bool contains(const std::optional<std::string>& text, std::string_view part) {
    return text && text->find(part) != std::string::npos;
}

// Builds a SalFailure with report set to true and masquerade_via set to false.
SalFailure failure(SalCallError error, SalCallReason reason, int code) {
    return SalFailure{true, error, reason, code, false};
}

// A default SalFailure with report off. Callers use it for statuses they handle themselves, such
// as challenges.
SalFailure not_reported() {
    SalFailure result;
    result.report = false;
    return result;
}

// The value of the first Reason header, if any.
std::optional<std::string_view> reason_header(const osip_message_t* response) {
    osip_header_t* header = nullptr;
    osip_message_header_get_byname(response, "reason", 0, &header);
    if (!header) return std::nullopt;
    // A Reason header with no value gives an empty view, not nullopt, so the details still gain
    // the separating space.
    return header->hvalue ? std::string_view(header->hvalue) : std::string_view();
}

} // namespace

std::optional<std::string> sal_failure_details(std::optional<std::string_view> reasonPhrase,
                                               std::optional<std::string_view> reasonHeader) {
    // The result is never nullopt here. Reason phrase "Forbidden" with header "Q.850;cause=16"
    // gives "Forbidden Q.850;cause=16". A missing phrase with a header present gives a leading
    // space.
    std::string text(reasonPhrase.value_or(std::string_view()));
    if (reasonHeader) {
        text += ' ';
        text += *reasonHeader;
    }
    return text;
}

std::optional<std::string> sal_failure_details(const osip_message_t* response) {
    if (!response) return std::nullopt;
    std::optional<std::string_view> phrase;
    if (response->reason_phrase) phrase = std::string_view(response->reason_phrase);
    return sal_failure_details(phrase, reason_header(response));
}

SalFailure sal_call_failure_for(int status, const std::optional<std::string>& details) {
    // Zero or negative means no response arrived, and the reported code is 0.
    if (status <= 0) return failure(SalCallErrorNoResponse, SalCallReasonUnknown, 0);
    switch (status) {
        case 400: return failure(SalCallErrorUnknown, SalCallReasonUnknown, 400);
        case 401:
        case 407: return not_reported();
        case 403:
            // The balance text is tested before "Forbidden", so details that contain both report
            // no balance, with code 402.
            if (contains(details, "balance is not enough"))
                return failure(SalCallErrorFailure, SalCallReasonNoBalance, 402);
            if (contains(details, "Forbidden"))
                return failure(SalCallErrorFailure, SalCallReasonForbidden, 403);
            // A 403 that mentions neither phrase is treated as a failed proxy authentication.
            return failure(SalCallErrorFailure, SalCallReasonProxyAuthFailed, 403);
        case 404: return failure(SalCallErrorFailure, SalCallReasonNotFound, 404);
        case 415: return failure(SalCallErrorFailure, SalCallReasonMedia, 415);
        case 422: return not_reported();
        case 440:
        // Both statuses are reported as 530.
        case 503: return failure(SalCallErrorFailure, SalCallReasonServerUnreachable, 530);
        case 480: return failure(SalCallErrorFailure, SalCallReasonTemporarilyUnavailable, 480);
        case 486: return failure(SalCallErrorFailure, SalCallReasonBusy, 486);
        case 487:
            if (contains(details, "User Invalid") || contains(details, "Inconpetncia"))
                return failure(SalCallErrorFailure, SalCallReasonAccountExpired, 503);
            return failure(SalCallErrorFailure, SalCallReasonUnknown, 487);
        case 488:
        case 499:
            if (contains(details, "User Freeze"))
                return failure(SalCallErrorFailure, SalCallReasonAccountFrozen, 502);
            // The status stays as received, 488 or 499.
            return failure(SalCallErrorFailure, SalCallReasonNotAcceptable, status);
        case 600: return failure(SalCallErrorFailure, SalCallReasonDoNotDisturb, 600);
        case 603: return failure(SalCallErrorFailure, SalCallReasonDeclined, 603);
        default: return failure(SalCallErrorFailure, SalCallReasonUnknown, status);
    }
}

SalFailure sal_call_failure_for(const osip_message_t* response) {
    if (!response) return sal_call_failure_for(0, std::nullopt);
    return sal_call_failure_for(response->status_code, sal_failure_details(response));
}

SalFailure sal_registration_failure_for(int status) {
    // Unlike a call, a registration with no response reports 408.
    if (status <= 0) return failure(SalCallErrorNoResponse, SalCallReasonUnknown, 408);
    switch (status) {
        case 401:
        case 407:
        case 423: return not_reported();
        case 403: return failure(SalCallErrorFailure, SalCallReasonForbidden, 403);
        case 408: return failure(SalCallErrorNoResponse, SalCallReasonUnknown, 408);
        case 606: {
            SalFailure result = failure(SalCallErrorUnknown, SalCallReasonUnknown, 606);
            // Only a 606 sets this flag.
            result.masquerade_via = true;
            return result;
        }
        default: return failure(SalCallErrorUnknown, SalCallReasonUnknown, status);
    }
}

SalFailure sal_authentication_failure() {
    return failure(SalCallErrorFailure, SalCallReasonForbidden, 403);
}

int reason_cause_value(const char* reasonValue) {
    // Returns -2 without text, -6 without "cause=" or when the number overflows an int, and 0 when
    // no digits follow.
    if (!reasonValue) return -2;
    const char* cause = std::strstr(reasonValue, "cause=");
    if (!cause) return -6;
    // The number counts also when no ';' follows it: a cause may be the header's last
    // parameter ("SIP;cause=550", as RFC 3326 allows), and a BYE or CANCEL carrying such a
    // header ends the call for that cause (550: no balance), not for an unknown one.
    std::string_view rest(cause + std::strlen("cause="));
    std::size_t start = 0;
    while (start < rest.size() && (rest[start] == ' ' || rest[start] == '\t')) ++start;
    std::size_t end = start;
    while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
    if (end == start) return 0;
    int value = 0;
    const auto [ptr, ec] = std::from_chars(rest.data() + start, rest.data() + end, value);
    if (ec != std::errc()) return -6;
    return value;
}
