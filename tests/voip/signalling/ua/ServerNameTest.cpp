// A configured server named by a host name rather than an address: the name is looked up in
// the family of the stack's socket, and that one address is where messages to the server go
// and whom the stack hears as the server; it is looked up again for each REGISTER, so a
// server whose name moves is followed by sending and hearing together. The names are made up
// through the resolver seam; the servers are local SIP servers on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/foundation/Clock.h"
#include "tests/voip/signalling/ScriptedNames.h"
#include "tests/voip/signalling/ServerRecords.h"
#include "tests/voip/signalling/ua/EngineHarness.h"
#include "voip/signalling/ua/ConfiguredServers.h"

namespace {

using namespace std::chrono_literals;
using sip_test::ScriptedNames;
using ua_test::EngineHarness;
using ua_test::heard_from;
using ua_test::heard_from_soon;

constexpr int kGrantedSeconds = 60;

class ServerNameTest : public ::testing::Test {
protected:
    ServerNameTest() : ServerNameTest(netphone::test::shortUserAgentTimers()) {}
    explicit ServerNameTest(ua::Config timers) : h(driven(timers)) {}

    ua::Config driven(ua::Config config) {
        config.clock = [clock = clock_] { return clock->now(); };
        return config;
    }

    void SetUp() override {
        ASSERT_TRUE(h.start());
        operator_sim::SipRegistrarSettings registrar;
        registrar.grantedExpires = kGrantedSeconds;
        h.server.setRegistrar(registrar);
    }

    std::string port() const { return std::to_string(h.server.port()); }

    // The server configured by that name at the local server's port, and nobody else heard.
    void configureServer(const std::string& name) {
        ASSERT_EQ(h.engine.setTrustedServers({name + ":" + port()}), 0);
        h.engine.requireTrustedServers(true);
    }

    // Registers at the server by that name; the registration id.
    int registerAt(const std::string& name) {
        ua::MessagePtr request;
        const std::string server = name + ":" + port();
        const int rid = h.engine.registrationBuildInitial("<sip:13800138000@" + server + ">",
                                                          "sip:" + server, "", 3600, request);
        if (rid <= 0 || h.engine.registrationSend(rid, std::move(request)) != 0) return -1;
        return rid;
    }

    // The name has been asked for that many times (the last look-up may still hang).
    bool lookedUp(const std::string& name, std::size_t times) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (names.lookUps(name).size() < times) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    // The stack's trace has that text, now or within 5 s (an answer taken by the stack's thread).
    bool traced(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!h.trace.contains(text)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    std::shared_ptr<platform::ManualClock> clock_ = std::make_shared<platform::ManualClock>();
    ScriptedNames names;
    EngineHarness h;
};

// A T1 far past every bound of its tests: a REGISTER held back at first would reach the server
// only as its first copy sent again, one T1 later, and fail the bound.
class ServerNameLongT1Test : public ServerNameTest {
protected:
    static constexpr int kLongT1Ms = 5000;
    // What a message that goes at once is given to arrive: time a busy machine may spend.
    static constexpr auto kPromptly = std::chrono::seconds(2);
    static_assert(std::chrono::milliseconds(kLongT1Ms) > 2 * kPromptly);

    ServerNameLongT1Test() : ServerNameTest(long_t1()) {}

