#include "voip/signalling/ua/ConfiguredServers.h"

#include <algorithm>
#include <cstdlib>

namespace ua {

std::optional<ConfiguredServers> ConfiguredServers::resolve(const std::vector<std::string>& servers,
                                                            int family) {
    ConfiguredServers resolved;
    for (const std::string& server : servers) {
        std::string host = server;
        int port = 0;
        bool portMatters = false;
        if (!host.empty() && host.front() == '[') {
            const std::size_t close = host.find(']');
            if (close == std::string::npos) return std::nullopt;
            if (close + 1 < host.size() && host[close + 1] == ':') {
                port = std::atoi(host.c_str() + close + 2);
                portMatters = true;
            }
            host = host.substr(1, close - 1);
        } else if (std::count(host.begin(), host.end(), ':') == 1) {
            const std::size_t colon = host.find(':');
            port = std::atoi(host.c_str() + colon + 1);
            portMatters = true;
            host = host.substr(0, colon);
        }
        SocketAddress address;
        if (!resolve_address(host, port, AF_UNSPEC, address)) return std::nullopt;
        resolved.trusted_.emplace_back(address, portMatters);
        SocketAddress numeric;
        if (numeric_address(host, port, AF_UNSPEC, numeric)) continue;
        // What messages to the server are sent to: an address of the socket's family.
        SocketAddress sendable = address;
        if (sendable.storage.ss_family == family || resolve_address(host, port, family, sendable))
            resolved.names_.emplace_back(host, sendable);
    }
    return resolved;
}

bool ConfiguredServers::trusts(const SocketAddress& from) const {
    for (const auto& [server, portMatters] : trusted_) {
        if (server.sameHost(from) && (!portMatters || server.port() == from.port())) return true;
    }
    return false;
}

bool ConfiguredServers::addressOf(const std::string& host, int family, SocketAddress& out) const {
    const auto server = std::find_if(names_.begin(), names_.end(),
                                     [&](const auto& entry) { return entry.first == host; });
    if (server == names_.end() || server->second.storage.ss_family != family) return false;
    out = server->second;
    return true;
}

}  // namespace ua
