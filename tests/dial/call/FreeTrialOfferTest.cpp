// The free trial at its end's edge, read from the stored end against the calendar clock: the
// end's own second still belongs to the trial, both for a check made once (hasPassed, through
// endIfOver, which clears the trial) and for the dial banner's countdown step
// (countdownStepEnds), which ends the trial once the seconds past the end are not a whole
// minute and leaves a whole minute past it to the step a second later.
#include "dial/call/FreeTrialOffer.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/LocalTimeStamp.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

namespace {

using namespace std::chrono_literals;

struct EdgeCase {
    const char* name;
    std::chrono::seconds pastTheEnd;  // the calendar clock less the trial's end
    bool passed;                      // the one-off check ends the trial
    bool countdownEnds;               // the countdown's step ends the trial
};

// The row's name in failures and test lists, not its bytes.
void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.name; }

class FreeTrialOfferEdgeTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(FreeTrialOfferEdgeTest, TheEndsOwnSecondStillBelongsToTheTrial) {
    const EdgeCase& c = GetParam();
    netphone::test::TestSandbox sandbox{true};
    // A whole second, as the stored stamp keeps it.
    const auto end = std::chrono::floor<std::chrono::seconds>(sandbox.clock()->wallNow()) + 1h;
    CommonFunc::SetLocalDataString("新用户免费体验", "new_user_info");
    CommonFunc::SetLocalDataString(localTimeStamp(end), "new_user_end_second");
    sandbox.clock()->setWallTime(end + c.pastTheEnd);

    const auto left = FreeTrialOffer::secondsLeft();
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, -c.pastTheEnd.count());
    EXPECT_EQ(FreeTrialOffer::countdownStepEnds(*left), c.countdownEnds);
    EXPECT_EQ(FreeTrialOffer::hasPassed(*left), c.passed);
    EXPECT_EQ(FreeTrialOffer::endIfOver(), c.passed);
    EXPECT_EQ(FreeTrialOffer::info().empty(), c.passed) << "the trial cleared";
}

INSTANTIATE_TEST_SUITE_P(
    AtTheEnd, FreeTrialOfferEdgeTest,
    ::testing::Values(EdgeCase{"AMinuteBefore", -60s, false, false},
                      EdgeCase{"ASecondBefore", -1s, false, false},
                      EdgeCase{"TheEndsOwnSecond", 0s, false, false},
                      EdgeCase{"ASecondPast", 1s, true, true},
                      EdgeCase{"FiftyNineSecondsPast", 59s, true, true},
                      // The step leaves this to the step a second later; a check made once
                      // has no later step to rely on.
                      EdgeCase{"AWholeMinutePast", 60s, true, false}),
    [](const ::testing::TestParamInfo<EdgeCase>& info) { return std::string(info.param.name); });

}  // namespace
