#pragma once
// The SIP servers this side is configured for: the addresses whose datagrams it trusts, and
// the addresses messages to a server named by a host name go to. Only this class knows how a
// server's text becomes those addresses.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "voip/signalling/ua/UdpTransport.h"

namespace ua {

class ConfiguredServers {
public:
    // The servers as "host:port", "[v6]:port" or a bare host (IPv6 without brackets
    // included); a port given means only datagrams from that port are trusted. Names are
    // looked up here, on the caller's thread, which must not hold the stack lock. Nothing
    // when one of them does not resolve.
    static std::optional<ConfiguredServers> resolve(const std::vector<std::string>& servers,
                                                    int family);

    bool empty() const { return trusted_.empty(); }
    // A datagram from that address comes from a configured server.
    bool trusts(const SocketAddress& from) const;
    // The address (of the socket's family) messages to the server named by that host go to;
    // false when no configured server is named so.
    bool addressOf(const std::string& host, int family, SocketAddress& out) const;

private:
    std::vector<std::pair<SocketAddress, bool>> trusted_;       // address, port matters
    std::vector<std::pair<std::string, SocketAddress>> names_;  // name, its address
};

}  // namespace ua
