#include "platform/device/DeviceInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/utsname.h>

using platform::DeviceInfo;

namespace fs = std::filesystem;

namespace {

using Address = std::array<unsigned char, 6>;

// A fake /sys/class/net; interface names that no real machine has, so the ioctl fallback
// finds nothing either.
class DeviceInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "netphone-device-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        unsetenv("NETPHONE_HW_INTERFACE");
        DeviceInfo::resetShared();
        DeviceInfo::shared().setSysClassNet(root.string());
    }
    void TearDown() override {
        unsetenv("NETPHONE_HW_INTERFACE");
        DeviceInfo::resetShared();
        fs::remove_all(root);
    }

    void addInterface(const std::string& name, const std::string& address,
                      const std::string& type = "1", const std::string& flags = "0x1003") {
        fs::create_directories(root / name);
        std::ofstream(root / name / "address") << address << "\n";
        std::ofstream(root / name / "type") << type << "\n";
        std::ofstream(root / name / "flags") << flags << "\n";
    }

    fs::path root;
};

TEST_F(DeviceInfoTest, HardwareInterfaceIsTheFirstNonLoopbackByName) {
    EXPECT_EQ(DeviceInfo::shared().hardwareInterface(), "");
    EXPECT_EQ(DeviceInfo::shared().hardwareAddress(), std::nullopt);
    addInterface("lo", "00:00:00:00:00:00", "772", "0x9");
    addInterface("aaloop", "00:00:00:00:00:00", "772", "0x9");  // a loopback by type and flags
    addInterface("znp0fake", "02:00:00:00:00:02");
    addInterface("mnp0fake", "02:42:AC:11:00:0f");
    EXPECT_EQ(DeviceInfo::shared().hardwareInterface(), "mnp0fake");
    EXPECT_EQ(DeviceInfo::shared().hardwareAddress(),
              (Address{0x02, 0x42, 0xAC, 0x11, 0x00, 0x0F}));
}

TEST_F(DeviceInfoTest, EnvironmentAndOverridesChooseTheInterface) {
    addInterface("anp0fake", "02:00:00:00:00:01");
    addInterface("bnp0fake", "02:00:00:00:00:02");
    setenv("NETPHONE_HW_INTERFACE", "bnp0fake", 1);
    EXPECT_EQ(DeviceInfo::shared().hardwareInterface(), "bnp0fake");
    EXPECT_EQ(DeviceInfo::shared().hardwareAddress(), (Address{2, 0, 0, 0, 0, 2}));

    setenv("NETPHONE_HW_INTERFACE", "../anp0fake", 1);  // not an interface name: ignored
    EXPECT_EQ(DeviceInfo::shared().hardwareInterface(), "anp0fake");

    DeviceInfo::shared().setHardwareInterface("bnp0fake");
    EXPECT_EQ(DeviceInfo::shared().hardwareInterface(), "bnp0fake");
    DeviceInfo::shared().setHardwareInterface("missing0fake");
    EXPECT_EQ(DeviceInfo::shared().hardwareAddress(), std::nullopt);
}

TEST_F(DeviceInfoTest, AddressesThatAreNoHardwareAddress) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"zeros", "00:00:00:00:00:00"},
        {"infiniband", "80:00:02:08:fe:80:00:00:00:00:00:00:00:02:c9:03:00:0a:1b:2c"},
        {"short", "02:00:00:00:01"},
        {"junk", "hello"},
        {"empty", ""},
        {"toolong", "02:00:00:00:00:0100"},
    };
    for (const auto& [what, text] : cases) {
        std::string name = "np" + what;
        addInterface(name, text);
        DeviceInfo::shared().setHardwareInterface(name);
        EXPECT_EQ(DeviceInfo::shared().hardwareAddress(), std::nullopt) << what;
    }
}

TEST_F(DeviceInfoTest, OverridesAndReset) {
    utsname names{};
    ASSERT_EQ(uname(&names), 0);
    auto& info = DeviceInfo::shared();
    EXPECT_EQ(info.machineIdentifier(), names.machine);
    EXPECT_EQ(info.systemName(), "Linux");
    EXPECT_EQ(info.systemVersion(), names.release);
    EXPECT_FALSE(info.isSimulator());

    addInterface("anp0fake", "02:00:00:00:00:01");
    info.setMachineIdentifier("iPhone5,2");
    info.setHardwareAddress(Address{1, 2, 3, 4, 5, 6});
    info.setSimulator(true);
    info.setCarrier("460", "cn");
    info.setOwnPhoneNumber("13800000000");
    EXPECT_EQ(info.machineIdentifier(), "iPhone5,2");
    EXPECT_EQ(info.hardwareAddress(), (Address{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(info.isSimulator());
    EXPECT_EQ(info.carrierMobileCountryCode(), "460");
    EXPECT_EQ(info.carrierIsoCountryCode(), "cn");
    EXPECT_EQ(info.ownPhoneNumber(), "13800000000");
    info.setHardwareAddress(std::nullopt);  // pretend there is none
    EXPECT_EQ(info.hardwareAddress(), std::nullopt);
    info.setMachineIdentifier(std::nullopt);
    EXPECT_EQ(info.machineIdentifier(), names.machine);

    DeviceInfo::resetShared();
    info.setSysClassNet(root.string());
    EXPECT_EQ(info.hardwareAddress(), (Address{2, 0, 0, 0, 0, 1}));
    EXPECT_EQ(info.carrierMobileCountryCode(), "");
    EXPECT_FALSE(info.isSimulator());
}

} // namespace
