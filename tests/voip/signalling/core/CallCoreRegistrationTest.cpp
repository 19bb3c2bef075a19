#include "tests/voip/signalling/core/CallCoreHarness.h"

#include <set>

#include <atomic>
#include <thread>

#include "tests/support/RowNames.h"
#include "tests/voip/signalling/ScriptedNames.h"
#include "tests/voip/signalling/ServerRecords.h"
#include "voip/signalling/core/CoreCall.h"
#include "voip/signalling/core/CoreNumberNormalizer.h"
#include "voip/signalling/core/CoreSalCallbacks.h"
#include "voip/signalling/presence/SalPresence.h"

namespace {

using coretest::CallCoreHarness;
using coretest::Status;
using operator_sim::SipAnswerScript;
using operator_sim::SipScript;

class CallCoreRegistrationTest : public CallCoreHarness {
protected:
    std::string proxy() const { return "sip:" + serverText(); }
    // REGISTERs sent, retransmissions not counted (a slow run may retransmit).
    int registers() const {
        std::set<std::string> cseqs;
        for (const auto& request : server_.requests("REGISTER")) {
            const auto start = request.text.find("CSeq:");
            cseqs.insert(request.text.substr(start, request.text.find('\r', start) - start));
        }
        return static_cast<int>(cseqs.size());
    }
    // From now on the server answers no REGISTER at all.
    void silenceRegisters() {
        SipScript silence;
        silence.beforeChallenge = true;
        server_.scriptAlways("REGISTER", silence);
    }
    // The user's un-REGISTERs, one per transaction, in the order they came.
    std::vector<operator_sim::SipDatagramRecord> unregisters(const std::string& user) const {
        std::vector<operator_sim::SipDatagramRecord> found;
        for (const auto& request : server_.transactionRequests("REGISTER"))
            if (request.fromUser == user && request.text.find("Expires: 0") != std::string::npos)
                found.push_back(request);
        return found;
    }
    // The stop took the user's un-REGISTER through the server's challenge: the binding is
    // gone by the time it returns, and the un-REGISTER went out once, and once more with the
    // credentials.
    void expectUnregisteredThroughTheChallenge(const std::string& user) const {
        EXPECT_FALSE(server_.binding(user).has_value()) << log_.all();
        const auto sent = unregisters(user);
        ASSERT_EQ(sent.size(), 2u) << log_.all();
        EXPECT_EQ(sent[0].digest, operator_sim::SipDatagramRecord::Digest::Missing);
        EXPECT_EQ(sent[1].digest, operator_sim::SipDatagramRecord::Digest::Valid);
    }
};

TEST_F(CallCoreRegistrationTest, ChallengeThenRegistered) {
    const std::string user = "8613800000011";
    ASSERT_TRUE(registerAs(user, "right-pw")) << log_.all();
    EXPECT_EQ(registrationStates(),
              (std::vector<Status>{{"Registration in progress", ProxyRegisterProgress},
                                   {"Registration sucessful", ProxyRegisterOk}}));
    EXPECT_EQ(codedStatuses(),
              (std::vector<Status>{{"Ready", 200},
                                   {"Registration on " + proxy() + " successful.", 200}}));
    EXPECT_EQ(registers(), 2);  // the challenged one and the one with credentials
    const auto binding = server_.binding(user);
    ASSERT_TRUE(binding.has_value());
    EXPECT_EQ(binding->contact.find("sip:" + user +
                                    "@127.0.0.1:" + std::to_string(callcore_get_sip_port(&core_))),
              0u)
        << binding->contact;
    // The credential is marked as working and the password never reaches the log.
    ASSERT_EQ(core_.auth_infos.size(), 1u);
    EXPECT_TRUE(core_.auth_infos.infos().front()->works);
    EXPECT_FALSE(log_.any("right-pw"));
}

TEST_F(CallCoreRegistrationTest, WrongPasswordIsAnsweredABoundedNumberOfTimes) {
    const std::string user = "8613800000012";
    server_.setAccount(digestUser(user), "right-pw");
    operator_sim::SipRegistrarSettings registrar;
    registrar.challenge = true;
    server_.setRegistrar(registrar);
    ASSERT_EQ(setAccount(user, "wrong-pw"), 0);
    ASSERT_TRUE(iterateUntil([&] { return registerState() == ProxyRegisterFailed; })) << log_.all();
    const std::string failure = "Registration on " + proxy() + " failed: Authentication failure";
    EXPECT_EQ(codedStatuses(), (std::vector<Status>{{"Ready", 200}, {failure, 403}}));
    const int sent = registers();
    EXPECT_GE(sent, 2);
    EXPECT_LE(sent, 1 + kAuthMaxUses);
    EXPECT_EQ(core_.proxies.front()->error, ProxyErrorForbidden);
    // Nothing more goes out afterwards.
    iterateUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(registers(), sent);
}

TEST_F(CallCoreRegistrationTest, ChallengeWithoutCredentialFailsInsteadOfWaiting) {
    operator_sim::SipRegistrarSettings registrar;
    registrar.challenge = true;
    server_.setRegistrar(registrar);
    ASSERT_EQ(setAccount("8613800000013", ""), 0);  // no password, no credential
    ASSERT_TRUE(iterateUntil([&] { return registerState() == ProxyRegisterFailed; }));
    EXPECT_TRUE(hasStatus("Registration on " + proxy() + " failed: Authentication failure"));
    EXPECT_EQ(registers(), 1);
}

TEST_F(CallCoreRegistrationTest, RefusalsAndSilenceTable) {
    struct Case {
        const char* name;
        std::vector<SipAnswerScript> answers;  // empty: no answer at all
        std::string details;
        int code;
        int error;
    };
    SipAnswerScript forbidden = operator_sim::sipFailure(403, "Forbidden");
    SipAnswerScript serverDown = operator_sim::sipFailure(503, "server down");
    const std::vector<Case> cases = {
        {"403", {forbidden}, "Forbidden", 403, ProxyErrorForbidden},
        {"503 server down", {serverDown}, "server down", 503, ProxyErrorNone},
        {"silence", {}, "no response timeout", 408, ProxyErrorNoResponse},
    };
    int index = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        clearStatuses();
        server_.clearScripts();
        SipScript script;
        script.answers = test.answers;
        script.beforeChallenge = true;
        server_.scriptAlways("REGISTER", script);
        const std::string user = "86138000001" + std::to_string(20 + index++);
        ASSERT_EQ(setAccount(user, "pw"), 0);
        ASSERT_TRUE(iterateUntil([&] { return registerState() == ProxyRegisterFailed; }))
            << log_.all();
        const std::string text = "Registration on " + proxy() + " failed: " + test.details;
        EXPECT_EQ(codedStatuses(), (std::vector<Status>{{text, test.code}}));
        EXPECT_EQ(core_.proxies.front()->state_message, test.details);
        EXPECT_EQ(core_.proxies.front()->error, test.error);
    }
}

