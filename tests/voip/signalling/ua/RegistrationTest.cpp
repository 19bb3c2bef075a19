// Registrations against the local operator's registrar over wrapped UDP on loopback: digest
// challenge and answer, refused credentials, silence, automatic refresh, 423, unregistering.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "tests/voip/signalling/ServerRecords.h"
#include "tests/voip/signalling/ua/EngineHarness.h"

namespace {

using namespace std::chrono_literals;
using operator_sim::SipDatagramRecord;
using ua_test::EngineHarness;
using ua_test::wire_header;

// The account name the registrar holds; the tests give it to the server, to the engine's
// credentials, to binding waits and to the contacts they build.
constexpr const char* kUser = "13800138000";

// Builds the first REGISTER for the harness identity to the harness server, then sends it. Returns
// the registration id, or -1 if building gave a negative id or sending did not return 0, so the
// two failures look alike to callers.
int start_registration(EngineHarness& h, int expires) {
    ua::MessagePtr request;
    const int rid =
        h.engine.registrationBuildInitial(h.identity(), h.serverUri(), "", expires, request);
    if (rid < 0 || h.engine.registrationSend(rid, std::move(request)) != 0) return -1;
    return rid;
}

// std::stoi reads only the leading number of the CSeq value, so "2 REGISTER" gives 2.
int cseq_of(const SipDatagramRecord& record) { return std::stoi(wire_header(record.text, "CSeq")); }

// One record per REGISTER transaction: retransmitted copies are counted once, so the sizes below
// count transactions, not datagrams.
std::vector<SipDatagramRecord> register_transactions(const EngineHarness& h) {
    return sip_test::first_copies(h.server, "REGISTER");
}

TEST(Registration, ChallengeIsAnsweredWithTheDigestAndAccepted) {
    // The whole exchange runs twice, each time on a fresh harness: once with the registrar
    // offering qop=auth and once without. SCOPED_TRACE labels which pass failed.
    for (const bool qop : {true, false}) {
        SCOPED_TRACE(qop ? "qop=auth" : "no qop");
        EngineHarness h;
        ASSERT_TRUE(h.start());
        operator_sim::SipRegistrarSettings registrar;
        registrar.challenge = true;
        registrar.offerQopAuth = qop;
        h.server.setRegistrar(registrar);
        h.server.setAccount(kUser, "s3cret-pw");
        // The engine's password matches the one the server holds for kUser, so the digest sent
        // after the challenge must check out.
        ASSERT_EQ(h.engine.addAuthenticationInfo(kUser, "", "s3cret-pw", ""), 0);

        const int rid = start_registration(h, 600);
        ASSERT_GT(rid, 0);
        ua::EventPtr challenge = h.nextEvent();
        ASSERT_TRUE(challenge);
        ASSERT_EQ(challenge->type, ua::EventRegistrationFailure);
        ASSERT_TRUE(challenge->response);
        EXPECT_EQ(ua_test::status_of(challenge), 401);
        EXPECT_EQ(challenge->rid, rid);
        // The first 401 leaves retries in hand, so defaultAction may still answer it.
        EXPECT_FALSE(challenge->authenticationExhausted);
        ASSERT_EQ(h.engine.defaultAction(*challenge), 0);

        ua::EventPtr success = h.nextEvent();
        ASSERT_TRUE(success);
        EXPECT_EQ(success->type, ua::EventRegistrationSuccess);
        EXPECT_EQ(success->rid, rid);

        // Exactly two transactions: the unauthenticated one and the resend with credentials. The
        // resend keeps Call-ID and From, takes the next CSeq (for example 1 then 2), and gets a
        // new Via branch.
        const auto registers = register_transactions(h);
        ASSERT_EQ(registers.size(), 2u);
        EXPECT_EQ(registers[0].digest, SipDatagramRecord::Digest::Missing);
        EXPECT_EQ(registers[1].digest, SipDatagramRecord::Digest::Valid);
        EXPECT_EQ(registers[0].callId, registers[1].callId);
        EXPECT_EQ(cseq_of(registers[1]), cseq_of(registers[0]) + 1);
        EXPECT_NE(wire_header(registers[0].text, "Via"), wire_header(registers[1].text, "Via"))
            << "a new branch for the new transaction";
        EXPECT_EQ(wire_header(registers[0].text, "From"), wire_header(registers[1].text, "From"));
        EXPECT_EQ(h.engine.registrationGrantedExpires(rid), 600);
        // A later REGISTER does not carry the old nonce's credentials unasked.
        ua::MessagePtr refresh;
        // The refresh is only built, not sent; the point is that its authorization lists start
        // empty.
        ASSERT_EQ(h.engine.registrationBuildRefresh(rid, 600, refresh), 0);
        EXPECT_EQ(osip_list_size(&refresh->authorizations), 0);
        EXPECT_EQ(osip_list_size(&refresh->proxy_authorizations), 0);
        // The digest never reaches the trace.
        EXPECT_FALSE(h.trace.contains("response=\"")) << h.trace.all();
        EXPECT_FALSE(h.trace.contains("s3cret-pw"));
    }
}

TEST(Registration, WrongPasswordIsRetriedABoundedNumberOfTimesThenFails) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    operator_sim::SipRegistrarSettings registrar;
    registrar.challenge = true;
    h.server.setRegistrar(registrar);
    h.server.setAccount(kUser, "right");
    ASSERT_EQ(h.engine.addAuthenticationInfo(kUser, "", "wrong", ""), 0);

