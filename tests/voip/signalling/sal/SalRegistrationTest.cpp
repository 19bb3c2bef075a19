// Registrations through the signalling layer against the local operator: success, refresh,
// unregistration, the digest challenge, and every row of the registration failure table.
#include <gtest/gtest.h>

#include "tests/voip/signalling/CoreLogLines.h"
#include "tests/voip/signalling/SalHarness.h"
#include "tests/voip/signalling/ServerRecords.h"

using namespace saltest;
using operator_sim::SipAnswerScript;
using operator_sim::SipScript;

namespace {

// Finds "\r\nName: " so the request line never matches. The value runs to the next CRLF, and an
// empty string comes back when the header is absent. For "...\r\nExpires: 0\r\n", start = at + 2 +
// 7 + 2 and the value is "0". With no CRLF after it, npos - start runs substr to the end of the
// text.
std::string header_line(const std::string& text, const std::string& name) {
    const std::size_t at = text.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    const std::size_t start = at + 2 + name.size() + 2;
    return text.substr(start, text.find("\r\n", start) - start);
}

// Wraps a list of scripted answers; beforeChallenge is passed through as given, true unless the
// caller says otherwise.
SipScript answers_with(std::vector<SipAnswerScript> answers, bool beforeChallenge = true) {
    SipScript script;
    script.answers = std::move(answers);
    script.beforeChallenge = beforeChallenge;
    return script;
}

// A scripted final answer; an empty reason leaves the phrase to the server.
SipAnswerScript answer(int status, const std::string& reason = "") {
    SipAnswerScript a;
    a.status = status;
    a.reason = reason;
    return a;
}

}  // namespace

// One operation goes through a first registration, a refresh and an unregistration. Its rid and
// Call-ID stay fixed across the refresh, and release empties the context's registers list.
TEST(SalRegister, SuccessRefreshAndUnregister) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    SalOpPtr op = sal_op_new(h.sal.get());
    ASSERT_EQ(sal_register(op.get(), h.proxy(), h.identity(), 600), 0);
    ASSERT_TRUE(h.pumpUntilCallback("registration_success"));
    // The error field is 1 after registering and 0 after unregistering (checked further down), so
    // on success it says registered or not.
    EXPECT_EQ(h.recorder.last("registration_success").error, 1);
    EXPECT_EQ(h.recorder.last("registration_success").op, op.get());
    EXPECT_EQ(sal_op_get_proxy(op.get()), h.proxy());

    // The request URI uses the identity's host and port, while the proxy appears only as a Route
    // with ";lr".
    const auto first = h.server.requests("REGISTER").at(0).text;
    // Request URI from the identity's host and port; the proxy as the only, loose route.
    EXPECT_EQ(first.rfind(
                  "REGISTER sip:127.0.0.1:" + std::to_string(h.server.port()) + " SIP/2.0\r\n", 0),
              0u)
        << first;
    EXPECT_EQ(header_line(first, "Route"), "<" + h.proxy() + ";lr>") << first;

    // A second call refreshes the same registration: same Call-ID, next CSeq.
    const int rid = op->rid;
    h.recorder.clear();
    ASSERT_EQ(sal_register(op.get(), h.proxy(), h.identity(), 600), 0);
    ASSERT_TRUE(h.pumpUntilCallback("registration_success"));
    EXPECT_EQ(op->rid, rid);
    const auto registers = h.server.transactionRequests("REGISTER");
    // Two transactions under one Call-ID: the second sal_register refreshed the first and did not
    // start a new registration.
    ASSERT_EQ(registers.size(), 2u);
    EXPECT_EQ(registers[1].callId, registers[0].callId);

    h.recorder.clear();
    ASSERT_EQ(sal_unregister(op.get()), 0);
    ASSERT_TRUE(h.pumpUntilCallback("registration_success"));
    EXPECT_EQ(h.recorder.last("registration_success").error, 0);
    // Unregistering sends Expires 0 and is reported through registration_success with error 0.
    EXPECT_EQ(header_line(h.server.requests("REGISTER").back().text, "Expires"), "0");
    sal_op_release(op.get());
    EXPECT_TRUE(h.sal->registers.empty());
}

