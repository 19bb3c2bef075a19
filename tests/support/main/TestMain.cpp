// The main of every test program without screens: each program runs in a temporary folder of
// its own (TestProcessFolder), and what it starts draws offscreen (TestScreenPlatform).
#include "tests/support/TestProcessFolder.h"
#include "tests/support/TestScreenPlatform.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    netphone::test::TestProcessFolder::install();
    netphone::test::TestScreenPlatform::install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
