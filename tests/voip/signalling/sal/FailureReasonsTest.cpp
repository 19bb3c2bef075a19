// The operator's failure answers turned into class, reason and code; Reason causes; codec
// bandwidth and the network helpers of the offer/answer side.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <optional>
#include <string>

#include "tests/voip/signalling/sal/SalTestSupport.h"
#include "voip/signalling/sal/AudioProfile.h"
#include "voip/signalling/sal/FailureReasons.h"
#include "voip/signalling/sal/NetworkHelpers.h"
#include "voip/signalling/sal/PayloadBandwidth.h"

using namespace saltest;

namespace {

// One expected outcome of sal_call_failure_for: the status with its optional phrase and Reason
// header, whether the failure is reported, and the error, reason and code it must then carry. The
// code need not equal the status; for example, 440 is expected to give 530.
struct CallRow {
    int status;
    const char* phrase;        // null: no reason phrase
    const char* reasonHeader;  // null: no Reason header
    bool report;
    SalCallError error;
    SalCallReason reason;
    int code;
};

// Null pointers in a row become empty optionals, so "no phrase" reaches sal_failure_details as
// absent. An empty phrase "" stays present, as an empty view.
std::optional<std::string> details_of(const CallRow& row) {
    std::optional<std::string_view> phrase;
    std::optional<std::string_view> header;
    if (row.phrase) phrase = row.phrase;
    if (row.reasonHeader) header = row.reasonHeader;
    return sal_failure_details(phrase, header);
}

}  // namespace

// The rows show that the reason can come from the phrase or from the Reason header, and that the
// text must match exactly. "Forbidden" gives Forbidden, while "forbidden", "" or no phrase give
// ProxyAuthFailed. Likewise "User Invalid" gives AccountExpired and code 503, but "user invalid"
// stays Unknown with 487.
TEST(CallFailureTable, EveryRow) {
    const CallRow rows[] = {
        {400, "Bad Request", nullptr, true, SalCallErrorUnknown, SalCallReasonUnknown, 400},
        {401, "Unauthorized", nullptr, false, SalCallErrorUnknown, SalCallReasonUnknown, 0},
        {407, "Proxy Authentication Required", nullptr, false, SalCallErrorUnknown,
         SalCallReasonUnknown, 0},
        {403, "Forbidden", nullptr, true, SalCallErrorFailure, SalCallReasonForbidden, 403},
        {403, "Forbidden", "SIP;cause=403;text=\"balance is not enough\"", true,
         SalCallErrorFailure, SalCallReasonNoBalance, 402},
        {403, "balance is not enough", nullptr, true, SalCallErrorFailure, SalCallReasonNoBalance,
         402},
        {403, "", nullptr, true, SalCallErrorFailure, SalCallReasonProxyAuthFailed, 403},
        {403, nullptr, nullptr, true, SalCallErrorFailure, SalCallReasonProxyAuthFailed, 403},
        {403, "forbidden", nullptr, true, SalCallErrorFailure, SalCallReasonProxyAuthFailed, 403},
        {404, "Not Found", nullptr, true, SalCallErrorFailure, SalCallReasonNotFound, 404},
        {415, "Unsupported Media Type", nullptr, true, SalCallErrorFailure, SalCallReasonMedia,
         415},
        {422, "Session Interval Too Small", nullptr, false, SalCallErrorUnknown,
         SalCallReasonUnknown, 0},
        {440, "Server Unreachable", nullptr, true, SalCallErrorFailure,
         SalCallReasonServerUnreachable, 530},
        {480, "Temporarily Unavailable", nullptr, true, SalCallErrorFailure,
         SalCallReasonTemporarilyUnavailable, 480},
        {486, "Busy Here", nullptr, true, SalCallErrorFailure, SalCallReasonBusy, 486},
        {487, "Request Terminated", nullptr, true, SalCallErrorFailure, SalCallReasonUnknown, 487},
        {487, "User Invalid", nullptr, true, SalCallErrorFailure, SalCallReasonAccountExpired, 503},
        {487, "Request Terminated", "SIP;text=\"Inconpetncia\"", true, SalCallErrorFailure,
         SalCallReasonAccountExpired, 503},
        {487, "user invalid", nullptr, true, SalCallErrorFailure, SalCallReasonUnknown, 487},
        {488, "Not Acceptable Here", nullptr, true, SalCallErrorFailure, SalCallReasonNotAcceptable,
         488},
        {499, "Not Acceptable", nullptr, true, SalCallErrorFailure, SalCallReasonNotAcceptable,
         499},
        {488, "User Freeze", nullptr, true, SalCallErrorFailure, SalCallReasonAccountFrozen, 502},
        {499, "Refused", "SIP;text=\"User Freeze\"", true, SalCallErrorFailure,
         SalCallReasonAccountFrozen, 502},
        {502, "Bad Gateway", nullptr, true, SalCallErrorFailure, SalCallReasonUnknown, 502},
        {503, "Service Unavailable", nullptr, true, SalCallErrorFailure,
         SalCallReasonServerUnreachable, 530},
        {600, "Busy Everywhere", nullptr, true, SalCallErrorFailure, SalCallReasonDoNotDisturb,
         600},
        {603, "Decline", nullptr, true, SalCallErrorFailure, SalCallReasonDeclined, 603},
        {606, "Not Acceptable", nullptr, true, SalCallErrorFailure, SalCallReasonUnknown, 606},
    };
    // All rows share one test body, so the trace labels each failure with its status, phrase and
    // header.
    for (const CallRow& row : rows) {
        SCOPED_TRACE(std::to_string(row.status) + " " + (row.phrase ? row.phrase : "(none)") +
                     " / " + (row.reasonHeader ? row.reasonHeader : "(none)"));
        const SalFailure failure = sal_call_failure_for(row.status, details_of(row));
        EXPECT_EQ(failure.report, row.report);
        // Unreported statuses (401, 407, 422) leave error, reason and code unchecked, because the
        // table expects nothing of them.
        if (!row.report) continue;
        EXPECT_EQ(failure.error, row.error);
        EXPECT_EQ(failure.reason, row.reason);
        EXPECT_EQ(failure.code, row.code);
    }
}

