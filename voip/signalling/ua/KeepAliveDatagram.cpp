/*
 * Derives the numeric user id from the user part of a SIP identity and packs it into the
 * fixed-size keep-alive datagram, after the wire prefix.
 */
#include "voip/signalling/ua/KeepAliveDatagram.h"

#include <algorithm>
#include <limits>
#include <string>

#include "voip/signalling/ua/Osip.h"

namespace ua {

std::int64_t keepalive_user_id_from_user(std::string_view user) {
    std::size_t i = 0;
    while (i < user.size() && (user[i] == ' ' || (user[i] >= '\t' && user[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < user.size() && (user[i] == '+' || user[i] == '-')) {
        negative = user[i] == '-';
        ++i;
    }
    // Accumulate as a negative number so that the most negative value is reachable too.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (; i < user.size() && user[i] >= '0' && user[i] <= '9'; ++i) {
        const int digit = user[i] - '0';
        if (value < (kMin + digit) / 10) return 0;  // beyond 64 bits: no id rather than a wrong one
        // Worked example: "8613" runs 0, -8, -86, -861, -8613, and the sign flip gives 8613.
        // "9223372036854775808" reaches the minimum, which has no positive counterpart, so it
        // returns 0.
        value = value * 10 - digit;
    }
    if (negative) return value;
    if (value == kMin) return 0;
    return -value;
}

std::int64_t keepalive_user_id(std::string_view identity) {
    const std::string text(identity);
    osip_from_t* from = nullptr;
    if (osip_from_init(&from) != OSIP_SUCCESS) return 0;
    std::int64_t id = 0;
    if (osip_from_parse(from, text.c_str()) == OSIP_SUCCESS && from->url != nullptr &&
        from->url->username != nullptr) {
        id = keepalive_user_id_from_user(from->url->username);
    }
    osip_from_free(from);
    return id;
}

KeepAliveBytes keepalive_datagram(std::int64_t userId) {
    KeepAliveBytes bytes{};
    std::copy(wire::kKeepAlivePrefix.begin(), wire::kKeepAlivePrefix.end(), bytes.begin());
    // A negative id goes out as its two's-complement bits. An id of 0x0102 writes 02, 01 and six
    // zero bytes at the id offset.
    auto value = static_cast<std::uint64_t>(userId);
    for (std::size_t i = 0; i < 8; ++i) {
        bytes[wire::kKeepAliveUserIdOffset + i] = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
    return bytes;
}

} // namespace ua
