/*
 * Tests a run loop that runs posted tasks and timers against a clock. The clock is either the
 * system clock or a ManualClock moved by hand, which makes timing deterministic. runPending runs
 * what is ready: posted tasks first in post order, then due timers by deadline, with ties in
 * scheduling order. Work added by a running task waits for the next round. Repeating timers keep
 * their phase and fire only a bounded number of times after a clock jump, and invalidated timers
 * never fire, even when invalidated from another thread. Stopping, the replaceable main loop, the
 * shared clock, clock listeners and LoopThread, which runs a loop on its own thread, are covered
 * as well.
 */
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using platform::Clock;
using platform::LoopThread;
using platform::ManualClock;
using platform::RunLoop;

namespace {

constexpr auto kRunLoopTestPatience = std::chrono::seconds(10);  // real time, only hit when broken

class ManualLoop : public ::testing::Test {
protected:
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    RunLoop loop{clock};

    // Moves the clock forward and runs what became due.
    std::size_t advance(Clock::Duration by) {
        clock->advance(by);
        // Returns how many tasks and timers ran in this round, which the tests compare with what
        // should have become due.
        return loop.runPending();
    }
};

TEST_F(ManualLoop, TimersFireInDeadlineOrderTiesInScheduleOrder) {
    std::vector<std::string> fired;
    loop.schedule(30ms, [&] { fired.push_back("30"); });
    loop.schedule(10ms, [&] { fired.push_back("10a"); });
    loop.schedule(20ms, [&] { fired.push_back("20"); });
    // This timer has the same deadline as 10a but was scheduled later, so it fires right after
    // 10a.
    loop.schedule(10ms, [&] { fired.push_back("10b"); });

    EXPECT_EQ(advance(9ms), 0u);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(advance(1ms), 2u);
    EXPECT_EQ(fired, (std::vector<std::string>{"10a", "10b"}));
    EXPECT_EQ(advance(100ms), 2u);  // one jump past both: still in time order
    EXPECT_EQ(fired, (std::vector<std::string>{"10a", "10b", "20", "30"}));
    EXPECT_EQ(advance(100ms), 0u);  // one-shot timers fire once
}

TEST_F(ManualLoop, PostedTasksRunFirstAndInOrder) {
    std::vector<int> ran;
    // A zero-delay timer is due at once, yet it runs after the posted tasks even though it was
    // scheduled before them.
    loop.schedule(0ms, [&] { ran.push_back(3); });
    loop.post([&] { ran.push_back(1); });
    loop.post([&] { ran.push_back(2); });
    EXPECT_EQ(loop.runPending(), 3u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(ManualLoop, RepeatingTimerKeepsItsPhaseAndCatchesUpInOrder) {
    std::vector<std::string> fired;
    auto start = clock->now();
    auto stamp = [&](const char* what) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock->now() - start);
        fired.push_back(std::string(what) + "@" + std::to_string(ms.count()));
    };
    // A first deadline of 100ms and a period of 100ms give deadlines of 100, 200, 300 and 400,
    // which stay fixed even when a firing comes late.
    auto repeating = loop.schedule(100ms, [&] { stamp("r"); }, 100ms);
    loop.schedule(250ms, [&] { stamp("once"); });

    advance(130ms);   // 100 fires late; the next deadline is still 200, not 230
    advance(70ms);    // 200
    advance(150ms);   // 300 (missed while the clock jumped), with the one-shot at 250 before it
    EXPECT_EQ(fired, (std::vector<std::string>{"r@130", "r@200", "once@350", "r@350"}));
    // Each firing went at its own deadline's turn: the one-shot (250) came before 300.

    fired.clear();
    // From 350, a 50ms step reaches the 400 deadline. Exactly one firing shows that the missed 300
    // was not fired a second time.
    EXPECT_EQ(advance(50ms), 1u);  // 400
    EXPECT_TRUE(repeating->isValid());
    // Without this invalidation, the 1000ms jump would bring more firings.
    repeating->invalidate();
    EXPECT_EQ(advance(1000ms), 0u);
}

TEST_F(ManualLoop, HugeClockJumpFiresABoundedNumberOfTimesThenKeepsThePeriod) {
    int count = 0;
    loop.schedule(10ms, [&] { ++count; }, 10ms);
    // A 24-hour jump spans 8,640,000 periods of 10ms. The test allows between 2 and 101 firings,
    // not the whole backlog.
    advance(std::chrono::hours(24));
    EXPECT_GT(count, 1);
    EXPECT_LE(count, 101);
    count = 0;
    // One more period gives exactly one firing, so the rest of the backlog was dropped, not saved
    // for later rounds.
    EXPECT_EQ(advance(10ms), 1u);
    EXPECT_EQ(count, 1);
}

TEST_F(ManualLoop, InvalidatedTimersNeverFire) {
    bool fired = false;
    auto early = loop.schedule(10ms, [&] { fired = true; });
    early->invalidate();
    EXPECT_FALSE(early->isValid());

    // A timer due in the same round as the one that invalidates it.
    platform::TimerHandle victim;
    // Both timers share the 20ms deadline and this one was scheduled first, so it runs first in
    // the round and invalidates victim before its turn. victim is captured by reference and is
    // assigned on the next line, before any firing.
    loop.schedule(20ms, [&] { victim->invalidate(); });
    victim = loop.schedule(20ms, [&] { fired = true; });

    int selfStops = 0;
    platform::TimerHandle self;
    // The handler stops its own repeating timer on the second firing, so the 100ms jump yields
    // exactly two calls.
    self = loop.schedule(5ms, [&] { if (++selfStops == 2) self->invalidate(); }, 5ms);

    advance(100ms);
    EXPECT_FALSE(fired);
    EXPECT_EQ(selfStops, 2);
}

TEST_F(ManualLoop, TasksMayScheduleInvalidateAndPostReentrantly) {
    std::vector<std::string> ran;
    platform::TimerHandle later = loop.schedule(50ms, [&] { ran.push_back("later"); });
    loop.schedule(10ms, [&] {
        ran.push_back("first");
        later->invalidate();
        loop.post([&] { ran.push_back("posted"); });
        loop.schedule(0ms, [&] { ran.push_back("zero"); });
    });
    EXPECT_EQ(advance(10ms), 1u);  // what the timer added waits for the next round
    // The next round runs the posted task and then the zero-delay timer, because posted tasks go
    // first.
    EXPECT_EQ(loop.runPending(), 2u);
    // later was invalidated by the first timer, so nothing fires even well past its 50ms deadline.
    EXPECT_EQ(advance(100ms), 0u);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "posted", "zero"}));
}