TEST_F(CallCoreRegistrationTest, RegisteringAgainReplacesTheAccountAndUnregistersTheFirst) {
    const std::string user = "8613800000014";
    ASSERT_TRUE(registerAs(user, "pw14"));
    ASSERT_EQ(setAccount(user, "pw14"), 0);
    EXPECT_EQ(core_.proxies.size(), 1u);
    EXPECT_EQ(core_.auth_infos.size(), 1u);
    ASSERT_TRUE(iterateUntil([&] {
        for (const auto& request : server_.requests("REGISTER"))
            if (request.text.find("Expires: 0") != std::string::npos) return true;
        return false;
    })) << log_.all();
    EXPECT_TRUE(iterateUntil([&] { return registerState() == ProxyRegisterOk; }));
    // The first account's un-REGISTER may be answered after the new registration succeeded.
    EXPECT_TRUE(iterateUntil([&] { return log_.any("Registration success for removed proxy config, ignored"); }))
        << log_.all();
}

// Logging out is done at once; the server's answer to the un-REGISTER says so once more.
TEST_F(CallCoreRegistrationTest, UnregisterAllShowsDoneAtOnceAndAgainWhenTheServerAnswers) {
    const std::string user = "8613800000015";
    ASSERT_TRUE(registerAs(user, "pw15"));
    clearStatuses();
    callcore_unregister_all(&core_);
    EXPECT_EQ(codedStatuses(), (std::vector<Status>{{"Unregistration on done.", 200}}));
    EXPECT_EQ(core_.state, CoreGlobalShutdown);
    EXPECT_EQ(registerState(), ProxyRegisterNone);
    ASSERT_TRUE(iterateUntilStatus("Unregistration on " + proxy() + " done.")) << log_.all();
    EXPECT_EQ(registerState(), ProxyRegisterNone);
    EXPECT_EQ(core_.proxies.front()->state, ProxyRegisterCleared);
    EXPECT_EQ(core_.proxies.front()->state_message, "Unregistration done");
    EXPECT_TRUE(server_.waitForBinding(user, 0, std::chrono::seconds(2)));
    EXPECT_EQ(codedStatuses(),
              (std::vector<Status>{{"Unregistration on done.", 200},
                                   {"Unregistration on " + proxy() + " done.", 200}}));
}

