/*
 * Answers device facts from overrides kept under mutex_, falling back to uname, gethostname, the
 * environment and the interface tree under sysClassNet_. Each getter checks its override under the
 * lock, copies what it needs, and releases the lock before any system or file access.
 * hardwareAddress builds on hardwareInterface: it reads that interface's address file, then falls
 * back to the SIOCGIFHWADDR ioctl. Carrier codes, own number and the simulator flag come only from
 * the setters, and resetShared restores the defaults.
 */
#include "platform/device/DeviceInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <net/if.h>
#include <net/if_arp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace platform {

namespace {

using Address = std::array<unsigned char, 6>;

constexpr const char* kInterfaceVariable = "NETPHONE_HW_INTERFACE";
// Tested against the hexadecimal number in the interface's flags file.
constexpr unsigned kLoopbackFlag = 0x8;  // IFF_LOOPBACK in /sys/class/net/<if>/flags

// Names come from the environment and become path parts and ioctl arguments.
bool isPlainInterfaceName(const std::string& name) {
    // Rejects empty names, names too long for ifreq's name field plus its terminator, and names
    // that could leave the folder when used as a path part.
    return !name.empty() && name.size() < IFNAMSIZ && name != "." && name != ".." &&
           name.find('/') == std::string::npos;
}

std::string firstLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool isLoopback(const std::filesystem::path& dir) {
    // A missing flags or type file reads as an empty line. That gives flags 0 and a type that
    // never matches, so such an interface counts as not loopback.
    if (dir.filename() == "lo") return true;
    unsigned long flags = std::strtoul(firstLine(dir / "flags").c_str(), nullptr, 16);
    return (flags & kLoopbackFlag) != 0 || firstLine(dir / "type") == std::to_string(ARPHRD_LOOPBACK);
}

std::string firstNonLoopbackInterface(const std::string& sysClassNet) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(sysClassNet, error)) {
        std::string name = entry.path().filename().string();
        if (isPlainInterfaceName(name) && !isLoopback(entry.path())) names.push_back(name);
    }
    // Sorted so the choice does not depend on directory order: given eth1 and eth0, eth0 wins.
    std::sort(names.begin(), names.end());
    return names.empty() ? std::string() : names.front();
}

bool isAllZero(const Address& address) {
    return std::all_of(address.begin(), address.end(), [](unsigned char b) { return b == 0; });
}

// "aa:bb:cc:dd:ee:ff"; anything else (longer link addresses, junk) is no address.
std::optional<Address> parseAddress(const std::string& text) {
    Address address{};
    unsigned parts[6];
    int used = 0;
    // %n counts the characters consumed, so text with anything after the sixth byte, such as a
    // longer link address, is refused. %2x caps each part at two hex digits.
    if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%n", &parts[0], &parts[1], &parts[2],
                    &parts[3], &parts[4], &parts[5], &used) != 6 ||
        static_cast<std::size_t>(used) != text.size()) {
        return std::nullopt;
    }
    for (int i = 0; i < 6; ++i) address[i] = static_cast<unsigned char>(parts[i]);
    return address;
}

std::optional<Address> addressFromIoctl(const std::string& name) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    ifreq request{};
    // The request was zeroed, so the copied name stays terminated.
    std::memcpy(request.ifr_name, name.c_str(), name.size());  // size < IFNAMSIZ, checked
    int result = ::ioctl(fd, SIOCGIFHWADDR, &request);
    ::close(fd);
    // Only Ethernet-type addresses are accepted, taken from the first six bytes of sa_data.
    if (result != 0 || request.ifr_hwaddr.sa_family != ARPHRD_ETHER) return std::nullopt;
    Address address{};
    std::memcpy(address.data(), request.ifr_hwaddr.sa_data, address.size());
    return address;
}

utsname systemNames() {
    utsname names{};
    // On failure every field is empty, so callers get empty strings rather than an error.
    if (::uname(&names) != 0) return utsname{};
    return names;
}

} // namespace

DeviceInfo& DeviceInfo::shared() {
    static DeviceInfo info;
    return info;
}

