/*
 * Table-driven tests pin down the core's pure mapping functions. They cover how a remote hangup
 * end code becomes a status text and code, and how a SIP call error, reason, details text and
 * response code become the text shown, the next call state, its state message and a declined flag.
 * They also cover which state changes are applied, ignored or spurious, and how a dialled number
 * is stripped, prefixed, escaped and cut to a buffer size. Each test walks a vector of cases and
 * reports the failing input with its assertion, and no state is shared between tests.
 */
#include "voip/signalling/core/CallEndReasons.h"
#include "voip/signalling/core/CoreCallState.h"
#include "voip/signalling/core/CoreNumberNormalizer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Only end codes 200, 551 and 550 keep their own text and code. Every other code in the table,
// including 0, negatives and the neighbouring 552, falls back to the "other side hangup" text with
// code 200.
TEST(CallEndReasonsTest, RemoteHangupTexts) {
    struct Case {
        int endCode;
        const char* text;
        int code;
    };
    const std::vector<Case> cases = {
        {200, "Call terminated.(other side hangup)", 200},
        {551, "Call terminated.(Rtp timeout)", 551},
        {550, "Call terminated.(No balance)", 550},
        {16, "Call terminated.(other side hangup)", 200},
        {-2, "Call terminated.(other side hangup)", 200},
        {-6, "Call terminated.(other side hangup)", 200},
        {0, "Call terminated.(other side hangup)", 200},
        {552, "Call terminated.(other side hangup)", 200},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(core_call_terminated_status(test.endCode), (CoreStatusText{test.text, test.code}))
            << test.endCode;
    }
}

// Each row gives the four inputs to core_call_failure_outcome and the four parts of the outcome.
// The shown text and the state message can differ. For not-found the details are shown but the
// state message is fixed. For account expired, no balance, server unreachable, frozen and proxy
// auth failure it is the other way round: the fixed text is shown and the details become the state
// message.
TEST(CallEndReasonsTest, FailureTable) {
    struct Case {
        SalCallError error;
        SalCallReason reason;
        const char* details;
        int code;
        // nullopt means nothing is shown at all, which only the SalCallErrorUnknown row expects.
        std::optional<CoreStatusText> shown;
        CoreCallState state;
        // nullopt here pairs with null details in the protocol-error and forbidden rows. For
        // no-response with null details the fixed text is still used.
        std::optional<std::string> stateMessage;
        // Only the 603 decline row expects true, and it is also the only row that moves to
        // CoreCallEnd instead of CoreCallError.
        bool declined;
    };
    using T = CoreStatusText;
    // Used both as details and as expected text, so the forbidden reason passes its details
    // through unchanged. With null details, the later 403 row shows an empty text.
    const char* kForbidden = "Forbidden caller binding number";
    const std::vector<Case> cases = {
        {SalCallErrorNoResponse, SalCallReasonUnknown, nullptr, 0, T{"No response.", 408},
         CoreCallError, "No response.", false},
        {SalCallErrorProtocol, SalCallReasonUnknown, "Bad Request", 400, T{"Bad Request", 400},
         CoreCallError, "Bad Request", false},
        {SalCallErrorProtocol, SalCallReasonUnknown, nullptr, 400, T{"Protocol error.", 400},
         CoreCallError, std::nullopt, false},
        {SalCallErrorFailure, SalCallReasonDeclined, "Decline", 603, T{"Call declined.", 603},
         CoreCallEnd, "Call declined.", true},
        {SalCallErrorFailure, SalCallReasonBusy, "Busy Here", 486, T{"User is busy.", 486},
         CoreCallError, "User is busy.", false},
        {SalCallErrorFailure, SalCallReasonRedirect, "Moved", 302, T{"Redirected", 302},
         CoreCallError, "Redirected", false},
        {SalCallErrorFailure, SalCallReasonTemporarilyUnavailable, "TU", 480,
         T{"User is temporarily unavailable.", 480}, CoreCallError,
         "User is temporarily unavailable.", false},
        {SalCallErrorFailure, SalCallReasonNotFound, "Not Found", 404, T{"Not Found", 404},
         CoreCallError, "User not found.", false},
        {SalCallErrorFailure, SalCallReasonDoNotDisturb, "DND", 600,
         T{"User does not want to be disturbed.", 600}, CoreCallError,
         "User does not want to be disturbed.", false},
        {SalCallErrorFailure, SalCallReasonMedia, "Unsupported Media Type", 415,
         T{"Incompatible media parameters.", 415}, CoreCallError, "Incompatible media parameters.",
         false},
        {SalCallErrorFailure, SalCallReasonForbidden, kForbidden, 403, T{kForbidden, 403},
         CoreCallError, kForbidden, false},
        {SalCallErrorFailure, SalCallReasonAccountExpired, "User Invalid", 503,
         T{"Account has expired", 503}, CoreCallError, "User Invalid", false},
        {SalCallErrorFailure, SalCallReasonNoBalance, "x balance is not enough", 402,
         T{"Field's balance is not enough", 402}, CoreCallError, "x balance is not enough", false},
        {SalCallErrorFailure, SalCallReasonServerUnreachable, "Service Unavailable", 530,
         T{"Server unreachable", 530}, CoreCallError, "Service Unavailable", false},
        {SalCallErrorFailure, SalCallReasonAccountFrozen, "User Freeze", 502,
         T{"Account has frozen", 502}, CoreCallError, "User Freeze", false},
        {SalCallErrorFailure, SalCallReasonNotAcceptable, "Not Acceptable Here", 488,
         T{"Not Acceptable Here", 488}, CoreCallError, "Not Acceptable Here", false},
        {SalCallErrorFailure, SalCallReasonProxyAuthFailed, "Forbidden", 403,
         T{"Proxy Auth failed", 403}, CoreCallError, "Forbidden", false},
        {SalCallErrorFailure, SalCallReasonUnknown, "Server Time-out", 504,
         T{"Server Time-out", 504}, CoreCallError, "Server Time-out", false},
        {SalCallErrorFailure, SalCallReasonForbidden, nullptr, 403, T{"", 403}, CoreCallError,
         std::nullopt, false},
        {SalCallErrorUnknown, SalCallReasonUnknown, "Bad Request", 400, std::nullopt, CoreCallError,
         "Bad Request", false},
    };
    for (const Case& test : cases) {
        // Several rows share a code (two 400s, three 403s), so error/reason/code together are
        // needed to tell a failing row apart.
        SCOPED_TRACE(std::to_string(test.error) + "/" + std::to_string(test.reason) + "/" +
                     std::to_string(test.code));
        const CoreCallFailureOutcome outcome =
            core_call_failure_outcome(test.error, test.reason, test.details, test.code);
        EXPECT_EQ(outcome.shown, test.shown);
        EXPECT_EQ(outcome.state, test.state);
        EXPECT_EQ(outcome.stateMessage, test.stateMessage);
        EXPECT_EQ(outcome.declined, test.declined);
    }
}

