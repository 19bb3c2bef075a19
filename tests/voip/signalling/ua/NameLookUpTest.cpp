// Host-name look-ups behind a slow resolver (each one takes a second, as with a dead DNS
// server): the stack goes on receiving and answering while one runs, only the sends that need
// that name's address wait for it, an answer goes by the request's Via without one, and a far
// end's name is looked up once for its call. Look-ups that stall, fail or pile up: a slow name
// holds no other, the look-ups nothing waits for any more are given up, a stop never waits for
// one, and a call whose far end's name is not found fails. Production timers; the configured
// server is the local operator's, the far end another local SIP server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/voip/signalling/ServerRecords.h"
#include "tests/voip/signalling/ua/EngineHarness.h"
#include "voip/signalling/ua/NameResolver.h"
#include "voip/signalling/ua/UdpTransport.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using operator_sim::SipAnswerScript;
using operator_sim::SipDatagramRecord;
using operator_sim::SipScript;
using operator_sim::SipServer;
using ua_test::EngineHarness;

constexpr auto kLookUpTime = 1s;
// What fails "at once" fails well before a transaction's timer would end it (64 T1, 32 s at the
// default T1), with room for a machine so busy that this process waits seconds for a core.
constexpr auto kWellBeforeItsTimer = 8s;

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Every name look-up of the stack takes a second; names under .invalid then fail, as they do
// with a real resolver, without asking the network.
class SlowResolver {
public:
    SlowResolver() {
        ua::set_name_lookup_function(
            [](const char* host, const char* service, const addrinfo* hints, addrinfo** results) {
                std::this_thread::sleep_for(kLookUpTime);
                if (ends_with(host, ".invalid")) return EAI_NONAME;
                return ::getaddrinfo(host, service, hints, results);
            });
    }
    ~SlowResolver() { ua::set_name_lookup_function({}); }
    SlowResolver(const SlowResolver&) = delete;
    SlowResolver& operator=(const SlowResolver&) = delete;
};

// Look-ups as the test scripts them, by the name's start: "stalled" ones wait until the test
// lets them answer (at most kStallLimit, far past any wait of the tests), "missing" ones are not
// found and "again" ones fail for the time being; any other name is 127.0.0.1 at once.
constexpr auto kStallLimit = 20s;

class ScriptedResolver {
public:
    ScriptedResolver() : stall_(std::make_shared<Stall>()) {
        // The function holds the stall by a reference of its own: an abandoned look-up may
        // still be inside it after the test.
        ua::set_name_lookup_function([stall = stall_](const char* host, const char* service,
                                                      const addrinfo* hints, addrinfo** results) {
            const std::string name = host;
            if (name.rfind("stalled", 0) == 0) stall->pass();
            if (name.rfind("missing", 0) == 0) return EAI_NONAME;
            if (name.rfind("again", 0) == 0) return EAI_AGAIN;
            return ::getaddrinfo("127.0.0.1", service, hints, results);
        });
    }
    ~ScriptedResolver() {
        stall_->open();
        ua::set_name_lookup_function({});
    }
    ScriptedResolver(const ScriptedResolver&) = delete;
    ScriptedResolver& operator=(const ScriptedResolver&) = delete;

    // Look-ups of "stalled" names under way.
    int stalled() const { return stall_->inside(); }
    // Waits until that many are under way.
    bool waitForStalled(int count) const { return stall_->waitForInside(count); }
    // Lets the stalled look-ups answer.
    void release() { stall_->open(); }

private:
    class Stall {
    public:
        void pass() {
            std::unique_lock<std::mutex> lock(mutex_);
            ++inside_;
            changed_.notify_all();
            changed_.wait_for(lock, kStallLimit, [this] { return open_; });
            --inside_;
            changed_.notify_all();
        }
        void open() {
            std::lock_guard<std::mutex> guard(mutex_);
            open_ = true;
            changed_.notify_all();
        }
        int inside() const {
            std::lock_guard<std::mutex> guard(mutex_);
            return inside_;
        }
        bool waitForInside(int count) {
            std::unique_lock<std::mutex> lock(mutex_);
            return changed_.wait_for(lock, 5s, [&] { return inside_ >= count; });
        }

    private:
        mutable std::mutex mutex_;
        std::condition_variable changed_;
        bool open_ = false;
        int inside_ = 0;
    };

    std::shared_ptr<Stall> stall_;
};

// A request from the configured server to the engine, written by hand so its Via and Contact
// say what the test wants.
std::string server_request(const EngineHarness& h, const std::string& method,
                           const std::string& callId, const std::string& via,
                           const std::string& contact) {
    static int requests = 0;
    const std::string n = std::to_string(++requests);
    return method + " sip:13800138000@127.0.0.1:" + std::to_string(h.engine.boundPort()) +
           " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP " +
           via + ";branch=z9hG4bKslow" + n +
           "\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:operator@127.0.0.1>;tag=caller" +
           n +
           "\r\n"
           "To: <sip:13800138000@127.0.0.1>\r\n"
           "Call-ID: " +
           callId +
           "\r\n"
           "CSeq: 1 " +
           method + "\r\n" + (contact.empty() ? std::string() : "Contact: " + contact + "\r\n") +
           "Content-Length: 0\r\n\r\n";
}