    static ua::Config long_t1() {
        ua::Config config = netphone::test::shortUserAgentTimers();
        config.t1Ms = kLongT1Ms;
        return config;
    }
};

// A name that gives ::1 first, then 127.0.0.1, as a dual-stack host's does: the stack's socket
// is IPv4, so 127.0.0.1 is the server, for the REGISTER and for hearing its answer.
TEST_F(ServerNameTest, ADualStackNameOnAnIpv4SocketRegistersAndIsHeard) {
    names.answer("dual.test", {"::1", "127.0.0.1"});
    ASSERT_NO_FATAL_FAILURE(configureServer("dual.test"));
    ASSERT_GT(registerAt("dual.test"), 0);
    ASSERT_TRUE(h.nextEventOfType(ua::EventRegistrationSuccess)) << h.trace.all();
    EXPECT_FALSE(h.trace.contains("not a configured SIP server")) << h.trace.all();
    EXPECT_TRUE(heard_from(h, h.server));
    const std::vector<int> families = names.lookUps("dual.test");
    ASSERT_FALSE(families.empty());
    for (const int family : families) EXPECT_EQ(family, AF_INET) << "a look-up of another family";
}

// The server's name is looked up when it is configured, with no message of ours waiting for
// it: the stack's passes meanwhile (a datagram from the server, not yet known as the server,
// is one) keep that look-up, and once it answers the server is heard.
TEST_F(ServerNameTest, AServerIsHeardOnceItsNameAnswersThoughNothingOfOursWaitedForIt) {
    names.answer("named.test", {"127.0.0.1"});
    names.hang("named.test");
    ASSERT_NO_FATAL_FAILURE(configureServer("named.test"));
    ASSERT_TRUE(lookedUp("named.test", 1));
    EXPECT_FALSE(heard_from(h, h.server, 300ms)) << "heard before the name answered";
    names.release();
    EXPECT_TRUE(heard_from_soon(h, h.server)) << h.trace.all();
}

// The server's name moves to another address between two REGISTERs (a fail-over): the refresh
// leaves at once (well before one T1) for the address the server has, and its look-up, beside it,
// moves the server; the next refresh goes to the new address, its answer is heard, and from then on
// the old address is not the server any more.
TEST_F(ServerNameLongT1Test, ARefreshFollowsAServerWhoseNameMoved) {
    operator_sim::SipServer moved;
    ASSERT_TRUE(moved.start(static_cast<std::uint16_t>(h.server.port()), "127.0.0.2"))
        << "port " << port() << " of 127.0.0.2 is taken";
    operator_sim::SipRegistrarSettings registrar;
    registrar.grantedExpires = kGrantedSeconds;
    moved.setRegistrar(registrar);

    names.answer("moving.test", {"127.0.0.1"});
    ASSERT_NO_FATAL_FAILURE(configureServer("moving.test"));
    const int rid = registerAt("moving.test");
    ASSERT_GT(rid, 0);
    ASSERT_TRUE(h.nextEventOfType(ua::EventRegistrationSuccess)) << h.trace.all();

    names.answer("moving.test", {"127.0.0.2"});
    names.hang("moving.test");
    clock_->advance(std::chrono::seconds(kGrantedSeconds - 5));
    ASSERT_TRUE(sip_test::wait_for_requests(h.server, "REGISTER", 2, kPromptly))
        << "the refresh waited for the name\n"
        << h.trace.all();
    ASSERT_TRUE(h.nextEventOfType(ua::EventRegistrationSuccess)) << h.trace.all();
    names.release();
    ASSERT_TRUE(traced("SIP server moving.test moved to 127.0.0.2")) << h.trace.all();

    clock_->advance(std::chrono::seconds(kGrantedSeconds - 5));
    ASSERT_TRUE(sip_test::wait_for_requests(moved, "REGISTER", 1, 5s)) << h.trace.all();
    ua::EventPtr refreshed = h.nextEventOfType(ua::EventRegistrationSuccess);
    ASSERT_TRUE(refreshed) << "the moved server's answer was not heard\n" << h.trace.all();
    EXPECT_EQ(refreshed->rid, rid);
    EXPECT_EQ(sip_test::first_copies(h.server, "REGISTER").size(), 2u)
        << "a refresh went to the old address";

    EXPECT_TRUE(heard_from(h, moved));
    h.skipped.clear();
    EXPECT_FALSE(heard_from(h, h.server, 300ms)) << "the old address is still heard as the server";
    EXPECT_TRUE(h.trace.contains("not a configured SIP server"));
    moved.stop();
}

// The server's name is looked up again for a refresh, and the look-up hangs past the refresh's
// own timers (Timer F, 64 T1): the refresh leaves at once for the address the server has (its
// first copy, well before one T1) and is answered, so the registration does not lapse; the
// stack's other messages to the server go there too. Configuring servers meanwhile does not
// wait for any look-up.
TEST_F(ServerNameLongT1Test, ARefreshLeavesAtOnceThoughItsServersLookUpOutlastsItsTimers) {
    names.answer("slow.test", {"127.0.0.1"});
    ASSERT_NO_FATAL_FAILURE(configureServer("slow.test"));
    ASSERT_GT(registerAt("slow.test"), 0);
    ASSERT_TRUE(h.nextEventOfType(ua::EventRegistrationSuccess)) << h.trace.all();

    const std::size_t asked = names.lookUps("slow.test").size();
    names.hang("slow.test");
    clock_->advance(std::chrono::seconds(kGrantedSeconds - 5));
    ASSERT_TRUE(lookedUp("slow.test", asked + 1)) << "the refresh did not look the name up again";
    ASSERT_TRUE(sip_test::wait_for_requests(h.server, "REGISTER", 2, kPromptly))
        << "the refresh waited for its server's name\n"
        << h.trace.all();
    EXPECT_TRUE(h.nextEventOfType(ua::EventRegistrationSuccess)) << h.trace.all();
    // The name hangs until released (20 s at most): what waited for it would take far longer
    // than these bounds, which leave a busy machine its slowness.
    const auto configuring = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(configureServer("slow.test"));
    EXPECT_LT(std::chrono::steady_clock::now() - configuring, kPromptly)
        << "configuring the server waited for its name";

    ua::MessagePtr options;
    ASSERT_EQ(h.engine.buildOptions(options, "<sip:10086@slow.test:" + port() + ">",
                                    "<sip:13800138000@slow.test:" + port() + ">", ""),
              0);
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_GT(h.engine.sendRequest(std::move(options)), 0);
    ua::EventPtr answered = h.nextEventOfType(ua::EventMessageAnswered, kPromptly);
    ASSERT_TRUE(answered) << h.trace.all();
    EXPECT_LT(std::chrono::steady_clock::now() - sent, kPromptly)
        << "the OPTIONS waited for the name";

    clock_->advance(std::chrono::milliseconds(64 * h.engine.config().t1Ms + 1));
    EXPECT_FALSE(h.nextEventOfType(ua::EventRegistrationFailure, 300ms)) << h.trace.all();
    names.release();
}

// The server's name does not resolve when a refresh asks for it again (the resolver is down, or
// the name briefly gone): the refresh goes where the server was, and is answered.
TEST_F(ServerNameTest, ARefreshWhoseLookUpFailsGoesWhereTheServerWas) {
    names.answer("flaky.test", {"127.0.0.1"});
    ASSERT_NO_FATAL_FAILURE(configureServer("flaky.test"));
    ASSERT_GT(registerAt("flaky.test"), 0);
    ASSERT_TRUE(h.nextEventOfType(ua::EventRegistrationSuccess)) << h.trace.all();

    names.answer("flaky.test", {});
    clock_->advance(std::chrono::seconds(kGrantedSeconds - 5));
    ASSERT_TRUE(sip_test::wait_for_requests(h.server, "REGISTER", 2, 5s)) << h.trace.all();
    EXPECT_TRUE(h.nextEventOfType(ua::EventRegistrationSuccess)) << h.trace.all();
    EXPECT_TRUE(traced("Host name flaky.test does not resolve"));
}

// An un-REGISTER (a logout) does not wait for the server's name: it leaves at once for the
// address the server has, though the name's look-up hangs.
TEST_F(ServerNameTest, AnUnregisterDoesNotWaitForTheServersName) {
    names.answer("slow.test", {"127.0.0.1"});
    ASSERT_NO_FATAL_FAILURE(configureServer("slow.test"));
    const int rid = registerAt("slow.test");
    ASSERT_GT(rid, 0);
    ASSERT_TRUE(h.nextEventOfType(ua::EventRegistrationSuccess)) << h.trace.all();

    names.hang("slow.test");
    ASSERT_NO_FATAL_FAILURE(configureServer("slow.test"));  // as each login does
    ua::MessagePtr unregister;
    ASSERT_EQ(h.engine.registrationBuildRefresh(rid, 0, unregister), 0);
    ASSERT_EQ(h.engine.registrationSend(rid, std::move(unregister)), 0);
    EXPECT_TRUE(sip_test::wait_for_requests(h.server, "REGISTER", 2, 500ms))
        << "the un-REGISTER waited for the name\n"
        << h.trace.all();
    names.release();
}

// --- How a configured server's text is read ---------------------------------------------------

struct ServerTextCase {
    const char* name;
    const char* text;  // as configured
    const char* host;  // a datagram's source address...
    int port;          // ...and port
    bool trusted;
};

class ConfiguredServerTextTest : public ::testing::TestWithParam<ServerTextCase> {};

// A port written after the address (bracketed for IPv6) is the only port trusted; without one,
// any port of that address is.
TEST_P(ConfiguredServerTextTest, TrustsTheWrittenPortOnly) {
    const ServerTextCase& row = GetParam();
    const std::optional<ua::ConfiguredServers> servers = ua::ConfiguredServers::parse({row.text});
    ASSERT_TRUE(servers.has_value());
    ua::SocketAddress from;
    ASSERT_TRUE(ua::numeric_address(row.host, row.port, AF_UNSPEC, from));
    EXPECT_EQ(servers->trusts(from), row.trusted);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ConfiguredServerTextTest,
    ::testing::Values(ServerTextCase{"V4ItsPort", "127.0.0.1:5070", "127.0.0.1", 5070, true},
                      ServerTextCase{"V4AnotherPort", "127.0.0.1:5070", "127.0.0.1", 5071, false},
                      ServerTextCase{"V6ItsPort", "[::1]:5070", "::1", 5070, true},
                      ServerTextCase{"V6AnotherPort", "[::1]:5070", "::1", 5071, false},
                      ServerTextCase{"V6BracketedNoPort", "[::1]", "::1", 5071, true},
                      ServerTextCase{"V6Bare", "::1", "::1", 5071, true},
                      ServerTextCase{"V6AnotherHost", "[::1]:5070", "::2", 5070, false}),
    [](const ::testing::TestParamInfo<ServerTextCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
