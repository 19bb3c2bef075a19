// A thread of background work goes below the normal priority only when the program chose it,
// and alone: the other threads of the process keep theirs.
#include "platform/foundation/BackgroundPriority.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace priority = platform::background_priority;

namespace {

int niceOfThisThread() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))); }

struct Seen {
    int before = 0;
    int after = 0;
    bool lowered = false;
};

Seen lowerOnANewThread() {
    Seen seen;
    std::thread([&seen] {
        seen.before = niceOfThisThread();
        seen.lowered = priority::lowerThisThread();
        seen.after = niceOfThisThread();
    }).join();
    return seen;
}

class BackgroundPriorityTest : public ::testing::Test {
protected:
    void TearDown() override { priority::enable(false); }
};

TEST_F(BackgroundPriorityTest, ByDefaultAThreadKeepsItsPriority) {
    const Seen seen = lowerOnANewThread();
    EXPECT_FALSE(seen.lowered);
    EXPECT_EQ(seen.after, seen.before);
}

TEST_F(BackgroundPriorityTest, WhenEnabledOnlyTheCallingThreadGoesLower) {
    priority::enable(true);
    const int mainBefore = niceOfThisThread();
    const Seen seen = lowerOnANewThread();
    EXPECT_TRUE(seen.lowered);
    EXPECT_EQ(seen.after, std::min(seen.before + priority::kSteps, 19));
    EXPECT_EQ(niceOfThisThread(), mainBefore);
    // A thread started afterwards by a thread at the normal priority starts at that priority.
    int laterThread = -100;
    std::thread([&laterThread] { laterThread = niceOfThisThread(); }).join();
    EXPECT_EQ(laterThread, mainBefore);
}

}  // namespace