// A request of the far end inside our outgoing call's dialog (its tag in From, ours in To).
std::string far_end_request(const EngineHarness& h, const ua::CallDialogIds& ids,
                            const std::string& method, int cseq, const std::string& via,
                            const std::string& contact) {
    static int requests = 0;
    const std::string n = std::to_string(++requests);
    return method + " sip:13800138000@127.0.0.1:" + std::to_string(h.engine.boundPort()) +
           " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP " +
           via + ";branch=z9hG4bKfarend" + n +
           "\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:10086@127.0.0.1>;tag=" +
           ids.remoteTag +
           "\r\n"
           "To: <sip:13800138000@127.0.0.1>;tag=" +
           ids.localTag +
           "\r\n"
           "Call-ID: " +
           ids.callId +
           "\r\n"
           "CSeq: " +
           std::to_string(cseq) + " " + method + "\r\n" +
           (contact.empty() ? std::string() : "Contact: " + contact + "\r\n") +
           "Content-Length: 0\r\n\r\n";
}

bool has_request(const std::vector<SipDatagramRecord>& records, const std::string& method,
                 const std::string& callId) {
    for (const SipDatagramRecord& record : records)
        if (record.method == method && record.callId == callId) return true;
    return false;
}

std::optional<SipDatagramRecord> first_of(const std::vector<SipDatagramRecord>& records,
                                          const std::string& method, int status) {
    for (const SipDatagramRecord& record : records) {
        if (record.method == method && record.status == status) return record;
    }
    return std::nullopt;
}

class NameLookUpTest : public ::testing::Test {
protected:
    NameLookUpTest() : h(ua::Config{}) {}

    void SetUp() override {
        ASSERT_TRUE(h.start());
        ASSERT_TRUE(farEnd.start(0, "127.0.0.1"));
        ASSERT_EQ(h.engine.setTrustedServers({"127.0.0.1:" + std::to_string(h.server.port())}), 0);
        SipAnswerScript ok;
        farEnd.scriptAlways("BYE", SipScript{"", {ok}});
    }

    // An incoming call through the configured server whose Contact names the far end by that
    // host, answered 200; its INVITE's event in *invite.
    void answerIncomingCall(const std::string& callId, const std::string& farEndHost,
                            ua::EventPtr* invite) {
        ASSERT_TRUE(h.server.sendText(
            server_request(h, "INVITE", callId, "127.0.0.1:" + std::to_string(h.server.port()),
                           "<sip:operator@" + farEndHost + ":" + std::to_string(farEnd.port()) + ">"),
            "127.0.0.1", h.engine.boundPort()));
        *invite = h.nextEventOfType(ua::EventCallInvite);
        ASSERT_TRUE(*invite);
        ASSERT_EQ(h.engine.callSendAnswer((*invite)->tid, 200, nullptr), 0);
    }

    // Places a call through the configured server, whose 200 names the far end by that host.
    void placeCall(const std::string& farEndHost) {
        SipAnswerScript trying;
        trying.status = 100;
        SipAnswerScript ok;
        ok.withSdp = true;
        ok.headers = {
            {"Contact", "<sip:operator@" + farEndHost + ":" + std::to_string(farEnd.port()) + ">"}};
        h.server.scriptOnce("INVITE", SipScript{"", {trying, ok}});
        cid = h.placeCall();
        ASSERT_GT(cid, 0);
    }

    // The call's 200 arrived: our ACK is handed to the stack.
    void acknowledge(const ua::Event& answered) {
        did = answered.did;
        ua::MessagePtr ack;
        ASSERT_EQ(h.engine.callBuildAck(did, ack), 0);
        ASSERT_EQ(h.engine.callSendAck(did, std::move(ack)), 0);
    }

    // A call to a far end at a numeric address, acknowledged there.
    void establishCallWithoutLookUp() {
        ASSERT_NO_FATAL_FAILURE(placeCall("127.0.0.1"));
        ua::EventPtr answered = h.nextEventOfType(ua::EventCallAnswered);
        ASSERT_TRUE(answered);
        ASSERT_NO_FATAL_FAILURE(acknowledge(*answered));
        ASSERT_TRUE(farEnd.waitForRequests("ACK", 1, 5s));
    }

    // The next event of that type for call `call`; an answered call met on the way is
    // acknowledged, as the layer above does.
    ua::EventPtr nextCallEvent(int type, int call, Clock::duration within = 5s) {
        const auto deadline = Clock::now() + within;
        while (Clock::now() < deadline) {
            ua::EventPtr event = h.nextEvent(50ms);
            if (!event) continue;
            if (event->type == type && event->cid == call) return event;
            if (event->type == ua::EventCallAnswered) {
                ua::MessagePtr ack;
                if (h.engine.callBuildAck(event->did, ack) == 0)
                    h.engine.callSendAck(event->did, std::move(ack));
            }
            h.skipped.push_back(std::move(event));
        }
        return nullptr;
    }

    // When the server sent its 200 to our INVITE (polled: the server records what it sent).
    std::optional<Clock::time_point> serverOkSentAt(Clock::duration within) const {
        const auto deadline = Clock::now() + within;
        do {
            for (const SipDatagramRecord& sent : h.server.sentDatagrams()) {
                if (sent.status == 200 && sent.cseqMethod == "INVITE") return sent.receivedAt;
            }
            std::this_thread::sleep_for(1ms);
        } while (Clock::now() < deadline);
        return std::nullopt;
    }