// A logout while the server keeps silent is done at once, and the state query leaves
// registered as soon as the un-REGISTER has gone out; its time-out shows no failure, and
// the next registration works once the server answers again.
TEST_F(CallCoreRegistrationTest, UnregisterAllWithASilentServerShowsDoneAndNoFailure) {
    const std::string user = "8613800000019";
    ASSERT_TRUE(registerAs(user, "pw19"));
    silenceRegisters();
    clearStatuses();
    const std::size_t registersBefore = server_.requests("REGISTER").size();
    callcore_unregister_all(&core_);
    EXPECT_EQ(codedStatuses(), (std::vector<Status>{{"Unregistration on done.", 200}}));
    // No longer registered while the un-REGISTER waits, failed once it has timed out.
    EXPECT_EQ(registerState(), ProxyRegisterNone);
    EXPECT_EQ(core_.proxies.front()->state, ProxyRegisterCleared);
    ASSERT_TRUE(iterateUntil([&] { return registerState() == ProxyRegisterFailed; })) << log_.all();
    EXPECT_GT(server_.requests("REGISTER").size(), registersBefore);  // it did go out
    EXPECT_EQ(core_.proxies.front()->error, ProxyErrorNoResponse);
    EXPECT_EQ(core_.proxies.front()->state_message, "no response timeout");
    EXPECT_EQ(codedStatuses(), (std::vector<Status>{{"Unregistration on done.", 200}}));
    EXPECT_FALSE(hasStatus("failed"));

    server_.clearScripts();
    clearStatuses();
    ASSERT_TRUE(registerAs(user, "pw19")) << log_.all();
    EXPECT_EQ(codedStatuses(),
              (std::vector<Status>{{"Registration on " + proxy() + " successful.", 200}}));
    EXPECT_TRUE(server_.waitForBinding(user, 1, std::chrono::seconds(2)));
}

// A logout while the REGISTER still waits for its answer: the answer, whenever it comes,
// leaves the account logged out and shows no success.
TEST_F(CallCoreRegistrationTest, RegisterAnsweredAfterTheLogoutLeavesTheAccountLoggedOut) {
    SipScript slowAnswer;
    SipAnswerScript accepted;
    accepted.delay = std::chrono::milliseconds(300);
    slowAnswer.answers = {accepted};
    slowAnswer.beforeChallenge = true;
    server_.scriptOnce("REGISTER", slowAnswer);
    ASSERT_EQ(setAccount("8613800000021", "pw21"), 0);
    ASSERT_TRUE(iterateUntil([&] { return registerState() == ProxyRegisterProgress; }));
    clearStatuses();
    callcore_unregister_all(&core_);
    EXPECT_EQ(registerState(), ProxyRegisterNone);
    ASSERT_TRUE(iterateUntil([&] {
        return hasStatus("Unregistration on " + proxy() + " done.") &&
               log_.any("Registration success after unregistration, ignored");
    })) << log_.all();
    EXPECT_EQ(registerState(), ProxyRegisterNone);
    EXPECT_FALSE(hasStatus("successful"));
}

// With nothing registered there is no answer to wait for: done is shown at once.
TEST_F(CallCoreRegistrationTest, UnregisterAllWithoutARegistrationShowsDoneAtOnce) {
    clearStatuses();
    callcore_unregister_all(&core_);
    EXPECT_EQ(codedStatuses(), (std::vector<Status>{{"Unregistration on done.", 200}}));
}

// An account that publishes sends one PUBLISH of the core's presence mode (online) from its
// identity to itself when it is committed, and none while its publication stands.
TEST_F(CallCoreRegistrationTest, PublishingAccountPublishesItsPresenceOnce) {
    const std::string user = "8613800000017";
    core_.presence.publish = [](SalOp* op, const std::string& identity, int status) {
        return sal_publish(op, identity, identity, status);
    };
    server_.setAccount(digestUser(user), "pw17");
    ASSERT_EQ(setAccount(user, "pw17"), 0);
    {
        CallCoreLock lock(core_.mutex());
        core_.proxies.front()->publish = true;
    }
    ASSERT_TRUE(iterateUntil([&] { return !server_.requests("PUBLISH").empty(); })) << log_.all();
    const auto publish = sip_test::request_at(server_, "PUBLISH").text;
    EXPECT_NE(publish.find("Event: presence"), std::string::npos) << publish;
    EXPECT_NE(publish.find("sip:" + user + "@"), std::string::npos) << publish;
    EXPECT_NE(publish.find("<basic>open</basic>"), std::string::npos) << publish;
    ASSERT_TRUE(iterateUntil([&] { return registerState() == ProxyRegisterOk; }));
    EXPECT_EQ(sip_test::first_copies(server_, "PUBLISH").size(), 1u);
}

