// voip_register's argument checks in their order of precedence, with reports on the
// caller's thread, and what reaches the call core when the arguments are good.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "RecordingSessionCore.h"
#include "SessionRecorder.h"
#include "voip/signalling/session/SessionLibrary.h"
#include "voip/signalling/session/VoipInterface.h"
#include "voip/signalling/ua/FlowLog.h"

using sessiontest::RecordingSessionCore;
using sessiontest::ReportCall;
using sessiontest::SessionRecorder;

namespace {

using Text = std::optional<std::string>;

// One row of the table: the four texts, the flag, and either the report a refusal raises or the
// request line an accepted call hands the core. The Table test checks one or the other, never
// both.
struct RegisterCase {
    std::string name;
    // kNone stands for an absent argument, which voip_register sees as missing; "" is present but
    // empty. The two are checked apart: "AbsentBeatsEmpty" has an absent server and an empty uid,
    // and the absent server is reported.
    Text server, uid, pwd, display;
    // Only its low byte reaches the request, so 0x100 is sent as 0 and 1 as 1.
    int flag;
    std::optional<ReportCall> report;  // none: accepted
    std::string request = {};          // what the core receives when accepted
};

// Lets gtest print a failing case by its name alone.
void PrintTo(const RegisterCase& c, std::ostream* os) { *os << c.name; }

// Turns each stored text into a view of the case's own string, which outlives the call; an absent
// text stays absent rather than becoming an empty view.
std::optional<std::string_view> view(const Text& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

// Each case starts from a reset library with this fixture's recording core and recorder callbacks
// in place. TearDown resets it again and empties the flow log, so nothing carries into the next
// case.
class VoipRegister : public ::testing::TestWithParam<RegisterCase> {
protected:
    void SetUp() override {
        // Reset comes first so that the core and callbacks set next are the only ones in place for
        // the case.
        SessionLibrary::shared().reset();
        SessionLibrary::shared().setCore(core_);
        voip_set_state_callback(recorder_.stateCallback());
        voip_set_report_callback(recorder_.reportCallback());
    }
    void TearDown() override {
        SessionLibrary::shared().reset();
        // Table appends to the flow log, so it is cleared here for the next test.
        ua::flow_log_reset();
    }

    // Records each request line it receives. It is shared with the library through setCore.
    std::shared_ptr<RecordingSessionCore> core_ = std::make_shared<RecordingSessionCore>();
    SessionRecorder recorder_;
};

TEST_P(VoipRegister, Table) {
    const RegisterCase& c = GetParam();
    // A leftover line from an earlier attempt. The check below finds the log empty after the call,
    // whether voip_register refuses or accepts.
    ua::flow_log_append("earlier attempt");
    const int result =
        voip_register(view(c.server), view(c.uid), view(c.pwd), view(c.display), c.flag);
    EXPECT_EQ(ua::flow_log_text(), "");
    if (c.report) {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(recorder_.reports(), std::vector<ReportCall>{*c.report});
        // Exactly one report, raised on this thread: voip_register reports a refusal before it
        // returns, not from a worker.
        ASSERT_EQ(recorder_.reportThreads().size(), 1u);
        EXPECT_EQ(recorder_.reportThreads()[0], std::this_thread::get_id());
        // A refused call reaches the core with nothing.
        EXPECT_TRUE(core_->requests().empty());
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(recorder_.reports(), std::vector<ReportCall>{});
        // An accepted call reaches the core with exactly one request, equal to the row's text.
        EXPECT_EQ(core_->requests(), std::vector<std::string>{c.request});
    }
    // The call raises no state callback on either path.
    EXPECT_TRUE(recorder_.states().empty());
}

// The detail shared by the absent-argument and empty-argument refusals.
const std::string kMust = "must have a valid value";

// Builds multi-byte texts for the byte-counting rows. For example, repeat("张", 21) is 63 bytes,
// since each such character is three bytes.
std::string repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}
// Written in a row where a text argument is absent.
const Text kNone = std::nullopt;

// Rows run in the order of precedence. Absence is checked password, uid, server, and before any
// emptiness. Emptiness is checked in the same order. Then come a server starting with a colon, the
// uid (at most 20) and server (at most 31) lengths, and control characters. An accepted request
// reads: register "display"<sip:uid@server> sip:server uid uid pwd host flag, where host is the
// server without its port.
INSTANTIATE_TEST_SUITE_P(
    Arguments, VoipRegister,
    ::testing::Values(
        RegisterCase{"AllAbsentNamesPassword", kNone, kNone, kNone, kNone, 1,
                     ReportCall{"password is NULL", kMust, 4}, ""},
        RegisterCase{"PasswordAndUidAbsent", "1.2.3.4:5060", kNone, kNone, kNone, 1,
                     ReportCall{"password is NULL", kMust, 4}, ""},
        RegisterCase{"UidAbsent", "1.2.3.4:5060", kNone, "pw", kNone, 1,
                     ReportCall{"uid is NULL", kMust, 4}, ""},
        RegisterCase{"ServerAbsent", kNone, "1001", "pw", kNone, 1,
                     ReportCall{"server is NULL", kMust, 4}, ""},
        RegisterCase{"AbsentBeatsEmpty", kNone, "", "pw", kNone, 1,
                     ReportCall{"server is NULL", kMust, 4}, ""},
        RegisterCase{"EmptyPassword", "", "", "", kNone, 1,
                     ReportCall{"password is a space string", kMust, 4}, ""},
        RegisterCase{"EmptyUid", "1.2.3.4", "", "pw", kNone, 1,
                     ReportCall{"uid is a space string", kMust, 4}, ""},
        RegisterCase{"EmptyServer", "", "1001", "pw", kNone, 1,
                     ReportCall{"server is a space string", kMust, 4}, ""},
        RegisterCase{"ServerStartsWithColon", ":5060", "1001", "pw", kNone, 1,
                     ReportCall{"invalid server", "domain must like ip:port", 4}, ""},
        // An over-long user id or server is refused, never cut into another account.
        RegisterCase{"UidOf21", "1.2.3.4", std::string(21, '1'), "pw", kNone, 1,
                     ReportCall{"uid is too long", "must have at most 20 characters", 4}, ""},
        RegisterCase{"UidOf21IsRefusedBeforeALongPasswordIsCut", "1.2.3.4", std::string(21, '1'),
                     std::string(64, 'p'), kNone, 1,
                     ReportCall{"uid is too long", "must have at most 20 characters", 4}, ""},
        RegisterCase{"ServerOf32", std::string(27, 'a') + ":5060", "1001", "pw", kNone, 1,
                     ReportCall{"server is too long", "must have at most 31 characters", 4}, ""},
        RegisterCase{"LineBreakInUid", "1.2.3.4", "1001\r\nX: y", "pw", kNone, 1,
                     ReportCall{"uid is invalid", "must not hold control characters", 4}, ""},
        RegisterCase{"LineBreakInDisplayName", "1.2.3.4", "1001", "pw", "a\nb", 1,
                     ReportCall{"display name is invalid", "must not hold control characters", 4},
                     ""},
        // Accepted.
        RegisterCase{"ServerWithPort", "1.2.3.4:5060", "1001", "pw", "Alice", 1, std::nullopt,
                     "register \"Alice\"<sip:1001@1.2.3.4:5060> sip:1.2.3.4:5060 1001 1001 pw "
                     "1.2.3.4 1"},
        RegisterCase{"ServerWithoutPortIsTheHost", "sip.example.com", "1001", "pw", "Alice", 1,
                     std::nullopt,
                     "register \"Alice\"<sip:1001@sip.example.com> sip:sip.example.com 1001 1001 "
                     "pw sip.example.com 1"},
        RegisterCase{"AbsentDisplayNameIsTheUid", "1.2.3.4", "1001", "pw", kNone, 0, std::nullopt,
                     "register \"1001\"<sip:1001@1.2.3.4> sip:1.2.3.4 1001 1001 pw 1.2.3.4 0"},
        RegisterCase{"EmptyDisplayNameIsKept", "1.2.3.4", "1001", "pw", "", 1, std::nullopt,
                     "register \"\"<sip:1001@1.2.3.4> sip:1.2.3.4 1001 1001 pw 1.2.3.4 1"},
        RegisterCase{"FlagIsItsLowByte", "1.2.3.4", "1001", "pw", kNone, 0x100, std::nullopt,
                     "register \"1001\"<sip:1001@1.2.3.4> sip:1.2.3.4 1001 1001 pw 1.2.3.4 0"},
        RegisterCase{"QuoteInDisplayNameIsEscaped", "1.2.3.4", "1001", "pw", "a\"b\\", 1,
                     std::nullopt,
                     "register \"a\\\"b\\\\\"<sip:1001@1.2.3.4> sip:1.2.3.4 1001 1001 pw "
                     "1.2.3.4 1"},
        // A longer display name only names the account: it is cut, not refused.
        RegisterCase{"DisplayNameOf64IsCutTo63", "1.2.3.4", "1001", "pw", std::string(64, 'd'), 1,
                     std::nullopt,
                     "register \"" + std::string(63, 'd') +
                         "\"<sip:1001@1.2.3.4> sip:1.2.3.4 1001 1001 pw 1.2.3.4 1"},
        RegisterCase{"DisplayNameOf200IsCutTo63", "1.2.3.4", "1001", "pw",
                     std::string(100, 'd') + std::string(100, 'e'), 1, std::nullopt,
                     "register \"" + std::string(63, 'd') +
                         "\"<sip:1001@1.2.3.4> sip:1.2.3.4 1001 1001 pw 1.2.3.4 1"},
        RegisterCase{"LineBreakCutAwayWithTheRest", "1.2.3.4", "1001", "pw",
                     std::string(63, 'd') + "\r\nX: y", 1, std::nullopt,
                     "register \"" + std::string(63, 'd') +
                         "\"<sip:1001@1.2.3.4> sip:1.2.3.4 1001 1001 pw 1.2.3.4 1"},
        // 'a' and 21 three-byte characters are 64 bytes: the last character, which would be
        // left with two of its three bytes, goes whole.
        RegisterCase{"CutKeepsWholeCharacters", "1.2.3.4", "1001", "pw", "a" + repeat("张", 21), 1,
                     std::nullopt,
                     "register \"a" + repeat("张", 20) +
                         "\"<sip:1001@1.2.3.4> sip:1.2.3.4 1001 1001 pw 1.2.3.4 1"},
        RegisterCase{"TwentyOneCharactersOf63BytesFit", "1.2.3.4", "1001", "pw", repeat("张", 22), 1,
                     std::nullopt,
                     "register \"" + repeat("张", 21) +
                         "\"<sip:1001@1.2.3.4> sip:1.2.3.4 1001 1001 pw 1.2.3.4 1"},
        // A longer password is cut to its first 63 bytes, whatever they hold.
        RegisterCase{"PasyuwvoUo30ExAjrBv60", "1.2.3.4", "1001", std::string(63, 'p') + "q", kNone,
                     1, std::nullopt,
                     "register \"1001\"<sip:1001@1.2.3.4> sip:1.2.3.4 1001 1001 " +
                         std::string(63, 'p') + " 1.2.3.4 1"},
        RegisterCase{"PakgnkexDb328AvChkTs85", "1.2.3.4", "1001",
                     std::string(100, 'p') + std::string(200, 'q'), kNone, 1, std::nullopt,
                     "register \"1001\"<sip:1001@1.2.3.4> sip:1.2.3.4 1001 1001 " +
                         std::string(63, 'p') + " 1.2.3.4 1"},
        RegisterCase{"PasswordCutCountsBytes", "1.2.3.4", "1001", std::string(62, 'p') + "张", kNone,
                     1, std::nullopt,
                     "register \"1001\"<sip:1001@1.2.3.4> sip:1.2.3.4 1001 1001 " +
                         std::string(62, 'p') + std::string("张").substr(0, 1) + " 1.2.3.4 1"},
        RegisterCase{"LongestTextsFit", std::string(26, 'a') + ":5060", std::string(20, '1'),
                     std::string(63, 'p'), std::string(63, 'd'), 1, std::nullopt,
                     "register \"" + std::string(63, 'd') + "\"<sip:" + std::string(20, '1') + "@" +
                         std::string(26, 'a') + ":5060> sip:" + std::string(26, 'a') + ":5060 " +
                         std::string(20, '1') + " " + std::string(20, '1') + " " +
                         std::string(63, 'p') + " " + std::string(26, 'a') + " 1"}),
    [](const auto& info) { return info.param.name; });

// The library is reset and no report callback is set in this test. A refusal then still returns -1
// with no report raised, and good arguments also return -1 while no core is set.
TEST(VoipRegisterWithoutReportCallback, RefusesSilently) {
    SessionLibrary::shared().reset();
    EXPECT_EQ(voip_register(std::nullopt, "1001", "pw", std::nullopt, 1), -1);
    EXPECT_EQ(voip_register("1.2.3.4", "1001", "pw", std::nullopt, 1), -1);  // no core yet
}

}  // namespace