    // The far end's re-INVITEs, `count` of them, each moving the call to a new host name
    // (<prefix>-1.test, ...) in its Contact; each answered 200.
    void reinviteNamingNewHosts(const std::string& prefix, int count) {
        ua::CallDialogIds ids;
        ASSERT_TRUE(h.engine.callDialogIds(cid, ids));
        const std::string via = "127.0.0.1:" + std::to_string(farEnd.port());
        for (int n = 1; n <= count; ++n) {
            const std::string contact = "<sip:operator@" + prefix + "-" + std::to_string(n) +
                                        ".test:" + std::to_string(farEnd.port()) + ">";
            ASSERT_TRUE(farEnd.sendText(far_end_request(h, ids, "INVITE", n + 1, via, contact),
                                        "127.0.0.1", h.engine.boundPort()));
            ua::EventPtr reinvite = h.nextEventOfType(ua::EventCallReinvite);
            ASSERT_TRUE(reinvite) << "re-INVITE " << n;
            ASSERT_EQ(h.engine.callSendAnswer(reinvite->tid, 200, nullptr), 0);
        }
    }

    EngineHarness h;
    SipServer farEnd;
    int cid = -1;
    int did = -1;
};

// The far end is named by a host name: one look-up serves the call, our ACK goes as soon as it
// answers, and a request from the server meanwhile is answered at once.
TEST_F(NameLookUpTest, AFarEndNamedByAHostNameIsLookedUpOnceWhileTheStackGoesOn) {
    SlowResolver slow;
    const std::uint64_t before = ua::resolver_name_lookups();
    ASSERT_NO_FATAL_FAILURE(placeCall("localhost"));
    const std::optional<Clock::time_point> okSent = serverOkSentAt(5s);
    ASSERT_TRUE(okSent);
    const operator_sim::SipSentRequest options =
        h.server.sendRequest(ua_test::to_engine(h, "OPTIONS"));
    ASSERT_TRUE(options.sent);
    const Clock::time_point optionsSent = Clock::now();

    // The layer above's part: the ACK of the 200, and an answer to the OPTIONS.
    bool acknowledged = false;
    bool optionsAnswered = false;
    const auto deadline = Clock::now() + 5s;
    while ((!acknowledged || !optionsAnswered) && Clock::now() < deadline) {
        ua::EventPtr event = h.nextEvent(100ms);
        if (!event) continue;
        if (event->type == ua::EventCallAnswered) {
            ASSERT_NO_FATAL_FAILURE(acknowledge(*event));
            acknowledged = true;
        } else if (event->type == ua::EventMessageNew) {
            ASSERT_EQ(h.engine.sendAnswer(event->tid, 200, nullptr), 0);
            optionsAnswered = true;
        }
    }
    ASSERT_TRUE(acknowledged && optionsAnswered);

    const auto optionsAnswer = h.server.waitForAnswer(options.callId, "OPTIONS", 200, 5s);
    ASSERT_TRUE(optionsAnswer);
    EXPECT_LE(optionsAnswer->receivedAt - optionsSent, 300ms)
        << "the server's request waited for the far end's name";
    ASSERT_TRUE(farEnd.waitForRequests("ACK", 1, 5s)) << h.trace.all();
    const auto ack = first_of(farEnd.requests("ACK"), "ACK", 0);
    ASSERT_TRUE(ack);
    EXPECT_LE(ack->receivedAt - *okSent, 1500ms);

    // The hang-up goes to the address already known.
    ASSERT_EQ(h.engine.callTerminate(cid, did), 0);
    ua::EventPtr closed = h.nextEventOfType(ua::EventCallMessageAnswered, 5s);
    ASSERT_TRUE(closed);
    EXPECT_EQ(ua_test::status_of(closed), 200);
    EXPECT_EQ(sip_test::first_copies(farEnd, "BYE").size(), 1u);
    EXPECT_EQ(ua::resolver_name_lookups() - before, 1u) << "one look-up for the far end's name";
}

// Nine calls come in during a call, each naming a slow host in its Contact, and are refused
// busy: none costs a look-up, and our hang-up of the call meanwhile ends it at once.
TEST_F(NameLookUpTest, InvitesRefusedBusyDuringACallCostNoLookUp) {
    ASSERT_NO_FATAL_FAILURE(establishCallWithoutLookUp());
    SlowResolver slow;
    const std::uint64_t before = ua::resolver_name_lookups();
    const std::string via = "127.0.0.1:" + std::to_string(h.server.port());
    for (int n = 0; n < 9; ++n) {
        ASSERT_TRUE(h.server.sendText(server_request(h, "INVITE", "busy-" + std::to_string(n), via,
                                                     "<sip:caller@slow-caller.invalid>"),
                                      "127.0.0.1", h.engine.boundPort()));
    }

    const Clock::time_point hangUp = Clock::now();
    ASSERT_EQ(h.engine.callTerminate(cid, did), 0);
    ua::EventPtr closed = h.nextEventOfType(ua::EventCallMessageAnswered, 5s);
    ASSERT_TRUE(closed);
    EXPECT_LE(Clock::now() - hangUp, 500ms) << "the hang-up waited behind the new calls";

    // The new calls met while waiting for the hang-up's answer, then the others.
    std::vector<ua::EventPtr> invites;
    for (auto& skipped : h.skipped)
        if (skipped->type == ua::EventCallInvite) invites.push_back(std::move(skipped));
    while (invites.size() < 9) {
        ua::EventPtr invite = h.nextEventOfType(ua::EventCallInvite, 5s);
        ASSERT_TRUE(invite) << invites.size() << " new calls only";
        invites.push_back(std::move(invite));
    }
    std::vector<int> refused;
    for (const ua::EventPtr& invite : invites) {
        ASSERT_EQ(h.engine.callSendAnswer(invite->tid, 486, nullptr), 0);
        refused.push_back(invite->tid);
    }
    ASSERT_EQ(refused.size(), 9u);
    ASSERT_TRUE(h.server.waitFor(
        [](const auto& records) {
            int busy = 0;
            for (const SipDatagramRecord& record : records) busy += record.status == 486;
            return busy >= 9;
        },
        5s));
    EXPECT_EQ(ua::resolver_name_lookups(), before);
}