TEST(SalRegister, IdentityWithoutPortRegistersAt5060AndBadIdentityIsRefused) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    saltest::CallbackRecorder& rec = h.recorder;
    (void)rec;
    SalOpPtr op = sal_op_new(h.sal.get());
    // The request goes to the proxy (the loose route); its URI names the identity's domain.
    ASSERT_EQ(sal_register(op.get(), h.proxy(), "<sip:13800138000@127.0.0.1>", 600), 0);
    ASSERT_TRUE(h.server.waitForRequests("REGISTER", 1, std::chrono::seconds(5)));
    EXPECT_EQ(sip_test::request_at(h.server, "REGISTER", 0)
                  .text.rfind("REGISTER sip:127.0.0.1:5060 SIP/2.0", 0),
              0u);

    // The mask is widened around the refused call and reset after, so later tests start from the
    // default mask.
    CoreLog::setMask(0xff);
    SalOpPtr bad = sal_op_new(h.sal.get());
    // An identity that does not parse is refused at once with -1, and no registration id is given
    // (rid stays -1).
    EXPECT_EQ(sal_register(bad.get(), h.proxy(), "not an address", 600), -1);
    EXPECT_EQ(bad->rid, -1);
    CoreLog::reset();
}

// The server challenges the REGISTER. The handler supplies the password inside auth_requested, so
// the callbacks come in exactly the order auth_requested, auth_success, registration_success.
TEST(SalRegister, ChallengeIsAnsweredWithTheCoresCredentials) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    operator_sim::SipRegistrarSettings registrar;
    registrar.challenge = true;
    h.server.setRegistrar(registrar);
    h.server.setAccount("13800138000", "secret-pw");
    // The user and realm come from the challenge, and only the password is supplied here; the
    // empty field is left as is.
    h.recorder.onAuthRequested = [](SalOp* op, const std::string& realm, const std::string& user) {
        sal_op_authenticate(op, SalAuthInfo{user, "", "secret-pw", realm});
    };
    SalOpPtr op = sal_op_new(h.sal.get());
    ASSERT_EQ(sal_register(op.get(), h.proxy(), h.identity(), 600), 0);
    ASSERT_TRUE(h.pumpUntilCallback("registration_success"));
    EXPECT_EQ(h.recorder.names(),
              (std::vector<std::string>{"auth_requested", "auth_success", "registration_success"}));
    // auth_requested carries the realm in text and the user in text2.
    const Callback asked = h.recorder.last("auth_requested");
    EXPECT_EQ(asked.text, h.server.realm());
    EXPECT_EQ(asked.text2, "13800138000");
    // After success nothing is left pending, either in the context or on the operation, and the
    // credentials stay on the operation.
    EXPECT_TRUE(h.sal->pending_auths.empty());
    EXPECT_FALSE(op->pending_auth);
    ASSERT_TRUE(op->auth_info);
    EXPECT_EQ(op->auth_info->username, "13800138000");
}

TEST(SalRegister, WithoutCredentialsTheCoreCancelsAndHearsForbidden) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    operator_sim::SipRegistrarSettings registrar;
    registrar.challenge = true;
    h.server.setRegistrar(registrar);
    SalOpPtr op = sal_op_new(h.sal.get());
    ASSERT_EQ(sal_register(op.get(), h.proxy(), h.identity(), 600), 0);
    ASSERT_TRUE(h.pumpUntilCallback("auth_requested"));
    // Without a handler, the challenged operation waits in the context's pending list, and
    // sal_op_get_auth_requested returns 0 with the realm.
    ASSERT_EQ(sal_get_pending_auths(h.sal.get()).size(), 1u);
    std::string realm, user;
    ASSERT_EQ(sal_op_get_auth_requested(op.get(), realm, user), 0);
    EXPECT_EQ(realm, h.server.realm());
    sal_op_cancel_authentication(op.get());
    // Read with no pump after the cancel, so registration_failure is delivered inside
    // sal_op_cancel_authentication itself, as Forbidden with code 403.
    const Callback failure = h.recorder.last("registration_failure");
    EXPECT_EQ(failure.error, SalCallErrorFailure);
    EXPECT_EQ(failure.reason, SalCallReasonForbidden);
    EXPECT_EQ(failure.text, "Authentication failure");
    EXPECT_EQ(failure.code, 403);
}

