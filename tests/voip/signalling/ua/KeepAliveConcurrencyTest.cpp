// Keep-alives walk the registration records while the application thread adds, sends and
// removes registrations: the walk holds the stack lock, so neither side sees a record half
// made or half gone (run under TSan to see a race; here the keep-alives must keep coming with
// the user ids of registrations that sent a REGISTER).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "tests/voip/signalling/ua/EngineHarness.h"

namespace {

using namespace std::chrono_literals;
using ua_test::EngineHarness;

}  // namespace

TEST(KeepAliveConcurrency, RegistrationsChangeWhileKeepAlivesWalkThem) {
    ua::Config config = netphone::test::shortUserAgentTimers();
    config.keepAliveIntervalMs = 5;
    EngineHarness h(config);
    ASSERT_TRUE(h.start());
    ASSERT_EQ(h.engine.setOption(ua::Option::UdpKeepAlive, 20000), 0);

    std::atomic<bool> done{false};
    std::thread explicitRuns([&] {
        while (!done) h.engine.sendKeepAlives();
    });
    for (int i = 0; i < 150; ++i) {
        const std::string identity = "<sip:86139" + std::to_string(10000000 + i) + "@127.0.0.1>";
        ua::MessagePtr request;
        const int rid = h.engine.registrationBuildInitial(identity, h.serverUri(), "", 600, request);
        ASSERT_GT(rid, 0);
        ASSERT_EQ(h.engine.registrationSend(rid, std::move(request)), 0);
        if (i % 3 != 0) EXPECT_EQ(h.engine.registrationRemove(rid), 0);
    }
    done = true;
    explicitRuns.join();

    ASSERT_TRUE(h.server.waitForKeepAlives(1, 5s));
    for (std::int64_t id : h.server.keepAliveUserIds()) {
        EXPECT_GE(id, 8613910000000LL);
        EXPECT_LT(id, 8613910000150LL);
    }
}