// A refresh the server forbids is told as a first registration's refusal is, and the account
// is failed, so the state query no longer says registered; it is not tried again on its own:
// the same credentials would only be refused again.
TEST_F(CallCoreRegistrationTest, RefreshForbiddenIsToldAndNotTriedAgain) {
    const std::string user = "8613800000016";
    operator_sim::SipRegistrarSettings registrar;
    registrar.challenge = true;
    registrar.grantedExpires = 2;  // the stack refreshes well before 2 s
    server_.setRegistrar(registrar);
    server_.setAccount(digestUser(user), "pw16");
    ASSERT_EQ(setAccount(user, "pw16"), 0);
    ASSERT_TRUE(iterateUntil([&] { return registerState() == ProxyRegisterOk; }));
    clearStatuses();
    SipScript refusal;
    refusal.answers = {operator_sim::sipFailure(403, "Forbidden")};
    refusal.beforeChallenge = true;
    server_.scriptAlways("REGISTER", refusal);
    ASSERT_TRUE(iterateUntil([&] { return registerState() == ProxyRegisterFailed; })) << log_.all();
    EXPECT_EQ(codedStatuses(),
              (std::vector<Status>{{"Registration on " + proxy() + " failed: Forbidden", 403}}));
    EXPECT_EQ(registrationStates(), (std::vector<Status>{{"Forbidden", ProxyRegisterFailed}}));
    EXPECT_EQ(core_.proxies.front()->error, ProxyErrorForbidden);
    const int sent = registers();
    sandbox_.clock()->advance(std::chrono::hours(1));
    iterateUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(registers(), sent);
}

// Every challenge of a credential counts; the fourth within 31 s fails the request, and
// once 31 s have passed the credential is tried again.
TEST_F(CallCoreRegistrationTest, CredentialAnswersAreLimitedWithinTheWindow) {
    ASSERT_EQ(setAccount("8613800000018", "pw18"), 0);
    CoreAuthInfo* info = core_.auth_infos.find("127.0.0.1", "8613800000018");
    ASSERT_NE(info, nullptr);
    SalOpPtr op = sal_op_new(core_.sal.get());  // a request that is neither call nor REGISTER
    CallCoreLock lock(core_.mutex());
    for (int use = 1; use <= kAuthMaxUses; ++use) {
        core_sal_auth_requested(op.get(), "127.0.0.1", "8613800000018");
        EXPECT_EQ(info->usecount, use);
    }
    EXPECT_EQ(log_.count(CoreLogMessage, "auth_requested(): authenticating"), kAuthMaxUses);
    core_sal_auth_requested(op.get(), "127.0.0.1", "8613800000018");
    EXPECT_EQ(info->usecount, kAuthMaxUses);
    EXPECT_EQ(log_.count(CoreLogWarning, "Auth failure not handled"), 1);  // cancelled

    sandbox_.clock()->advance(std::chrono::seconds(kAuthRetryWindowSeconds));
    core_sal_auth_requested(op.get(), "127.0.0.1", "8613800000018");
    EXPECT_EQ(info->usecount, 1);
    // A success clears the count: only refusals in a row are limited.
    core_sal_auth_success(op.get(), "127.0.0.1", "8613800000018");
    EXPECT_TRUE(info->works);
    EXPECT_EQ(info->usecount, 0);
    sal_op_release(op.get());
}

TEST_F(CallCoreRegistrationTest, AccountChecksAndSetters) {
    EXPECT_EQ(callcore_set_account(&core_, "", "sip:a@b", "a", "", "b", 0, true), -1);
    EXPECT_EQ(callcore_set_account(&core_, "sip:b", "", "a", "", "b", 0, true), -1);
    EXPECT_TRUE(core_.proxies.empty());

    auto cfg = core_proxy_config_new();
    EXPECT_EQ(core_proxy_config_set_identity(cfg.get(), "sip:nouser.example"), -1);
    EXPECT_TRUE(log_.any("Invalid sip identity: sip:nouser.example"));
    EXPECT_EQ(core_proxy_config_set_server_addr(cfg.get(), "10.0.0.1:5070"), 0);
    EXPECT_EQ(cfg->reg_proxy, "sip:10.0.0.1:5070");
    EXPECT_EQ(callcore_add_proxy_config(&core_, std::move(cfg)), -1);  // no identity
    EXPECT_TRUE(log_.any("The sip identity you entered is invalid."));

    // The account list lives in the in-memory configuration.
    ASSERT_EQ(setAccount("8613800000017", "pw"), 0);
    const CoreConfig* config = core_.config.get();
    EXPECT_STREQ(core_config_get_string(config, "proxy_0", "reg_proxy", nullptr), proxy().c_str());
    EXPECT_EQ(core_config_get_int(config, "proxy_0", "reg_sendregister", 0), 1);
    EXPECT_EQ(core_config_get_int(config, "sip", "default_proxy", -1), 0);
    EXPECT_EQ(core_config_has_section(config, "proxy_1"), 0);
    EXPECT_STREQ(core_config_get_string(config, "auth_info_0", "realm", nullptr), "\"127.0.0.1\"");
    EXPECT_STREQ(core_config_get_string(config, "auth_info_0", "userid", nullptr),
                 "8613800000017@127.0.0.1");
    // Without a prefix, a dialled number becomes its digits.
    EXPECT_EQ(
        core_proxy_config_normalize_number(core_.proxies.front().get(), "(010) 8888-1234", 128),
        "01088881234");
}