TEST_F(ManualLoop, OneShotIsInvalidOnceFired) {
    auto timer = loop.schedule(1ms, [] {});
    EXPECT_TRUE(timer->isValid());
    advance(1ms);
    EXPECT_FALSE(timer->isValid());
    // A timer scheduled with no task comes back already invalid.
    EXPECT_FALSE(loop.schedule(1ms, nullptr)->isValid());
}

TEST(RunLoop, RunReturnsOnStopAndRunUntilTimesOut) {
    RunLoop loop(std::make_shared<ManualClock>());
    int ran = 0;
    loop.post([&] { ++ran; });
    loop.post([&] { loop.stop(); });
    // run keeps going until a task calls stop, so only the first post's increment happened.
    loop.run();
    EXPECT_EQ(ran, 1);
    // runUntil returns false when the predicate stays false for the whole timeout, and true once a
    // task makes it hold.
    EXPECT_FALSE(loop.runUntil([] { return false; }, 20ms));
    loop.post([&] { ++ran; });
    EXPECT_TRUE(loop.runUntil([&] { return ran == 2; }, kRunLoopTestPatience));
}

TEST(RunLoop, DestroyedLoopNoLongerListensToItsClock) {
    auto clock = std::make_shared<ManualClock>();
    { RunLoop loop(clock); loop.schedule(1ms, [] {}); }
    clock->advance(10ms);  // would touch the freed loop (ASan) if it were still registered
}

TEST(RunLoop, MainIsReplacedByResetMain) {
    auto clock = std::make_shared<ManualClock>();
    RunLoop::resetMain(clock);
    // After resetMain the main loop uses the given clock and counts the calling thread as its own.
    EXPECT_EQ(RunLoop::main().clock(), clock);
    EXPECT_TRUE(RunLoop::main().isCurrent());
    bool ran = false;
    RunLoop::main().post([&] { ran = true; });
    RunLoop::resetMain(Clock::system());  // drops the pending task
    EXPECT_EQ(RunLoop::main().runPending(), 0u);
    EXPECT_FALSE(ran);
    EXPECT_EQ(RunLoop::main().clock(), Clock::system());
}

