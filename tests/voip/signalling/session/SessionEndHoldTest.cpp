// How long an end of call waits for its messages: while they are on the wire, never past the
// limit, and each end with a limit of its own.
#include "voip/signalling/session/SessionEndHold.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using Clock = SessionEndHold::Clock;

TEST(SessionEndHoldTest, AnEndWaitsWhileItsMessagesAreOnTheWireUpToTheLimit) {
    SessionEndHold hold;
    const Clock::time_point start{};
    int asked = 0;
    const auto onTheWire = [&] {
        ++asked;
        return true;
    };
    EXPECT_TRUE(hold.holds(start, onTheWire));
    EXPECT_TRUE(hold.holds(start + SessionEndHold::kLimit - 1ms, onTheWire));
    EXPECT_FALSE(hold.holds(start + SessionEndHold::kLimit, onTheWire));
    EXPECT_EQ(asked, 2);  // past the limit the wire is not even looked at
}

TEST(SessionEndHoldTest, AnEndGoesOnceItsMessagesAreExchanged) {
    SessionEndHold hold;
    const Clock::time_point start{};
    bool onTheWire = true;
    const auto wire = [&] { return onTheWire; };
    EXPECT_TRUE(hold.holds(start, wire));
    onTheWire = false;
    EXPECT_FALSE(hold.holds(start + 30ms, wire));
}

TEST(SessionEndHoldTest, EachEndHasALimitOfItsOwn) {
    SessionEndHold hold;
    const Clock::time_point start{};
    bool onTheWire = true;
    const auto wire = [&] { return onTheWire; };
    EXPECT_TRUE(hold.holds(start, wire));
    EXPECT_FALSE(hold.holds(start + SessionEndHold::kLimit, wire));
    // The next end, a while later, is counted from when it was first asked about.
    const Clock::time_point next = start + 10s;
    EXPECT_TRUE(hold.holds(next, wire));
    EXPECT_TRUE(hold.holds(next + SessionEndHold::kLimit / 2, wire));
    onTheWire = false;
    EXPECT_FALSE(hold.holds(next + SessionEndHold::kLimit / 2 + 10ms, wire));
    onTheWire = true;
    EXPECT_TRUE(hold.holds(next + SessionEndHold::kLimit, wire));
}

}  // namespace
