#pragma once
// SDP bodies taken from the network go through here before libosip2's SDP parser sees them:
// that parser reads beyond the end of some malformed bodies (an "m=" line without formats at
// the very end, for one), so a body is first checked line by line and rewritten with CRLF
// line ends. Everything in this library that parses received SDP uses parse_sdp().
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "voip/signalling/ua/Osip.h"

namespace ua {

struct SdpDeleter {
    void operator()(sdp_message_t* sdp) const { sdp_message_free(sdp); }
};
using SdpPtr = std::unique_ptr<sdp_message_t, SdpDeleter>;

// The body with every line "<letter>=<value>" ending in CRLF, or none when a line does not
// have that form, holds a control character, or an o=, c= or m= line lacks its fields.
std::optional<std::string> normalise_sdp(std::string_view body);

// The parsed body, or null when it is not acceptable SDP.
SdpPtr parse_sdp(std::string_view body);

} // namespace ua
