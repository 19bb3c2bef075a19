// How long the report of an ended call waits for that call's ending messages: each report for
// its own call, within a limit of its own, in the order they were held.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "voip/signalling/session/SessionReportHold.h"

namespace {

using namespace std::chrono_literals;
using Clock = SessionReportHold::Clock;
using Report = SessionReportHold::Report;

Report report_of(const std::string& callId) { return Report{callId, "Call ended", "(E)Call ended", 1}; }

std::vector<std::string> calls_of(const std::vector<Report>& reports) {
    std::vector<std::string> calls;
    for (const Report& r : reports) calls.push_back(r.callId);
    return calls;
}

TEST(SessionReportHoldTest, AReportWaitsWhileItsCallIsOnTheWireUpToTheLimit) {
    SessionReportHold hold;
    const Clock::time_point start{};
    hold.hold(report_of("a"), start);
    const auto onTheWire = [](const std::string&) { return true; };
    EXPECT_TRUE(hold.release(start, onTheWire).empty());
    EXPECT_TRUE(hold.release(start + SessionReportHold::kLimit - 1ms, onTheWire).empty());
    EXPECT_EQ(calls_of(hold.release(start + SessionReportHold::kLimit, onTheWire)),
              std::vector<std::string>{"a"});
    EXPECT_TRUE(hold.empty());
}

// Another call's messages on the wire keep no report back; each report keeps the limit that
// started when it was held.
TEST(SessionReportHoldTest, EachReportWaitsForItsOwnCallOnly) {
    SessionReportHold hold;
    const Clock::time_point start{};
    std::set<std::string> wire = {"stuck", "slow"};
    const auto onTheWire = [&](const std::string& callId) { return wire.count(callId) > 0; };
    hold.hold(report_of("stuck"), start);
    hold.hold(report_of("slow"), start + 1500ms);
    hold.hold(report_of("done"), start + 1500ms);
    EXPECT_EQ(calls_of(hold.release(start + 1500ms, onTheWire)), std::vector<std::string>{"done"});
    EXPECT_EQ(calls_of(hold.release(start + SessionReportHold::kLimit, onTheWire)),
              std::vector<std::string>{"stuck"});
    wire.erase("slow");
    EXPECT_EQ(calls_of(hold.release(start + SessionReportHold::kLimit + 10ms, onTheWire)),
              std::vector<std::string>{"slow"});
    EXPECT_TRUE(hold.empty());
}

TEST(SessionReportHoldTest, ReportsHeldLaterFollowInTheirOrder) {
    SessionReportHold hold;
    SessionReportHold later;
    const Clock::time_point start{};
    hold.hold(report_of("a"), start);
    later.hold(report_of("b"), start);
    later.hold(report_of("c"), start);
    hold.append(std::move(later));
    EXPECT_TRUE(later.empty());
    EXPECT_EQ(calls_of(hold.release(start, [](const std::string&) { return false; })),
              (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
