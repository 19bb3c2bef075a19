// Run through CTest (scripts/test under CI names a display that is not there): every variable
// the build gives the tests reaches each one, and the screen platform is offscreen.
#include "tests/support/TestScreenPlatform.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QProcessEnvironment>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using netphone::test::TestScreenPlatform;

class TestEnvironmentVariableTest : public ::testing::TestWithParam<const char*> {};

// Each of them, not only the first: CTest's discovered tests once got only the first of a list.
TEST_P(TestEnvironmentVariableTest, NamesAnExistingFolder) {
    const char* value = std::getenv(GetParam());
    ASSERT_NE(value, nullptr) << GetParam() << " did not reach the test";
    EXPECT_TRUE(std::filesystem::is_directory(value)) << GetParam() << "=" << value;
}

INSTANTIATE_TEST_SUITE_P(Folders, TestEnvironmentVariableTest,
                         ::testing::Values("NETPHONE_BUNDLE", "NETPHONE_TEST_DATA",
                                           "NETPHONE_GENERATED_BUNDLE"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

class TestScreenPlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (TestScreenPlatform::realDisplayAsked())
            GTEST_SKIP() << "the session's display was asked for";
    }
};

TEST_F(TestScreenPlatformTest, TheApplicationDrawsOffscreen) {
    EXPECT_EQ(QGuiApplication::platformName().toStdString(), "offscreen");
}

// A program a test starts (the NetPhone program, a tool) finds no display of the user's to open.
TEST_F(TestScreenPlatformTest, ProgramsTheTestsStartSeeNoDisplay) {
    const auto environment = QProcessEnvironment::systemEnvironment();
    EXPECT_EQ(environment.value("QT_QPA_PLATFORM").toStdString(), "offscreen");
    EXPECT_FALSE(environment.contains("DISPLAY"));
    EXPECT_FALSE(environment.contains("WAYLAND_DISPLAY"));
}

}  // namespace
