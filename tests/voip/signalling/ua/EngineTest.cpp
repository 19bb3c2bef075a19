// The stack end to end against the local operator's SIP server over wrapped UDP on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include "platform/foundation/Clock.h"
#include "tests/voip/signalling/ServerRecords.h"
#include "tests/voip/signalling/ua/EngineHarness.h"
#include "voip/signalling/ua/FlowLog.h"
#include "voip/signalling/ua/RawSipMessage.h"
#include "voip/signalling/ua/SipWireFormat.h"

namespace {

using namespace std::chrono_literals;
using operator_sim::SimWireForm;
using operator_sim::SipAnswerScript;
using ua_test::EngineHarness;
using ua_test::wire_header;

// Builds an OPTIONS to the server from the harness identity and returns sendRequest's transaction
// id, or -1 when building fails. An extra header must read "Name: value" with exactly one space,
// because the value is taken from two characters past the colon.
int send_options(EngineHarness& h, const std::string& extraHeader = "") {
    ua::MessagePtr options;
    if (h.engine.buildOptions(options, h.serverUri(), h.identity(), "") != 0) return -1;
    if (!extraHeader.empty()) {
        const std::size_t colon = extraHeader.find(':');
        osip_message_set_header(options.get(), extraHeader.substr(0, colon).c_str(),
                                extraHeader.substr(colon + 2).c_str());
    }
    return h.engine.sendRequest(std::move(options));
}

// Checks the wire wrapping: the datagram is 14 bytes longer than its SIP text, begins with
// ua::wire::kTag and ends in a zero byte. The brand shows up in From and the user agent in
// User-Agent.
TEST(Engine, OptionsGoesOutWrappedAndItsAnswerBecomesAnEvent) {
    ua::Config config;  // production timers: the exact call flow below has no room for a resend
    EngineHarness h(config);
    ASSERT_TRUE(h.start());
    ASSERT_EQ(h.engine.setBrand(std::string_view("vaso")), 0);
    ASSERT_EQ(h.engine.setUserAgent("linux_1.0_vaso_2.3"), 0);
    // Emptied here so the exact comparison of the flow log below covers only this exchange.
    ua::flow_log_reset();

    const int tid = send_options(h);
    ASSERT_GT(tid, 0);
    ua::EventPtr event = h.nextEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->type, ua::EventMessageAnswered);
    EXPECT_EQ(event->tid, tid);
    ASSERT_TRUE(event->response);
    EXPECT_EQ(ua_test::status_of(event), 200);
    ASSERT_TRUE(event->request);
    EXPECT_STREQ(event->request->sip_method, "OPTIONS");
    EXPECT_FALSE(event->timedOut);

    const auto requests = h.server.requests("OPTIONS");
    ASSERT_GE(requests.size(), 1u);
    const operator_sim::SipDatagramRecord& wire = requests.front();
    EXPECT_TRUE(wire.tagged);
    EXPECT_TRUE(wire.deciphered);
    EXPECT_EQ(wire.raw.size(), wire.text.size() + 14);
    EXPECT_TRUE(std::equal(ua::wire::kTag.begin(), ua::wire::kTag.end(), wire.raw.begin()));
    EXPECT_EQ(wire.raw.back(), 0);
    EXPECT_EQ(wire.text.find("OPTIONS " + h.serverUri() + " SIP/2.0\r\n"), 0u) << wire.text;
    EXPECT_EQ(wire_header(wire.text, "User-Agent"), "linux_1.0_vaso_2.3");
    EXPECT_EQ(wire_header(wire.text, "Accept"), "application/sdp");
    EXPECT_NE(wire_header(wire.text, "From").find(";brand=vaso;tag="), std::string::npos);

    // Each entry is marked (S) for sent or (R) for received and followed by "->".
    EXPECT_EQ(ua::flow_log_text(), "(S)OPTIONS->(R)200 OK->");
    EXPECT_TRUE(h.trace.contains("FLOW | SEND OPTIONS | from: 127.0.0.1:"));
    EXPECT_TRUE(h.trace.contains("FLOW | RECV 200 OK | from: 127.0.0.1:"));
    EXPECT_TRUE(h.trace.contains("Message sent: (to dest=127.0.0.1:" + std::to_string(h.server.port()) + ")"));
}