// A far end's name that does not resolve fails the sends that waited for it, as a send error
// does: the request in the call fails at once instead of waiting for its transaction's timer.
// (An incoming call: an outgoing one whose far end's name is not found fails as a call.)
TEST_F(NameLookUpTest, ANameThatDoesNotResolveFailsTheSendsWaitingForIt) {
    SlowResolver slow;
    const std::uint64_t before = ua::resolver_name_lookups();
    ua::EventPtr invite;
    ASSERT_NO_FATAL_FAILURE(answerIncomingCall("incoming-unresolved-far-end", "nowhere.invalid", &invite));
    ua::MessagePtr info;
    ASSERT_EQ(h.engine.callBuildRequest(invite->did, "INFO", info), 0);
    const Clock::time_point sent = Clock::now();
    ASSERT_GT(h.engine.callSendRequest(invite->did, std::move(info)), 0);

    ua::EventPtr failed = h.nextEventOfType(ua::EventCallMessageRequestFailure, 10s);
    ASSERT_TRUE(failed) << h.trace.all();
    EXPECT_LE(Clock::now() - sent, kLookUpTime + kWellBeforeItsTimer)
        << "failed by its timer, not by the name";
    EXPECT_TRUE(h.trace.contains("Host name nowhere.invalid does not resolve"));
    EXPECT_EQ(ua::resolver_name_lookups() - before, 1u) << "the dialog and the INFO share it";
}

// An incoming call's far end named by a host name in its INVITE's Contact: looked up once the
// call is answered (not when it comes in: it may yet be refused), and then the far end's own
// requests in the call are heard. The far end sends its INFO again every 100 ms, as its
// retransmission timer would, until the stack takes it.
TEST_F(NameLookUpTest, AnIncomingCallsFarEndNamedByAHostNameIsLookedUpOnceItIsAnswered) {
    SlowResolver slow;
    const std::uint64_t before = ua::resolver_name_lookups();
    const std::string callId = "incoming-named-far-end";
    ASSERT_TRUE(h.server.sendText(
        server_request(h, "INVITE", callId, "127.0.0.1:" + std::to_string(h.server.port()),
                       "<sip:operator@localhost:" + std::to_string(farEnd.port()) + ">"),
        "127.0.0.1", h.engine.boundPort()));
    ua::EventPtr invite = h.nextEventOfType(ua::EventCallInvite);
    ASSERT_TRUE(invite);
    EXPECT_EQ(ua::resolver_name_lookups(), before) << "a call that may be refused costs none";
    ASSERT_EQ(h.engine.callSendAnswer(invite->tid, 200, nullptr), 0);
    ua::CallDialogIds ids;
    ASSERT_TRUE(h.engine.callDialogIds(invite->cid, ids));

    const std::string info =
        "INFO sip:13800138000@127.0.0.1:" + std::to_string(h.engine.boundPort()) +
        " SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 127.0.0.1:" +
        std::to_string(farEnd.port()) +
        ";branch=z9hG4bKfarinfo\r\n"
        "Max-Forwards: 70\r\n"
        "From: <sip:operator@127.0.0.1>;tag=" +
        ids.remoteTag +
        "\r\n"
        "To: <sip:13800138000@127.0.0.1>;tag=" +
        ids.localTag +
        "\r\n"
        "Call-ID: " +
        callId +
        "\r\n"
        "CSeq: 2 INFO\r\n"
        "Content-Length: 0\r\n\r\n";
    ua::EventPtr taken;
    const auto deadline = Clock::now() + kLookUpTime + 2s;
    while (!taken && Clock::now() < deadline) {
        ASSERT_TRUE(farEnd.sendText(info, "127.0.0.1", h.engine.boundPort()));
        taken = h.nextEventOfType(ua::EventCallMessageNew, 100ms);
    }
    ASSERT_TRUE(taken) << "the far end's request in the call is not heard";
    EXPECT_EQ(taken->cid, invite->cid);
    EXPECT_EQ(ua::resolver_name_lookups() - before, 1u);
}

// A configured server named by a host name is looked up once when configured, on the
// resolver; the messages other than REGISTERs sent to it afterwards use that address and cost
// no look-up.
TEST_F(NameLookUpTest, AConfiguredServerNamedByAHostNameIsLookedUpWhenConfiguredOnly) {
    const std::string port = std::to_string(h.server.port());
    const std::uint64_t before = ua::resolver_name_lookups();
    ASSERT_EQ(h.engine.setTrustedServers({"127.0.0.1:" + port, "localhost:" + port}), 0);
    for (int n = 0; n < 3; ++n) {
        ua::MessagePtr options;
        ASSERT_EQ(h.engine.buildOptions(options, "sip:10086@localhost:" + port, h.identity(), ""),
                  0);
        ASSERT_GT(h.engine.sendRequest(std::move(options)), 0);
        ua::EventPtr answered = h.nextEventOfType(ua::EventMessageAnswered);
        ASSERT_TRUE(answered) << h.trace.all();
    }
    EXPECT_EQ(sip_test::first_copies(h.server, "OPTIONS").size(), 3u);
    EXPECT_EQ(ua::resolver_name_lookups(), before + 1);
}