// The core stopped right after a logout: the server challenges the logout's un-REGISTER, and
// the stop answers the challenge and waits for the server's answer instead of sending the
// un-REGISTER a second time or leaving the binding behind.
TEST_F(CallCoreRegistrationTest, StopRightAfterALogoutFinishesTheChallengedUnregister) {
    const std::string user = "8613800000023";
    ASSERT_TRUE(registerAs(user, "pw23"));
    callcore_unregister_all(&core_);
    callcore_uninit(&core_);
    expectUnregisteredThroughTheChallenge(user);
    EXPECT_TRUE(hasStatus("Unregistration on " + proxy() + " done."));
    EXPECT_EQ(core_.state, CoreGlobalOff);
}

// The same when another account logged in just before the stop: the replaced account's
// un-REGISTER is finished, though the new account never got to register.
TEST_F(CallCoreRegistrationTest, StopRightAfterAnotherLoginFinishesTheReplacedAccountsUnregister) {
    const std::string first = "8613800000024";
    const std::string second = "8613800000025";
    ASSERT_TRUE(registerAs(first, "pw24"));
    server_.setAccount(digestUser(second), "pw25");
    ASSERT_EQ(setAccount(second, "pw25"), 0);
    callcore_uninit(&core_);
    expectUnregisteredThroughTheChallenge(first);
    EXPECT_FALSE(server_.binding(second).has_value());
}

// A server that keeps silent to the logout's un-REGISTER: the stop waits for it up to its
// 2-s bound, not up to the un-REGISTER's own time-out (3.2 s on these timers), and does
// not send it again.
TEST_F(CallCoreRegistrationTest, StopRightAfterALogoutEndsAtItsBoundWhenTheServerIsSilent) {
    const std::string user = "8613800000026";
    ASSERT_TRUE(registerAs(user, "pw26"));
    silenceRegisters();
    callcore_unregister_all(&core_);
    const auto start = std::chrono::steady_clock::now();
    callcore_uninit(&core_);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::milliseconds(3000));
    EXPECT_EQ(unregisters(user).size(), 1u);
    EXPECT_EQ(core_.state, CoreGlobalOff);
}

// A logout while the REGISTER's 200 is still due: that 200 is the registration the logout
// overtook, no answer to the un-REGISTER, so the stop still waits for the un-REGISTER's own
// answer (late here), whether the 200 comes before the stop or during it.
TEST_F(CallCoreRegistrationTest, StopAfterALogoutOverARegisterAnsweredLateStillWaitsForTheUnregister) {
    for (const bool answeredBeforeTheStop : {true, false}) {
        SCOPED_TRACE(answeredBeforeTheStop ? "the REGISTER's 200 before the stop" : "the REGISTER's 200 during the stop");
        const std::string user = answeredBeforeTheStop ? "8613800000027" : "8613800000028";
        const auto lateAnswer = [](std::chrono::milliseconds delay) {
            SipScript script;
            SipAnswerScript accepted;
            accepted.delay = delay;
            script.answers = {accepted};
            script.beforeChallenge = true;
            return script;
        };
        server_.clearScripts();
        clearStatuses();
        server_.scriptOnce("REGISTER", lateAnswer(std::chrono::milliseconds(150)));
        server_.scriptOnce("REGISTER", lateAnswer(std::chrono::milliseconds(700)));
        ASSERT_EQ(setAccount(user, "pw"), 0);
        ASSERT_TRUE(iterateUntil([&] { return registerState() == ProxyRegisterProgress; }));
        callcore_unregister_all(&core_);
        if (answeredBeforeTheStop) {
            ASSERT_TRUE(iterateUntil([&] { return log_.any("Registration success after unregistration, ignored"); }))
                << log_.all();
            ASSERT_TRUE(server_.binding(user).has_value()) << "the late 200 registered the account";
        }
        callcore_uninit(&core_);
        EXPECT_FALSE(server_.binding(user).has_value()) << log_.all();
        EXPECT_TRUE(hasStatus("Unregistration on " + proxy() + " done.")) << log_.all();
        EXPECT_EQ(unregisters(user).size(), 1u) << "not sent again";
        EXPECT_EQ(core_.state, CoreGlobalOff);
        if (answeredBeforeTheStop) startCore();
    }
}

TEST_F(CallCoreRegistrationTest, StoppingTheCoreUnregisters) {
    const std::string user = "8613800000019";
    ASSERT_TRUE(registerAs(user, "pw19"));
    callcore_uninit(&core_);
    EXPECT_TRUE(server_.waitForBinding(user, 0, std::chrono::seconds(2)));
    bool unregister = false;
    for (const auto& request : server_.requests("REGISTER"))
        unregister = unregister || request.text.find("Expires: 0") != std::string::npos;
    EXPECT_TRUE(unregister);
    EXPECT_EQ(core_.state, CoreGlobalOff);
}

