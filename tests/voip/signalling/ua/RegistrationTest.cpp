// Registrations against the local operator's registrar over wrapped UDP on loopback: digest
// challenge and answer, refused credentials, silence, automatic refresh, 423, unregistering.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/voip/signalling/ua/EngineHarness.h"

namespace {

using namespace std::chrono_literals;
using operator_sim::SipDatagramRecord;
using ua_test::EngineHarness;
using ua_test::wire_header;

constexpr const char* kUser = "13800138000";

int start_registration(EngineHarness& h, int expires) {
    ua::MessagePtr request;
    const int rid =
        h.engine.registrationBuildInitial(h.identity(), h.serverUri(), "", expires, request);
    if (rid < 0 || h.engine.registrationSend(rid, std::move(request)) != 0) return -1;
    return rid;
}

int cseq_of(const SipDatagramRecord& record) { return std::stoi(wire_header(record.text, "CSeq")); }

TEST(Registration, ChallengeIsAnsweredWithTheDigestAndAccepted) {
    for (const bool qop : {true, false}) {
        SCOPED_TRACE(qop ? "qop=auth" : "no qop");
        EngineHarness h;
        ASSERT_TRUE(h.start());
        operator_sim::SipRegistrarSettings registrar;
        registrar.challenge = true;
        registrar.offerQopAuth = qop;
        h.server.setRegistrar(registrar);
        h.server.setAccount(kUser, "s3cret-pw");
        ASSERT_EQ(h.engine.addAuthenticationInfo(kUser, "", "s3cret-pw", ""), 0);

        const int rid = start_registration(h, 600);
        ASSERT_GT(rid, 0);
        ua::EventPtr challenge = h.nextEvent();
        ASSERT_TRUE(challenge);
        ASSERT_EQ(challenge->type, ua::EventRegistrationFailure);
        ASSERT_TRUE(challenge->response);
        EXPECT_EQ(challenge->response->status_code, 401);
        EXPECT_EQ(challenge->rid, rid);
        EXPECT_FALSE(challenge->authenticationExhausted);
        ASSERT_EQ(h.engine.defaultAction(*challenge), 0);

        ua::EventPtr success = h.nextEvent();
        ASSERT_TRUE(success);
        EXPECT_EQ(success->type, ua::EventRegistrationSuccess);
        EXPECT_EQ(success->rid, rid);

        const auto registers = h.server.requests("REGISTER");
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
    int resends = 0;
    ua::EventPtr last;
    for (int i = 0; i < 10; ++i) {
        last = h.nextEvent();
        ASSERT_TRUE(last);
        ASSERT_EQ(last->type, ua::EventRegistrationFailure);
        ASSERT_EQ(last->response->status_code, 401);
        if (last->authenticationExhausted) break;
        ASSERT_EQ(h.engine.defaultAction(*last), 0);
        ++resends;
    }
    ASSERT_TRUE(last->authenticationExhausted);
    EXPECT_EQ(resends, ua::Engine::kMaxAuthenticatedRetries);
    EXPECT_EQ(h.engine.defaultAction(*last), -1) << "the stack refuses one more round";
    EXPECT_FALSE(h.nextEvent(200ms));
    const auto registers = h.server.requests("REGISTER");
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
    EXPECT_EQ(h.engine.defaultAction(*challenge), -1);
    EXPECT_EQ(h.server.requests("REGISTER").size(), 1u);
}

TEST(Registration, SilenceGivesTheTimeOutEvent) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    operator_sim::SipScript silence;  // no answers at all
    silence.beforeChallenge = true;
    h.server.scriptAlways("REGISTER", silence);
    const int rid = start_registration(h, 600);
    ASSERT_GT(rid, 0);
    ua::EventPtr event = h.nextEvent(10s);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->type, ua::EventRegistrationFailure);
    EXPECT_EQ(event->rid, rid);
    EXPECT_TRUE(event->timedOut);
    EXPECT_FALSE(event->response);
    EXPECT_GE(h.server.requests("REGISTER").size(), 3u) << "retransmitted meanwhile";
}