// Call 1's far end is named by a host whose look-up stalls, and the server ends call 1 while it
// runs; call 2's far end is named by a host that answers at once: its look-up runs beside the
// stalled one and its ACK leaves while that one still runs. Call 1, ended, sends nothing, not
// even once its name answers.
TEST_F(NameLookUpTest, AFastNameIsNotHeldBehindASlowOne) {
    ScriptedResolver resolver;
    ASSERT_NO_FATAL_FAILURE(placeCall("stalled.test"));
    const int firstCall = cid;
    ASSERT_TRUE(resolver.waitForStalled(1));
    ua::CallDialogIds first;
    ASSERT_TRUE(h.engine.callDialogIds(firstCall, first));
    ASSERT_TRUE(h.server.sendText(
        far_end_request(h, first, "BYE", 2, "127.0.0.1:" + std::to_string(h.server.port()), ""),
        "127.0.0.1", h.engine.boundPort()));
    ASSERT_TRUE(nextCallEvent(ua::EventCallClosed, firstCall)) << h.trace.all();

    ASSERT_NO_FATAL_FAILURE(placeCall("fast.test"));
    ua::EventPtr answered = nextCallEvent(ua::EventCallAnswered, cid);
    ASSERT_TRUE(answered) << h.trace.all();
    ASSERT_NO_FATAL_FAILURE(acknowledge(*answered));
    ASSERT_TRUE(farEnd.waitForRequests("ACK", 1, 3s)) << "the ACK waited behind the stalled name";
    EXPECT_EQ(resolver.stalled(), 1);

    resolver.release();
    EXPECT_FALSE(nextCallEvent(ua::EventCallAnswered, firstCall, 300ms))
        << "the ended call shown answered once its name answered";
    EXPECT_FALSE(farEnd.waitFor(
        [&](const auto& records) { return has_request(records, "ACK", first.callId); }, 100ms))
        << "the ended call sent its ACK once its name answered";
}

// The far end moves the call to a new host name with each of its re-INVITEs, more than the
// threads the resolver lets inside the system resolver, and every look-up stalls: those under
// way when the next name comes are abandoned, and once the bound is reached, of the names that
// wait for a thread only the last is still wanted. Once the stalled look-ups end, that one
// alone runs, and the BYE of our hang-up meanwhile leaves at once.
TEST_F(NameLookUpTest, AHangUpAfterManyReinvitesNamingNewHostsWaitsForTheLastNameOnly) {
    ASSERT_NO_FATAL_FAILURE(establishCallWithoutLookUp());
    ScriptedResolver resolver;
    const std::uint64_t before = ua::resolver_name_lookups();
    constexpr int kReinvites = static_cast<int>(ua::NameResolver::kMaxThreads) + 16;
    ASSERT_NO_FATAL_FAILURE(reinviteNamingNewHosts("stalled-hop", kReinvites));
    ASSERT_EQ(h.engine.callTerminate(cid, did), 0);

    resolver.release();
    ASSERT_TRUE(farEnd.waitForRequests("BYE", 1, 2s)) << h.trace.all();
    EXPECT_LE(ua::resolver_name_lookups() - before, ua::NameResolver::kMaxThreads + 1)
        << "names no target uses any more were looked up";
}

// An incoming call whose far end's name stalls is answered and hung up: its BYE waits for the
// name. The stack stopped then (as at the program's end or a network change) does not wait for
// the look-up, says once what it gave up, and listens again at once; the abandoned look-up's
// late answer sends nothing.
TEST_F(NameLookUpTest, AStopDuringALongLookUpDoesNotWaitForIt) {
    ScriptedResolver resolver;
    ua::EventPtr invite;
    ASSERT_NO_FATAL_FAILURE(answerIncomingCall("incoming-stalled-far-end", "stalled.test", &invite));
    ASSERT_TRUE(resolver.waitForStalled(1));
    ASSERT_EQ(h.engine.callTerminate(invite->cid, invite->did), 0);
    const auto held = Clock::now() + 2s;
    while (!h.trace.contains("Message to stalled.test") && Clock::now() < held)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(h.trace.contains("Message to stalled.test")) << "the BYE does not wait";

    h.engine.quit();
    EXPECT_EQ(resolver.stalled(), 1) << "the stop waited for the look-up";
    EXPECT_EQ(sip_test::occurrences(h.trace.all(), "name look-ups unanswered"), 1u) << h.trace.all();

    ASSERT_EQ(h.engine.listen("127.0.0.1", 0), 0);
    ASSERT_NO_FATAL_FAILURE(placeCall("fast.test"));
    ua::EventPtr answered = h.nextEventOfType(ua::EventCallAnswered);
    ASSERT_TRUE(answered);
    ASSERT_NO_FATAL_FAILURE(acknowledge(*answered));
    ASSERT_TRUE(farEnd.waitForRequests("ACK", 1, 5s)) << "the new stack's ACK goes";
    resolver.release();
    EXPECT_FALSE(farEnd.waitForRequests("BYE", 1, 300ms)) << "the stopped stack's BYE went";
}