// The waits between attempts: doubling from 5 s, never past 2 min however long the server stays
// away; a Retry-After replaces the wait (up to an hour) and still counts as a failure.
TEST(RegistrationRetryTest, WaitsDoubleUpToTheirBoundAndRetryAfterReplacesThem) {
    using std::chrono::seconds;
    const RegistrationRetry::TimePoint start = RegistrationRetry::TimePoint{} + seconds(1000);
    const auto at = [&start](std::int64_t after) { return start + seconds(after); };
    const auto wait = [&start](RegistrationRetry::TimePoint due) {
        return std::chrono::duration_cast<seconds>(due - start).count();
    };
    RegistrationRetry retry;
    std::vector<std::int64_t> waits;
    for (int failure = 0; failure < 8; ++failure) waits.push_back(wait(retry.plan(start, 0)));
    EXPECT_EQ(waits, (std::vector<std::int64_t>{5, 10, 20, 40, 80, 120, 120, 120}));
    EXPECT_FALSE(retry.takeDue(at(120) - std::chrono::milliseconds(1)));
    EXPECT_TRUE(retry.takeDue(at(120)));
    EXPECT_FALSE(retry.dueAt().has_value()) << "taken once";
    EXPECT_EQ(wait(retry.plan(start, 12)), 12);
    EXPECT_EQ(wait(retry.plan(start, 86400)), RegistrationRetry::kLongestRetryAfterSeconds);
    retry.reset();
    EXPECT_FALSE(retry.dueAt().has_value());
    EXPECT_EQ(wait(retry.plan(start, 0)), RegistrationRetry::kFirstBackOffSeconds);
}

// A registration whose refresh fails: the stack's refresh timer and the core's retry both run
// on the test's clock; T1 of 10 ms makes an unanswered REGISTER fail after 640 ms.
struct LapseCase {
    std::string name;
    SipScript refreshAnswer;
    Status told;  // the failure's details and code
    std::int64_t waitSeconds;  // until the account registers again
    // Where in its second of the core's clock the refresh fails.
    std::chrono::milliseconds pastSecond{0};
};

void PrintTo(const LapseCase& lapse, std::ostream* out) { *out << lapse.name; }

SipScript unanswered() {
    SipScript silence;
    silence.beforeChallenge = true;
    return silence;
}

SipScript unavailable(const std::string& retryAfter) {
    SipAnswerScript refusal = operator_sim::sipFailure(503, "Service Unavailable");
    if (!retryAfter.empty()) refusal.headers = {{"Retry-After", retryAfter}};
    SipScript script;
    script.answers = {refusal};
    script.beforeChallenge = true;
    return script;
}

class CallCoreLapsedRegistrationTest : public CallCoreRegistrationTest,
                                       public ::testing::WithParamInterface<LapseCase> {
protected:
    static constexpr int kGrantedSeconds = 60;

    ua::Config stackConfig() override {
        ua::Config config = netphone::test::shortCallCoreTimers();
        config.t1Ms = 10;
        config.t4Ms = 50;
        config.clock = [clock = sandbox_.clock()] { return clock->now(); };
        return config;
    }

    void advance(std::chrono::milliseconds by) { sandbox_.clock()->advance(by); }
    // The clock moved on to that far into a second.
    void moveToPastASecond(std::chrono::milliseconds past) {
        using std::chrono::milliseconds;
        const auto into =
            std::chrono::duration_cast<milliseconds>(sandbox_.clock()->now().time_since_epoch()) %
            1000;
        advance((past - into + milliseconds(1000)) % 1000);
    }

    // Registered with a 60-s grant; the statuses of the login cleared.
    void registerWithGrant(const std::string& user) {
        operator_sim::SipRegistrarSettings registrar;
        registrar.challenge = true;
        registrar.grantedExpires = kGrantedSeconds;
        server_.setRegistrar(registrar);
        server_.setAccount(digestUser(user), "pw");
        ASSERT_EQ(setAccount(user, "pw"), 0);
        ASSERT_TRUE(iterateUntil([&] { return registerState() == ProxyRegisterOk; })) << log_.all();
        clearStatuses();
    }

    // The refresh is due 6 s before the grant runs out; the server meets it with the script.
    void refreshMeets(const SipScript& answer) {
        server_.scriptAlways("REGISTER", answer);
        const int before = registers();
        advance(std::chrono::seconds(kGrantedSeconds - 5));
        ASSERT_TRUE(iterateUntil([&] { return registerState() == ProxyRegisterFailed; }))
            << log_.all();
        ASSERT_EQ(registers(), before + 1) << "the refresh went out once";
    }

    // Nothing goes out for a moment of iterations.
    void settle() { iterateUntil([] { return false; }, std::chrono::milliseconds(60)); }
};