// The server drops every OPTIONS, so only the transaction's own timer can end it. The test expects
// exactly one failure event, with timedOut set and no response, after the request was resent at
// least twice.
TEST(Engine, UnansweredOptionsEndsInATimeOutEvent) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    SipAnswerScript silence;
    silence.drop = true;
    h.server.scriptAlways("OPTIONS", silence);

    const auto sent = std::chrono::steady_clock::now();
    const int tid = send_options(h);
    ASSERT_GT(tid, 0);
    // Ten seconds is far beyond the shortened transaction timeout, so a missing event means none
    // was raised.
    ua::EventPtr event = h.nextEvent(10s);
    ASSERT_TRUE(event);
    const auto elapsed = std::chrono::steady_clock::now() - sent;
    EXPECT_EQ(event->type, ua::EventMessageRequestFailure);
    EXPECT_TRUE(event->timedOut);
    EXPECT_FALSE(event->response);
    EXPECT_EQ(event->tid, tid);
    EXPECT_GE(elapsed, 600ms);  // 64 * T1 with T1 = 10 ms
    // Retransmitted meanwhile, every copy wrapped.
    const auto requests = h.server.requests("OPTIONS");
    EXPECT_GE(requests.size(), 3u);
    for (const auto& r : requests) EXPECT_TRUE(r.deciphered);
    // Waiting a further 50 ms proves no second event follows the first.
    EXPECT_FALSE(h.nextEvent(50ms)) << "exactly one event for the transaction";
}

// One harness serves every form in turn; scriptAlways replaces the previous row's script. Forms
// that still parse (tab, high byte) reach the layer above as answers. The rest leave the
// transaction to time out, and the expected trace line tells how each one was dropped.
TEST(Engine, DamagedAnswersAreDroppedOrPassedOnByForm) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    const struct {
        SimWireForm form;
        bool answered;
        const char* trace;
    } cases[] = {
        {SimWireForm::Plain, true, "Message received from: 127.0.0.1"},
        {SimWireForm::WithTab, true, "Message received from: 127.0.0.1"},
        {SimWireForm::WithHighByte, true, "Message received from: 127.0.0.1"},
        {SimWireForm::Truncated, false, "not deciphered, ignored"},
        // Longer than any datagram the socket can carry: it never leaves the server.
        {SimWireForm::OverLong, false, nullptr},
        {SimWireForm::FiveBytes, false, "Dummy SIP message received"},
    };
    for (const auto& c : cases) {
        // The form is printed as its integer value in failure messages.
        SCOPED_TRACE(static_cast<int>(c.form));
        SipAnswerScript script;
        script.form = c.form;
        h.server.scriptAlways("OPTIONS", script);
        ASSERT_GT(send_options(h), 0);
        ua::EventPtr event = h.nextEvent(10s);
        ASSERT_TRUE(event);
        if (c.answered) {
            EXPECT_EQ(event->type, ua::EventMessageAnswered);
        } else {
            EXPECT_EQ(event->type, ua::EventMessageRequestFailure);
            EXPECT_TRUE(event->timedOut);
        }
        // The over-long row has no trace to look for, since nothing arrives.
        if (c.trace != nullptr) EXPECT_TRUE(h.trace.contains(c.trace));
    }
}

