#pragma once
// Conversion between media descriptions and SDP as libosip2 parses and prints it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <osipparser2/osip_port.h>
#include <osipparser2/sdp_message.h>
#include <ortp/payloadtype.h>
#include <ortp/rtpprofile.h>

#include "voip/signalling/sal/SalMediaDescription.h"

struct SdpMessageDeleter {
    void operator()(sdp_message_t* sdp) const { sdp_message_free(sdp); }
};
using SdpMessagePtr = std::unique_ptr<sdp_message_t, SdpMessageDeleter>;

// The SDP of a description, or null (with an error line in the log) when the description
// cannot be printed: a text over its field size or holding blanks or control characters
// where SDP has a token, an "other" stream without name, a payload number outside 0-127 or
// a payload type without mime type.
SdpMessagePtr media_description_to_sdp(const SalMediaDescription& md);

// Fills md (reset first) from a parsed SDP. Payloads without rtpmap are looked up in the
// profile (the library's own when none is given). Returns 0, or -1 when the SDP cannot be
// taken as it is: an address over 63 characters, an "other" media name over 31, a port
// that is not a number from 0 to 65535; md is then left empty. Single lines that make no
// sense (payload numbers outside 0-127, strange attributes, crypto keys over 40
// characters) are logged and skipped.
int sdp_to_media_description(const sdp_message_t* sdp, SalMediaDescription& md,
                             const RtpProfile* profile = nullptr);

// Parsed SDP text, or null when libosip2 does not take it or the text holds a zero byte.
SdpMessagePtr sdp_message_from_text(std::string_view text);
// The message as text, or nothing when libosip2 cannot print it.
std::optional<std::string> sdp_message_text(const sdp_message_t* sdp);

// Both steps at once.
std::optional<std::string> sal_media_description_to_sdp_text(const SalMediaDescription& md);
SalMediaDescriptionPtr sal_media_description_from_sdp_text(std::string_view text,
                                                           const RtpProfile* profile = nullptr);
