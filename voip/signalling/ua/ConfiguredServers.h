#pragma once
// The SIP servers this side is configured for. Each has one address, of the stack socket's
// family: the address messages to it go to and whose datagrams are trusted as its. A server
// given by a numeric address has it at once; one named by a host name takes it from the name's
// look-up, made on the resolver and answered later, and keeps it while a new look-up of the
// name runs, or fails. Only this class knows how a server's text becomes those addresses.
#include <optional>
#include <string>
#include <vector>

#include "voip/signalling/ua/UdpTransport.h"

namespace ua {

class ConfiguredServers {
public:
    // The servers as "host:port", "[v6]:port" or a bare host (IPv6 without brackets
    // included); a port given means only datagrams from that port are trusted. Nothing is
    // looked up here. Nothing when one of them is no host.
    static std::optional<ConfiguredServers> parse(const std::vector<std::string>& servers);

    bool empty() const { return servers_.empty(); }
    // The servers named by host names (not addresses), each once: what is to be looked up.
    std::vector<std::string> names() const;
    // A server named so keeps the address it had among the earlier servers until its name's
    // new look-up answers.
    void keepAddressesOf(const ConfiguredServers& earlier);
    // The look-up of that name answered with this address (port 0): the servers named so move
    // there, for sending and trust together. True when one of them was somewhere else.
    bool take(const std::string& name, const SocketAddress& address);

    // A datagram from that address comes from a configured server.
    bool trusts(const SocketAddress& from) const;
    // A configured server is named by that host name.
    bool names(const std::string& host) const;
    // The address (of that family) messages to the server named by that host go to; false
    // when no configured server is named so or its name has not answered yet.
    bool addressOf(const std::string& host, int family, SocketAddress& out) const;

private:
    struct Server {
        std::string host;  // as configured: an address or a name
        int port = 0;
        bool portMatters = false;
        bool named = false;
        SocketAddress address;  // empty until a named server's first look-up answers
    };
    std::vector<Server> servers_;
};

}  // namespace ua