// A request in an incoming call waits for the far end's stalled name, and the far end ends the
// call meanwhile: the request is given up at once, and not sent once the name answers.
TEST_F(NameLookUpTest, AMessageWaitingForTheNameOfAnEndedCallsFarEndIsGivenUp) {
    ScriptedResolver resolver;
    ua::EventPtr invite;
    ASSERT_NO_FATAL_FAILURE(answerIncomingCall("incoming-ended-far-end", "stalled.test", &invite));
    ua::MessagePtr info;
    ASSERT_EQ(h.engine.callBuildRequest(invite->did, "INFO", info), 0);
    ASSERT_GT(h.engine.callSendRequest(invite->did, std::move(info)), 0);
    ASSERT_TRUE(resolver.waitForStalled(1));

    ua::CallDialogIds ids;
    ASSERT_TRUE(h.engine.callDialogIds(invite->cid, ids));
    ASSERT_TRUE(h.server.sendText(
        far_end_request(h, ids, "BYE", 2, "127.0.0.1:" + std::to_string(h.server.port()), ""),
        "127.0.0.1", h.engine.boundPort()));
    ASSERT_TRUE(h.nextEventOfType(ua::EventCallClosed));
    EXPECT_TRUE(h.nextEventOfType(ua::EventCallMessageRequestFailure, kWellBeforeItsTimer))
        << "the request waits for the name of a call that has ended";

    resolver.release();
    EXPECT_FALSE(farEnd.waitForRequests("INFO", 1, 300ms)) << "the ended call's request went";
}

// --- Look-ups that pile up ---------------------------------------------------------------------

// The far end moves the call to a new host name with each of its re-INVITEs, and every look-up
// stalls (a dead DNS server): each is abandoned by the next, and gives its place up at once
// though its thread stays inside the resolver. A new call whose far end's name answers at once
// is then ACKed while all of them still stall.
class AbandonedLookUpsTest : public NameLookUpTest, public ::testing::WithParamInterface<int> {};

TEST_P(AbandonedLookUpsTest, ANewCallsLookUpDoesNotWaitForThem) {
    const int abandoned = GetParam();
    ASSERT_NO_FATAL_FAILURE(establishCallWithoutLookUp());
    ScriptedResolver resolver;
    ASSERT_NO_FATAL_FAILURE(reinviteNamingNewHosts("stalled-moved", abandoned));
    ASSERT_TRUE(resolver.waitForStalled(abandoned)) << resolver.stalled() << " stall";

    ASSERT_NO_FATAL_FAILURE(placeCall("fast.test"));
    const int fastCall = cid;
    const std::optional<Clock::time_point> okSent = serverOkSentAt(5s);
    ASSERT_TRUE(okSent);
    ua::EventPtr answered = nextCallEvent(ua::EventCallAnswered, fastCall);
    ASSERT_TRUE(answered) << h.trace.all();
    ASSERT_NO_FATAL_FAILURE(acknowledge(*answered));
    ASSERT_TRUE(farEnd.waitFor(
        [](const auto& records) {
            return std::count_if(records.begin(), records.end(),
                                 [](const SipDatagramRecord& r) { return r.method == "ACK"; }) >= 2;
        },
        5s))
        << "the new call's ACK waited for abandoned look-ups\n"
        << h.trace.all();
    EXPECT_EQ(resolver.stalled(), abandoned) << "the ACK left only once stalled look-ups ended";
    resolver.release();
}

INSTANTIATE_TEST_SUITE_P(Rows, AbandonedLookUpsTest, ::testing::Values(12, 40),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Abandoned";
                         });

// Eight requests wait for stalled names and 32 more for a free look-up: the line is full, and
// the next request to a name not known fails at once (it is not kept waiting for a look-up
// that was never asked). What cannot be failed in the requests' place is asked once the line
// has room: the name of an outgoing call's far end that its 200 names (the call is answered
// and ACKed then), and that of a server configured meanwhile (it is heard then).
enum class AskedWithTheLineFull { ACallsFarEnd, AConfiguredServer };

const char* asked_name(AskedWithTheLineFull asked) {
    return asked == AskedWithTheLineFull::ACallsFarEnd ? "ACallsFarEnd" : "AConfiguredServer";
}

void PrintTo(AskedWithTheLineFull asked, std::ostream* os) { *os << asked_name(asked); }

class FullLineTest : public NameLookUpTest,
                     public ::testing::WithParamInterface<AskedWithTheLineFull> {};

