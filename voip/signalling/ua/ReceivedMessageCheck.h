#pragma once
// What a user agent checks on a received SIP message before its transactions see it, with
// the answer the SIP standard gives to a request that fails: 400 for a bad or doubled
// required header, a CSeq number of 2^31 or more, a CSeq method other than the request's,
// a Content-Length that is not a number, negative, beyond the body received or missing
// before a body, a Content-Type twice in one field block of a multipart message (its header
// section or a body part); 416 for a Request-URI scheme other than sip or sips; 505 for a SIP
// version other than 2.0; 501 for a method the stack does not know; 400 "Bad Expires" for a
// SUBSCRIBE whose Expires is not delta-seconds; 420 for a Require naming an option tag the
// stack does not support (its answer names them in Unsupported; an ACK or a CANCEL is never
// refused for one). A request that cannot be answered (no readable Via, From, To, Call-ID or
// CSeq method), an ACK, and a response that fails are dropped instead. Valid messages pass
// untouched.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "voip/signalling/ua/RawSipMessage.h"

namespace ua {

struct MessageCheck {
    enum class Action { Accept, Refuse, Drop };
    Action action = Action::Accept;
    int status = 0;           // Refuse: the answer's status
    std::string reason;       // Refuse: its reason phrase; Drop: why, for the log
    std::size_t length = 0;   // Accept: the message's bytes (octets after the body left out)
    bool answerable = false;  // a request with Via, From, To, Call-ID and CSeq method readable
};

MessageCheck check_received_message(std::string_view text);

// A delta-seconds value (Expires, RFC 3261 25.1): digits alone, leading zeros allowed, from 0
// to 2^32 - 1. Nothing for any other text.
std::optional<std::uint32_t> delta_seconds(std::string_view text);

// A multipart message with a Content-Type twice in one field block: the SIP parser loses the
// memory of such a body part's first type on every parse, so nothing hands it such a text.
bool content_type_doubled_in_a_block(std::string_view text);

// The option tags of the message's Require fields that the stack does not support, each
// once, as written.
std::vector<std::string> unsupported_option_tags(const RawSipMessage& message);

// The answer to a refused request, built from what was received: status line with the
// reason phrase, every Via field, From, To (with toTag added when it has no tag), Call-ID
// and CSeq as received, the Unsupported option tags of a 420, a Reason header,
// Content-Length 0.
std::string refusal_answer(std::string_view request, int status, const std::string& reason,
                           const std::string& toTag);

// Names the transaction of a received request (top Via, Call-ID, CSeq), so a retransmitted
// refused request gets the answer its first copy got.
std::string refusal_key(std::string_view request);

} // namespace ua
