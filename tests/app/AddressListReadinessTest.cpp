// The contact store's readiness: a waiting thread wakes once the loader publishes, sees the
// store the loader wrote before publishing, and a reset starts a new wait.
#include "app/AddressListReadiness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(AddressListReadinessTest, WaitersWakeWhenTheStoreIsPublishedAndSeeIt) {
    AddressListReadiness readiness;
    std::shared_ptr<std::vector<int>> store;
    std::atomic<int> seen{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            readiness.wait();
            seen += static_cast<int>(store->size());
        });
    }
    EXPECT_FALSE(readiness.isFinished());
    std::thread loader([&] {
        store = std::make_shared<std::vector<int>>(3, 7);  // written before the flag
        readiness.publish();
    });
    loader.join();
    for (auto& waiter : waiters) waiter.join();
    EXPECT_TRUE(readiness.isFinished());
    EXPECT_EQ(seen.load(), 12);
}

TEST(AddressListReadinessTest, ATimedWaitEndsUnfinishedAndAResetWaitsAgain) {
    AddressListReadiness readiness;
    EXPECT_FALSE(readiness.waitFor(10ms));
    readiness.publish();
    EXPECT_TRUE(readiness.waitFor(0ms));
    readiness.reset();
    EXPECT_FALSE(readiness.isFinished());
    std::thread later([&] { readiness.publish(); });
    EXPECT_TRUE(readiness.waitFor(30s));
    later.join();
}

TEST(AddressListReadinessTest, CallbacksRunOnceOnPublishingOrAtOnceWhenFinished) {
    AddressListReadiness readiness;
    std::atomic<int> early{0};
    std::thread::id ranOn;
    readiness.whenFinished([&] {
        ++early;
        ranOn = std::this_thread::get_id();
    });
    EXPECT_EQ(early.load(), 0);
    std::thread loader([&] { readiness.publish(); });
    const auto loaderId = loader.get_id();
    loader.join();
    EXPECT_EQ(early.load(), 1);
    EXPECT_EQ(ranOn, loaderId);
    readiness.publish();
    EXPECT_EQ(early.load(), 1) << "a callback runs once";

    int late = 0;
    readiness.whenFinished([&] { ++late; });
    EXPECT_EQ(late, 1) << "already finished: at once";
}

}  // namespace