TEST_P(FullLineTest, ALookUpRefusedByAFullLineIsAskedOnceThereIsRoom) {
    ScriptedResolver resolver;
    const std::string port = std::to_string(farEnd.port());
    const auto sendOptions = [&](int n) {
        ua::MessagePtr options;
        if (h.engine.buildOptions(
                options, "<sip:10086@stalled-line-" + std::to_string(n) + ".test:" + port + ">",
                h.identity(), "") != 0) {
            return -1;
        }
        return h.engine.sendRequest(std::move(options));
    };
    const int full = static_cast<int>(ua::NameResolver::kMaxAtOnce + ua::NameResolver::kMaxWaiting);
    for (int n = 0; n < full; ++n) ASSERT_GT(sendOptions(n), 0) << n;
    ASSERT_TRUE(resolver.waitForStalled(static_cast<int>(ua::NameResolver::kMaxAtOnce)));
    ASSERT_GT(sendOptions(full), 0);
    ASSERT_TRUE(h.nextEventOfType(ua::EventMessageRequestFailure, 2s))
        << "a request past the full line waits\n"
        << h.trace.all();

    const bool server = GetParam() == AskedWithTheLineFull::AConfiguredServer;
    if (server) {
        // The far end becomes a configured server, by a name.
        ASSERT_EQ(h.engine.setTrustedServers(
                      {"127.0.0.1:" + std::to_string(h.server.port()), "fast-server.test:" + port}),
                  0);
    } else {
        ASSERT_NO_FATAL_FAILURE(placeCall("fast.test"));  // the stack takes its 200 meanwhile
    }
    const std::string refused =
        std::string("Too many name look-ups wait: ") + (server ? "fast-server.test" : "fast.test");
    const auto deadline = Clock::now() + 5s;
    while (!h.trace.contains(refused) && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(h.trace.contains(refused)) << h.trace.all();
    resolver.release();
    if (server) {
        EXPECT_TRUE(ua_test::heard_from_soon(h, farEnd)) << "the server's look-up was never asked\n"
                                                         << h.trace.all();
        return;
    }
    ua::EventPtr answered = nextCallEvent(ua::EventCallAnswered, cid);
    ASSERT_TRUE(answered) << "the call's look-up was never asked\n" << h.trace.all();
    ASSERT_NO_FATAL_FAILURE(acknowledge(*answered));
    EXPECT_TRUE(farEnd.waitForRequests("ACK", 1, 5s)) << h.trace.all();
}

INSTANTIATE_TEST_SUITE_P(Rows, FullLineTest,
                         ::testing::Values(AskedWithTheLineFull::ACallsFarEnd,
                                           AskedWithTheLineFull::AConfiguredServer),
                         [](const ::testing::TestParamInfo<AskedWithTheLineFull>& info) {
                             return std::string(asked_name(info.param));
                         });

// The resolver on its own, its look-ups through the scripted resolver: how many it runs, keeps
// waiting and leaves inside the system resolver.
class NameResolverTest : public ::testing::Test {
protected:
    NameResolverTest()
        : resolver([this] {
              std::lock_guard<std::mutex> guard(mutex);
              ++answers;
              answered.notify_all();
          }) {}

    bool answeredWithin(Clock::duration within) {
        std::unique_lock<std::mutex> lock(mutex);
        return answered.wait_for(lock, within, [this] { return answers > 0; });
    }
    // `count` look-ups of stalled names, each abandoned as soon as it is asked.
    void abandonStalled(int count) {
        for (int n = 0; n < count; ++n) {
            ASSERT_TRUE(resolver.lookUp("stalled-" + std::to_string(n) + ".test", AF_INET));
            resolver.keepOnly({});
        }
        ASSERT_TRUE(names.waitForStalled(count)) << names.stalled() << " of " << count << " stall";
    }

    ScriptedResolver names;
    std::mutex mutex;
    std::condition_variable answered;
    int answers = 0;
    ua::NameResolver resolver;
};

// With the wanted look-ups running hung, kMaxWaiting more are kept waiting and the next is
// refused.
TEST_F(NameResolverTest, TheWaitingLineHoldsItsBoundBehindTheRunningOnes) {
    int n = 0;
    for (std::size_t running = 0; running < ua::NameResolver::kMaxAtOnce; ++running)
        ASSERT_TRUE(resolver.lookUp("stalled-" + std::to_string(n++) + ".test", AF_INET));
    ASSERT_TRUE(names.waitForStalled(static_cast<int>(ua::NameResolver::kMaxAtOnce)));
    for (std::size_t waiting = 0; waiting < ua::NameResolver::kMaxWaiting; ++waiting)
        EXPECT_TRUE(resolver.lookUp("stalled-" + std::to_string(n++) + ".test", AF_INET))
            << "look-up " << waiting << " past the running ones refused";
    EXPECT_FALSE(resolver.lookUp("stalled-" + std::to_string(n++) + ".test", AF_INET));
    EXPECT_TRUE(resolver.lookUp("stalled-0.test", AF_INET)) << "one asked already is no new one";
    resolver.stop();
}

// Every place is held by a stalled look-up, and a look-up waits behind them; the stalled ones
// are abandoned: the waiting one runs at once, not once they return.
TEST_F(NameResolverTest, AbandoningRunningLookUpsStartsTheWaitingOneAtOnce) {
    for (std::size_t n = 0; n < ua::NameResolver::kMaxAtOnce; ++n)
        ASSERT_TRUE(resolver.lookUp("stalled-" + std::to_string(n) + ".test", AF_INET));
    ASSERT_TRUE(names.waitForStalled(static_cast<int>(ua::NameResolver::kMaxAtOnce)));
    ASSERT_TRUE(resolver.lookUp("fast.test", AF_INET));
    resolver.keepOnly({{"fast.test", AF_INET}});
    EXPECT_TRUE(answeredWithin(5s));
    EXPECT_EQ(names.stalled(), static_cast<int>(ua::NameResolver::kMaxAtOnce));
}

// Abandoned look-ups stalled inside the system resolver take no place: one thread short of the
// bound, a wanted look-up runs at once.
TEST_F(NameResolverTest, AWantedLookUpRunsBesideAbandonedOnesUpToTheThreadBound) {
    ASSERT_NO_FATAL_FAILURE(abandonStalled(static_cast<int>(ua::NameResolver::kMaxThreads) - 1));
    ASSERT_TRUE(resolver.lookUp("fast.test", AF_INET));
    EXPECT_TRUE(answeredWithin(5s));
    EXPECT_EQ(names.stalled(), static_cast<int>(ua::NameResolver::kMaxThreads) - 1);
}

// At the bound, a wanted look-up waits for an abandoned one to return, and then runs: it is
// not lost.
TEST_F(NameResolverTest, PastTheThreadBoundAWantedLookUpWaitsForAThreadToReturn) {
    ASSERT_NO_FATAL_FAILURE(abandonStalled(static_cast<int>(ua::NameResolver::kMaxThreads)));
    ASSERT_TRUE(resolver.lookUp("fast.test", AF_INET));
    EXPECT_FALSE(answeredWithin(300ms)) << "more threads than the bound inside the resolver";
    names.release();
    ASSERT_TRUE(answeredWithin(5s));
    const std::vector<ua::NameResolver::Answer> taken = resolver.takeAnswers();
    ASSERT_EQ(taken.size(), 1u) << "an abandoned look-up answered";
    EXPECT_EQ(taken.front().host, "fast.test");
    EXPECT_TRUE(taken.front().found);
}

// --- A far end whose name is not found --------------------------------------------------------

struct UnfoundCase {
    const char* name;
    const char* host;  // its look-up's failure: see ScriptedResolver
};

class UnfoundFarEndTest : public NameLookUpTest,
                          public ::testing::WithParamInterface<UnfoundCase> {};

// The far end's Contact in the 200 names a host whose look-up fails (a temporary failure is
// taken as one that lasts: the far end gives the call up without our ACK long before a new
// look-up could help): the call fails at once with a 408 saying the far end's host was not
// found, is never shown answered, and sends nothing; the next call, to a far end that
// answers, connects and hangs up with its BYE.
TEST_P(UnfoundFarEndTest, ACallWhoseFarEndsNameIsNotFoundFailsSayingSo) {
    const UnfoundCase& row = GetParam();
    ScriptedResolver resolver;
    ASSERT_NO_FATAL_FAILURE(placeCall(row.host));
    const int failedCall = cid;
    const std::optional<Clock::time_point> okSent = serverOkSentAt(5s);
    ASSERT_TRUE(okSent);
    ua::EventPtr failed = nextCallEvent(ua::EventCallRequestFailure, failedCall);
    ASSERT_TRUE(failed) << h.trace.all();
    EXPECT_LE(Clock::now() - *okSent, kWellBeforeItsTimer);
    ASSERT_TRUE(failed->response);
    EXPECT_EQ(failed->response->status_code, 408);
    ASSERT_NE(failed->response->reason_phrase, nullptr);
    EXPECT_EQ(std::string(failed->response->reason_phrase),
              std::string("Far end's host ") + row.host + " not found");
    ASSERT_TRUE(nextCallEvent(ua::EventCallReleased, failedCall));
    EXPECT_EQ(h.countEvents(ua::EventCallAnswered), 0) << "the call was shown answered";

    ASSERT_NO_FATAL_FAILURE(placeCall("fast.test"));
    ua::EventPtr answered = h.nextEventOfType(ua::EventCallAnswered);
    ASSERT_TRUE(answered);
    ASSERT_NO_FATAL_FAILURE(acknowledge(*answered));
    ASSERT_TRUE(farEnd.waitForRequests("ACK", 1, 5s));
    ASSERT_EQ(h.engine.callTerminate(cid, did), 0);
    ua::EventPtr closed = h.nextEventOfType(ua::EventCallMessageAnswered);
    ASSERT_TRUE(closed);
    EXPECT_EQ(ua_test::status_of(closed), 200);
    EXPECT_EQ(sip_test::first_copies(farEnd, "BYE").size(), 1u);
    EXPECT_EQ(farEnd.requests("ACK").size(), 1u) << "the failed call sent its ACK";
}

INSTANTIATE_TEST_SUITE_P(Rows, UnfoundFarEndTest,
                         ::testing::Values(UnfoundCase{"NameNotFound", "missing.test"},
                                           UnfoundCase{"TemporaryFailure", "again.test"}),
                         [](const ::testing::TestParamInfo<UnfoundCase>& info) {
                             return std::string(info.param.name);
                         });

// --- Answers outside any dialog --------------------------------------------------------------

struct ViaCase {
    const char* name;
    const char* method;
    const char* viaParameters;  // after the host and port
    bool answeredByUs;          // the test answers it (else the stack does by itself)
    int status;
};

class AnswerByViaTest : public NameLookUpTest, public ::testing::WithParamInterface<ViaCase> {};

// A request whose Via names a host is answered where it came from (the received address the
// stack adds, its rport when asked): no look-up, no wait.
TEST_P(AnswerByViaTest, ARequestWhoseViaNamesAHostIsAnsweredWithoutALookUp) {
    const ViaCase& row = GetParam();
    SlowResolver slow;
    const std::uint64_t before = ua::resolver_name_lookups();
    const std::string callId = std::string("via-") + row.name;
    const std::string via =
        "slow-caller.invalid:" + std::to_string(h.server.port()) + row.viaParameters;
    const Clock::time_point sent = Clock::now();
    ASSERT_TRUE(h.server.sendText(server_request(h, row.method, callId, via, ""), "127.0.0.1",
                                  h.engine.boundPort()));
    if (row.answeredByUs) {
        ua::EventPtr request = h.nextEventOfType(ua::EventMessageNew, 5s);
        ASSERT_TRUE(request);
        ASSERT_EQ(h.engine.sendAnswer(request->tid, row.status, nullptr), 0);
    }
    ASSERT_TRUE(h.server.waitFor(
        [&](const auto& records) {
            for (const SipDatagramRecord& record : records)
                if (record.callId == callId && record.status == row.status) return true;
            return false;
        },
        5s))
        << h.trace.all();
    EXPECT_LE(Clock::now() - sent, 300ms);
    EXPECT_EQ(ua::resolver_name_lookups(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, AnswerByViaTest,
    ::testing::Values(ViaCase{"OptionsWithRport", "OPTIONS", ";rport", true, 200},
                      ViaCase{"OptionsWithoutRport", "OPTIONS", "", true, 200},
                      ViaCase{"MessageRefused", "MESSAGE", ";rport", true, 415},
                      ViaCase{"ByeOfNoDialogAnsweredByTheStack", "BYE", "", false, 481}),
    [](const ::testing::TestParamInfo<ViaCase>& info) { return std::string(info.param.name); });

}  // namespace