// The refresh that fails is told as a first registration's failure is; the account registers
// again on its own once the wait is over, not before, and says so.
TEST_P(CallCoreLapsedRegistrationTest, IsToldAndRegistersAgainWhenTheServerIsBack) {
    const LapseCase& lapse = GetParam();
    ASSERT_NO_FATAL_FAILURE(registerWithGrant("8613800000031"));
    moveToPastASecond(lapse.pastSecond);
    ASSERT_NO_FATAL_FAILURE(refreshMeets(lapse.refreshAnswer));
    const Status told{"Registration on " + proxy() + " failed: " + lapse.told.text,
                      lapse.told.code};
    EXPECT_EQ(codedStatuses(), (std::vector<Status>{told}));

    server_.clearScripts();  // the server is back
    const int before = registers();
    advance(std::chrono::seconds(lapse.waitSeconds) - std::chrono::milliseconds(1));
    settle();
    EXPECT_EQ(registers(), before) << "registered again before the wait was over";
    EXPECT_EQ(registerState(), ProxyRegisterFailed);

    advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(iterateUntil([&] { return registerState() == ProxyRegisterOk; })) << log_.all();
    EXPECT_EQ(codedStatuses(),
              (std::vector<Status>{told,
                                   {"Registration on " + proxy() + " successful.", 200}}));
    EXPECT_TRUE(server_.binding("8613800000031").has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Refresh, CallCoreLapsedRegistrationTest,
    ::testing::Values(
        LapseCase{"unanswered",
                  unanswered(),
                  {"no response timeout", 408},
                  RegistrationRetry::kFirstBackOffSeconds},
        LapseCase{"503 with Retry-After 12", unavailable("12"), {"Service Unavailable", 503}, 12},
        LapseCase{"503 with a commented Retry-After",
                  unavailable("30 (maintenance);duration=600"),
                  {"Service Unavailable", 503},
                  30},
        LapseCase{"503 without Retry-After",
                  unavailable(""),
                  {"Service Unavailable", 503},
                  RegistrationRetry::kFirstBackOffSeconds},
        // A wait counted from the whole second would end 0.9 s early.
        LapseCase{"503 with Retry-After 12 late in its second",
                  unavailable("12"),
                  {"Service Unavailable", 503},
                  12,
                  std::chrono::milliseconds(900)},
        LapseCase{"unanswered late in its second",
                  unanswered(),
                  {"no response timeout", 408},
                  RegistrationRetry::kFirstBackOffSeconds,
                  std::chrono::milliseconds(900)}),
    netphone::test::RowName{});

// A server that stays silent: each attempt that fails waits longer before the next, and the
// account still registers once the server answers.
TEST_F(CallCoreLapsedRegistrationTest, AttemptsThatFailBackOff) {
    ASSERT_NO_FATAL_FAILURE(registerWithGrant("8613800000032"));
    ASSERT_NO_FATAL_FAILURE(refreshMeets(unanswered()));
    for (const std::int64_t wait : {5, 10}) {
        const int before = registers();
        advance(std::chrono::seconds(wait - 1));
        settle();
        ASSERT_EQ(registers(), before) << "attempt before its " << wait << "-s wait";
        advance(std::chrono::seconds(1));
        ASSERT_TRUE(iterateUntil([&] { return registers() == before + 1; })) << log_.all();
        ASSERT_TRUE(iterateUntil([&] { return registerState() == ProxyRegisterFailed; }))
            << log_.all();
    }
    server_.clearScripts();
    advance(std::chrono::seconds(20));
    ASSERT_TRUE(iterateUntil([&] { return registerState() == ProxyRegisterOk; })) << log_.all();
}

// Logged out while an attempt is planned: the account stays logged out.
TEST_F(CallCoreLapsedRegistrationTest, NoAttemptAfterALogout) {
    ASSERT_NO_FATAL_FAILURE(registerWithGrant("8613800000033"));
    ASSERT_NO_FATAL_FAILURE(refreshMeets(unanswered()));
    callcore_unregister_all(&core_);
    ASSERT_TRUE(iterateUntil([&] { return !unregisters("8613800000033").empty(); }));
    const int before = registers();  // the server stays silent: only a new REGISTER counts
    advance(std::chrono::seconds(RegistrationRetry::kLongestBackOffSeconds + 1));
    settle();
    EXPECT_EQ(registers(), before);
}

// The account's server named by a host name, as a user may type it; the names are made up
// through the resolver seam and all lead to the local server.
class CallCoreServerNameTest : public CallCoreRegistrationTest {
protected:
    void SetUp() override {
        CallCoreRegistrationTest::SetUp();
        server_.setMediaAddress("127.0.0.1", 40000);
    }

    // The one account, at the server by that name, registered.
    void registerAt(const std::string& name) {
        const std::string server = name + ":" + std::to_string(server_.port());
        const std::string identity = "\"" + user_ + "\"<sip:" + user_ + "@" + server + ">";
        ASSERT_EQ(callcore_set_account(&core_, ("sip:" + server).c_str(), identity.c_str(),
                                       user_.c_str(), "", name.c_str(), 0, true),
                  0);
        ASSERT_TRUE(iterateUntil([&] { return registerState() == ProxyRegisterOk; })) << log_.all();
        EXPECT_TRUE(hasStatus("Registration on sip:" + server + " successful."));
    }

    void connectCall() {
        ASSERT_NE(callcore_invite(&core_, "13800138000"), nullptr);
        ASSERT_TRUE(iterateUntil([&] {
            return !core_.calls.empty() && core_.calls.front()->state == CoreCallStreamsRunning;
        })) << log_.all();
    }

    sip_test::ScriptedNames names_;
    std::string user_ = "8613800000041";
};

// A name that gives ::1 first, then 127.0.0.1: the client, on IPv4, registers and calls as it
// does with the numeric address.
TEST_F(CallCoreServerNameTest, ADualStackNameRegistersAndCalls) {
    names_.answer("dual.test", {"::1", "127.0.0.1"});
    ASSERT_NO_FATAL_FAILURE(registerAt("dual.test"));
    ASSERT_NO_FATAL_FAILURE(connectCall());
    ASSERT_EQ(callcore_terminate_call(&core_, nullptr), 0);
    EXPECT_TRUE(server_.waitForRequests("BYE", 1, std::chrono::seconds(2)));
    EXPECT_FALSE(log_.any("not a configured SIP server")) << log_.all();
}

// The account registers again (as it does at a login or when the network comes back) while
// the server's name no longer answers: the core's thread goes on, a hang-up and the state
// query return at once, and the BYE leaves for the address the server has.
TEST_F(CallCoreServerNameTest, AHangUpWhileTheServersNameHangsReturnsAtOnce) {
    using namespace std::chrono_literals;
    names_.answer("slow.test", {"127.0.0.1"});
    ASSERT_NO_FATAL_FAILURE(registerAt("slow.test"));
    ASSERT_NO_FATAL_FAILURE(connectCall());
    const std::size_t lookUps = names_.lookUps("slow.test").size();

    names_.hang("slow.test");
    std::atomic<bool> stop{false};
    std::thread coreThread([&] {
        while (!stop) {
            callcore_iterate(&core_);
            std::this_thread::sleep_for(2ms);
        }
    });
    // Should anything wait for the name, it waits 2 s, not the look-up's whole time.
    std::thread watchdog([&] {
        for (int waited = 0; waited < 200 && !stop; ++waited) std::this_thread::sleep_for(10ms);
        names_.release();
    });
    {
        CallCoreLock lock(core_.mutex());
        core_.proxies.front()->commit = true;
    }
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (names_.lookUps("slow.test").size() == lookUps && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_GT(names_.lookUps("slow.test").size(), lookUps) << "the name was not looked up again";

    const auto hangUp = std::chrono::steady_clock::now();
    EXPECT_EQ(callcore_terminate_call(&core_, nullptr), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - hangUp, 300ms) << "the hang-up waited";
    const auto query = std::chrono::steady_clock::now();
    registerState();
    EXPECT_LT(std::chrono::steady_clock::now() - query, 300ms) << "the state query waited";
    EXPECT_TRUE(server_.waitForRequests("BYE", 1, 1s)) << "the BYE waited for the name";
    EXPECT_LT(std::chrono::steady_clock::now() - hangUp, 1500ms);

    stop = true;
    watchdog.join();
    coreThread.join();
    EXPECT_TRUE(iterateUntil([&] { return registerState() == ProxyRegisterOk; })) << log_.all();
}

// The account's server is named by a host name that gives no address the client can use: none
// at all, or only an IPv6 one for its IPv4 socket. The user is told the server's name was not
// found, as a server that cannot be reached, not that it timed out: nothing was sent.
struct UnfoundServer {
    std::string name;
    std::vector<std::string> addresses;  // what the name gives
};

void PrintTo(const UnfoundServer& row, std::ostream* out) { *out << row.name; }

class UnfoundServerNameTest : public CallCoreServerNameTest,
                              public ::testing::WithParamInterface<UnfoundServer> {};

TEST_P(UnfoundServerNameTest, IsToldAsNotFound) {
    const std::string name = "unfound.test";
    names_.answer(name, GetParam().addresses);
    const std::string server = name + ":" + std::to_string(server_.port());
    const std::string identity = "\"" + user_ + "\"<sip:" + user_ + "@" + server + ">";
    ASSERT_EQ(callcore_set_account(&core_, ("sip:" + server).c_str(), identity.c_str(),
                                   user_.c_str(), "", name.c_str(), 0, true),
              0);
    ASSERT_TRUE(iterateUntil([&] { return registerState() == ProxyRegisterFailed; })) << log_.all();
    EXPECT_EQ(codedStatuses(),
              (std::vector<Status>{{"Ready", 200},
                                   {"Registration on sip:" + server + " failed: Server's host " +
                                        name + " not found",
                                    503}}));
    EXPECT_TRUE(server_.requests("REGISTER").empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, UnfoundServerNameTest,
                         ::testing::Values(UnfoundServer{"NoAddress", {}},
                                           UnfoundServer{"OnlyAnotherFamilys", {"::1"}}),
                         netphone::test::RowName{});

}  // namespace
