/*
 * Tests that a notification center delivers a post only to observers registered under that name,
 * in the order they were added, with the info value passed through. Observers may remove
 * themselves or later observers, add new ones, or post again while a post is running. A removal
 * takes effect at once, while an addition waits for the next post. ScopedObserver ties an observer
 * to a movable object. The shared default center and use from several threads are checked too.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using platform::NotificationCenter;
using platform::ScopedObserver;
using platform::Value;

namespace {

TEST(NotificationCenter, CallsObserversOfThatNameInAddOrder) {
    NotificationCenter center;
    std::vector<std::string> calls;
    // The handler receives the posted name and info, so posting "a" with k set to v records
    // "1:a:v".
    center.addObserver("a", [&](const std::string& name, const Value& info) {
        calls.push_back("1:" + name + ":" + info["k"].asText());
    });
    center.addObserver("b", [&](const std::string&, const Value&) { calls.push_back("b"); });
    center.addObserver("a", [&](const std::string&, const Value&) { calls.push_back("2"); });
    Value info;
    info.set("k", "v");
    center.post("a", info);
    EXPECT_EQ(calls, (std::vector<std::string>{"1:a:v", "2"}));
    EXPECT_EQ(center.observerCount("a"), 2u);
    EXPECT_EQ(center.observerCount("none"), 0u);
    center.post("none");  // nobody listens: nothing happens
}

TEST(NotificationCenter, ObserversMayRemoveThemselvesAndOthersDuringAPost) {
    NotificationCenter center;
    std::vector<int> calls;
    NotificationCenter::ObserverId first = 0, third = 0;
    first = center.addObserver("n", [&](const std::string&, const Value&) {
        calls.push_back(1);
        center.removeObserver(first);
        center.removeObserver(third);
        center.addObserver("n", [&](const std::string&, const Value&) { calls.push_back(4); });
    });
    center.addObserver("n", [&](const std::string&, const Value&) { calls.push_back(2); });
    third = center.addObserver("n", [&](const std::string&, const Value&) { calls.push_back(3); });

    center.post("n");  // 3 was removed before its turn; 4 was added during the post
    // Only 1 and 2 ran. The third observer was registered when the post began but was removed
    // before its turn, so it is skipped. The observer added mid-post is not called until the next
    // post.
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    calls.clear();
    center.post("n");
    EXPECT_EQ(calls, (std::vector<int>{2, 4}));
}

TEST(NotificationCenter, ObserverMayPostAgainFromItsHandler) {
    NotificationCenter center;
    int depth = 0;
    center.addObserver("n", [&](const std::string&, const Value& info) {
        ++depth;
        // Each nested post runs synchronously inside the handler, so posting 1 reaches 2 and then
        // 3. The check below 3 ends the recursion, and depth ends at 3.
        if (info.asInt() < 3) center.post("n", info.asInt() + 1);
    });
    center.post("n", 1);
    EXPECT_EQ(depth, 3);
}

TEST(ScopedObserver, RemovesItsObserverWhenDestroyedOrReplaced) {
    NotificationCenter center;
    int calls = 0;
    auto count = [&](const std::string&, const Value&) { ++calls; };
    {
        ScopedObserver scoped(center, "n", count);
        // After the move only moved owns the observer, so the post counts one call, not two.
        ScopedObserver moved(std::move(scoped));
        center.post("n");
        EXPECT_EQ(calls, 1);
        ScopedObserver assigned(center, "n", count);
        assigned = std::move(moved);  // drops assigned's own observer
        // A count of one shows that moved's observer now lives in assigned and was not removed
        // along with assigned's old one.
        EXPECT_EQ(center.observerCount("n"), 1u);
    }
    EXPECT_EQ(center.observerCount("n"), 0u);
    center.post("n");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, DefaultCenterIsSharedAndCanBeCleared) {
    auto& center = NotificationCenter::defaultCenter();
    EXPECT_EQ(&center, &NotificationCenter::defaultCenter());
    center.addObserver("x", [](const std::string&, const Value&) {});
    center.removeAllObservers();
    EXPECT_EQ(center.observerCount("x"), 0u);
}

TEST(NotificationCenterThreads, ConcurrentPostsAddsAndRemoves) {
    NotificationCenter center;
    std::atomic<int> stable{0};
    center.addObserver("n", [&](const std::string&, const Value&) { ++stable; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                ScopedObserver transient(center, "n", [](const std::string&, const Value&) {});
                // Every iteration adds a transient observer, posts, and removes the observer on
                // scope exit, so posts race with adds and removes on other threads. The stable
                // observer must still see all 4 × 300 = 1200 posts.
                center.post("n", i);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(stable, 1200);
    EXPECT_EQ(center.observerCount("n"), 1u);
}

} // namespace
