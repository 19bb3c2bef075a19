// A registered client tried as a strict SIP peer would: the torture messages of the SIP
// standard (tests/data/sip_torture) sent wrapped by the local operator's server, each followed
// by a valid OPTIONS that must still get its 200; then datagrams of the largest sizes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/RfcMessageText.h"
#include "tests/voip/signalling/SalHarness.h"
#include "voip/signalling/ua/RawSipMessage.h"
#include "voip/signalling/ua/SipWireFormat.h"

using namespace saltest;
using operator_sim::SipOutgoingRequest;

namespace {

constexpr auto kSalTortureMessagesTestWait = std::chrono::seconds(10);

std::string torture(const std::string& name) {
    return sip_text::load(std::string(UA_TEST_DATA_DIR) + "/sip_torture/" + name + ".txt");
}

// The operator's server forwards a request as a proxy does: with its own Via on top, so the
// client's answers come back to it. Responses go as they are.
std::string forwarded(const std::string& message, const SalHarness& h, const std::string& name) {
    if (ua::RawSipMessage(message).isResponse()) return message;
    const std::size_t lineEnd = message.find("\r\n") + 2;
    return message.substr(0, lineEnd) + "Via: SIP/2.0/UDP 127.0.0.1:" +
           std::to_string(h.server.port()) + ";rport;branch=z9hG4bK-proxy-" + name + "\r\n" +
           message.substr(lineEnd);
}

// Status of each answer the client sent for that Call-ID, in order.
std::vector<int> answers_for(const SalHarness& h, const std::string& callId) {
    std::vector<int> statuses;
    for (const auto& record : h.server.datagrams()) {
        if (record.text.rfind("SIP/2.0 ", 0) != 0) continue;
        if (record.text.find("\r\nCall-ID: " + callId + "\r\n") == std::string::npos) continue;
        statuses.push_back(std::atoi(record.text.c_str() + 8));
    }
    return statuses;
}

// A valid OPTIONS gets its 200 (the client is still alive and its stack in order).
void expect_options_answered(SalHarness& h) {
    const auto sent = h.server.sendRequest(h.requestToClient("OPTIONS"));
    ASSERT_TRUE(sent.sent);
    std::optional<operator_sim::SipDatagramRecord> answer;
    ASSERT_TRUE(h.pumpUntil(
        [&] {
            answer = h.server.waitForAnswer(sent.callId, "OPTIONS", 200, std::chrono::milliseconds(1));
            return answer.has_value();
        },
        kSalTortureMessagesTestWait));
    EXPECT_EQ(answer->status, 200);
}

struct Row {
    const char* file;
    int answer;        // the client's answer; 0: none (dropped, or a response to nothing)
    bool callOffered;  // a valid INVITE reaches the core as an incoming call (then declined)
    // A final answer in an INVITE transaction is sent again until its ACK comes, which this
    // test does not send; every other answer goes out once.
    bool inviteTransaction = false;
};

}  // namespace

