// Presence documents as a peer receives them: exact text for each style and status, the
// contact escaped wherever it appears, and documents that cannot be written are refused.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/RowNames.h"
#include "voip/signalling/presence/PresenceDocument.h"
#include "voip/signalling/presence/PresenceStyle.h"

namespace {

// This contact is also written literally inside the xpidf and msn expectations, so those two
// helpers only fit documents built for this contact.
const std::string kContact = "sip:alice@example.com";

// Expected PIDF text up to the closing tuple tag. The contact appears twice, as the entity
// attribute and as contact element text, while tupleId and basic vary with the status.
std::string pidf_head(const std::string& contact, const std::string& tupleId,
                      const std::string& basic) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<presence xmlns=\"urn:ietf:params:xml:ns:pidf\" "
           "xmlns:dm=\"urn:ietf:params:xml:ns:pidf:data-model\" "
           "xmlns:rpid=\"urn:ietf:params:xml:ns:pidf:rpid\" entity=\"" +
           contact + "\">\n<tuple id=\"" + tupleId + "\">\n<status><basic>" + basic +
           "</basic></status>\n<contact priority=\"0.8\">" + contact + "</contact>\n</tuple>\n";
}

// Expected PIDF for a status that carries an rpid activity. The tuple is open with id "sg89ae",
// and the person element wraps the activity as an empty element, so "rpid:busy" gives
// "<rpid:busy/>".
std::string pidf_with_activity(const std::string& activity) {
    return pidf_head(kContact, "sg89ae", "open") +
           "<dm:person id=\"sg89aep\">\n<rpid:activities><" + activity +
           "/></rpid:activities>\n</dm:person>\n</presence>";
}

// Expected XPIDF document, where only status and substatus vary. The presentity and address URIs
// are fixed text for kContact.
std::string xpidf(const std::string& status, const std::string& substatus) {
    return "<?xml version=\"1.0\"?>\n"
           "<!DOCTYPE presence PUBLIC \"-//IETF//DTD RFCxxxx XPIDF 1.0//EN\" \"xpidf.dtd\">\n"
           "<presence>\n"
           "<presentity uri=\"sip:alice@example.com;method=SUBSCRIBE\"/>\n"
           "<atom id=\"1000\">\n"
           "<address uri=\"sip:alice@example.com\" priority=\"0.800000\">\n"
           "<status status=\"" +
           status + "\"/>\n<msnsubstatus substatus=\"" + substatus +
           "\"/>\n</address>\n</atom>\n</presence>";
}

// Same shape as xpidf, but with the SYSTEM doctype and no priority attribute on address.
std::string msn(const std::string& status, const std::string& substatus) {
    return "<?xml version=\"1.0\"?>\n"
           "<!DOCTYPE presence SYSTEM \"http://schemas.microsoft.com/2002/09/sip/presence\">\n"
           "<presence>\n"
           "<presentity uri=\"sip:alice@example.com;method=SUBSCRIBE\"/>\n"
           "<atom id=\"1000\">\n"
           "<address uri=\"sip:alice@example.com\">\n"
           "<status status=\"" +
           status + "\"/>\n<msnsubstatus substatus=\"" + substatus +
           "\"/>\n</address>\n</atom>\n</presence>";
}

// Uses the NOTIFY buffer size and turns a refused document into "<refused>". An unexpected refusal
// then shows up as a readable mismatch in EXPECT_EQ instead of a dereference of an empty optional.
std::string body(int status, PresenceStyle style, const std::string& contact = kContact) {
    auto doc = mk_presence_body(status, contact, style, kPresenceNotifyBodySize);
    return doc ? *doc : std::string("<refused>");
}

}  // namespace

// Status 1 ends right after the tuple with "</presence>" and no line feed, while status 0 in the
// next test ends with "</presence>\n". The exact comparison catches either difference.
TEST(PresenceDocument, PidfOnlineHasNoPersonAndNoFinalLineFeed) {
    EXPECT_EQ(body(1, PresenceStylePidf), pidf_head(kContact, "sg89ae", "open") + "</presence>");
}

TEST(PresenceDocument, PidfClosedEndsWithLineFeed) {
    const std::string closed = pidf_head(kContact, "sg89ae", "closed") + "</presence>\n";
    EXPECT_EQ(body(0, PresenceStylePidf), closed);
}

