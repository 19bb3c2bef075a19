#pragma once
// Which kind of connection the device has: 1 Wi-Fi, 2 another route to the internet, 0 none.
// The Linux monitor reads the routing table: a default route through a wireless interface is
// Wi-Fi (even when another default route exists), any other default route is "other".
// Tests install a FixedReachability.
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

    // Thread-safe. setShared(nullptr) goes back to a LinuxReachability on the real files.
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
    // Interfaces with a default route that is up (IPv4 and IPv6; loopback skipped).
    std::vector<std::string> defaultRouteInterfaces() const;
    bool isWireless(const std::string& interface) const;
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

} // namespace platform
