#include "platform/net/Reachability.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace platform {

namespace {

constexpr unsigned long kRouteUp = 0x0001;      // RTF_UP
constexpr unsigned long kRouteReject = 0x0200;  // RTF_REJECT (the kernel's "unreachable" routes)

struct SharedMonitor {
    std::mutex mutex;
    std::shared_ptr<Reachability> monitor;
};

SharedMonitor& sharedMonitor() {
    static SharedMonitor state;
    return state;
}

bool parseHex(const std::string& text, unsigned long& value) {
    if (text.empty() || text.size() > 8) return false;
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value, 16);
    return error == std::errc() && ptr == end;
}

bool isAllZero(const std::string& hex) {
    return !hex.empty() && std::all_of(hex.begin(), hex.end(), [](char c) { return c == '0'; });
}

// Interface names come from files and become path parts: keep them to plain names.
bool isPlainInterfaceName(const std::string& name) {
    return !name.empty() && name.size() < 16 && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name != "lo";
}

// /proc/net/route: Iface Destination Gateway Flags RefCnt Use Metric Mask ... (hex, header line)
void addIpv4Defaults(const std::string& path, std::vector<std::string>& out) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flagsText, refCount, use, metric, mask;
        if (!(fields >> iface >> destination >> gateway >> flagsText)) continue;
        fields >> refCount >> use >> metric >> mask;
        unsigned long flags = 0;
        if (!parseHex(flagsText, flags) || !(flags & kRouteUp) || (flags & kRouteReject)) continue;
        if (destination != "00000000" || (!mask.empty() && !isAllZero(mask))) continue;
        if (isPlainInterfaceName(iface)) out.push_back(iface);
    }
}

// /proc/net/ipv6_route: dest dest_len src src_len next_hop metric refcnt use flags iface
void addIpv6Defaults(const std::string& path, std::vector<std::string>& out) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string destination, prefix, source, sourcePrefix, nextHop, metric, refCount, use,
            flagsText, iface;
        if (!(fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >>
              refCount >> use >> flagsText >> iface)) {
            continue;
        }
        unsigned long flags = 0;
        if (!parseHex(flagsText, flags) || !(flags & kRouteUp) || (flags & kRouteReject)) continue;
        if (destination.size() != 32 || !isAllZero(destination) || prefix != "00") continue;
        if (isPlainInterfaceName(iface)) out.push_back(iface);
    }
}

} // namespace

std::shared_ptr<Reachability> Reachability::shared() {
    auto& state = sharedMonitor();
    std::lock_guard lock(state.mutex);
    if (!state.monitor) state.monitor = std::make_shared<LinuxReachability>();
    return state.monitor;
}

void Reachability::setShared(std::shared_ptr<Reachability> monitor) {
    auto& state = sharedMonitor();
    std::lock_guard lock(state.mutex);
    state.monitor = std::move(monitor);
}

LinuxReachability::LinuxReachability(std::string routeFile, std::string ipv6RouteFile,
                                     std::string sysClassNet)
    : routeFile_(std::move(routeFile)),
      ipv6RouteFile_(std::move(ipv6RouteFile)),
      sysClassNet_(std::move(sysClassNet)) {}

NetworkType LinuxReachability::currentType() const {
    auto interfaces = defaultRouteInterfaces();
    if (interfaces.empty()) return NetworkType::None;
    bool wifi = std::any_of(interfaces.begin(), interfaces.end(),
                            [this](const std::string& name) { return isWireless(name); });
    return wifi ? NetworkType::WiFi : NetworkType::Other;
}

std::vector<std::string> LinuxReachability::defaultRouteInterfaces() const {
    std::vector<std::string> interfaces;
    addIpv4Defaults(routeFile_, interfaces);
    addIpv6Defaults(ipv6RouteFile_, interfaces);
    return interfaces;
}

bool LinuxReachability::isWireless(const std::string& interface) const {
    std::error_code ignored;
    const std::filesystem::path dir = std::filesystem::path(sysClassNet_) / interface;
    return std::filesystem::exists(dir / "wireless", ignored) ||
           std::filesystem::exists(dir / "phy80211", ignored);
}

} // namespace platform