// scriptOnce challenges only the first REGISTER, and the second one succeeds. The refresh built on
// the same rid keeps the Call-ID and moves the CSeq from 20 to 21.
TEST(Engine, RegisterExchangeLeavesTheExactCallFlow) {
    ua::Config config;  // production timers: no retransmission may slip in between
    EngineHarness h(config);
    ASSERT_TRUE(h.start());
    SipAnswerScript challenge;
    challenge.status = 401;
    challenge.headers = {{"WWW-Authenticate", "Digest realm=\"127.0.0.1\", nonce=\"n1\""}};
    h.server.scriptOnce("REGISTER", challenge);
    ua::flow_log_reset();

    ua::MessagePtr first;
    // Returns a positive rid and fills `first`, asking for 600 s expiry.
    const int rid = h.engine.registrationBuildInitial(h.identity(), h.serverUri(), "", 600, first);
    ASSERT_GT(rid, 0);
    ASSERT_EQ(h.engine.registrationSend(rid, std::move(first)), 0);
    ua::EventPtr failure = h.nextEvent();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->type, ua::EventRegistrationFailure);
    EXPECT_EQ(failure->rid, rid);
    ASSERT_TRUE(failure->response);
    EXPECT_EQ(ua_test::status_of(failure), 401);

    ua::MessagePtr again;
    ASSERT_EQ(h.engine.registrationBuildRefresh(rid, 600, again), 0);
    ASSERT_EQ(h.engine.registrationSend(rid, std::move(again)), 0);
    ua::EventPtr success = h.nextEvent();
    ASSERT_TRUE(success);
    EXPECT_EQ(success->type, ua::EventRegistrationSuccess);
    EXPECT_EQ(success->rid, rid);

    // The registrar's 200 names the registered contact, which the flow log shows.
    EXPECT_EQ(ua::flow_log_text(), "(S)REGISTER->(R)401 Unauthorized->(S)REGISTER->(R)200 OK[contact:13800138000@127.0.0.1:" +
                                       std::to_string(h.engine.boundPort()) + "]->");

    // Both REGISTERs belong to one registration, so they share a Call-ID.
    const auto registers = h.server.transactionRequests("REGISTER");
    ASSERT_EQ(registers.size(), 2u);
    EXPECT_EQ(registers[0].callId, registers[1].callId);
    EXPECT_EQ(wire_header(registers[0].text, "CSeq"), "20 REGISTER");
    EXPECT_EQ(wire_header(registers[1].text, "CSeq"), "21 REGISTER");
    EXPECT_EQ(registers[0].text.find("REGISTER " + h.serverUri() + " SIP/2.0"), 0u);
    // The Contact carries a ;line= parameter.
    EXPECT_NE(wire_header(registers[0].text, "Contact").find(";line="), std::string::npos);
    EXPECT_EQ(wire_header(registers[0].text, "Expires"), "600");
}

// Registers the identity and returns its rid only when the very first event is a success. Any
// other event, or none, gives -1, so this depends on the server accepting without a challenge.
int register_once(EngineHarness& h, const std::string& identity) {
    ua::MessagePtr request;
    const int rid = h.engine.registrationBuildInitial(identity, h.serverUri(), "", 600, request);
    if (rid < 0 || h.engine.registrationSend(rid, std::move(request)) != 0) return -1;
    ua::EventPtr event = h.nextEvent();
    if (!event || event->type != ua::EventRegistrationSuccess) return -1;
    return rid;
}

// An OPTIONS round trip: everything the engine sent before it has reached the server.
void round_trip(EngineHarness& h) {
    // An ASSERT in a void helper returns only from the helper; the calling test carries on after a
    // failure here.
    ASSERT_GT(send_options(h), 0);
    ua::EventPtr event = h.nextEvent();
    ASSERT_TRUE(event);
    ASSERT_EQ(event->type, ua::EventMessageAnswered);
}

// Every keep-alive carries the numeric user part of the registered identity. Gaps are checked
// against 150 ms, a margin below the 200 ms interval that still catches early sends.
TEST(Engine, KeepAlivesFollowTheRegistrationWithTheUserId) {
    EngineHarness h;  // keep-alive interval shortened to 200 ms
    ASSERT_TRUE(h.start());
    ASSERT_EQ(h.engine.setOption(ua::Option::UdpKeepAlive, 5000), 0);
    // The option reads back the effective 200 ms interval of the shortened timers, not the 5000
    // asked for.
    EXPECT_EQ(h.engine.option(ua::Option::UdpKeepAlive), 200);
    ASSERT_GT(register_once(h, h.identity()), 0);

    ASSERT_TRUE(h.server.waitForKeepAlives(3, 10s));
    for (std::int64_t id : h.server.keepAliveUserIds()) EXPECT_EQ(id, 13800138000LL);
    const auto times = h.server.keepAliveTimes();
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 150ms) << "keep-alives never come early";
    }
    EXPECT_TRUE(h.trace.contains("eXosip: Keep Alive sent on UDP uid = 13800138000!"));
    EXPECT_TRUE(h.trace.contains("keep alive: "));
    // A keep-alive that went out is no error.
    for (const auto& line : h.trace.lines())
        if (line.text.find("Keep Alive sent") != std::string::npos) EXPECT_EQ(line.level, ua::TraceInfo1) << line.text;
}

