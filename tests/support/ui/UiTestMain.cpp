// The main of every screen-toolkit test program: the Qt application lives for the whole run
// (Qt allows one per process, made before any widget), a failing test leaves a PNG of the
// screen behind, and the program runs in a temporary folder of its own (TestProcessFolder),
// made before Qt looks for its runtime folder, drawing offscreen (TestScreenPlatform) unless
// asked for the session's display.
#include "platform/ui/MainLoopBridge.h"
#include "tests/support/TestProcessFolder.h"
#include "tests/support/TestScreenPlatform.h"
#include "tests/support/ui/FailureScreenshot.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QStyleHints>

int main(int argc, char** argv) {
    netphone::test::TestProcessFolder::install();
    netphone::test::TestScreenPlatform::install();
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest does so for every program before its first run) wants no
    // application, so no screen platform can stop it.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    platform::ui::QtApplicationScope app(argc, argv);
    // A blinking caret turns on and off by the wall clock, so two pictures of one unchanged
    // screen taken a moment apart could differ; tests compare such pictures.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    // gtest owns its listeners and deletes them at exit.
    ::testing::UnitTest::GetInstance()->listeners().Append(new netphone::test::FailureScreenshot);
    return RUN_ALL_TESTS();
}