TEST(SalTortureMessages, EachGetsTheAnswerOfASoundUserAgentAndTheClientGoesOn) {
    const Row rows[] = {
        // Valid messages: handled as valid.
        {"valid_wsinv", 481, false, true},  // To tag of a dialog this side does not know
        {"valid_intmeth", 501, false},     // unknown method
        {"valid_esc01", 603, true, true},
        {"valid_escnull", 501, false},     // REGISTER: no registrar here
        {"valid_esc02", 501, false},
        {"valid_lwsdisp", 200, false},
        {"valid_longreq", 603, true, true},
        {"valid_dblreq", 501, false},      // the REGISTER; the INVITE after it is left out
        {"valid_semiuri", 200, false},
        {"valid_transports", 200, false},
        {"valid_mpart01", 200, false},
        {"valid_unreason", 0, false},      // responses to no request of ours
        {"valid_noreason", 0, false},
        // Invalid messages: refused, or dropped when nothing can answer them.
        {"invalid_badinv01", 400, false},
        {"invalid_clerr", 400, false},
        {"invalid_ncl", 400, false},
        {"invalid_scalar02", 400, false},
        {"invalid_scalarlg", 0, false},
        {"invalid_quotbal", 400, false},
        {"invalid_ltgtruri", 400, false},
        {"invalid_lwsruri", 400, false},
        {"invalid_lwsstart", 400, false},
        {"invalid_trws", 400, false},
        {"invalid_escruri", 400, false},
        {"invalid_baddate", 400, false},
        {"invalid_regbadct", 501, false},
        {"invalid_badaspec", 400, false},
        {"invalid_baddn", 400, false},
        {"invalid_badvers", 505, false},
        {"invalid_mismatch01", 400, false},
        {"invalid_mismatch02", 400, false},
        {"invalid_bigcode", 0, false},
        {"semantic_unksm", 416, false},
    };
    SalHarness h;
    ASSERT_TRUE(h.start());
    SalOpPtr registration;
    h.registerAtServer(registration);

    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string message = forwarded(torture(row.file), h, row.file);
        const std::string callId = ua::RawSipMessage(message).firstValue("Call-ID").value_or("?");
        h.recorder.clear();
        ASSERT_TRUE(h.server.sendText(message, "127.0.0.1", h.clientPort()));
        if (row.callOffered) {
            ASSERT_TRUE(h.pumpUntilCallback("call_received", kSalTortureMessagesTestWait));
            ASSERT_EQ(sal_call_decline(h.recorder.last("call_received").op, SalCallReasonDeclined, ""),
                      0);
            ASSERT_TRUE(h.pumpUntil(
                [&] {
                    for (int status : answers_for(h, callId))
                        if (status >= 200) return true;
                    return false;
                },
                kSalTortureMessagesTestWait));
        }
        // Datagrams are handled in the order they come and events in the order they were
        // made: once this OPTIONS is answered, every answer to the message has been sent.
        expect_options_answered(h);
        const std::vector<int> statuses = answers_for(h, callId);
        if (row.answer == 0) {
            EXPECT_TRUE(statuses.empty()) << statuses.front();
        } else if (row.callOffered) {
            std::vector<int> finals;
            for (int status : statuses)
                if (status >= 200) finals.push_back(status);
            ASSERT_FALSE(finals.empty());
            EXPECT_EQ(finals.front(), row.answer);
        } else if (row.inviteTransaction) {
            ASSERT_FALSE(statuses.empty());
            for (int status : statuses) EXPECT_EQ(status, row.answer);
        } else {
            ASSERT_EQ(statuses.size(), 1u) << "one answer, sent once";
            EXPECT_EQ(statuses.front(), row.answer);
        }
        if (!row.callOffered) EXPECT_FALSE(h.recorder.has("call_received"));
    }
    // The INVITE that trailed the REGISTER in one datagram was never taken for a message.
    EXPECT_TRUE(answers_for(h, "dblreq.0ha0isnda977644900765@192.0.2.15").empty());
}

TEST(SalTortureMessages, ARefusedRequestSentAgainGetsTheSameAnswerAgain) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    const std::string message = forwarded(torture("invalid_ncl"), h, "again");
    ASSERT_TRUE(h.server.sendText(message, "127.0.0.1", h.clientPort()));
    expect_options_answered(h);
    ASSERT_TRUE(h.server.sendText(message, "127.0.0.1", h.clientPort()));
    expect_options_answered(h);
    std::vector<std::string> answers;
    for (const auto& record : h.server.datagrams())
        if (record.text.rfind("SIP/2.0 400 ", 0) == 0) answers.push_back(record.text);
    ASSERT_EQ(answers.size(), 2u) << "one answer for each copy";
    EXPECT_EQ(answers[0], answers[1]) << "same To tag: the same transaction";
    EXPECT_NE(answers[0].find("Reason: SIP;cause=400;text=\"Bad Content-Length\""),
              std::string::npos)
        << answers[0];
    EXPECT_FALSE(h.recorder.has("call_received"));
}

TEST(SalTortureMessages, LongValidRequestIsAnsweredAndAnOverlongDatagramDoesNoHarm) {
    SalHarness h;
    ASSERT_TRUE(h.start());
    SalOpPtr registration;
    h.registerAtServer(registration);

    SipOutgoingRequest options = h.requestToClient("OPTIONS");
    options.headers.push_back({"X-Long-Value", std::string(40000, 'x')});
    const auto sent = h.server.sendRequest(options);
    ASSERT_TRUE(sent.sent);
    ASSERT_GE(sent.text.size(), 40000u);
    std::optional<operator_sim::SipDatagramRecord> answer;
    ASSERT_TRUE(h.pumpUntil(
        [&] {
            answer = h.server.waitForAnswer(sent.callId, "OPTIONS", 200, std::chrono::milliseconds(1));
            return answer.has_value();
        },
        kSalTortureMessagesTestWait));
    EXPECT_EQ(answer->status, 200);

    // 70,000 bytes: more than a UDP datagram over IPv4 carries, so the socket refuses it.
    std::vector<std::uint8_t> overlong(70000, 'x');
    std::copy(ua::wire::kTag.begin(), ua::wire::kTag.end(), overlong.begin());
    EXPECT_FALSE(h.server.sendBytes(overlong, "127.0.0.1", h.clientPort()));
    expect_options_answered(h);
}
