#pragma once
// Checks and conversions of the addresses the RTP peer is given.
#include <string>

#include <sys/socket.h>

namespace operator_sim {

inline constexpr int kMaxRtpPort = 65535;

// Whether text is a numeric IPv4 or IPv6 address (no names, no port).
bool isIpAddressText(const std::string& text);
// The socket address of ip:port; false when ip is not a numeric address.
bool toSocketAddress(const std::string& ip, int port, sockaddr_storage& out, socklen_t& length);
// Whether two socket addresses name the same host (ports not compared); an IPv4-mapped
// IPv6 address equals its IPv4 form.
bool sameHost(const sockaddr_storage& a, const sockaddr_storage& b);

}  // namespace operator_sim
