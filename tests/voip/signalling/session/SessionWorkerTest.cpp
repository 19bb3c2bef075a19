// The session's worker thread: a step with nothing due sleeps until woken, and a wake-up given
// while a step runs is not lost. The worker waits on the steady clock (no run loop's clock
// drives it), so the quiet stretch is a short real wait.
#include "voip/signalling/session/SessionWorker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

class StepCounter {
public:
    void ran() {
        {
            std::lock_guard lock(mutex_);
            ++steps_;
        }
        changed_.notify_all();
    }
    bool waitFor(int steps) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return steps_ >= steps; });
    }
    int steps() {
        std::lock_guard lock(mutex_);
        return steps_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int steps_ = 0;
};

TEST(SessionWorkerTest, AStepWithNothingDueSleepsUntilWoken) {
    StepCounter counter;
    SessionWorker worker;
    ASSERT_TRUE(worker.start(
        [&](const std::function<bool()>&) -> SessionWorker::Wait {
            counter.ran();
            return std::nullopt;
        },
        [] {}));
    ASSERT_TRUE(counter.waitFor(1));
    // Ten ticks' worth of time: a polling worker would have stepped about ten times more.
    std::this_thread::sleep_for(10 * SessionWorker::kTick);
    EXPECT_EQ(counter.steps(), 1);
    worker.wake();
    ASSERT_TRUE(counter.waitFor(2));
    worker.stop();
    EXPECT_EQ(counter.steps(), 2);
}

TEST(SessionWorkerTest, AWakeUpDuringAStepRunsTheNextStepAtOnce) {
    StepCounter counter;
    SessionWorker worker;
    ASSERT_TRUE(worker.start(
        [&](const std::function<bool()>&) -> SessionWorker::Wait {
            counter.ran();
            if (counter.steps() == 1) worker.wake();  // as an event queued meanwhile does
            return std::nullopt;
        },
        [] {}));
    EXPECT_TRUE(counter.waitFor(2));
    worker.stop();
}

TEST(SessionWorkerTest, AStepAskingForATickRunsAgainWithoutAWakeUp) {
    StepCounter counter;
    SessionWorker worker;
    ASSERT_TRUE(worker.start(
        [&](const std::function<bool()>&) -> SessionWorker::Wait {
            counter.ran();
            return SessionWorker::kTick;
        },
        [] {}));
    EXPECT_TRUE(counter.waitFor(3));
    worker.stop();
}

}  // namespace