TEST(CallFailureTable, NoAnswerAtAll) {
    // A null message gives a reported NoResponse with code 0, and no details can be drawn from it.
    const SalFailure failure = sal_call_failure_for(nullptr);
    EXPECT_TRUE(failure.report);
    EXPECT_EQ(failure.error, SalCallErrorNoResponse);
    EXPECT_EQ(failure.reason, SalCallReasonUnknown);
    EXPECT_EQ(failure.code, 0);
    // The cast selects the overload that reads an osip message rather than the pair of optional
    // views.
    EXPECT_FALSE(sal_failure_details(static_cast<const osip_message_t*>(nullptr)));
}

TEST(CallFailureTable, DetailsJoinPhraseAndReasonHeader) {
    // With no Reason header the details are the phrase alone; with one, the phrase and header are
    // joined by a single space.
    EXPECT_EQ(sal_failure_details(std::string_view("Forbidden"), std::nullopt), "Forbidden");
    EXPECT_EQ(sal_failure_details(std::string_view("Forbidden"), std::string_view("SIP;cause=1")),
              "Forbidden SIP;cause=1");
}

// Registration failures are keyed by status alone. Status 0 is expected to give NoResponse with
// code 408, like a real 408. The statuses 401, 407 and 423 are not reported, and 606 is the only
// row expecting masquerade_via.
TEST(RegistrationFailureTable, EveryRow) {
    struct Row {
        int status;
        bool report;
        SalCallError error;
        int code;
        bool masquerade;
    };
    const Row rows[] = {
        {0, true, SalCallErrorNoResponse, 408, false},
        {401, false, SalCallErrorUnknown, 0, false},
        {407, false, SalCallErrorUnknown, 0, false},
        {423, false, SalCallErrorUnknown, 0, false},
        {403, true, SalCallErrorFailure, 403, false},
        {408, true, SalCallErrorNoResponse, 408, false},
        {606, true, SalCallErrorUnknown, 606, true},
        {503, true, SalCallErrorUnknown, 503, false},
        {404, true, SalCallErrorUnknown, 404, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        const SalFailure failure = sal_registration_failure_for(row.status);
        EXPECT_EQ(failure.report, row.report);
        if (!row.report) continue;
        EXPECT_EQ(failure.error, row.error);
        // Among reported rows, only 403 expects a reason; every other row expects Unknown.
        EXPECT_EQ(failure.reason,
                  row.status == 403 ? SalCallReasonForbidden : SalCallReasonUnknown);
        EXPECT_EQ(failure.code, row.code);
        EXPECT_EQ(failure.masquerade_via, row.masquerade);
    }
    // sal_authentication_failure takes no status and is expected to give Failure, Forbidden and
    // 403.
    const SalFailure missing = sal_authentication_failure();
    EXPECT_EQ(missing.error, SalCallErrorFailure);
    EXPECT_EQ(missing.reason, SalCallReasonForbidden);
    EXPECT_EQ(missing.code, 403);
}

TEST(ReasonCause, DigitsAfterCause) {
    struct Row {
        const char* value;
        int expected;
    };
    // reason_cause_value reads the digits after "cause=". A trailing space or no ';' still counts.
    // An empty or non-digit value gives 0. Null gives -2. A missing cause, an empty string or a
    // number too long for an int gives -6.
    const Row rows[] = {
        {nullptr, -2},
        {"SIP;cause=550;text=\"Call terminated\"", 550},
        {"SIP;cause=551", 551},  // no ';' after the number: the number still counts
        {"SIP;cause=551 ", 551},
        {"SIP;text=\"no cause\"", -6},
        {"SIP;cause=;text=x", 0},
        {"SIP;cause=abc", 0},
        {"SIP;cause=99999999999999999999", -6},
        {"", -6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value ? row.value : "(none)");
        EXPECT_EQ(reason_cause_value(row.value), row.expected);
    }
}

TEST(PayloadBandwidth, NormalBitrateAndLimits) {
    PayloadTypePtr g729 = payload(18, "G729", 8000);
    // G.729 at 8000 Hz is expected to cost 24000 bit/s on the wire. The later limits are in
    // kbit/s: 30 fits, 20 does not, and -1 accepts it too.
    EXPECT_DOUBLE_EQ(audio_payload_bandwidth(*g729), 24000.0);
    // No limits: every audio codec can be used.
    BandwidthSettings none;
    // The last argument gives SILK a bitrate of 40000. With default BandwidthSettings both codecs
    // pass payload_usable_now.
    PayloadTypePtr silk =
        payload(105, "SILK", 16000, 1, nullptr, nullptr, PAYLOAD_AUDIO_PACKETIZED, 40000);
    EXPECT_TRUE(payload_usable_now(none, *g729));
    EXPECT_TRUE(payload_usable_now(none, *silk));
    // 24 kbit/s on the wire fits 30 but not 20.
    EXPECT_TRUE(payload_usable_for_bandwidth(*g729, 30));
    EXPECT_FALSE(payload_usable_for_bandwidth(*g729, 20));
    EXPECT_TRUE(payload_usable_for_bandwidth(*g729, -1));
}

TEST(AudioProfileStart, OnlyTheOperatorsTwoCodecs) {
    // The reset comes first so that earlier tests' assignments do not inflate the count.
    sal_av_profile_reset();
    RtpProfile& profile = sal_av_profile();
    int present = 0;
    // Every slot is counted, so an extra codec at any number fails the test, not just one at the
    // two expected numbers.
    for (int number = 0; number < RTP_PROFILE_MAX_PAYLOADS; ++number) {
        if (rtp_profile_get_payload(&profile, number) != nullptr) ++present;
    }
    EXPECT_EQ(present, 2);
    const PayloadType* silk = rtp_profile_get_payload(&profile, kSilkPayloadNumber);
    const PayloadType* g729 = rtp_profile_get_payload(&profile, kG729PayloadNumber);
    ASSERT_TRUE(silk && g729);
    EXPECT_STREQ(silk->mime_type, "SILK");
    EXPECT_EQ(silk->clock_rate, 16000);
    EXPECT_STREQ(g729->mime_type, "G729");
    EXPECT_EQ(g729->clock_rate, 8000);
    // An assignment at number 128 is refused, so the profile keeps its two codecs.
    EXPECT_FALSE(sal_av_profile_assign(128, payload(0, "X", 8000)));
}

TEST(NetworkHelpers, StunServerPortAndLocalAddress) {
    sockaddr_storage address{};
    socklen_t length = 0;
    // A port written after the host is kept; without one the port is 3478. A 1024-character name
    // fails with -1.
    ASSERT_EQ(stun_server_to_address("127.0.0.1:3479", address, length), 0);
    EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port), 3479);
    ASSERT_EQ(stun_server_to_address("127.0.0.1", address, length), 0);
    EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port), 3478);
    EXPECT_EQ(stun_server_to_address(std::string(1024, 'a'), address, length), -1);

    std::string local;
    ASSERT_EQ(local_ip_via_connect(AF_INET, local, "127.0.0.1"), 0);
    EXPECT_EQ(local, "127.0.0.1");
    // An address that cannot be used is reported, not guessed.
    std::string bad = "stale";
    EXPECT_EQ(local_ip_via_connect(AF_INET, bad, "not-an-address"), -1);
    EXPECT_TRUE(bad.empty());
}
