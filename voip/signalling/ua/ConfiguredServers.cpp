/*
 * Turns the configured server texts into Server entries and keeps, for each, the one address
 * messages go to and datagrams are trusted from. parse splits each text into host and port, fixes
 * a numeric host's address at once and marks any other host as a name. names gives what is to be
 * looked up, keepAddressesOf carries known addresses over to a new list, and take fills in answers
 * as they come. trusts, names(host) and addressOf only read what those stored.
 */
#include "voip/signalling/ua/ConfiguredServers.h"

#include <algorithm>
#include <cstdlib>

namespace ua {

std::optional<ConfiguredServers> ConfiguredServers::parse(const std::vector<std::string>& servers) {
    ConfiguredServers parsed;
    for (const std::string& text : servers) {
        Server server;
        server.host = text;
        // A leading bracket means an IPv6 host with an optional port after the closing bracket:
        // "[::1]:5070" gives host "::1" and port 5070.
        if (!server.host.empty() && server.host.front() == '[') {
            const std::size_t close = server.host.find(']');
            if (close == std::string::npos) return std::nullopt;
            if (close + 1 < server.host.size() && server.host[close + 1] == ':') {
                // atoi reads only leading digits and gives 0 when none follow the colon; ports
                // above 65535 are refused below.
                server.port = std::atoi(server.host.c_str() + close + 2);
                server.portMatters = true;
            }
            server.host = server.host.substr(1, close - 1);
        } else if (std::count(server.host.begin(), server.host.end(), ':') == 1) {
            const std::size_t colon = server.host.find(':');
            server.port = std::atoi(server.host.c_str() + colon + 1);
            server.portMatters = true;
            server.host = server.host.substr(0, colon);
        }
        // One bad entry rejects the whole list. "[]" or ":5060" leaves an empty host, and "-1" or
        // 70000 puts the port out of range.
        if (server.host.empty() || server.port < 0 || server.port > 65535) return std::nullopt;
        // numeric_address succeeds only for a literal address, which is stored now. Any other host
        // is a name whose address arrives through take.
        server.named = !numeric_address(server.host, server.port, AF_UNSPEC, server.address);
        parsed.servers_.push_back(std::move(server));
    }
    return parsed;
}

std::vector<std::string> ConfiguredServers::names() const {
    std::vector<std::string> found;
    for (const Server& server : servers_) {
        // The linear search keeps first-seen order and skips repeats, so two servers with the same
        // name cause one look-up.
        if (server.named && std::find(found.begin(), found.end(), server.host) == found.end())
            found.push_back(server.host);
    }
    return found;
}

void ConfiguredServers::keepAddressesOf(const ConfiguredServers& earlier) {
    for (Server& server : servers_) {
        if (!server.named) continue;
        const auto known =
            std::find_if(earlier.servers_.begin(), earlier.servers_.end(), [&](const Server& old) {
                return old.named && old.host == server.host && !old.address.empty();
            });
        // Only an earlier entry of the same name that already had an address counts. Its host is
        // given the new entry's port, since the port may differ in the new list.
        if (known != earlier.servers_.end()) server.address = known->address.withPort(server.port);
    }
}

bool ConfiguredServers::take(const std::string& name, const SocketAddress& address) {
    bool moved = false;
    for (Server& server : servers_) {
        if (!server.named || server.host != name) continue;
        const SocketAddress now = address.withPort(server.port);
        // A first answer (no address yet) or the same host again does not count as a move; only a
        // change of host does.
        moved = moved || (!server.address.empty() && !server.address.sameHost(now));
        server.address = now;
    }
    return moved;
}

bool ConfiguredServers::trusts(const SocketAddress& from) const {
    return std::any_of(servers_.begin(), servers_.end(), [&from](const Server& server) {
        // A server with no address yet trusts nothing. The port is compared only when one was
        // configured.
        return !server.address.empty() && server.address.sameHost(from) &&
               (!server.portMatters || server.address.port() == from.port());
    });
}

bool ConfiguredServers::names(const std::string& host) const {
    return std::any_of(servers_.begin(), servers_.end(), [&host](const Server& server) {
        return server.named && server.host == host;
    });
}

bool ConfiguredServers::addressOf(const std::string& host, int family, SocketAddress& out) const {
    const auto server = std::find_if(servers_.begin(), servers_.end(), [&](const Server& entry) {
        return entry.named && entry.host == host && !entry.address.empty();
    });
    // The first entry of that name with an address decides. Its family must match the one asked
    // for, else false.
    if (server == servers_.end() || server->address.storage.ss_family != family) return false;
    out = server->address;
    return true;
}

}  // namespace ua