    const int rid = start_registration(h, 600);
    ASSERT_GT(rid, 0);
    // resends counts each round defaultAction answered. The loop stops at 10 so a stack that never
    // reports exhaustion fails here rather than waiting forever.
    int resends = 0;
    ua::EventPtr last;
    for (int i = 0; i < 10; ++i) {
        last = h.nextEvent();
        ASSERT_TRUE(last);
        ASSERT_EQ(last->type, ua::EventRegistrationFailure);
        ASSERT_EQ(ua_test::status_of(last), 401);
        if (last->authenticationExhausted) break;
        ASSERT_EQ(h.engine.defaultAction(*last), 0);
        ++resends;
    }
    ASSERT_TRUE(last->authenticationExhausted);
    // The stack sends as many credentialed resends as kMaxAuthenticatedRetries allows, then
    // refuses another.
    EXPECT_EQ(resends, ua::Engine::kMaxAuthenticatedRetries);
    EXPECT_EQ(h.engine.defaultAction(*last), -1) << "the stack refuses one more round";
    // After the refusal no further event comes within 200 ms.
    EXPECT_FALSE(h.nextEvent(200ms));
    const auto registers = register_transactions(h);
    // The first REGISTER plus one per retry. Every resend carries a digest the server finds
    // invalid, since the password is wrong.
    EXPECT_EQ(registers.size(), 1u + ua::Engine::kMaxAuthenticatedRetries);
    for (std::size_t i = 1; i < registers.size(); ++i) {
        EXPECT_EQ(registers[i].digest, SipDatagramRecord::Digest::Invalid);
    }
}

TEST(Registration, ChallengeWithoutCredentialsIsNotAnswered) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    operator_sim::SipRegistrarSettings registrar;
    registrar.challenge = true;
    h.server.setRegistrar(registrar);
    ASSERT_GT(start_registration(h, 600), 0);
    ua::EventPtr challenge = h.nextEvent();
    ASSERT_TRUE(challenge);
    // No credentials were added for this user, so defaultAction cannot answer the 401, and no
    // second REGISTER leaves.
    EXPECT_EQ(h.engine.defaultAction(*challenge), -1);
    EXPECT_EQ(register_transactions(h).size(), 1u);
}

