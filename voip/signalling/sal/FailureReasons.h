#pragma once
// How failed calls and registrations become a failure class, a reason, a details text and
// the code handed to the call core. The operator's server puts its real causes as fixed
// English texts into ordinary failure answers; they are matched exactly, case included.
#include <optional>
#include <string>
#include <string_view>

#include <osipparser2/osip_parser.h>

#include "voip/signalling/sal/SalTypes.h"

struct SalFailure {
    bool report = true;  // false: no failure callback (authentication, stack's own handling)
    SalCallError error = SalCallErrorUnknown;
    SalCallReason reason = SalCallReasonUnknown;
    int code = 0;                 // the code handed to the call core
    bool masquerade_via = false;  // later REGISTERs should masquerade their Via
};

// The details text of an answer: its reason phrase, and when it has a Reason header, a
// blank and the header's value. No answer gives no text.
std::optional<std::string> sal_failure_details(std::optional<std::string_view> reasonPhrase,
                                               std::optional<std::string_view> reasonHeader);
std::optional<std::string> sal_failure_details(const osip_message_t* response);

// A failed call: status 0 (or less) stands for no answer at all.
SalFailure sal_call_failure_for(int status, const std::optional<std::string>& details);
SalFailure sal_call_failure_for(const osip_message_t* response);

// A failed registration: status 0 (or less) stands for no answer at all. Only 401, 407
// and 423 are not reported (authentication and a longer period are tried instead).
SalFailure sal_registration_failure_for(int status);

// What a call or registration reports when no credentials come: forbidden, 403.
inline constexpr std::string_view kAuthenticationFailureText = "Authentication failure";
SalFailure sal_authentication_failure();

// The number after "cause=" in a Reason header value, read up to the first non-digit or
// the end: -2 without a value, -6 without "cause=" or with a number too large for a cause;
// no digits at all give 0.
int reason_cause_value(const char* reasonValue);
