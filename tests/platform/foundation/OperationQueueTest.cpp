/*
 * Tests an operation queue that runs submitted tasks on worker threads, no more at once than its
 * width, which is one unless given. The Concurrency helper counts the tasks inside at the same
 * time and the highest count seen, so tests can prove both that the limit holds and that it is
 * reached. The tests also check that waitUntilIdle and destruction drain the queue, including
 * tasks added while it drains. They also check that cancelPending drops only tasks not yet started
 * and leaves the queue usable.
 */
#include "platform/foundation/OperationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

using platform::OperationQueue;

namespace {

constexpr auto kOperationQueueTestPatience = std::chrono::seconds(10);  // real time, only hit when broken

// Counts tasks running at once and the most seen.
struct Concurrency {
    std::mutex mutex;
    std::condition_variable changed;
    int active = 0;
    int most = 0;
    int started = 0;

    void enter() {
        std::lock_guard lock(mutex);
        // active is incremented before the max is taken, so most includes the task that is
        // entering.
        most = std::max(most, ++active);
        ++started;
        changed.notify_all();
    }
    void leave() {
        std::lock_guard lock(mutex);
        --active;
        changed.notify_all();
    }
    // Waits until `count` tasks have run at once (or the patience runs out).
    bool waitForActive(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kOperationQueueTestPatience, [&] { return most >= count; });
    }
};

TEST(OperationQueueThreads, WidthOneIsSerialAndFifo) {
    Concurrency concurrency;
    std::vector<int> order;  // written by one task at a time
    {
        OperationQueue queue("serial");
        for (int i = 0; i < 200; ++i) {
            queue.async([&, i] {
                concurrency.enter();
                order.push_back(i);
                concurrency.leave();
            });
        }
        queue.waitUntilIdle();
        EXPECT_EQ(order.size(), 200u);
    }
    EXPECT_EQ(concurrency.most, 1);
    // With one task at a time, the recorded order must match submission order exactly: 0 through
    // 199.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(order[i], i);
}

TEST(OperationQueueThreads, WidthThreeRunsThreeAtOnceAtMost) {
    Concurrency concurrency;
    std::atomic<bool> reachedThree{true};
    OperationQueue queue("wide", 3);
    for (int i = 0; i < 12; ++i) {
        queue.async([&, i] {
            concurrency.enter();
            // The first three hold on until all three run together.
            if (i < 3 && !concurrency.waitForActive(3)) reachedThree = false;
            concurrency.leave();
        });
    }
    queue.waitUntilIdle();
    EXPECT_TRUE(reachedThree);
    // Three at once shows the width is used, and never four shows the limit holds.
    EXPECT_EQ(concurrency.most, 3);
    EXPECT_EQ(concurrency.started, 12);
}

TEST(OperationQueueThreads, DestructorFinishesQueuedTasks) {
    std::atomic<int> done{0};
    {
        OperationQueue queue("drain", 2);
        for (int i = 0; i < 100; ++i) {
            queue.async([&, i] {
                // done reaches 100 + 1 = 101 only if the extra task that task 0 adds also runs
                // before the queue is gone.
                if (i == 0) queue.async([&] { ++done; });  // queued while draining: runs too
                ++done;
            });
        }
    }
    EXPECT_EQ(done, 101);
}

TEST(OperationQueueThreads, CancelPendingDropsWhatHasNotStarted) {
    std::mutex mutex;
    std::condition_variable cv;
    bool started = false;
    bool release = false;
    std::atomic<int> ran{0};
    OperationQueue queue("cancel");
    queue.async([&] {
        std::unique_lock lock(mutex);
        started = true;
        cv.notify_all();
        cv.wait_for(lock, kOperationQueueTestPatience, [&] { return release; });
        ++ran;
    });
    for (int i = 0; i < 10; ++i) queue.async([&] { ++ran; });
    {
        std::unique_lock lock(mutex);
        // Waiting until the first task has started means it is running, not pending, when
        // cancelPending is called, so only the ten tasks behind it are dropped.
        ASSERT_TRUE(cv.wait_for(lock, kOperationQueueTestPatience, [&] { return started; }));
    }
    queue.cancelPending();
    {
        std::lock_guard lock(mutex);
        release = true;
        cv.notify_all();
    }
    queue.waitUntilIdle();
    EXPECT_EQ(ran, 1);
    queue.async([&] { ++ran; });  // the queue still works afterwards
    queue.waitUntilIdle();
    EXPECT_EQ(ran, 2);
}

} // namespace
