// A call whose credentials the server never accepts: the INVITE is sent again with
// credentials a bounded number of times, then the stack refuses another round, so a server
// that always challenges cannot make the client loop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

#include "tests/voip/signalling/ua/EngineHarness.h"

namespace {

using namespace std::chrono_literals;
using operator_sim::SipDatagramRecord;
using ua_test::EngineHarness;


}  // namespace

TEST(Call, WrongPasswordForTheCallIsRetriedABoundedNumberOfTimes) {
    for (const int challengeStatus : {407, 401}) {
        SCOPED_TRACE(challengeStatus);
        EngineHarness h;
        ASSERT_TRUE(h.start());
        operator_sim::SipCallSettings calls;
        calls.challengeStatus = challengeStatus;
        h.server.setCalls(calls);
        h.server.setAccount("13800138000", "right");
        ASSERT_EQ(h.engine.addAuthenticationInfo("13800138000", "", "wrong", ""), 0);

        const int cid = h.placeCall();
        ASSERT_GT(cid, 0);
        int resends = 0;
        ua::EventPtr last;
        for (int i = 0; i < 10; ++i) {
            last = h.nextEventOfType(ua::EventCallRequestFailure);
            ASSERT_TRUE(last);
            ASSERT_EQ(ua_test::status_of(last), challengeStatus);
            EXPECT_EQ(last->cid, cid);
            if (last->authenticationExhausted) break;
            ASSERT_EQ(h.engine.defaultAction(*last), 0);
            ++resends;
        }
        ASSERT_TRUE(last->authenticationExhausted);
        EXPECT_EQ(resends, ua::Engine::kMaxAuthenticatedRetries);
        EXPECT_EQ(h.engine.defaultAction(*last), -1) << "the stack refuses one more round";

        const auto invites = h.server.transactionRequests("INVITE");
        ASSERT_EQ(invites.size(), 1u + ua::Engine::kMaxAuthenticatedRetries);
        for (std::size_t i = 1; i < invites.size(); ++i) {
            EXPECT_EQ(invites[i].callId, invites[0].callId) << "the same call";
            EXPECT_EQ(invites[i].digest, SipDatagramRecord::Digest::Invalid);
        }
    }
}