TEST(CoreCallStateTest, NamesAndChangeRules) {
    EXPECT_STREQ(core_call_state_to_string(CoreCallIdle), "CoreCallIdle");
    EXPECT_STREQ(core_call_state_to_string(CoreCallStreamsRunning), "CoreCallStreamsRunning");
    EXPECT_STREQ(core_call_state_to_string(CoreCallReleased), "CoreCallReleased");
    // Integers outside the named states, such as 19 and -1, map to "undefined state" instead of
    // failing.
    EXPECT_STREQ(core_call_state_to_string(19), "undefined state");
    EXPECT_STREQ(core_call_state_to_string(-1), "undefined state");

    using C = CoreCallStateChange;
    struct Case {
        int from;
        int to;
        CoreCallStateChange change;
    };
    // Rows fix the rules: a change to the same state is Ignored. From End or Error only Released
    // is Applied, and any other target is Spurious. Going back to End once ended or released is
    // Ignored. Idle may go straight to Released, and early media may step back to ringing.
    const std::vector<Case> cases = {
        {CoreCallOutgoingInit, CoreCallOutgoingProgress, C::Applied},
        {CoreCallOutgoingRinging, CoreCallOutgoingRinging, C::Ignored},
        {CoreCallOutgoingEarlyMedia, CoreCallOutgoingRinging, C::Applied},
        {CoreCallEnd, CoreCallReleased, C::Applied},
        {CoreCallError, CoreCallReleased, C::Applied},
        {CoreCallEnd, CoreCallError, C::Spurious},
        {CoreCallError, CoreCallStreamsRunning, C::Spurious},
        {CoreCallEnd, CoreCallEnd, C::Ignored},
        {CoreCallReleased, CoreCallEnd, C::Ignored},
        {CoreCallStreamsRunning, CoreCallError, C::Applied},
        {CoreCallIdle, CoreCallReleased, C::Applied},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(core_call_state_change(test.from, test.to), test.change)
            << test.from << " -> " << test.to;
    }
}

// Each row also gives the output buffer size. It counts a terminator, so size 6 keeps five
// characters ("13800") and size 0 keeps none.
TEST(CoreNumberNormalizerTest, Table) {
    struct Case {
        const char* number;
        CoreNumberRules rules;
        std::size_t size;
        const char* expected;
    };
    // none applies no rule, prefix puts "86" in front of plain digit strings, and escape turns a
    // leading '+' into "00".
    const CoreNumberRules none;
    const CoreNumberRules prefix{std::string("86"), false};
    const CoreNumberRules escape{std::nullopt, true};
    // Without rules, parentheses, spaces, slashes and hyphens are dropped from dialable numbers
    // ("(010) 8888-1234" gives "01088881234"). Text with '#', '*' or letters is returned
    // unchanged, spaces included.
    const std::vector<Case> cases = {
        {"(010) 8888-1234", none, 128, "01088881234"},
        {"+86 138/0013-8000", none, 128, "+8613800138000"},
        {"13800138000", none, 128, "13800138000"},
        {"*86#", none, 128, "*86#"},
        {"138 0013 800#", none, 128, "138 0013 800#"},
        {"alice", none, 128, "alice"},
        {"", none, 128, ""},
        {"12345", prefix, 128, "8612345"},
        {"0123456789", prefix, 128, "86123456789"},   // ten digits lose the first
        {"01234567890", prefix, 128, "01234567890"},  // eleven: no prefix
        {"+12345", prefix, 128, "+12345"},
        {"+8613800138000", escape, 128, "008613800138000"},
        {"+8613800138000", escape, 2, "+"},
        {"+8613800138000", escape, 3, "00"},
        {"13800138000", none, 6, "13800"},
        {"13800138000", none, 0, ""},
    };
    // The escape rows trace the cut: size 3 leaves two characters, which hold "00", while size 2
    // leaves one and the result is "+".
    for (const Case& test : cases) {
        EXPECT_EQ(core_normalize_number(test.number, test.rules, test.size), test.expected)
            << test.number << " size " << test.size;
    }
}

}  // namespace
