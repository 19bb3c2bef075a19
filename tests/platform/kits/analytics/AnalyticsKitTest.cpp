/*
 * Checks the shared AnalyticsKit: start records the key, report policy and channel, and events are
 * kept in call order, duplicates included. reset clears both, and the same reference then shows
 * the cleared state.
 */
#include "platform/kits/analytics/AnalyticsKit.h"

#include <gtest/gtest.h>

using platform::AnalyticsKit;

TEST(AnalyticsKit, KeepsTheStartAndTheEventsInOrderUntilReset) {
    // Reset first, since the shared instance may hold state left by other tests in the same
    // process.
    AnalyticsKit::reset();
    AnalyticsKit& kit = AnalyticsKit::shared();
    EXPECT_FALSE(kit.started());
    kit.start("key-1", 1, "channel-a");
    kit.event("ClickLoginOnLogin");
    kit.event("RegFastOnReg");
    kit.event("ClickLoginOnLogin");
    EXPECT_TRUE(kit.started());
    EXPECT_EQ(kit.startParameters().appKey, "key-1");
    EXPECT_EQ(kit.startParameters().reportPolicy, 1);
    EXPECT_EQ(kit.startParameters().channel, "channel-a");
    EXPECT_EQ(kit.events(), (std::vector<std::string>{"ClickLoginOnLogin", "RegFastOnReg", "ClickLoginOnLogin"}));
    AnalyticsKit::reset();
    EXPECT_FALSE(kit.started());
    EXPECT_TRUE(kit.events().empty());
}