TEST(Registration, SilenceGivesTheTimeOutEvent) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    // The scripted REGISTER answer is sent before any challenge and carries no answers, so the
    // server stays silent for every request.
    operator_sim::SipScript silence;  // no answers at all
    silence.beforeChallenge = true;
    h.server.scriptAlways("REGISTER", silence);
    const int rid = start_registration(h, 600);
    ASSERT_GT(rid, 0);
    // The wait is 10 s to leave room for the transaction's own timeout under the harness timers.
    ua::EventPtr event = h.nextEvent(10s);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->type, ua::EventRegistrationFailure);
    EXPECT_EQ(event->rid, rid);
    EXPECT_TRUE(event->timedOut);
    EXPECT_FALSE(event->response);
    // This counts raw REGISTER datagrams, not first copies, so three or more shows the request was
    // retransmitted before the timeout.
    EXPECT_GE(h.server.requests("REGISTER").size(), 3u) << "retransmitted meanwhile";
}

TEST(Registration, RefreshKeepsIdsAndExpiresZeroUnregisters) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    operator_sim::SipRegistrarSettings registrar;
    registrar.grantedExpires = 1;  // refreshed a tenth of a second before it runs out
    h.server.setRegistrar(registrar);

    // The engine asks for 3600 but the registrar grants 1, so the granted value, not the asked
    // one, drives the refresh.
    const int rid = start_registration(h, 3600);
    ASSERT_GT(rid, 0);
    ua::EventPtr first = h.nextEvent();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->type, ua::EventRegistrationSuccess);
    EXPECT_EQ(h.engine.registrationGrantedExpires(rid), 1);
    // No call from above: the stack refreshes on its own.
    ua::EventPtr refreshed = h.nextEvent(5s);
    ASSERT_TRUE(refreshed);
    EXPECT_EQ(refreshed->type, ua::EventRegistrationSuccess);
    EXPECT_EQ(refreshed->rid, rid);

    auto registers = register_transactions(h);
    // At least two, since a grant of 1 s may already have driven more than one refresh by now.
    ASSERT_GE(registers.size(), 2u);
    EXPECT_EQ(registers[1].callId, registers[0].callId);
    EXPECT_EQ(cseq_of(registers[1]), cseq_of(registers[0]) + 1);
    EXPECT_EQ(wire_header(registers[1].text, "Expires"), "3600") << "asks again what it asked";
    EXPECT_EQ(wire_header(registers[1].text, "Contact"), wire_header(registers[0].text, "Contact"));
    EXPECT_EQ(wire_header(registers[1].text, "From"), wire_header(registers[0].text, "From"));

    ua::MessagePtr unregister;
    // A refresh with expires 0 on the same rid unregisters; the Call-ID stays that of the first
    // REGISTER.
    ASSERT_EQ(h.engine.registrationBuildRefresh(rid, 0, unregister), 0);
    ASSERT_EQ(h.engine.registrationSend(rid, std::move(unregister)), 0);
    ua::EventPtr gone = h.nextEventOfType(ua::EventRegistrationSuccess);
    ASSERT_TRUE(gone);
    ASSERT_TRUE(gone->request);
    EXPECT_EQ(ua_test::wire_header(ua::message_to_text(gone->request.get()), "Expires"), "0");
    EXPECT_TRUE(h.server.waitForBinding(kUser, 0, 2s));
    registers = register_transactions(h);
    EXPECT_EQ(registers.back().callId, registers.front().callId);
    EXPECT_EQ(wire_header(registers.back().text, "Expires"), "0");
    // The REGISTER count is taken now, then 1.5 s passes, longer than the 1 s grant that drove
    // refreshes earlier, and the count must not grow.
    const std::size_t count = registers.size();
    EXPECT_FALSE(h.nextEvent(1500ms)) << "nothing refreshes an ended registration";
    EXPECT_EQ(register_transactions(h).size(), count);
}

