// The session event queue: oldest first, safe for posters on several threads.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "voip/signalling/session/SessionEventQueue.h"

// post takes (type, text, code) while SessionEvent compares as {type, code, text}. take returns an
// empty result once the queue is drained.
TEST(SessionEventQueue, OldestFirstThenEmpty) {
    SessionEventQueue queue;
    EXPECT_FALSE(queue.take());
    queue.post(1, "Registration on h successful", 200);
    queue.post(9, std::string(300, 'y'), 404);
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue.take(), (SessionEvent{1, 200, "Registration on h successful"}));
    // Texts are kept whole: a long status is not cut.
    EXPECT_EQ(queue.take(), (SessionEvent{9, 404, std::string(300, 'y')}));
    EXPECT_FALSE(queue.take());
    queue.post(0, "Ready", 0);
    queue.clear();
    EXPECT_EQ(queue.size(), 0u);
}

// Each thread posts with its own index as the type and its loop counter as the code.
TEST(SessionEventQueue, ConcurrentPostersKeepTheirOwnOrder) {
    SessionEventQueue queue;
    constexpr int kThreads = 4;
    constexpr int kEach = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([&queue, t] {
            for (int i = 0; i < kEach; ++i) queue.post(t, std::to_string(i), i);
        });
    // next[type] starts at 0 by default, so each poster's first code must be 0 and every later one
    // must be one higher.
    std::map<int, int> next;
    int taken = 0;
    auto drain = [&] {
        while (auto event = queue.take()) {
            EXPECT_EQ(event->code, next[event->type]);
            next[event->type] = event->code + 1;
            ++taken;
        }
    };
    while (taken < kThreads * kEach) drain();
    for (auto& poster : posters) poster.join();
    drain();
    EXPECT_EQ(taken, kThreads * kEach);
}
