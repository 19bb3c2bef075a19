// Each call's own call-flow record: which records stay when calls keep beginning, and a call
// whose INVITE goes again keeping what its record already holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "voip/signalling/ua/CallFlowRecords.h"

namespace {

std::string call_id(int call) { return "call-" + std::to_string(call) + "@host"; }

struct KeptCase {
    const char* name;
    int begun;                 // calls 1..begun begin in turn, each with its INVITE
    std::set<int> live;        // calls the stack still holds
    int overAfter;             // once this many have begun, every call is over (0: never)
    std::vector<int> kept;     // whose records are there afterwards
    std::vector<int> dropped;  // whose records are gone
};

void PrintTo(const KeptCase& c, std::ostream* os) { *os << c.name; }

class CallFlowRecordsKeptTest : public ::testing::TestWithParam<KeptCase> {
protected:
    void TearDown() override { records_.clear(); }
    ua::CallFlowRecords records_;
};

std::vector<int> calls_from(int first, int last) {
    std::vector<int> calls;
    for (int call = first; call <= last; ++call) calls.push_back(call);
    return calls;
}

TEST_P(CallFlowRecordsKeptTest, TheOldestRecordOfAnOverCallMakesRoom) {
    const KeptCase& c = GetParam();
    int begunSoFar = 0;
    const auto live = [&c, &begunSoFar](const std::string& id) {
        if (c.overAfter != 0 && begunSoFar > c.overAfter) return false;
        return std::any_of(c.live.begin(), c.live.end(),
                           [&id](int call) { return call_id(call) == id; });
    };
    for (int call = 1; call <= c.begun; ++call) {
        begunSoFar = call;
        records_.begin(call_id(call), live);
        records_.append(call_id(call), "(S)INVITE[" + std::to_string(call) + "]->");
    }
    for (int call : c.kept)
        EXPECT_EQ(records_.text(call_id(call)), "(S)INVITE[" + std::to_string(call) + "]->")
            << "call " << call;
    for (int call : c.dropped) EXPECT_EQ(records_.text(call_id(call)), "") << "call " << call;
}

constexpr int kKept = static_cast<int>(ua::CallFlowRecords::kKept);
constexpr int kMostKept = static_cast<int>(ua::CallFlowRecords::kMostKept);

std::vector<int> all_but(std::vector<int> calls, int left_out) {
    calls.erase(std::remove(calls.begin(), calls.end(), left_out), calls.end());
    return calls;
}

std::vector<int> with_first(std::vector<int> calls) {
    calls.insert(calls.begin(), 1);
    return calls;
}

std::set<int> live_from(int first, int last) {
    const std::vector<int> calls = calls_from(first, last);
    return {calls.begin(), calls.end()};
}

INSTANTIATE_TEST_SUITE_P(
    Records, CallFlowRecordsKeptTest,
    ::testing::Values(
        KeptCase{"AsManyAsKeptAllStay", kKept, {}, 0, calls_from(1, kKept), {}},
        KeptCase{"OneMoreDropsTheOldest", kKept + 1, {}, 0, calls_from(2, kKept + 1), {1}},
        KeptCase{"TwiceAsManyDropTheOlderHalf", 2 * kKept, {}, 0, calls_from(kKept + 1, 2 * kKept),
                 calls_from(1, kKept)},
        KeptCase{"ALiveOldestStaysAndTheNextOldestGoes", kKept + 1, {1}, 0,
                 all_but(calls_from(1, kKept + 1), 2), {2}},
        KeptCase{"ALiveCallStaysThroughManyOthers", 3 * kKept, {1}, 0,
                 with_first(calls_from(2 * kKept + 2, 3 * kKept)), calls_from(2, 2 * kKept + 1)},
        KeptCase{"AllLiveStayUpToTheBound", kMostKept, live_from(1, kMostKept + 1), 0,
                 calls_from(1, kMostKept), {}},
        KeptCase{"AllLivePastTheBoundDropTheOldest", kMostKept + 1, live_from(1, kMostKept + 1),
                 0, calls_from(2, kMostKept + 1), {1}},
        KeptCase{"LiveCallsPastKeptGoOnceOver", 2 * kKept + 1, live_from(1, 2 * kKept), 2 * kKept,
                 calls_from(kKept + 2, 2 * kKept + 1), calls_from(1, kKept + 1)}),
    [](const ::testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });

// The INVITE sent again with credentials after a 401 or 407, or a re-INVITE, begins no new
// record: the call's messages from its first INVITE on stay.
TEST(CallFlowRecords, AnInviteOfACallThatHasARecordKeepsIt) {
    ua::CallFlowRecords records;
    records.begin("challenged@host");
    records.append("challenged@host", "(S)INVITE->(R)407 Proxy Authentication Required->(S)ACK->");
    records.begin("challenged@host");
    records.append("challenged@host", "(S)INVITE->");
    EXPECT_EQ(records.text("challenged@host"),
              "(S)INVITE->(R)407 Proxy Authentication Required->(S)ACK->(S)INVITE->");
}

}  // namespace