TEST(Registration, RefreshLeavesBeforeTheGrantedPeriodEnds) {
    // The stack's clock stands still unless the test moves it; the registrar grants each
    // period. Half-way through nothing is refreshed; a millisecond before the period ends the
    // refresh has left, so the binding never lapses.
    for (const int granted : {1, 3, 10, 60, 600, 3600}) {
        SCOPED_TRACE(granted);
        // The clock is shared between the test and the config's lambda, so it lives as long as the
        // engine's config and the test alone moves time.
        auto clock = std::make_shared<platform::ManualClock>();
        ua::Config config = netphone::test::shortUserAgentTimers();
        config.clock = [clock] { return clock->now(); };
        EngineHarness h(config);
        ASSERT_TRUE(h.start());
        operator_sim::SipRegistrarSettings registrar;
        registrar.grantedExpires = granted;
        h.server.setRegistrar(registrar);
        const int rid = start_registration(h, 3600);
        ASSERT_GT(rid, 0);
        ua::EventPtr success = h.nextEventOfType(ua::EventRegistrationSuccess);
        ASSERT_TRUE(success) << "the registration was never accepted";
        ASSERT_EQ(h.engine.registrationGrantedExpires(rid), granted);

        // For a grant of 3: the first move is 1500 ms and the second 3000 - 1500 - 1 = 1499 ms,
        // 2999 ms in all, one millisecond short of the period.
        const auto period = std::chrono::milliseconds(granted * 1000);
        clock->advance(period / 2);
        // A count of 2 means the initial REGISTER plus one refresh.
        EXPECT_FALSE(sip_test::wait_for_requests(h.server, "REGISTER", 2, 200ms))
            << "refreshed half-way through the period";
        clock->advance(period - period / 2 - 1ms);
        EXPECT_TRUE(sip_test::wait_for_requests(h.server, "REGISTER", 2, 5s))
            << "no refresh a millisecond before the granted period ends";
        ASSERT_TRUE(h.nextEventOfType(ua::EventRegistrationSuccess))
            << "the refresh was not accepted";
    }
}

TEST(Registration, GrantedPeriodIsReadFromTheBindingOfThisContactAlone) {
    // The registrar lists other bindings of this host too (another client on another port,
    // this user elsewhere); only the binding of our own contact says what we were granted.
    struct Case {
        const char* name;
        bool oursFirst;
    };
    for (const Case c : {Case{"other port listed first", false}, Case{"ours listed first", true}}) {
        SCOPED_TRACE(c.name);
        EngineHarness h;
        ASSERT_TRUE(h.start());
        const int port = h.engine.boundPort();
        const std::string ours =
            "<sip:" + std::string(kUser) + "@127.0.0.1:" + std::to_string(port) + ">;expires=600";
        // The other client's port is 5062 when ours is 5060, else 5060, so it never equals our
        // bound port.
        const std::string otherPort = "<sip:" + std::string(kUser) +
                                      "@127.0.0.1:" + std::to_string(port == 5060 ? 5062 : 5060) +
                                      ">;expires=30";
        const std::string otherHost =
            "<sip:" + std::string(kUser) + "@192.0.2.7:" + std::to_string(port) + ">;expires=45";
        // The answer lists our contact (600) between bindings granted 30 and 45, and an Expires
        // header of 3600. Only our contact's expires parameter may set the granted period.
        operator_sim::SipAnswerScript ok;
        ok.headers = {{"Contact", otherHost}};
        if (c.oursFirst) {
            ok.headers.push_back({"Contact", ours});
            ok.headers.push_back({"Contact", otherPort});
        } else {
            ok.headers.push_back({"Contact", otherPort});
            ok.headers.push_back({"Contact", ours});
        }
        ok.headers.push_back({"Expires", "3600"});
        h.server.scriptOnce("REGISTER", operator_sim::SipScript{"", {ok}, false});

        const int rid = start_registration(h, 3600);
        ASSERT_GT(rid, 0);
        ASSERT_TRUE(h.nextEventOfType(ua::EventRegistrationSuccess));
        const auto registers = register_transactions(h);
        ASSERT_FALSE(registers.empty());
        // rfind with position 0 is a starts-with check. It shows the contact we sent has the same
        // user, host and port as the one the answer marks as ours; parameters follow inside the
        // URI.
        ASSERT_EQ(
            wire_header(registers[0].text, "Contact")
                .rfind("<sip:" + std::string(kUser) + "@127.0.0.1:" + std::to_string(port) + ";",
                       0),
            0u)
            << "the contact this test's answer names as ours (its parameters aside)";
        // 600 comes from our binding; 30, 45 or the Expires header of 3600 would show the wrong
        // value was read.
        EXPECT_EQ(h.engine.registrationGrantedExpires(rid), 600);
    }
}

