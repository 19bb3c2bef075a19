#pragma once
// Facts about the device: machine identifier, the network interface whose hardware address
// identifies it (Linux has no "en0": $NETPHONE_HW_INTERFACE, else the first non-loopback
// interface), system name and version, and the carrier's codes. Every fact can be overridden,
// so tests and the console tools set what they need.
#include <array>
#include <mutex>
#include <optional>
#include <string>

namespace platform {

class DeviceInfo {
public:
    // Thread-safe. resetShared() drops every override (tests).
    static DeviceInfo& shared();
    static void resetShared();

    // e.g. "x86_64" from uname(), or an override such as "iPhone5,2".
    std::string machineIdentifier() const;
    // An override, else $NETPHONE_HW_INTERFACE (when it is a plain interface name), else the
    // first non-loopback interface (by name) under /sys/class/net; empty when there is none.
    std::string hardwareInterface() const;
    // Six address bytes of the hardware interface; nullopt when it has none, it is all zero,
    // or the interface is missing.
    std::optional<std::array<unsigned char, 6>> hardwareAddress() const;
    std::string systemName() const;     // "Linux"
    std::string systemVersion() const;  // kernel release
    std::string deviceName() const;     // host name
    bool isSimulator() const;           // false unless an override says otherwise

    // Carrier: mobile country code ("460") and ISO country ("cn"); empty when unknown.
    std::string carrierMobileCountryCode() const;
    std::string carrierIsoCountryCode() const;
    // The device's own phone number, when the carrier gives one (pre-fills registration).
    std::string ownPhoneNumber() const;

    void setMachineIdentifier(std::optional<std::string> id);
    void setHardwareInterface(std::optional<std::string> name);
    // An override; nullopt pretends the device has no address (resetShared() undoes it).
    void setHardwareAddress(std::optional<std::array<unsigned char, 6>> address);
    void setSimulator(std::optional<bool> simulator);
    void setCarrier(std::string mobileCountryCode, std::string isoCountryCode);
    void setOwnPhoneNumber(std::string number);
    // Where interfaces are looked up ("/sys/class/net"); tests point it at a fake tree.
    void setSysClassNet(std::string root);

private:
    mutable std::mutex mutex_;
    std::optional<std::string> machineId_;
    std::optional<std::string> interface_;
    std::optional<std::optional<std::array<unsigned char, 6>>> address_;
    std::optional<bool> simulator_;
    std::string mcc_;
    std::string iso_;
    std::string ownNumber_;
    std::string sysClassNet_ = "/sys/class/net";
};

} // namespace platform