// With an hour-long interval the timer never fires during the test, so only the explicit
// sendKeepAlives run below sends anything. The registration built but never sent has no
// destination: it is skipped with one trace line, and only the sent one's user id reaches the
// server.
TEST(Engine, KeepAliveRunServesOnlyRegistrationsThatSentARegister) {
    ua::Config config = netphone::test::shortUserAgentTimers();
    config.t1Ms = 500;
    config.keepAliveIntervalMs = 3600 * 1000;  // only the explicit runs below send
    EngineHarness h(config);
    ASSERT_TRUE(h.start());
    ASSERT_EQ(h.engine.setOption(ua::Option::UdpKeepAlive, 20000), 0);
    ASSERT_GT(register_once(h, "<sip:8613900000001@127.0.0.1>"), 0);
    ua::MessagePtr unsent;
    // Built with a positive rid but never sent.
    ASSERT_GT(h.engine.registrationBuildInitial("<sip:alice@127.0.0.1>", h.serverUri(), "", 600, unsent), 0);

    EXPECT_EQ(h.engine.sendKeepAlives(), 0);
    // The keep-alives left before this OPTIONS, so once its answer is back they have reached the
    // server.
    round_trip(h);
    EXPECT_EQ(h.server.keepAliveUserIds(), (std::vector<std::int64_t>{8613900000001LL}));
    // One skip line, for the unsent registration alone.
    EXPECT_EQ(h.trace.count("udp_tl_keepalive jr->len<=0, Did not send keep alive."), 1u);
    const auto keepAlive = h.server.datagrams();
    for (const auto& record : keepAlive) {
        // Every keep-alive datagram is 13 bytes on the wire.
        if (record.keepAlive) EXPECT_EQ(record.raw.size(), 13u);
    }
}

// A period of zero sends nothing. Turning keep-alives on later does not help, because the
// destination is only kept while a REGISTER goes out with keep-alives on.
TEST(Engine, NoKeepAlivesWithPeriodZero) {
    ua::Config config = netphone::test::shortUserAgentTimers();
    config.t1Ms = 500;
    EngineHarness h(config);
    ASSERT_TRUE(h.start());
    ASSERT_EQ(h.engine.setOption(ua::Option::UdpKeepAlive, 0), 0);
    ASSERT_GT(register_once(h, h.identity()), 0);
    EXPECT_EQ(h.engine.sendKeepAlives(), 0);
    round_trip(h);
    EXPECT_TRUE(h.server.keepAliveUserIds().empty());

    // The REGISTER went out while keep-alives were off, so no destination was kept.
    ASSERT_EQ(h.engine.setOption(ua::Option::UdpKeepAlive, 20000), 0);
    EXPECT_EQ(h.engine.sendKeepAlives(), 0);
    round_trip(h);
    EXPECT_TRUE(h.server.keepAliveUserIds().empty());
    EXPECT_TRUE(h.trace.contains("jr->len<=0"));
}

// Four 512-port ranges starting at 1024, 2048, 3072 and 4096.
bool in_fallback_ranges(int port) {
    return (port >= 1024 && port <= 1535) || (port >= 2048 && port <= 2559) ||
           (port >= 3072 && port <= 3583) || (port >= 4096 && port <= 4607);
}

