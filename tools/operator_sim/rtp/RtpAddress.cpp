/*
 * Converts numeric IP text into socket addresses and compares the hosts of socket addresses,
 * treating an IPv4-mapped IPv6 address as its IPv4 form.
 */
#include "tools/operator_sim/rtp/RtpAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace operator_sim {
namespace {

// The IPv4 address of a socket address, if it has one (plain or IPv4-mapped IPv6).
bool ipv4Of(const sockaddr_storage& address, in_addr& out) {
    if (address.ss_family == AF_INET) {
        out = reinterpret_cast<const sockaddr_in&>(address).sin_addr;
        return true;
    }
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    // A mapped address ::ffff:a.b.c.d holds the IPv4 address in its last four bytes, copied out
    // from byte 12.
    if (address.ss_family == AF_INET6 && IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
        std::memcpy(&out, &v6.sin6_addr.s6_addr[12], sizeof out);
        return true;
    }
    return false;
}

}  // namespace

bool isIpAddressText(const std::string& text) {
    // A buffer sized for an IPv6 address also fits the IPv4 result.
    unsigned char buffer[sizeof(in6_addr)];
    return inet_pton(AF_INET, text.c_str(), buffer) == 1 ||
           inet_pton(AF_INET6, text.c_str(), buffer) == 1;
}

bool toSocketAddress(const std::string& ip, int port, sockaddr_storage& out, socklen_t& length) {
    out = {};
    auto& v4 = reinterpret_cast<sockaddr_in&>(out);
    // IPv4 text is tried first, then IPv6.
    if (inet_pton(AF_INET, ip.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof(sockaddr_in);
        return true;
    }
    // Cleared again, so no field from the IPv4 attempt remains.
    out = {};
    auto& v6 = reinterpret_cast<sockaddr_in6&>(out);
    if (inet_pton(AF_INET6, ip.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

bool sameHost(const sockaddr_storage& a, const sockaddr_storage& b) {
    in_addr a4{}, b4{};
    const bool aIs4 = ipv4Of(a, a4);
    const bool bIs4 = ipv4Of(b, b4);
    if (aIs4 || bIs4) return aIs4 && bIs4 && a4.s_addr == b4.s_addr;
    // Families other than IPv4 and IPv6 never match.
    if (a.ss_family != AF_INET6 || b.ss_family != AF_INET6) return false;
    return std::memcmp(&reinterpret_cast<const sockaddr_in6&>(a).sin6_addr,
                       &reinterpret_cast<const sockaddr_in6&>(b).sin6_addr, sizeof(in6_addr)) == 0;
}

}  // namespace operator_sim