// The server keeps rejecting the wrong password. The registration ends in one 403 failure and
// never in success, and the REGISTER count stays bounded instead of growing with each challenge.
TEST(SalRegister, WrongPasswordEndsInAFailureInsteadOfALoop) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    operator_sim::SipRegistrarSettings registrar;
    registrar.challenge = true;
    h.server.setRegistrar(registrar);
    h.server.setAccount("13800138000", "right");
    h.recorder.onAuthRequested = [](SalOp* op, const std::string& realm, const std::string& user) {
        sal_op_authenticate(op, SalAuthInfo{user, "", "wrong", realm});
    };
    SalOpPtr op = sal_op_new(h.sal.get());
    ASSERT_EQ(sal_register(op.get(), h.proxy(), h.identity(), 600), 0);
    ASSERT_TRUE(h.pumpUntilCallback("registration_failure"));
    EXPECT_EQ(h.recorder.last("registration_failure").code, 403);
    EXPECT_FALSE(h.recorder.has("registration_success"));
    // Each REGISTER once: short timers on a busy machine send one again before its answer.
    EXPECT_LE(sip_test::first_copies(h.server, "REGISTER").size(), 4u);
}

// Each final status maps to an error, a reason, a code, and whether masquerade_via gets set (only
// for 606). The failure text is the reason phrase alone.
TEST(SalRegister, FailureTable) {
    struct Row {
        int status;
        const char* reason;
        SalCallError error;
        SalCallReason sreason;
        int code;
        bool masquerade;
    };
    const Row rows[] = {
        {403, "Forbidden", SalCallErrorFailure, SalCallReasonForbidden, 403, false},
        {408, "Request Timeout", SalCallErrorNoResponse, SalCallReasonUnknown, 408, false},
        {606, "Not Acceptable", SalCallErrorUnknown, SalCallReasonUnknown, 606, true},
        {503, "Service Unavailable", SalCallErrorUnknown, SalCallReasonUnknown, 503, false},
        {404, "Not Found", SalCallErrorUnknown, SalCallReasonUnknown, 404, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        // A fresh harness for each row keeps one row's script from answering the next.
        SalHarness h;
        ASSERT_TRUE(h.start());
        // scriptAlways answers every REGISTER, retries included, with the row's status.
        h.server.scriptAlways("REGISTER", answers_with({answer(row.status, row.reason)}));
        SalOpPtr op = sal_op_new(h.sal.get());
        ASSERT_EQ(sal_register(op.get(), h.proxy(), h.identity(), 600), 0);
        ASSERT_TRUE(h.pumpUntilCallback("registration_failure"));
        const Callback failure = h.recorder.last("registration_failure");
        EXPECT_EQ(failure.op, op.get());
        EXPECT_EQ(failure.error, row.error);
        EXPECT_EQ(failure.reason, row.sreason);
        EXPECT_EQ(failure.text, row.reason);  // the reason phrase alone
        EXPECT_EQ(failure.code, row.code);
        EXPECT_EQ(op->masquerade_via, row.masquerade);
    }
}

TEST(SalRegister, NoAnswerAtAllIs408WithoutResponse) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    // An empty answer list means the server never answers. The stack's own timeout reports 408
    // with NoResponse and an empty text, hence the 10 s wait.
    h.server.scriptAlways("REGISTER", answers_with({}));
    SalOpPtr op = sal_op_new(h.sal.get());
    ASSERT_EQ(sal_register(op.get(), h.proxy(), h.identity(), 600), 0);
    ASSERT_TRUE(h.pumpUntilCallback("registration_failure", std::chrono::seconds(10)));
    const Callback failure = h.recorder.last("registration_failure");
    EXPECT_EQ(failure.error, SalCallErrorNoResponse);
    EXPECT_EQ(failure.reason, SalCallReasonUnknown);
    EXPECT_EQ(failure.code, 408);
    EXPECT_EQ(failure.text, "");
}

TEST(SalRegister, IntervalTooBriefRetriesWithTheRegistrarsMinimum) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    operator_sim::SipRegistrarSettings registrar;
    // A minimum of 3600 against the 600 asked for. The stack retries with the registrar's minimum
    // and reports success, not failure, and op->expires takes 3600.
    registrar.minExpires = 3600;
    h.server.setRegistrar(registrar);
    SalOpPtr op = sal_op_new(h.sal.get());
    ASSERT_EQ(sal_register(op.get(), h.proxy(), h.identity(), 600), 0);
    ASSERT_TRUE(h.pumpUntilCallback("registration_success"));
    EXPECT_FALSE(h.recorder.has("registration_failure"));
    EXPECT_EQ(op->expires, 3600);
    const auto registers = h.server.requests("REGISTER");
    ASSERT_GE(registers.size(), 2u);
    EXPECT_EQ(header_line(registers.back().text, "Expires"), "3600");
}