TEST(Clock, SharedFallsBackToTheSystemClock) {
    // With nothing set, shared falls back to the system clock, and setting nullptr restores that
    // fallback.
    EXPECT_EQ(Clock::shared(), Clock::system());
    auto manual = std::make_shared<ManualClock>();
    Clock::setShared(manual);
    EXPECT_EQ(Clock::shared(), manual);
    Clock::setShared(nullptr);
    EXPECT_EQ(Clock::shared(), Clock::system());
    EXPECT_FALSE(Clock::system()->isManual());
}

TEST(Clock, ManualClockMovesBothTimesAndNeverBack) {
    auto wallStart = std::chrono::system_clock::time_point(std::chrono::hours(1000));
    ManualClock clock(wallStart);
    auto start = clock.now();
    clock.advance(1500ms);
    // The negative step is ignored, so the clock moves only forward and ends 1500ms on, not 500.
    clock.advance(-1000ms);
    EXPECT_EQ(clock.now() - start, 1500ms);
    EXPECT_EQ(clock.wallNow() - wallStart, 1500ms);
    // Setting the wall time moves only wallNow, and now stays 1500ms past its start.
    clock.setWallTime(wallStart);
    EXPECT_EQ(clock.wallNow(), wallStart);
    EXPECT_EQ(clock.now() - start, 1500ms);
}

TEST(Clock, ListenerMayRemoveItselfAndOthers) {
    ManualClock clock;
    std::vector<int> calls;
    int second = 0;
    int first = 0;
    // On its first call the first listener removes both itself and the second, so the second never
    // runs and the second advance calls nobody.
    first = clock.addListener([&] { calls.push_back(1); clock.removeListener(first); clock.removeListener(second); });
    second = clock.addListener([&] { calls.push_back(2); });
    clock.advance(1ms);
    clock.advance(1ms);
    EXPECT_EQ(calls, (std::vector<int>{1}));
}

// --- threads ---

TEST(RunLoopThreads, PostsFromSeveralThreadsRunOnTheLoopThreadInEachPostersOrder) {
    RunLoop loop(std::make_shared<ManualClock>());
    constexpr int kPosters = 4;
    constexpr int kEach = 500;
    // The tasks write this map on the loop, and runUntil runs that loop on this test's thread,
    // where the predicate also reads it.
    std::map<int, std::vector<int>> seen;  // touched on the loop thread only
    bool allOnLoop = true;
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                loop.post([&, p, i] {
                    allOnLoop = allOnLoop && loop.isCurrent();
                    seen[p].push_back(i);
                });
            }
        });
    }
    int total = 0;
    EXPECT_TRUE(loop.runUntil([&] {
        total = 0;
        for (auto& [p, list] : seen) total += static_cast<int>(list.size());
        return total == kPosters * kEach;
    }, kRunLoopTestPatience));
    for (auto& thread : posters) thread.join();
    EXPECT_TRUE(allOnLoop);
    for (int p = 0; p < kPosters; ++p) {
        ASSERT_EQ(seen[p].size(), static_cast<std::size_t>(kEach));
        // Posts from different posters may interleave, but each poster's values must arrive in
        // order, 0 to 499.
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[p][i], i) << "poster " << p;
    }
}

TEST(RunLoopThreads, BlockedRunFiresWhenAnotherThreadAdvancesTheManualClock) {
    auto clock = std::make_shared<ManualClock>();
    // The loop runs on its own thread and waits while nothing is due, so advancing the manual
    // clock from this thread must wake it.
    LoopThread thread(clock);
    std::promise<bool> fired;
    std::atomic<bool> hasFired{false};
    thread.loop().schedule(1s, [&] {
        hasFired = true;
        fired.set_value(thread.loop().isCurrent());
    });
    EXPECT_FALSE(thread.loop().isCurrent());

    clock->advance(999ms);
    std::promise<void> roundTrip;
    // The round trip shows that the loop has handled the 999ms advance, so not having fired yet is
    // a real result rather than a race.
    thread.loop().post([&] { roundTrip.set_value(); });
    ASSERT_EQ(roundTrip.get_future().wait_for(kRunLoopTestPatience), std::future_status::ready);
    EXPECT_FALSE(hasFired);

    auto result = fired.get_future();
    // The last millisecond reaches the 1s deadline, and the handler reports whether it ran on the
    // loop thread.
    clock->advance(1ms);
    ASSERT_EQ(result.wait_for(kRunLoopTestPatience), std::future_status::ready);
    EXPECT_TRUE(result.get());
}

