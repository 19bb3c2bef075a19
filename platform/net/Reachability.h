#pragma once
// Which kind of connection the device has: 1 Wi-Fi, 2 another route to the internet, 0 none.
// On Linux the unmetered local network stands for Wi-Fi: a default route through a wired or
// wireless interface is 1 (even when another default route exists), a default route only
// through mobile broadband (wwan, ppp, a USB modem, or a tunnel whose traffic leaves through
// one of those) is 2, where direct calls would spend mobile data. $NETPHONE_NETWORK, when it
// names a type ("wifi", "mobile" or "none"), stands in for the routes: for a host whose routes
// do not say how it reaches the servers (a container or a network namespace with loopback
// alone, the servers on it) and for tests that run the program. Tests in process install a
// FixedReachability.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class NetworkType { None = 0, WiFi = 1, Other = 2 };

class Reachability {
public:
    virtual ~Reachability() = default;
    virtual NetworkType currentType() const = 0;

    // Thread-safe. setShared(nullptr) goes back to the type $NETPHONE_NETWORK names, else to a
    // LinuxReachability on the real files.
    static std::shared_ptr<Reachability> shared();
    static void setShared(std::shared_ptr<Reachability> monitor);
};

class LinuxReachability : public Reachability {
public:
    // Files are parameters so tests can feed a routing table and a /sys/class/net tree.
    explicit LinuxReachability(std::string routeFile = "/proc/net/route",
                               std::string ipv6RouteFile = "/proc/net/ipv6_route",
                               std::string sysClassNet = "/sys/class/net");
    NetworkType currentType() const override;

private:
    enum class Link { Local, Mobile, Tunnel };
    // Interfaces with a default route that is up (IPv4 and IPv6; loopback skipped).
    std::vector<std::string> defaultRouteInterfaces() const;
    // Interfaces with any route that is up: what a tunnel's traffic can leave through.
    std::vector<std::string> routedInterfaces() const;
    Link linkOf(const std::string& interface) const;
    bool isMobileBroadband(const std::string& interface) const;
    bool isTunnel(const std::string& interface) const;
    std::string routeFile_;
    std::string ipv6RouteFile_;
    std::string sysClassNet_;
};

class FixedReachability : public Reachability {
public:
    explicit FixedReachability(NetworkType type) : type_(type) {}
    NetworkType currentType() const override { return type_.load(); }
    void setType(NetworkType type) { type_.store(type); }

private:
    std::atomic<NetworkType> type_;
};

}  // namespace platform