TEST(Registration, RefreshKeepsIdsAndExpiresZeroUnregisters) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    operator_sim::SipRegistrarSettings registrar;
    registrar.grantedExpires = 1;  // refreshed a tenth of a second before it runs out
    h.server.setRegistrar(registrar);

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

    auto registers = h.server.requests("REGISTER");
    ASSERT_GE(registers.size(), 2u);
    EXPECT_EQ(registers[1].callId, registers[0].callId);
    EXPECT_EQ(cseq_of(registers[1]), cseq_of(registers[0]) + 1);
    EXPECT_EQ(wire_header(registers[1].text, "Expires"), "3600") << "asks again what it asked";
    EXPECT_EQ(wire_header(registers[1].text, "Contact"), wire_header(registers[0].text, "Contact"));
    EXPECT_EQ(wire_header(registers[1].text, "From"), wire_header(registers[0].text, "From"));

    ua::MessagePtr unregister;
    ASSERT_EQ(h.engine.registrationBuildRefresh(rid, 0, unregister), 0);
    ASSERT_EQ(h.engine.registrationSend(rid, std::move(unregister)), 0);
    ua::EventPtr gone = h.nextEventOfType(ua::EventRegistrationSuccess);
    ASSERT_TRUE(gone);
    ASSERT_TRUE(gone->request);
    EXPECT_EQ(ua_test::wire_header(ua::message_to_text(gone->request.get()), "Expires"), "0");
    EXPECT_TRUE(h.server.waitForBinding(kUser, 0, 2s));
    registers = h.server.requests("REGISTER");
    EXPECT_EQ(registers.back().callId, registers.front().callId);
    EXPECT_EQ(wire_header(registers.back().text, "Expires"), "0");
    const std::size_t count = registers.size();
    EXPECT_FALSE(h.nextEvent(1500ms)) << "nothing refreshes an ended registration";
    EXPECT_EQ(h.server.requests("REGISTER").size(), count);
}

TEST(Registration, IntervalTooBriefIsAskedAgainWithMinExpires) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    operator_sim::SipRegistrarSettings registrar;
    registrar.minExpires = 3600;
    h.server.setRegistrar(registrar);
    const int rid = start_registration(h, 600);
    ASSERT_GT(rid, 0);
    ua::EventPtr brief = h.nextEvent();
    ASSERT_TRUE(brief);
    ASSERT_EQ(brief->type, ua::EventRegistrationFailure);
    ASSERT_EQ(brief->response->status_code, 423);
    osip_header_t* minimum = nullptr;
    ASSERT_GE(osip_message_header_get_byname(brief->response.get(), "min-expires", 0, &minimum), 0);
    const int asked = osip_atoi(minimum->hvalue);
    EXPECT_EQ(asked, 3600);

    ua::MessagePtr again;
    ASSERT_EQ(h.engine.registrationBuildRefresh(rid, asked, again), 0);
    ASSERT_EQ(h.engine.registrationSend(rid, std::move(again)), 0);
    ua::EventPtr success = h.nextEvent();
    ASSERT_TRUE(success);
    EXPECT_EQ(success->type, ua::EventRegistrationSuccess);
    EXPECT_EQ(success->rid, rid);
    const auto registers = h.server.requests("REGISTER");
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
    const std::string route = "<sip:127.0.0.1:" + std::to_string(h.server.port()) + ";lr>";
    ASSERT_EQ(osip_message_set_route(request.get(), route.c_str()), OSIP_SUCCESS);
    ASSERT_EQ(h.engine.registrationSend(rid, std::move(request)), 0);
    ua::EventPtr success = h.nextEvent();
    ASSERT_TRUE(success);
    EXPECT_EQ(success->type, ua::EventRegistrationSuccess);
    const auto registers = h.server.requests("REGISTER");
    ASSERT_EQ(registers.size(), 1u);
    EXPECT_EQ(registers[0].text.find("REGISTER sip:192.0.2.1:5070 SIP/2.0"), 0u);
    EXPECT_EQ(wire_header(registers[0].text, "Route"), route);
    // A refresh keeps the route.
    ua::MessagePtr refresh;
    ASSERT_EQ(h.engine.registrationBuildRefresh(rid, 600, refresh), 0);
    ASSERT_EQ(h.engine.registrationSend(rid, std::move(refresh)), 0);
    ASSERT_TRUE(h.nextEventOfType(ua::EventRegistrationSuccess));
}

}  // namespace
