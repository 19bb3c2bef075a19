/*
 * Tells which kind of network carries the default route: WiFi, Other or None. An environment
 * variable can fix the answer; otherwise LinuxReachability reads the IPv4 and IPv6 route tables
 * for up, non-reject routes. It classifies their interfaces from /sys/class/net as mobile
 * broadband, tunnel or local. One shared monitor is built lazily under a mutex, and setShared()
 * replaces it.
 */
#include "platform/net/Reachability.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string_view>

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

constexpr char kNetworkVariable[] = "NETPHONE_NETWORK";

// A value it does not know leaves the routes to decide, as no value does.
std::shared_ptr<Reachability> monitorFromEnvironment() {
    const char* named = std::getenv(kNetworkVariable);
    const std::string_view name = named ? named : "";
    if (name == "wifi") return std::make_shared<FixedReachability>(NetworkType::WiFi);
    if (name == "mobile") return std::make_shared<FixedReachability>(NetworkType::Other);
    if (name == "none") return std::make_shared<FixedReachability>(NetworkType::None);
    return std::make_shared<LinuxReachability>();
}

bool parseHex(const std::string& text, unsigned long& value) {
    // Eight hex digits is the widest flags field the route tables hold. from_chars must consume
    // the whole text, so "0003" parses to 3 but "03x" is rejected.
    if (text.empty() || text.size() > 8) return false;
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value, 16);
    return error == std::errc() && ptr == end;
}

bool isAllZero(const std::string& hex) {
    // An empty text does not count as all zero.
    return !hex.empty() && std::all_of(hex.begin(), hex.end(), [](char c) { return c == '0'; });
}

// Interface names come from files and become path parts: keep them to plain names.
bool isPlainInterfaceName(const std::string& name) {
    // The length limit matches the kernel's 16-byte interface name buffer. Loopback is left out,
    // so it never counts as a network.
    return !name.empty() && name.size() < 16 && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name != "lo";
}

// /proc/net/route: Iface Destination Gateway Flags RefCnt Use Metric Mask ... (hex, header line)
void addIpv4Routes(const std::string& path, bool defaultsOnly, std::vector<std::string>& out) {
    std::ifstream in(path);
    std::string line;
    // /proc/net/route starts with a column header; the IPv6 table has none.
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flagsText, refCount, use, metric, mask;
        // Lines with fewer than four fields are skipped.
        if (!(fields >> iface >> destination >> gateway >> flagsText)) continue;
        // The mask may be missing; an empty mask counts as a default route.
        fields >> refCount >> use >> metric >> mask;
        unsigned long flags = 0;
        if (!parseHex(flagsText, flags) || !(flags & kRouteUp) || (flags & kRouteReject)) continue;
        // For example, destination 00000000 with mask 00000000 is a default route, while
        // destination 0000A8C0 is not.
        const bool isDefault = destination == "00000000" && (mask.empty() || isAllZero(mask));
        if (defaultsOnly && !isDefault) continue;
        if (isPlainInterfaceName(iface)) out.push_back(iface);
    }
}

// /proc/net/ipv6_route: dest dest_len src src_len next_hop metric refcnt use flags iface
void addIpv6Routes(const std::string& path, bool defaultsOnly, std::vector<std::string>& out) {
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
        // ::/0: a 32-digit all-zero destination with prefix length "00".
        const bool isDefault = destination.size() == 32 && isAllZero(destination) && prefix == "00";
        if (defaultsOnly && !isDefault) continue;
        if (isPlainInterfaceName(iface)) out.push_back(iface);
    }
}

// A missing or unreadable file gives an empty string, which matches no link type.
std::string firstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

bool startsWith(const std::string& text, std::string_view prefix) {
    // rfind starting at position 0 can only match at the start, so this tests for a prefix without
    // scanning the rest.
    return text.rfind(prefix, 0) == 0;
}

// Link-layer types of /sys/class/net/*/type (if_arp.h).
constexpr std::string_view kArpPpp = "512";
constexpr std::string_view kArpRawIp = "519";   // the raw-IP links of cellular modems
constexpr std::string_view kArpNone = "65534";  // tun and WireGuard tunnels