TEST(Registration, IntervalTooBriefIsAskedAgainWithMinExpires) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    operator_sim::SipRegistrarSettings registrar;
    // The registrar's minimum is above the 600 asked, so the first answer is 423.
    registrar.minExpires = 3600;
    h.server.setRegistrar(registrar);
    const int rid = start_registration(h, 600);
    ASSERT_GT(rid, 0);
    ua::EventPtr brief = h.nextEvent();
    ASSERT_TRUE(brief);
    ASSERT_EQ(brief->type, ua::EventRegistrationFailure);
    ASSERT_EQ(ua_test::status_of(brief), 423);
    osip_header_t* minimum = nullptr;
    // The Min-Expires header is looked up by lowercase name; a negative result means the 423
    // lacked it.
    ASSERT_GE(osip_message_header_get_byname(brief->response.get(), "min-expires", 0, &minimum), 0);
    const int asked = osip_atoi(minimum->hvalue);
    EXPECT_EQ(asked, 3600);

    ua::MessagePtr again;
    // The retry goes out on the same rid with the minimum the registrar named, so it stays in the
    // first REGISTER's Call-ID.
    ASSERT_EQ(h.engine.registrationBuildRefresh(rid, asked, again), 0);
    ASSERT_EQ(h.engine.registrationSend(rid, std::move(again)), 0);
    ua::EventPtr success = h.nextEvent();
    ASSERT_TRUE(success);
    EXPECT_EQ(success->type, ua::EventRegistrationSuccess);
    EXPECT_EQ(success->rid, rid);
    const auto registers = register_transactions(h);
    ASSERT_EQ(registers.size(), 2u);
    EXPECT_EQ(registers[1].callId, registers[0].callId);
    EXPECT_EQ(wire_header(registers[1].text, "Expires"), "3600");
}

TEST(Registration, LooseRouteTakesTheRequestToTheProxy) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    ua::MessagePtr request;
    // The request URI names a registrar that is not reachable; the Route names the proxy.
    const int rid =
        h.engine.registrationBuildInitial(h.identity(), "sip:192.0.2.1:5070", "", 600, request);
    ASSERT_GT(rid, 0);
    // The lr parameter marks a loose route to the harness server, so the request goes there while
    // its request URI stays the unreachable registrar.
    const std::string route = "<sip:127.0.0.1:" + std::to_string(h.server.port()) + ";lr>";
    ASSERT_EQ(osip_message_set_route(request.get(), route.c_str()), OSIP_SUCCESS);
    ASSERT_EQ(h.engine.registrationSend(rid, std::move(request)), 0);
    ua::EventPtr success = h.nextEvent();
    ASSERT_TRUE(success);
    EXPECT_EQ(success->type, ua::EventRegistrationSuccess);
    const auto registers = register_transactions(h);
    ASSERT_EQ(registers.size(), 1u);
    // find returning 0 means the text starts with that request line, unchanged by the route.
    EXPECT_EQ(registers[0].text.find("REGISTER sip:192.0.2.1:5070 SIP/2.0"), 0u);
    EXPECT_EQ(wire_header(registers[0].text, "Route"), route);
    // A refresh keeps the route.
    ua::MessagePtr refresh;
    // The refresh is built from the registration's state after the route was added to the first
    // request. Its success shows it reached the harness server.
    ASSERT_EQ(h.engine.registrationBuildRefresh(rid, 600, refresh), 0);
    ASSERT_EQ(h.engine.registrationSend(rid, std::move(refresh)), 0);
    ASSERT_TRUE(h.nextEventOfType(ua::EventRegistrationSuccess));
}

}  // namespace