// Status 6 is the only case that changes the tuple id, adds a person id and adds an rpid:note.
// Note the space before the line feed after the note, which the exact comparison requires.
TEST(PresenceDocument, PidfOutToLunchHasItsOwnIdsAndNote) {
    EXPECT_EQ(body(6, PresenceStylePidf), pidf_head(kContact, "7777", "open") +
                                              "<dm:person id=\"78787878\">\n"
                                              "<rpid:activities><rpid:meal/></rpid:activities>\n"
                                              "<rpid:note>Out to lunch</rpid:note> \n"
                                              "</dm:person>\n</presence>");
}

// One row per status: which PIDF shape to expect, plus the status and substatus words for each of
// the two XPIDF dialects.
struct StatusForms {
    const char* name;
    int status;
    std::string pidfActivity;  // "" online, "closed" for the closed document
    std::string xpidfStatus, xpidfSub, msnStatus, msnSub;
};

// Lets gtest name a failing row by its status number instead of dumping the raw bytes of the
// struct.
void PrintTo(const StatusForms& f, std::ostream* os) { *os << "status " << f.status; }

class PresenceDocumentByStatus : public ::testing::TestWithParam<StatusForms> {};

// pidfActivity selects one of three PIDF shapes: "closed" is the closed document with a trailing
// line feed, empty is the open one without it, and anything else becomes an activity element.
TEST_P(PresenceDocumentByStatus, EachStyleExact) {
    const StatusForms& f = GetParam();
    std::string pidf;
    if (f.pidfActivity == "closed") {
        pidf = pidf_head(kContact, "sg89ae", "closed") + "</presence>\n";
    } else if (f.pidfActivity.empty()) {
        pidf = pidf_head(kContact, "sg89ae", "open") + "</presence>";
    } else {
        pidf = pidf_with_activity(f.pidfActivity);
    }
    EXPECT_EQ(body(f.status, PresenceStylePidf), pidf);
    EXPECT_EQ(body(f.status, PresenceStyleXpidf), xpidf(f.xpidfStatus, f.xpidfSub));
    EXPECT_EQ(body(f.status, PresenceStyleMsn), msn(f.msnStatus, f.msnSub));
}

// Status 6 is absent because its ids and note are checked separately. The rows -1, 9, 10 and 1000
// all expect the offline forms. Busy shares every form with DoNotDisturb, and Away shares every
// form with Moved.
INSTANTIATE_TEST_SUITE_P(
    AllStatuses, PresenceDocumentByStatus,
    ::testing::Values(
        StatusForms{"Offline", 0, "closed", "closed", "away", "closed", "offline"},
        StatusForms{"Online", 1, "", "open", "online", "open", "online"},
        StatusForms{"Busy", 2, "rpid:busy", "inuse", "busy", "inuse", "busy"},
        StatusForms{"BeRightBack", 3, "rpid:in-transit", "open", "berightback", "inactive",
                    "berightback"},
        StatusForms{"Away", 4, "rpid:away", "open", "away", "inactive", "idle"},
        StatusForms{"OnThePhone", 5, "rpid:on-the-phone", "inuse", "onthephone", "inuse",
                    "onthephone"},
        StatusForms{"DoNotDisturb", 7, "rpid:busy", "inuse", "busy", "inuse", "busy"},
        StatusForms{"Moved", 8, "rpid:away", "open", "away", "inactive", "idle"},
        // Alternative service, pending and unknown values go out as offline.
        StatusForms{"AltService", 9, "closed", "closed", "away", "closed", "offline"},
        StatusForms{"Pending", 10, "closed", "closed", "away", "closed", "offline"},
        StatusForms{"BelowTheRange", -1, "closed", "closed", "away", "closed", "offline"},
        StatusForms{"UnknownValue", 1000, "closed", "closed", "away", "closed", "offline"}),
    netphone::test::RowName{});

// Both XPIDF dialects keep substatus outtolunch for status 6. The XPIDF style reports it as open,
// while PresenceStyleMsn reports it as inactive.
TEST(PresenceDocument, OutToLunchInXpidfDialects) {
    EXPECT_EQ(body(6, PresenceStyleXpidf), xpidf("open", "outtolunch"));
    EXPECT_EQ(body(6, PresenceStyleMsn), msn("inactive", "outtolunch"));
}