// Boundary inputs and 2000 seeded draws must all fall in the ranges, and the draws must hit each
// of the four. For example, port 2100 gives (2100 - 1024) / 1024 = 1, the second range. Input 0
// maps to the lowest port and all ones to the highest.
TEST(Engine, FallbackPortsAreInTheFourRanges) {
    bool hit[4] = {};
    for (std::uint32_t r : {0u, 0x1FFu, 0x200u, 0x400u, 0x5FFu, 0x800u, 0xC00u, 0xFFFFFFFFu,
                            0x12345678u, 0xDEADBEEFu}) {
        const int port = ua::random_listen_port(r);
        EXPECT_TRUE(in_fallback_ranges(port)) << r;
    }
    ua::StackRandom random(7);
    for (int i = 0; i < 2000; ++i) {
        const int port = ua::random_listen_port(random.next32());
        ASSERT_TRUE(in_fallback_ranges(port)) << port;
        hit[(port - 1024) / 1024] = true;
    }
    for (bool range : hit) EXPECT_TRUE(range);
    EXPECT_EQ(ua::random_listen_port(0), 1024);
    EXPECT_EQ(ua::random_listen_port(0xFFFFFFFFu), 4607);
}

// Holds a loopback port with a plain socket, then asks the engine for that same port. The engine
// must move to a random fallback port, using between 2 and 21 attempts, each traced once at info
// level, with no error line at all.
TEST(Engine, TakenPortFallsBackToARandomOneWithin21Attempts) {
    const int taken = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to port 0 lets the kernel choose; getsockname then reads back which port was taken.
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int takenPort = ntohs(address.sin_port);

    ua_test::TraceCapture trace;
    ua::Engine engine(netphone::test::shortUserAgentTimers());
    engine.setTraceSink(trace.sink());
    ASSERT_EQ(engine.listen("127.0.0.1", takenPort), 0);
    EXPECT_TRUE(in_fallback_ranges(engine.boundPort())) << engine.boundPort();
    EXPECT_GE(engine.openAttempts(), 2);
    EXPECT_LE(engine.openAttempts(), 21);
    // Exactly one proto_port line per attempt.
    EXPECT_EQ(trace.count("eXosip: eXtl_udp.proto_port "), static_cast<std::size_t>(engine.openAttempts()));
    EXPECT_TRUE(trace.contains("eXosip: eXtl_udp.proto_port " + std::to_string(takenPort)));
    // Each port tried is information; a port that is taken, then another one bound, is no error.
    for (const auto& line : trace.lines()) {
        if (line.text.find("proto_port") != std::string::npos) EXPECT_EQ(line.level, ua::TraceInfo1) << line.text;
        EXPECT_NE(line.level, ua::TraceError) << line.text;
    }
    engine.quit();
    ::close(taken);
}

TEST(Engine, AnAddressThatCannotBeBoundGivesUpAfter21Attempts) {
    ua_test::TraceCapture trace;
    ua::Engine engine(netphone::test::shortUserAgentTimers());
    engine.setTraceSink(trace.sink());
    // TEST-NET-1: never an address of this host, so every bind fails.
    EXPECT_EQ(engine.listen("192.0.2.1", 5060), -1);
    // Gives up after exactly 21 attempts and returns -1.
    EXPECT_EQ(engine.openAttempts(), 21);
    EXPECT_EQ(trace.count("eXosip: eXtl_udp.proto_port "), 21u);
    EXPECT_TRUE(trace.contains("eXosip: Cannot bind on port: "));
    for (const auto& line : trace.lines()) {
        const bool failure = line.text.find("Cannot bind") != std::string::npos;
        // Only the final "Cannot bind" line is at error level; every per-attempt line is
        // information.
        EXPECT_EQ(line.level, failure ? ua::TraceError : ua::TraceInfo1) << line.text;
    }
    EXPECT_FALSE(engine.listening());
}

// Builds a request from the server to the engine's user at its bound port. A static serial makes
// the branch and Call-ID differ on every call, so a repeated method is not matched to an earlier
// transaction. Via names the server's port, so answers go back to the server.
std::string request_to_engine(const std::string& method, const EngineHarness& h) {
    static int serial = 0;
    const std::string unique = method + std::to_string(++serial);
    const std::string port = std::to_string(h.engine.boundPort());
    return method + " sip:13800138000@127.0.0.1:" + port + " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(h.server.port()) + ";branch=z9hG4bKsrv" + unique + "\r\n"
           "From: <sip:server@127.0.0.1>;tag=srv\r\n"
           "To: <sip:13800138000@127.0.0.1>\r\n"
           "Call-ID: incoming-" + unique + "\r\n"
           "CSeq: 5 " + method + "\r\n"
           "Content-Length: 0\r\n\r\n";
}

