#pragma once
// The 13-byte keep-alive datagram that tells the operator's server which subscriber is
// still behind an address: the keep-alive prefix and the numeric user id.
#include <array>
#include <cstdint>
#include <string_view>

#include "voip/signalling/ua/SipWireFormat.h"

namespace ua {

using KeepAliveBytes = std::array<std::uint8_t, wire::kKeepAliveSize>;

// The decimal number at the start of the user part of a SIP identity ("sip:8613...@host"):
// leading digits as the C library reads them, 0 when there are none, when the identity does
// not parse, or when the number does not fit a signed 64-bit integer.
std::int64_t keepalive_user_id(std::string_view identity);

// Decimal conversion of a user part alone, with the same rules.
std::int64_t keepalive_user_id_from_user(std::string_view user);

// Prefix followed by the user id, least significant byte first.
KeepAliveBytes keepalive_datagram(std::int64_t userId);

} // namespace ua