// Inside attributes all five characters ", &, <, > and ' are escaped, but in element text only &,
// < and > are. The same contact is therefore written two ways in one document, and the final check
// proves no raw copy of it remains.
TEST(PresenceDocument, ContactIsEscapedInAttributesAndText) {
    const std::string contact = "sip:\"a&b\"<x>'@example.com";
    const std::string inAttribute = "sip:&quot;a&amp;b&quot;&lt;x&gt;&apos;@example.com";
    const std::string inText = "sip:\"a&amp;b\"&lt;x&gt;'@example.com";

    const std::string pidf = body(1, PresenceStylePidf, contact);
    EXPECT_NE(pidf.find("entity=\"" + inAttribute + "\">"), std::string::npos) << pidf;
    EXPECT_NE(pidf.find("<contact priority=\"0.8\">" + inText + "</contact>"), std::string::npos)
        << pidf;
    EXPECT_EQ(pidf.find(contact), std::string::npos);

    const std::string x = body(1, PresenceStyleXpidf, contact);
    EXPECT_NE(x.find("<presentity uri=\"" + inAttribute + ";method=SUBSCRIBE\"/>"),
              std::string::npos)
        << x;
    EXPECT_NE(x.find("<address uri=\"" + inAttribute + "\" priority"), std::string::npos) << x;
}

TEST(PresenceDocument, ContactCannotCloseTheElementOrAddMarkup) {
    // A contact trying to smuggle its own status into the document.
    const std::string contact = "sip:a@b\"/><status status=\"open";
    // Because the quote in the contact is escaped, the document keeps a single real status
    // element, and for status 0 it says closed.
    const std::string x = body(0, PresenceStyleXpidf, contact);
    EXPECT_EQ(x.find("<status status=\"open"), std::string::npos) << x;
    EXPECT_NE(x.find("<status status=\"closed\"/>"), std::string::npos) << x;
}

TEST(PresenceDocument, UnwritableContactIsRefused) {
    // The contacts hold a control byte, an embedded NUL, byte 0xff and a UTF-8 lead byte with no
    // continuation, none of which can be written as XML text. Every style must return no document
    // rather than a malformed one.
    for (const std::string& contact : {std::string("sip:a\x01@b"), std::string("sip:a@b\0c", 9),
                                       std::string("sip:\xff@b"), std::string("sip:\xc3@b")}) {
        for (PresenceStyle style : {PresenceStylePidf, PresenceStyleXpidf, PresenceStyleMsn}) {
            EXPECT_FALSE(mk_presence_body(1, contact, style, kPresenceNotifyBodySize))
                << static_cast<int>(style);
        }
    }
}

TEST(PresenceDocument, Utf8ContactIsKept) {
    // Valid multi-byte UTF-8 is neither escaped nor refused and appears unchanged as contact text.
    const std::string contact = "sip:\xe5\xbc\xa0\xe4\xb8\x89@example.com";
    EXPECT_NE(body(1, PresenceStylePidf, contact).find(">" + contact + "</contact>"),
              std::string::npos);
}

// The size limit includes the terminating byte, so base.size() + 1 fits and base.size() does not.
// An oversized document is refused as a whole rather than cut. The 600-character contact is
// refused both for PIDF at the NOTIFY size and for XPIDF at the PUBLISH size.
TEST(PresenceDocument, DocumentLargerThanTheBufferIsRefusedNotCut) {
    const std::string base = pidf_head(kContact, "sg89ae", "open") + "</presence>";
    // Room for exactly this document and its terminator, then one byte less.
    EXPECT_TRUE(mk_presence_body(1, kContact, PresenceStylePidf, base.size() + 1));
    EXPECT_FALSE(mk_presence_body(1, kContact, PresenceStylePidf, base.size()));

    const std::string longContact = "sip:" + std::string(600, 'a') + "@example.com";
    EXPECT_FALSE(mk_presence_body(1, longContact, PresenceStylePidf, kPresenceNotifyBodySize));
    EXPECT_FALSE(mk_presence_body(1, longContact, PresenceStyleXpidf, kPresencePublishBodySize));
}

// The style is process-wide state, so the test resets it at the start and the end, and later tests
// begin from PIDF. XPIDF and PresenceStyleMsn share one content type, so only the doctype tells
// them apart.
TEST(PresenceStyle, ContentTypeAndProcessValue) {
    presence_style_reset();
    EXPECT_EQ(presence_style(), PresenceStylePidf);
    EXPECT_EQ(presence_content_type(PresenceStylePidf), "application/pidf+xml");
    EXPECT_EQ(presence_content_type(PresenceStyleXpidf), "application/xpidf+xml");
    EXPECT_EQ(presence_content_type(PresenceStyleMsn), "application/xpidf+xml");
    presence_style_set(PresenceStyleMsn);
    EXPECT_EQ(presence_style(), PresenceStyleMsn);
    presence_style_reset();
    EXPECT_EQ(presence_style(), PresenceStylePidf);
}
