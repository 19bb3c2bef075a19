// Reading NOTIFY bodies: the first status word of the list found anywhere wins, and the
// body's dialect decides the style of every later document.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/RowNames.h"
#include "voip/signalling/presence/PresenceDocument.h"
#include "voip/signalling/presence/PresenceNotifyBody.h"
#include "voip/signalling/presence/PresenceStatus.h"

namespace {

// One row per body: the text passed to presence_status_from_notify_body and the status number
// expected back.
struct WordCase {
    const char* name;
    std::string body;
    int status;
};

// Prints both the body and the expected status, so a failing row shows its input.
void PrintTo(const WordCase& c, std::ostream* os) { *os << '"' << c.body << "\" -> " << c.status; }

class NotifyStatusWords : public ::testing::TestWithParam<WordCase> {};

TEST_P(NotifyStatusWords, FirstWordOfTheListWins) {
    EXPECT_EQ(presence_status_from_notify_body(GetParam().body), GetParam().status)
        << GetParam().body;
}

// Words are tried in a fixed order, and the first one in that order found anywhere in the body
// decides. For example, "open pending" gives 0 because pending outranks open. Matching is
// case-sensitive, so "OPEN" finds nothing and falls back to 0, like the empty and word-free
// bodies. The NUL row shows the search covers the whole std::string, not just the part before the
// first zero byte.
INSTANTIATE_TEST_SUITE_P(
    Table, NotifyStatusWords,
    ::testing::Values(
        WordCase{"Pending", "pending", 0}, WordCase{"Busy", "busy", 2},
        WordCase{"BeRightBack", "berightback", 3}, WordCase{"InTransit", "in-transit", 3},
        WordCase{"Away", "away", 4}, WordCase{"Idle", "idle", 4},
        WordCase{"OnThePhone", "onthephone", 5}, WordCase{"OnThePhoneHyphened", "on-the-phone", 5},
        WordCase{"OutToLunch", "outtolunch", 6}, WordCase{"Meal", "meal", 6},
        WordCase{"Closed", "closed", 0}, WordCase{"Online", "online", 1},
        WordCase{"Open", "open", 1}, WordCase{"Empty", "", 0}, WordCase{"NoWord", "<presence/>", 0},
        WordCase{"OpenInCapitals", "OPEN", 0},
        // Precedence: each pair names a later word first in the text.
        WordCase{"PendingOverOpen", "open pending", 0}, WordCase{"BusyOverAway", "away busy", 2},
        WordCase{"AwayOverClosed", "<status status=\"closed\"/><msnsubstatus substatus=\"away\"/>",
                 4},
        WordCase{"IdleOverOnline", "online idle", 4}, WordCase{"MealOverClosed", "closed meal", 6},
        WordCase{"ClosedOverOpen", "open closed", 0},
        WordCase{"InTransitOverOnThePhone", "on-the-phone in-transit", 3},
        // A word inside another word still counts: the test is a plain search.
        WordCase{"OpenInsideAWord", "opened", 1},
        WordCase{"BusyAfterANul", std::string("open\0busy", 9), 2}),
    netphone::test::RowName{});

// Documents built by mk_presence_body read back as the status they were made from, here online and
// busy.
TEST(NotifyBody, PidfOpenWithoutActivityIsOnline) {
    const auto doc = mk_presence_body(1, "sip:bob@example.com", PresenceStylePidf, 1000);
    ASSERT_TRUE(doc);
    EXPECT_EQ(presence_status_from_notify_body(*doc), CoreStatusOnline);
}

TEST(NotifyBody, PidfWithBusyActivityIsBusy) {
    const auto doc = mk_presence_body(2, "sip:bob@example.com", PresenceStylePidf, 1000);
    ASSERT_TRUE(doc);
    EXPECT_EQ(presence_status_from_notify_body(*doc), CoreStatusBusy);
}

// Status 0 in XPIDF is written as closed with substatus away. Since away outranks closed in the
// word search, it reads back as CoreStatusAway rather than offline, and parse_presence_notify_body
// also reports the XPIDF dialect.
TEST(NotifyBody, XpidfClosedAwayReadsAsAway) {
    const auto doc = mk_presence_body(0, "sip:bob@example.com", PresenceStyleXpidf, 1000);
    ASSERT_TRUE(doc);
    const PresenceNotifyBody parsed = parse_presence_notify_body(*doc);
    EXPECT_EQ(parsed.status, CoreStatusAway);
    EXPECT_EQ(parsed.style, PresenceStyleXpidf);
}

// Only the doctype identifiers select a style. A PIDF namespace or the bare word "XPIDF" gives
// std::nullopt. When both identifiers appear, XPIDF is checked first and wins.
TEST(NotifyBody, StyleFollowsTheDocumentType) {
    EXPECT_EQ(presence_style_from_notify_body(
                  "<!DOCTYPE presence PUBLIC \"-//IETF//DTD RFCxxxx XPIDF 1.0//EN\" \"x\">"),
              PresenceStyleXpidf);
    EXPECT_EQ(
        presence_style_from_notify_body("<!DOCTYPE presence SYSTEM "
                                        "\"http://schemas.microsoft.com/2002/09/sip/presence\">"),
        PresenceStyleMsn);
    EXPECT_EQ(presence_style_from_notify_body("<presence xmlns=\"urn:ietf:params:xml:ns:pidf\">"),
              std::nullopt);
    EXPECT_EQ(presence_style_from_notify_body("XPIDF"), std::nullopt);
    // An MSN document that also names the XPIDF identifier is read as XPIDF.
    EXPECT_EQ(presence_style_from_notify_body("//IETF//DTD RFCxxxx XPIDF 1.0//EN "
                                              "http://schemas.microsoft.com/2002/09/sip/presence"),
              PresenceStyleXpidf);
}

// The XPIDF and PresenceStyleMsn documents each carry their own doctype, so reading one back
// selects the style it was written in.
TEST(NotifyBody, OwnDocumentsRoundTripTheirDialect) {
    for (PresenceStyle style : {PresenceStyleXpidf, PresenceStyleMsn}) {
        const auto doc = mk_presence_body(1, "sip:bob@example.com", style, 1000);
        ASSERT_TRUE(doc);
        EXPECT_EQ(presence_style_from_notify_body(*doc), style);
    }
}

struct NetworkCase {
    int received;
    int taken;
};

// On the way in, 9 becomes 8 and -1, 10 and 11 become 0. For the wire, the checked values 0, 1, 8
// and 9 pass through unchanged, while -1, 10 and 42 become 0. So 9 can go out on the wire but is
// never taken in as 9.
TEST(PresenceStatus, NetworkAndWireMapping) {
    const NetworkCase fromNetwork[] = {{-1, 0}, {0, 0}, {1, 1},  {4, 4}, {7, 7},
                                       {8, 8},  {9, 8}, {10, 0}, {11, 0}};
    for (const auto& c : fromNetwork)
        EXPECT_EQ(core_online_status_from_network(c.received), c.taken) << c.received;
    const NetworkCase forWire[] = {{-1, 0}, {0, 0}, {1, 1}, {8, 8}, {9, 9}, {10, 0}, {42, 0}};
    for (const auto& c : forWire)
        EXPECT_EQ(core_online_status_for_wire(c.received), c.taken) << c.received;
}

}  // namespace
