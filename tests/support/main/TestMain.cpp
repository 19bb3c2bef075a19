// The main of every test program without screens: each program runs in a temporary folder of
// its own (TestProcessFolder).
#include "tests/support/TestProcessFolder.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    netphone::test::TestProcessFolder::install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
