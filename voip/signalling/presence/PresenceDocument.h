#pragma once
// The presence document sent in NOTIFY and PUBLISH bodies, in one of three styles: PIDF,
// XPIDF, or the MSN dialect of XPIDF. One element a line, no indentation.
//
// The contact text (our own address) is escaped wherever it appears. A document that does
// not fit the caller's buffer is refused rather than cut: a cut document is not XML, and a
// peer would read it as garbage instead of as our status.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "voip/signalling/presence/PresenceStyle.h"

// Room for a document, its terminator included, in a NOTIFY and in a PUBLISH.
constexpr std::size_t kPresenceNotifyBodySize = 1000;
constexpr std::size_t kPresencePublishBodySize = 1024;

// The document type identifiers that tell the XPIDF dialects apart.
constexpr std::string_view kXpidfPublicId = "-//IETF//DTD RFCxxxx XPIDF 1.0//EN";
constexpr std::string_view kMsnPresenceSystemId =
    "http://schemas.microsoft.com/2002/09/sip/presence";

// The document for `status` (CoreOnlineStatus numbers; unknown values read as offline),
// or nullopt when `contact` holds characters XML cannot carry or the document needs more
// than `bufferSize` - 1 bytes.
std::optional<std::string> mk_presence_body(int status, std::string_view contact,
                                            PresenceStyle style, std::size_t bufferSize);