TEST(RunLoopThreads, TimerInvalidatedFromAnotherThreadNeverFiresAfterwards) {
    LoopThread thread(Clock::system());
    std::atomic<bool> invalidated{false};
    std::atomic<int> firings{0};
    std::atomic<bool> firedAfterInvalidate{false};
    std::promise<void> fiveFirings;
    auto timer = thread.loop().schedule(1ms, [&] {
        if (invalidated) firedAfterInvalidate = true;
        if (++firings == 5) fiveFirings.set_value();
    }, 1ms);
    bool oneShotFired = false;  // written on the loop thread only if broken
    auto oneShot = thread.loop().schedule(30ms, [&] { oneShotFired = true; });
    ASSERT_EQ(fiveFirings.get_future().wait_for(kRunLoopTestPatience), std::future_status::ready);

    timer->invalidate();
    oneShot->invalidate();
    invalidated = true;
    // This count is read after invalidate has returned, so any later increase would be a firing
    // after invalidation.
    int firingsAtInvalidate = firings;

    // Let the loop pass both deadlines many times over.
    std::promise<void> later;
    // This timer becomes due after the one-shot's deadline and after many 1ms periods. By the time
    // it fires, neither invalidated timer may have run.
    thread.loop().schedule(60ms, [&] { later.set_value(); });
    ASSERT_EQ(later.get_future().wait_for(kRunLoopTestPatience), std::future_status::ready);
    EXPECT_FALSE(firedAfterInvalidate);
    EXPECT_EQ(firings, firingsAtInvalidate);
    std::promise<bool> check;
    // oneShotFired is read from a posted task, on the loop thread that would have written it.
    thread.loop().post([&] { check.set_value(oneShotFired); });
    EXPECT_FALSE(check.get_future().get());
}

TEST(RunLoopThreads, ManyThreadsScheduleAndInvalidateWhileTheLoopRuns) {
    auto clock = std::make_shared<ManualClock>();
    LoopThread thread(clock);
    std::atomic<int> fired{0};
    std::atomic<bool> badFiring{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto keep = thread.loop().schedule(1ms, [&] { ++fired; });
                auto drop = std::make_shared<std::atomic<bool>>(false);
                auto killed = thread.loop().schedule(1ms, [&, drop] { if (*drop) badFiring = true; });
                // drop becomes true only after invalidate returns, so badFiring marks a firing of
                // killed that started after its invalidation.
                killed->invalidate();
                *drop = true;
                // Each worker moves the shared manual clock itself, racing the loop thread and the
                // other workers.
                clock->advance(1ms);
            }
        });
    }
    for (auto& worker : workers) worker.join();
    // Due after every timer above, and fired in time order after them.
    std::promise<void> done;
    // This timer is scheduled last on a clock that only moves forward, so it is due no earlier
    // than any timer above. By the time it fires, all 4 × 200 = 800 kept timers must have fired.
    thread.loop().schedule(0ms, [&] { done.set_value(); });
    clock->advance(1ms);
    ASSERT_EQ(done.get_future().wait_for(kRunLoopTestPatience), std::future_status::ready);
    EXPECT_EQ(fired, 800);
    EXPECT_FALSE(badFiring);
}

} // namespace

TEST(RunLoopThreads, ALoopThreadEndedByATaskOnItsOwnLoopLetsThatTaskFinish) {
    // The owner of a loop thread often lives in the tasks it posts: when the last such task
    // releases it, the loop thread ends on its own thread, which once aborted on a self-join.
    auto owner = std::make_shared<LoopThread>(Clock::system());
    std::promise<void> taskFinished;
    std::promise<void> released;
    std::shared_future<void> releasedSeen = released.get_future().share();
    // The task holds a reference to the LoopThread and waits until this thread has dropped its
    // own. Releasing holder then destroys the LoopThread from a task on its own loop.
    owner->loop().post([holder = owner, &taskFinished, releasedSeen]() mutable {
        releasedSeen.wait();
        holder.reset();
        taskFinished.set_value();
    });
    owner.reset();  // the task holds the last reference now
    released.set_value();
    // The task must still run to its end after destroying the object that owns its loop.
    EXPECT_EQ(taskFinished.get_future().wait_for(kRunLoopTestPatience), std::future_status::ready);
}