// A contact set by the core is sent as given, with a ";line=" parameter added inside its angle
// brackets.
TEST(SalRegister, OwnContactCarriesTheLineParameter) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    SalOpPtr op = sal_op_new(h.sal.get());
    sal_op_set_contact(op.get(),
                       "<sip:13800138000@127.0.0.1:" + std::to_string(h.clientPort()) + ">");
    ASSERT_EQ(sal_register(op.get(), h.proxy(), h.identity(), 600), 0);
    ASSERT_TRUE(h.pumpUntilCallback("registration_success"));
    const std::string contact =
        header_line(sip_test::request_at(h.server, "REGISTER", 0).text, "Contact");
    EXPECT_EQ(
        contact.rfind("<sip:13800138000@127.0.0.1:" + std::to_string(h.clientPort()) + ";line=", 0),
        0u)
        << contact;
}

TEST(SalRegister, DoubleRegistrationFixesAContactTheRegistrarSawElsewhere) {
    struct Row {
        bool doubleReg;
        std::size_t registers;
    };
    for (const Row row : {Row{false, 1}, Row{true, 2}}) {
        SCOPED_TRACE(row.doubleReg);
        SalHarness h;
        ASSERT_TRUE(h.start());
        sal_use_double_registrations(h.sal.get(), row.doubleReg);
        SalOpPtr op = sal_op_new(h.sal.get());
        // A contact behind a NAT: the registrar sees the datagrams come from elsewhere.
        sal_op_set_contact(op.get(), "<sip:13800138000@10.9.9.9:5999>");
        ASSERT_EQ(sal_register(op.get(), h.proxy(), h.identity(), 600), 0);
        ASSERT_TRUE(h.pumpUntilCallback("registration_success"));
        // The extra 100 ms lets a second REGISTER arrive before counting, so the false row shows
        // that none follows.
        h.pumpFor(std::chrono::milliseconds(100));
        EXPECT_EQ(sip_test::first_copies(h.server, "REGISTER").size(), row.registers);
        EXPECT_EQ(h.recorder.names(), (std::vector<std::string>{"registration_success"}));
        if (row.doubleReg) {
            const std::string contact =
                header_line(sip_test::request_at(h.server, "REGISTER", 1).text, "Contact");
            EXPECT_NE(contact.find("@127.0.0.1:" + std::to_string(h.clientPort())),
                      std::string::npos)
                << contact;
            EXPECT_NE(op->contact.find("127.0.0.1"), std::string::npos);
        }
    }
}

// With only 2 s granted, the stack refreshes on its own, under the same Call-ID, well within the 6
// s wait.
TEST(SalRegister, StackRefreshesBeforeTheGrantedExpiryRunsOut) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    operator_sim::SipRegistrarSettings registrar;
    registrar.grantedExpires = 2;
    h.server.setRegistrar(registrar);
    SalOpPtr op = sal_op_new(h.sal.get());
    ASSERT_EQ(sal_register(op.get(), h.proxy(), h.identity(), 600), 0);
    const auto successes = [&] {
        int n = 0;
        for (const auto& name : h.recorder.names()) n += name == "registration_success";
        return n;
    };
    ASSERT_TRUE(h.pumpUntil([&] { return successes() >= 2; }, std::chrono::seconds(6)));
    const auto registers = h.server.requests("REGISTER");
    ASSERT_GE(registers.size(), 2u);
    EXPECT_EQ(registers[1].callId, registers[0].callId);
    EXPECT_FALSE(h.recorder.has("registration_failure"));
}

// Uses an operation that was never challenged, on a harness that was never started. Cancelling
// only logs, with no callback, and sal_op_get_auth_requested returns -1.
TEST(SalRegister, CancelledAuthenticationOfAnOtherOperationOnlyLogs) {
    corebasetest::CoreLogLines log;
    SalHarness h;
    SalOpPtr op = sal_op_new(h.sal.get());
    sal_op_cancel_authentication(op.get());
    EXPECT_TRUE(h.recorder.all().empty());
    EXPECT_TRUE(log.any("Auth failure not handled"));
    std::string realm, user;
    EXPECT_EQ(sal_op_get_auth_requested(op.get(), realm, user), -1);
}