// The event carries the datagram's source, and answering its tid sends a wrapped 200 whose To
// gains a tag. An unknown tid such as 9999 gives -1.
TEST(Engine, IncomingRequestIsAnEventWithItsSourceAndIsAnsweredWrapped) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    ua::flow_log_reset();
    ASSERT_TRUE(h.server.sendText(request_to_engine("OPTIONS", h), "127.0.0.1", h.engine.boundPort()));
    ua::EventPtr event = h.nextEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->type, ua::EventMessageNew);
    EXPECT_EQ(event->sourceHost, "127.0.0.1");
    EXPECT_EQ(event->sourcePort, h.server.port());
    ASSERT_TRUE(event->request);
    EXPECT_STREQ(event->request->sip_method, "OPTIONS");

    ASSERT_EQ(h.engine.sendAnswer(event->tid, 200, nullptr), 0);
    ASSERT_TRUE(h.server.waitFor([](const auto& records) {
        for (const auto& r : records) if (r.status == 200) return true;
        return false;
    }, 5s));
    for (const auto& r : h.server.datagrams()) {
        if (r.status != 200) continue;
        EXPECT_TRUE(r.deciphered);
        // rfind at position 0 is a prefix test: the Call-ID starts with "incoming-OPTIONS"
        // followed by the serial.
        EXPECT_EQ(r.callId.rfind("incoming-OPTIONS", 0), 0u);
        EXPECT_NE(wire_header(r.text, "To").find(";tag="), std::string::npos);
    }
    EXPECT_EQ(ua_test::flow_log_once("(R)OPTIONS->(S)200 OK->"), "(R)OPTIONS->(S)200 OK->");
    EXPECT_EQ(h.engine.sendAnswer(9999, 200, nullptr), -1);
}

TEST(Engine, AnswersToByeCarryTheQualityReport) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    ASSERT_EQ(h.engine.setEmodelReport("R=88.5"), 0);
    // A BYE outside any call is refused by the stack itself (481), and that answer to a BYE
    // carries the report as well. libosip2 drops a request whose CSeq method differs from
    // its request line, so the lower-case form arrives as a request line "bye" as well.
    for (const char* method : {"BYE", "bye"}) {
        SCOPED_TRACE(method);
        // Records are cleared on each pass, so front() is the answer to this pass's request.
        h.server.clearRecords();
        ASSERT_TRUE(h.server.sendText(request_to_engine(method, h), "127.0.0.1",
                                      h.engine.boundPort()));
        ASSERT_TRUE(h.server.waitFor([](const auto& records) { return !records.empty(); }, 5s));
        const auto answer = h.server.datagrams().front();
        EXPECT_EQ(answer.status, 481);
        EXPECT_EQ(wire_header(answer.text, "Emodel"), "R=88.5");
    }
    // Neither BYE reaches the layer above.
    EXPECT_FALSE(h.nextEvent(50ms)) << "no event for a BYE of no call";
}

// DontSend101 is set before listening, so the log gets no provisional answer's entry. The
// prefilled REGISTER entries must vanish when the INVITE arrives. The Contact is inserted before
// Content-Length so that the INVITE's entry shows it.
TEST(Engine, ReceivedInviteEmptiesTheCallFlowFirst) {
    EngineHarness h;
    ASSERT_EQ(h.engine.setOption(ua::Option::DontSend101, 1), 0);  // the INVITE's entry alone
    ASSERT_TRUE(h.start());
    ua::flow_log_reset();
    ua::flow_log_append("(S)REGISTER->(R)200 OK->");
    std::string invite = request_to_engine("INVITE", h);
    invite.insert(invite.find("Content-Length"), "Contact: <sip:server@127.0.0.1:5070>\r\n");
    ASSERT_TRUE(h.server.sendText(invite, "127.0.0.1", h.engine.boundPort()));
    // The engine answers nothing yet; wait until the entry is there.
    for (int i = 0; i < 500 && ua::flow_log_text().find("INVITE") == std::string::npos; ++i) {
        h.nextEvent(10ms);
    }
    EXPECT_EQ(ua::flow_log_text(), "(R)INVITE[contact:server@127.0.0.1:5070]->");
}

