/*
 * Checks how LinuxReachability turns an IPv4 route table, an IPv6 route table and a sysfs-like
 * interface tree into a NetworkType. All three are written under a fresh temporary directory, so
 * nothing real on the machine is read. Each case writes both tables, builds a new monitor over
 * those paths and reads currentType once. Reachability::shared() is checked too: a monitor that is
 * set is returned as it is, and clearing it falls back to a LinuxReachability. A known
 * NETPHONE_NETWORK value replaces the route reading with a fixed type.
 */
#include "platform/net/Reachability.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>

using platform::FixedReachability;
using platform::LinuxReachability;
using platform::NetworkType;
using platform::Reachability;

namespace fs = std::filesystem;

namespace {

// The header row the parser has to skip; on its own it is the table for the "no routes at all"
// case.
const std::string kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// One tab-separated IPv4 row in the header's column order, with a fixed gateway, metric 100 and
// zeros elsewhere. For example, ipv4("eth0", "00000000", "0003") gives eth0, 00000000, 0102A8C0,
// 0003, 0, 0, 100, 00000000, 0, 0, 0. The mask defaults to all zeros.
std::string ipv4(const std::string& iface, const std::string& destination, const std::string& flags,
                 const std::string& mask = "00000000") {
    return iface + "\t" + destination + "\t0102A8C0\t" + flags + "\t0\t0\t100\t" + mask +
           "\t0\t0\t0\n";
}

// One space-separated IPv6 row: destination, prefix, a zero source and its prefix, a fixed next
// hop, metric and counters, then the flags and, last, the interface name.
std::string ipv6(const std::string& iface, const std::string& destination,
                 const std::string& prefix, const std::string& flags) {
    return destination + " " + prefix + " 00000000000000000000000000000000 00 " +
           "fe800000000000000000000000000001 00000400 00000001 00000000 " + flags + "     " +
           iface + "\n";
}

// With prefix "00", this destination makes the IPv6 default rows used by the ipv6-only cases.
const std::string kZero6 = "00000000000000000000000000000000";
// What the kernel always lists: loopback's unreachable ::/0 and its ::1/128.
const std::string kKernelIpv6Lo = ipv6("lo", kZero6, "00", "00200200") +
                                  ipv6("lo", "00000000000000000000000000000001", "80", "80200001");

class LinuxReachabilityTable : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place, so each run gets its own tree under the temp
        // directory. An ASSERT failing in SetUp stops the test before it runs.
        std::string pattern = (fs::temp_directory_path() / "netphone-reach-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        // Each directory under sys stands for an interface. wlp3s0 and wlan1 carry the two wifi
        // markers, a wireless directory and a phy80211 entry; the "wifi found through phy80211"
        // case relies on the second.
        fs::create_directories(root / "sys" / "eth0");
        fs::create_directories(root / "sys" / "lo");
        fs::create_directories(root / "sys" / "wlp3s0" / "wireless");
        fs::create_directories(root / "sys" / "wlan1");
        std::ofstream(root / "sys" / "wlan1" / "phy80211") << "";
        // Mobile broadband as the kernel shows it: a wwan device, a raw-IP link, a USB modem's
        // driver, a PPP link; and tunnels (tun, WireGuard) that take the kind of what is beneath.
        fs::create_directories(root / "sys" / "mbim0");
        std::ofstream(root / "sys" / "mbim0" / "uevent") << "DEVTYPE=wwan\nINTERFACE=mbim0\n";
        fs::create_directories(root / "sys" / "qmi0");
        // The type files for qmi0, dsl0 and corp are what the raw-ip, ppp-by-link-type and
        // tunnel-over-wired cases are judged from.
        std::ofstream(root / "sys" / "qmi0" / "type") << "519\n";
        fs::create_directories(root / "sys" / "drivers" / "rndis_host");
        fs::create_directories(root / "sys" / "usb0" / "device");
        // usb0 and enx00e04c differ only in the driver their device link points to. The name of
        // the link's target is what sets the modem apart from the wired adapter.
        fs::create_symlink(root / "sys" / "drivers" / "rndis_host",
                           root / "sys" / "usb0" / "device" / "driver");
        fs::create_directories(root / "sys" / "drivers" / "cdc_ether");
        fs::create_directories(root / "sys" / "enx00e04c" / "device");
        fs::create_symlink(root / "sys" / "drivers" / "cdc_ether",
                           root / "sys" / "enx00e04c" / "device" / "driver");
        fs::create_directories(root / "sys" / "dsl0");
        std::ofstream(root / "sys" / "dsl0" / "type") << "512\n";
        fs::create_directories(root / "sys" / "vpn0");
        // A tun_flags file is what marks vpn0 as a tunnel. tun0, wwan0 and ppp0 have no directory
        // here, so they are judged by name alone.
        std::ofstream(root / "sys" / "vpn0" / "tun_flags") << "0x1001\n";
        fs::create_directories(root / "sys" / "corp");
        std::ofstream(root / "sys" / "corp" / "type") << "65534\n";
    }
    void TearDown() override { fs::remove_all(root); }

