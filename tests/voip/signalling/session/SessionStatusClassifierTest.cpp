// Status texts of the call core become session events; the table follows the rules' order.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/RowNames.h"
#include "voip/signalling/session/SessionStatusClassifier.h"

namespace {

struct StatusCase {
    std::string text;
    int code;
    std::optional<std::pair<int, int>> event;  // (type, code), none: nothing posted
    bool incoming = false;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << '"' << c.text << "\" " << c.code; }

class Classifier : public ::testing::TestWithParam<StatusCase> {};

TEST_P(Classifier, Table) {
    const StatusCase& c = GetParam();
    const auto status = session_classify_status(c.text, c.code);
    if (!c.event) {
        EXPECT_FALSE(status) << status->type << " " << status->code;
        return;
    }
    ASSERT_TRUE(status);
    EXPECT_EQ(status->type, c.event->first);
    EXPECT_EQ(status->code, c.event->second);
    EXPECT_EQ(status->incomingCall, c.incoming);
}

using E = std::pair<int, int>;

INSTANTIATE_TEST_SUITE_P(
    Rules, Classifier,
    ::testing::Values(
        // 1: unregistration needs "done" as written.
        StatusCase{"Unregistration on sip:1.2.3.4 done.", 200, E{2, 200}},
        StatusCase{"Unregistration on sip:1.2.3.4 DONE.", 200, E{9, 200}},
        // The server's refusal of the un-REGISTER: unregistered with its code, whatever its
        // phrase says.
        StatusCase{"Unregistration on sip:1.2.3.4 refused: 403 Forbidden", 403, E{2, 403}},
        StatusCase{"Unregistration on sip:1.2.3.4 refused: 500 Call ended", 500, E{2, 500}},
        // 2: registration success.
        StatusCase{"Registration on sip:1.2.3.4:5060 successful.", 200, E{1, 200}},
        StatusCase{"registration on x successful", 0, E{1, 0}},
        StatusCase{"Your Registration on x successful", 200, E{9, 200}},
        // 3: connected or answered.
        StatusCase{"Connected. By 10086.", 200, E{6, 200}},
        StatusCase{"Call answered.", 0, E{6, 0}}, StatusCase{"Connected", 200, E{9, 200}},
        // 4: registration failure, operator texts become 503 whatever the code.
        StatusCase{"Registration on sip:h failed: Server down", 408, E{3, 503}},
        StatusCase{"Registration on sip:h failed: ACCESS DATABASE ERROR", 500, E{3, 503}},
        StatusCase{"Registration on sip:h failed: unkown error", 0, E{3, 503}},
        StatusCase{"Registration on sip:h failed: Forbidden", 403, E{3, 403}},
        StatusCase{"Registration on sip:h failed: no response", 0, E{3, 0}},
        // 5: incoming call.
        StatusCase{"10086 is contacting you.", 0, E{4, 0}, true},
        StatusCase{"10086 is contacting you and asked autoanswer.", 101, E{9, 101}},
        // 6: end of call.
        StatusCase{"Call ended", 200, E{5, 0}}, StatusCase{"Call terminated.", 0, E{5, 1}},
        StatusCase{"Call terminated.(No balance)", 550, E{5, 3}},
        StatusCase{"Call terminated.(RTP)", 551, E{5, 2}},
        StatusCase{"Call terminated. call ended", 550, E{5, 0}},
        // 7: ringing and early media always 183.
        StatusCase{"Remote ringing...", 180, E{8, 183}}, StatusCase{"Early media.", 0, E{8, 183}},
        // 8: ready.
        StatusCase{"Ready", 0, E{0, 0}}, StatusCase{"Already ready", 7, E{0, 7}},
        // 9: call failures by the code rules.
        StatusCase{"Declined", 603, E{9, 480}}, StatusCase{"Odd", 604, E{9, 604}},
        StatusCase{"Forbidden(caller binding number)", 403, E{9, 403}},
        StatusCase{"Forbidden (callee too short)", 403, E{9, 405}},
        StatusCase{"Forbidden", 403, E{9, 407}}, StatusCase{"callee too short", 403, E{9, 407}},
        StatusCase{"Temporarily unavailable", 480, E{9, 480}},
        StatusCase{"Bad callee", 502, E{9, 501}}, StatusCase{"Bad gateway", 502, E{9, 502}},
        StatusCase{"Not found", 404, E{9, 404}}, StatusCase{"Unsupported", 420, E{9, 420}},
        StatusCase{"Something", 1, E{9, 1}},
        // Progress notices with no code post nothing.
        StatusCase{"Contacting sip:10086@h", 0, std::nullopt},
        StatusCase{"Call resumed.", 0, std::nullopt},
        StatusCase{"We are paused by other party.", -5, std::nullopt},
        StatusCase{"", 0, std::nullopt}),
    netphone::test::PrintedName{});

TEST(Classifier, RulesAreTriedInOrder) {
    // Connected wins over registration failure and end of call.
    EXPECT_EQ(session_classify_status("Registration on h failed: connected.", 0)->type, 6);
    // Registration success wins over an incoming-call text.
    EXPECT_EQ(session_classify_status("Registration on x successful is contacting you.", 0)->type,
              1);
    // Ready comes after ringing.
    EXPECT_EQ(session_classify_status("Remote ringing, ready", 0)->type, 8);
}

TEST(Classifier, LongAndUnusualTextsAreClassifiedWhole) {
    const std::string longText = std::string(2000, 'x') + " call ended";
    const auto status = session_classify_status(longText, 0);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->type, 5);
    EXPECT_EQ(session_classify_status(std::string("Call\0ended", 10), 480)->type, 9);
    EXPECT_EQ(session_classify_status("\xe5\x91\xbc\xe5\x8f\xab failed", 486)->code, 486);
}

}  // namespace