TEST(Engine, AMultipartPartWithTwoContentTypesIsRefusedBeforeTheParserKeepsItsMemory) {
    // The parser would lose the memory of the first Content-Type of that part, for every
    // datagram a sender repeats it in.
    EngineHarness h;
    ASSERT_TRUE(h.start());
    const std::string body =
        "--b\r\nContent-Type: text/plain\r\nContent-Type: application/octet-stream\r\n\r\n"
        "hi\r\n--b--\r\n";
    std::string message = request_to_engine("MESSAGE", h);
    // Replaces the empty length and everything after it with multipart headers, a length taken
    // from body.size(), and the body.
    message.replace(message.find("Content-Length: 0\r\n\r\n"), std::string::npos,
                    "Content-Type: multipart/mixed;boundary=b\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body);
    // The Call-ID is read from the text so the engine's answer can be picked out among the
    // records; it is "?" when absent.
    const std::string callId = ua::RawSipMessage(message).firstValue("Call-ID").value_or("?");
    ASSERT_TRUE(h.server.sendText(message, "127.0.0.1", h.engine.boundPort()));
    // Waits for any answer (a non-zero status) carrying that Call-ID.
    ASSERT_TRUE(h.server.waitFor(
        [&](const auto& records) {
            for (const auto& r : records)
                if (r.status != 0 && r.callId == callId) return true;
            return false;
        },
        5s));
    for (const auto& r : h.server.datagrams()) {
        if (r.status == 0 || r.callId != callId) continue;
        EXPECT_EQ(r.status, 400);
        EXPECT_EQ(r.text.rfind("SIP/2.0 400 Duplicate Content-Type Header\r\n", 0), 0u) << r.text;
    }
    // The refused request raised no event: the next one is the request sent after it.
    ASSERT_TRUE(
        h.server.sendText(request_to_engine("OPTIONS", h), "127.0.0.1", h.engine.boundPort()));
    ua::EventPtr event = h.nextEvent();
    ASSERT_TRUE(event);
    ASSERT_TRUE(event->request);
    EXPECT_STREQ(event->request->sip_method, "OPTIONS");
}

// A trusted list naming some other port makes the server's answers unheard, so the OPTIONS times
// out. The exact host and port restores it, a bare host accepts any port, and a malformed entry is
// refused with -1, leaving the previous list in place.
TEST(Engine, OnlyConfiguredServersAreHeardOnceConfigured) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    // Port 1, or 2 when the server itself sits on 1, so it never equals the server's port.
    ASSERT_EQ(h.engine.setTrustedServers({"127.0.0.1:" + std::to_string(h.server.port() == 1 ? 2 : 1)}), 0);
    ASSERT_GT(send_options(h), 0);
    ua::EventPtr event = h.nextEvent(10s);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->type, ua::EventMessageRequestFailure);
    EXPECT_TRUE(event->timedOut);
    EXPECT_TRUE(h.trace.contains("not a configured SIP server"));

    ASSERT_EQ(h.engine.setTrustedServers({"127.0.0.1:" + std::to_string(h.server.port())}), 0);
    round_trip(h);
    ASSERT_EQ(h.engine.setTrustedServers({"127.0.0.1"}), 0);
    round_trip(h);
    EXPECT_EQ(h.engine.setTrustedServers({"[::1"}), -1);
    round_trip(h);  // no host: the list stayed as it was
}