    // Rewrites both tables on each call and builds a new monitor after writing, so cases run in a
    // loop share no state.
    NetworkType typeFor(const std::string& route, const std::string& route6) {
        std::ofstream(root / "route") << route;
        std::ofstream(root / "ipv6_route") << route6;
        LinuxReachability monitor((root / "route").string(), (root / "ipv6_route").string(),
                                  (root / "sys").string());
        return monitor.currentType();
    }

    fs::path root;
};

TEST_F(LinuxReachabilityTable, NetworkTypeFromRoutesAndInterfaces) {
    struct Case {
        const char* what;
        std::string route;
        std::string route6;
        NetworkType expected;
    };
    // Wired and USB-ethernet defaults count as WiFi, cellular and PPP ones as Other. When defaults
    // of both kinds exist, the WiFi-kind one wins whatever the row order. A tunnel's default takes
    // the kind of the interface carrying the other, more specific route: vpn0's default with a
    // wwan0 host route gives Other. The not-up cases differ from working ones only in their flags
    // (0002 versus 0003), and lo never counts.
    const std::vector<Case> cases = {
        {"wifi and wired defaults (wired listed first)",
         kRouteHeader + ipv4("eth0", "00000000", "0003") + ipv4("wlp3s0", "00000000", "0003"),
         kKernelIpv6Lo, NetworkType::WiFi},
        {"wired default only: the unmetered local network counts as wifi",
         kRouteHeader + ipv4("eth0", "00000000", "0003") +
             ipv4("eth0", "0002A8C0", "0001", "00FFFFFF"),
         kKernelIpv6Lo, NetworkType::WiFi},
        {"usb ethernet adapter is wired", kRouteHeader + ipv4("enx00e04c", "00000000", "0003"), "",
         NetworkType::WiFi},
        {"wwan by name", kRouteHeader + ipv4("wwan0", "00000000", "0003"), "", NetworkType::Other},
        {"wwan by device type", kRouteHeader + ipv4("mbim0", "00000000", "0003"), "",
         NetworkType::Other},
        {"raw-ip cellular link", kRouteHeader + ipv4("qmi0", "00000000", "0003"), "",
         NetworkType::Other},
        {"usb modem by its driver", kRouteHeader + ipv4("usb0", "00000000", "0003"), "",
         NetworkType::Other},
        {"ppp by name", kRouteHeader + ipv4("ppp0", "00000000", "0003"), "", NetworkType::Other},
        {"ppp by link type", kRouteHeader + ipv4("dsl0", "00000000", "0003"), "",
         NetworkType::Other},
        {"ipv6-only default on wwan", kRouteHeader, ipv6("wwan0", kZero6, "00", "00000003"),
         NetworkType::Other},
        {"wired and wwan defaults: the unmetered one wins",
         kRouteHeader + ipv4("wwan0", "00000000", "0003") + ipv4("eth0", "00000000", "0003"), "",
         NetworkType::WiFi},
        {"tun over wwan",
         kRouteHeader + ipv4("vpn0", "00000000", "0003") +
             ipv4("wwan0", "0A0B0C0D", "0007", "FFFFFFFF"),
         "", NetworkType::Other},
        {"tun with the wwan default still listed",
         kRouteHeader + ipv4("vpn0", "00000000", "0003") + ipv4("wwan0", "00000000", "0003"), "",
         NetworkType::Other},
        {"wireguard over wired",
         kRouteHeader + ipv4("corp", "00000000", "0003") +
             ipv4("eth0", "0A0B0C0D", "0007", "FFFFFFFF"),
         "", NetworkType::WiFi},
        {"tun over wifi by name",
         kRouteHeader + ipv4("tun0", "00000000", "0003") +
             ipv4("wlp3s0", "0002A8C0", "0001", "00FFFFFF"),
         "", NetworkType::WiFi},
        {"wifi found through phy80211", kRouteHeader + ipv4("wlan1", "00000000", "0003"), "",
         NetworkType::WiFi},
        {"subnet routes but no default",
         kRouteHeader + ipv4("wlp3s0", "0002A8C0", "0001", "00FFFFFF"), kKernelIpv6Lo,
         NetworkType::None},
        {"only loopback", kRouteHeader + ipv4("lo", "00000000", "0001"), kKernelIpv6Lo,
         NetworkType::None},
        {"ipv4 default through lo via a gateway, no ipv6",
         kRouteHeader + ipv4("lo", "00000000", "0003"), "", NetworkType::None},
        {"no routes at all", kRouteHeader, "", NetworkType::None},
        {"ipv6-only default", kRouteHeader, kKernelIpv6Lo + ipv6("eth0", kZero6, "00", "00000003"),
         NetworkType::WiFi},
        {"ipv6-only default on wifi", kRouteHeader, ipv6("wlp3s0", kZero6, "00", "00000003"),
         NetworkType::WiFi},
        {"default route not up", kRouteHeader + ipv4("eth0", "00000000", "0002"), kKernelIpv6Lo,
         NetworkType::None},
        {"ipv6 default not up", kRouteHeader, ipv6("eth0", kZero6, "00", "00000002"),
         NetworkType::None},
        {"zero destination with a mask is no default",
         kRouteHeader + ipv4("eth0", "00000000", "0001", "000000FF"), "", NetworkType::None},
        {"garbage lines are skipped",
         kRouteHeader + "eth0 zz\n\n" + ipv4("eth0", "00000000", "xyz") +
             ipv4("../wlp3s0", "00000000", "0003"),
         "short line\n", NetworkType::None},
    };
    // EXPECT rather than ASSERT, so every case is checked and each failure names its case. The
    // garbage case needs malformed rows dropped and "../wlp3s0" not taken as wlp3s0, which leaves
    // no usable default.
    for (const auto& c : cases) {
        EXPECT_EQ(typeFor(c.route, c.route6), c.expected) << c.what;
    }
}