// Drivers of USB cellular modems and phone tethering. Plain USB Ethernet adapters (cdc_ether,
// r8152, ax88179) stay wired.
constexpr std::string_view kMobileDrivers[] = {
    "qmi_wwan",   "cdc_mbim", "rndis_host", "ipheth", "huawei_cdc_ncm",
    "sierra_net", "GobiNet",  "hso",        "option", "cdc_ncm_mbim"};

}  // namespace

// The environment is read only when no monitor is set. After setShared(nullptr), the next call
// reads it again.
std::shared_ptr<Reachability> Reachability::shared() {
    auto& state = sharedMonitor();
    std::lock_guard lock(state.mutex);
    if (!state.monitor) state.monitor = monitorFromEnvironment();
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

// Each candidate interface costs sysfs reads, so classification happens only after a default route
// is found.
NetworkType LinuxReachability::currentType() const {
    const auto defaults = defaultRouteInterfaces();
    if (defaults.empty()) return NetworkType::None;
    const auto has = [this](const std::vector<std::string>& interfaces, Link link) {
        return std::any_of(interfaces.begin(), interfaces.end(),
                           [&](const std::string& name) { return linkOf(name) == link; });
    };
    // A local link wins: a default route over both a WiFi or wired link and a modem reports WiFi.
    if (has(defaults, Link::Local)) return NetworkType::WiFi;
    if (has(defaults, Link::Mobile)) return NetworkType::Other;
    // Only tunnels carry the default route: their packets leave through the links beneath.
    return has(routedInterfaces(), Link::Mobile) ? NetworkType::Other : NetworkType::WiFi;
}

std::vector<std::string> LinuxReachability::defaultRouteInterfaces() const {
    std::vector<std::string> interfaces;
    addIpv4Routes(routeFile_, true, interfaces);
    addIpv6Routes(ipv6RouteFile_, true, interfaces);
    return interfaces;
}

std::vector<std::string> LinuxReachability::routedInterfaces() const {
    std::vector<std::string> interfaces;
    addIpv4Routes(routeFile_, false, interfaces);
    addIpv6Routes(ipv6RouteFile_, false, interfaces);
    return interfaces;
}

// Mobile is checked before tunnel, so a ppp link is Mobile even if it would also pass the tunnel
// checks.
LinuxReachability::Link LinuxReachability::linkOf(const std::string& interface) const {
    if (isMobileBroadband(interface)) return Link::Mobile;
    if (isTunnel(interface)) return Link::Tunnel;
    return Link::Local;
}

bool LinuxReachability::isMobileBroadband(const std::string& interface) const {
    // Name prefixes are checked first and need no file reads.
    if (startsWith(interface, "wwan") || startsWith(interface, "ppp") ||
        startsWith(interface, "rmnet"))
        return true;
    const std::filesystem::path dir = std::filesystem::path(sysClassNet_) / interface;
    const std::string type = firstLine(dir / "type");
    if (type == kArpPpp || type == kArpRawIp) return true;
    std::ifstream uevent(dir / "uevent");
    for (std::string line; std::getline(uevent, line);) {
        if (line == "DEVTYPE=wwan") return true;
    }
    std::error_code ignored;
    // Errors are ignored: a missing driver link gives an empty name, which is in no list, so the
    // link counts as not mobile.
    const auto driver =
        std::filesystem::read_symlink(dir / "device" / "driver", ignored).filename().string();
    return std::find(std::begin(kMobileDrivers), std::end(kMobileDrivers), driver) !=
           std::end(kMobileDrivers);
}

bool LinuxReachability::isTunnel(const std::string& interface) const {
    const std::filesystem::path dir = std::filesystem::path(sysClassNet_) / interface;
    std::error_code ignored;
    // Any one of these marks a tunnel: a tun_flags file, the no-ARP link type, or a "tun" or "wg"
    // name prefix.
    return std::filesystem::exists(dir / "tun_flags", ignored) ||
           firstLine(dir / "type") == kArpNone || startsWith(interface, "tun") ||
           startsWith(interface, "wg");
}

}  // namespace platform