// A manual clock drives the stranger log's interval. Two thousand datagrams from an unlisted
// source yield one line naming it; after the interval, one more line gives the count of the rest.
// The stranger is never answered.
TEST(Engine, AFloodFromAStrangerCostsALineAndACountThatNameIt) {
    auto clock = std::make_shared<platform::ManualClock>();
    ua::Config config = netphone::test::shortUserAgentTimers();
    config.clock = [clock] { return clock->now(); };
    EngineHarness h(config);
    ASSERT_TRUE(h.start());
    ASSERT_EQ(h.engine.setTrustedServers({"127.0.0.1:" + std::to_string(h.server.port())}), 0);
    operator_sim::SipServer stranger;
    ASSERT_TRUE(stranger.start(0, "127.0.0.1"));
    stranger.setRecordLimit(1);
    const std::string source = "127.0.0.1:" + std::to_string(stranger.port());
    const std::string request = request_to_engine("OPTIONS", h);
    const std::string tiny = "\r\n\r\n";  // too short for SIP: once logged on its own too

    // In batches the socket's buffer holds, each followed by a round trip with the server:
    // its answer comes after the batch, so the engine has read every datagram of it.
    constexpr int kBatches = 20;
    constexpr int kPerBatch = 100;
    for (int batch = 0; batch < kBatches; ++batch) {
        for (int i = 0; i < kPerBatch; ++i) {
            // Even i sends the request and odd i the short text; i divisible by 4 goes plain, the
            // rest wrapped. Each batch is therefore 50 requests and 50 short texts, and the 25
            // plain ones are all requests.
            ASSERT_TRUE(stranger.sendText(i % 2 ? tiny : request, "127.0.0.1", h.engine.boundPort(),
                                          i % 4 == 0 ? SimWireForm::Plain : SimWireForm::Wrapped));
        }
        round_trip(h);
    }
    // Across all 2000 datagrams only one "ignored" line appears, and the short texts from the
    // stranger never produce their own "Dummy" line.
    EXPECT_EQ(h.trace.count("ignored"), 1u) << h.trace.all();
    EXPECT_EQ(h.trace.count("Datagram from " + source + " ignored: not a configured SIP server"), 1u);
    EXPECT_EQ(h.trace.count("Dummy SIP message received"), 0u);

    // Once the interval is over the engine's next pass gives the count of the rest.
    clock->advance(ua::StrangerDatagramLog::kInterval);
    // The summary is written on the engine's next pass, so it is polled for up to 10 s.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!h.trace.contains("More datagrams ignored") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    // 1999 is 20 × 100 − 1: every datagram except the first, which already had its own line. The
    // summary line ends in a newline.
    EXPECT_EQ(h.trace.count(": " + std::to_string(kBatches * kPerBatch - 1) + " from " + source + "\n"), 1u)
        << h.trace.all();
    EXPECT_EQ(h.trace.count("ignored"), 2u);
    EXPECT_TRUE(stranger.datagrams().empty());  // nothing answered the stranger
    round_trip(h);  // the server is still heard
}

// The Authorization value is masked as "***" in traces but sent intact on the wire.
TEST(Engine, TracesNeverShowAuthorizationValues) {
    EngineHarness h;
    ASSERT_TRUE(h.start());
    ASSERT_GT(send_options(h, "Authorization: Digest username=\"13800138000\", response=\"deadbeefcafe\""), 0);
    ua::EventPtr event = h.nextEvent();
    ASSERT_TRUE(event);
    EXPECT_EQ(h.trace.all().find("deadbeefcafe"), std::string::npos);
    EXPECT_TRUE(h.trace.contains("Authorization: ***"));
    // The wire still carries it.
    EXPECT_NE(sip_test::request_at(h.server, "OPTIONS").text.find("deadbeefcafe"),
              std::string::npos);
}

// Before listening and after quit, sending fails with -1. A second listen while already listening
// is refused. After quit, listening again on port 0 works and the server is heard once more.
TEST(Engine, NothingIsSentBeforeListeningAndListeningAgainWorks) {
    EngineHarness h;
    // Only the server is started here; the engine is not yet listening.
    ASSERT_TRUE(h.server.start(0, "127.0.0.1"));
    EXPECT_EQ(send_options(h), -1);
    ASSERT_EQ(h.engine.listen("127.0.0.1", 0), 0);
    EXPECT_EQ(h.engine.listen("127.0.0.1", 0), -1) << "already listening";
    round_trip(h);
    h.engine.quit();
    EXPECT_FALSE(h.engine.listening());
    EXPECT_EQ(send_options(h), -1);
    ASSERT_EQ(h.engine.listen("127.0.0.1", 0), 0);
    round_trip(h);
}

} // namespace
