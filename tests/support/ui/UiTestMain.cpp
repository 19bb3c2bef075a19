// The main of every screen-toolkit test program: the Qt application lives for the whole run
// (Qt allows one per process, made before any widget), and a failing test leaves a PNG of
// the screen behind.
#include "platform/ui/MainLoopBridge.h"
#include "tests/support/ui/FailureScreenshot.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    platform::ui::QtApplicationScope app(argc, argv);
    // gtest owns its listeners and deletes them at exit.
    ::testing::UnitTest::GetInstance()->listeners().Append(new netphone::test::FailureScreenshot);
    return RUN_ALL_TESTS();
}
