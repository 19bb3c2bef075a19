#pragma once
// Network helpers of the call core: the local address the default route uses, STUN server
// addresses and resolver timing.
#include <sys/socket.h>

#include <string>

// The local address the system would use to reach a fixed documentation address of that
// family (AF_INET or AF_INET6), found by connecting a UDP socket; nothing is sent. With a
// target (a numeric address) that address is used instead. Returns 0 with the numeric
// address in result, or -1 with result empty: an address that cannot be found is reported,
// never guessed.
int local_ip_via_connect(int family, std::string& result, const char* target = nullptr);

// "host[:port]" (port 3478 when absent) resolved for IPv4 UDP; 0 with the first address,
// or -1 (also for a text over 1023 characters).
int stun_server_to_address(const std::string& server, sockaddr_storage& address,
                           socklen_t& addressLength);

// The system resolver with a 2 s retransmission interval and 2 retries.
void resolver_setup();