void DeviceInfo::resetShared() {
    auto& info = shared();
    std::lock_guard lock(info.mutex_);
    info.machineId_.reset();
    info.interface_.reset();
    info.address_.reset();
    info.simulator_.reset();
    info.mcc_.clear();
    info.iso_.clear();
    info.ownNumber_.clear();
    info.sysClassNet_ = "/sys/class/net";
}

std::string DeviceInfo::machineIdentifier() const {
    {
        std::lock_guard lock(mutex_);
        if (machineId_) return *machineId_;
    }
    return systemNames().machine;
}

std::string DeviceInfo::hardwareInterface() const {
    std::string sysClassNet;
    {
        std::lock_guard lock(mutex_);
        if (interface_) return *interface_;
        sysClassNet = sysClassNet_;
    }
    const char* configured = std::getenv(kInterfaceVariable);
    // An environment name that fails the check is ignored rather than reported, and the directory
    // scan decides instead.
    if (configured && isPlainInterfaceName(configured)) return configured;
    return firstNonLoopbackInterface(sysClassNet);
}

std::optional<std::array<unsigned char, 6>> DeviceInfo::hardwareAddress() const {
    std::string sysClassNet;
    {
        std::lock_guard lock(mutex_);
        // address_ has two layers: an empty outer optional means no override, and an override
        // holding nullopt is returned as nullopt without any lookup.
        if (address_) return *address_;
        sysClassNet = sysClassNet_;
    }
    const std::string name = hardwareInterface();
    // Also guards an interface override, which is not checked when set, and the empty name
    // returned when no interface exists.
    if (!isPlainInterfaceName(name)) return std::nullopt;
    auto address = parseAddress(firstLine(std::filesystem::path(sysClassNet) / name / "address"));
    // The sysfs file wins. The ioctl runs only when that file is missing or unparsable, and an
    // all-zero result from either source counts as no address.
    if (!address) address = addressFromIoctl(name);
    if (!address || isAllZero(*address)) return std::nullopt;
    return address;
}

std::string DeviceInfo::systemName() const {
    std::string name = systemNames().sysname;
    return name.empty() ? "Linux" : name;
}

std::string DeviceInfo::systemVersion() const { return systemNames().release; }

std::string DeviceInfo::deviceName() const {
    char name[256] = {};
    // One byte is held back and the buffer was zeroed, so the name stays terminated even when
    // truncated.
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

bool DeviceInfo::isSimulator() const {
    std::lock_guard lock(mutex_);
    return simulator_.value_or(false);
}

std::string DeviceInfo::carrierMobileCountryCode() const {
    std::lock_guard lock(mutex_);
    return mcc_;
}

std::string DeviceInfo::carrierIsoCountryCode() const {
    std::lock_guard lock(mutex_);
    return iso_;
}

std::string DeviceInfo::ownPhoneNumber() const {
    std::lock_guard lock(mutex_);
    return ownNumber_;
}

void DeviceInfo::setMachineIdentifier(std::optional<std::string> id) {
    std::lock_guard lock(mutex_);
    machineId_ = std::move(id);
}

void DeviceInfo::setHardwareInterface(std::optional<std::string> name) {
    std::lock_guard lock(mutex_);
    interface_ = std::move(name);
}

void DeviceInfo::setHardwareAddress(std::optional<std::array<unsigned char, 6>> address) {
    std::lock_guard lock(mutex_);
    // emplace always fills the outer optional, so passing nullopt becomes an override meaning "no
    // address".
    address_.emplace(address);
}

void DeviceInfo::setSimulator(std::optional<bool> simulator) {
    std::lock_guard lock(mutex_);
    simulator_ = simulator;
}

void DeviceInfo::setCarrier(std::string mobileCountryCode, std::string isoCountryCode) {
    std::lock_guard lock(mutex_);
    mcc_ = std::move(mobileCountryCode);
    iso_ = std::move(isoCountryCode);
}

void DeviceInfo::setOwnPhoneNumber(std::string number) {
    std::lock_guard lock(mutex_);
    ownNumber_ = std::move(number);
}

void DeviceInfo::setSysClassNet(std::string root) {
    std::lock_guard lock(mutex_);
    sysClassNet_ = std::move(root);
}

} // namespace platform