// Route files that do not exist give None rather than an error.
TEST_F(LinuxReachabilityTable, MissingFilesMeanNoNetwork) {
    LinuxReachability monitor((root / "absent").string(), (root / "absent6").string(),
                              (root / "sys").string());
    EXPECT_EQ(monitor.currentType(), NetworkType::None);
}

// shared() hands back the object that was set, so setType on it shows through at once, and setting
// nullptr falls back to a LinuxReachability. The enum's integers are pinned: WiFi is 1 and Other
// is 2.
TEST(Reachability, SharedMonitorIsSettableAndFallsBackToLinux) {
    auto fixed = std::make_shared<FixedReachability>(NetworkType::WiFi);
    Reachability::setShared(fixed);
    EXPECT_EQ(Reachability::shared()->currentType(), NetworkType::WiFi);
    fixed->setType(NetworkType::None);
    EXPECT_EQ(Reachability::shared()->currentType(), NetworkType::None);
    Reachability::setShared(nullptr);
    EXPECT_NE(dynamic_cast<LinuxReachability*>(Reachability::shared().get()), nullptr);
    EXPECT_EQ(static_cast<int>(NetworkType::WiFi), 1);
    EXPECT_EQ(static_cast<int>(NetworkType::Other), 2);
}

// The type $NETPHONE_NETWORK names stands in for the routes; a value it does not know, or
// none, leaves them to decide.
struct NamedNetwork {
    // The value to put in NETPHONE_NETWORK; nullptr means unset it.
    const char* value;
    std::optional<NetworkType> fixed;  // none: the routes decide
};

// Saves NETPHONE_NETWORK and restores or unsets it afterwards. It also clears the shared monitor
// before and after, so shared() in each test builds its monitor after the variable is set.
class ReachabilityFromEnvironment : public ::testing::TestWithParam<NamedNetwork> {
protected:
    void SetUp() override {
        if (const char* before = std::getenv("NETPHONE_NETWORK")) before_ = before;
        Reachability::setShared(nullptr);
    }
    void TearDown() override {
        if (before_)
            ::setenv("NETPHONE_NETWORK", before_->c_str(), 1);
        else
            ::unsetenv("NETPHONE_NETWORK");
        Reachability::setShared(nullptr);
    }

private:
    std::optional<std::string> before_;
};

TEST_P(ReachabilityFromEnvironment, TheNamedTypeStandsInForTheRoutes) {
    const NamedNetwork& named = GetParam();
    if (named.value)
        ::setenv("NETPHONE_NETWORK", named.value, 1);
    else
        ::unsetenv("NETPHONE_NETWORK");
    const auto monitor = Reachability::shared();
    // A known value gives a monitor other than LinuxReachability that reports the named type.
    // "ethernet", an empty value and no variable at all leave the Linux monitor in place.
    if (named.fixed) {
        EXPECT_EQ(dynamic_cast<LinuxReachability*>(monitor.get()), nullptr);
        EXPECT_EQ(monitor->currentType(), *named.fixed);
    } else {
        EXPECT_NE(dynamic_cast<LinuxReachability*>(monitor.get()), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, ReachabilityFromEnvironment,
                         ::testing::Values(NamedNetwork{"wifi", NetworkType::WiFi},
                                           NamedNetwork{"mobile", NetworkType::Other},
                                           NamedNetwork{"none", NetworkType::None},
                                           NamedNetwork{"ethernet", std::nullopt},
                                           NamedNetwork{"", std::nullopt},
                                           NamedNetwork{nullptr, std::nullopt}),
                         [](const ::testing::TestParamInfo<NamedNetwork>& info) {
                             // Test names cannot be empty, so no value becomes "Unset" and an
                             // empty one "Empty"; other values name themselves.
                             if (!info.param.value) return std::string("Unset");
                             return *info.param.value ? std::string(info.param.value)
                                                      : std::string("Empty");
                         });

}  // namespace
