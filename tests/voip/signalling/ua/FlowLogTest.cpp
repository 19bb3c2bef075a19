/*
 * Checks the shared flow log and the entry and trace texts built from parsed SIP messages. Entries
 * are appended to one buffer, and an entry that would end at offset 2995 or beyond is written
 * again from the start, over older text that stays after it. The entry builders give "(R)", "(S)"
 * or "(E)" strings with bracketed contact, URI and media details. The trace builders give one-line
 * FLOW texts.
 */
#include <gtest/gtest.h>

#include <string>

#include "voip/signalling/ua/FlowLog.h"
#include "voip/signalling/ua/FlowLogEntries.h"
#include "voip/signalling/ua/Osip.h"

namespace {

// The log is shared, so it is reset in both SetUp and TearDown to keep its text and write position
// from leaking into or out of any test.
class FlowLogTest : public ::testing::Test {
protected:
    void SetUp() override { ua::flow_log_reset(); }
    void TearDown() override { ua::flow_log_reset(); }
};

TEST_F(FlowLogTest, EntriesAreAppendedWithoutSeparators) {
    ua::flow_log_append("(S)REGISTER->");
    ua::flow_log_append("(R)401 Unauthorized->");
    EXPECT_EQ(ua::flow_log_text(), "(S)REGISTER->(R)401 Unauthorized->");
    ua::flow_log_reset();
    EXPECT_EQ(ua::flow_log_text(), "");
    EXPECT_EQ(ua::FlowLog::shared().position(), 0u);
}

TEST_F(FlowLogTest, EntryEndingAt2994StaysInPlace) {
    const std::string filler(2990, 'a');
    ua::flow_log_append(filler);
    ua::flow_log_append("bcde");  // ends at offset 2994
    EXPECT_EQ(ua::flow_log_text(), filler + "bcde");
    // Position is the end offset of the last entry: 2990 + 4 = 2994, the highest end the log takes
    // without wrapping.
    EXPECT_EQ(ua::FlowLog::shared().position(), 2994u);
}

TEST_F(FlowLogTest, EntryThatWouldEndAt2995IsWrittenAtTheStart) {
    const std::string filler(2990, 'a');
    ua::flow_log_append(filler);
    ua::flow_log_append("bcdef");  // would end at offset 2995
    // The new entry, then the older text after it up to the old end.
    EXPECT_EQ(ua::flow_log_text(), "bcdef" + std::string(2985, 'a'));
    // After the wrap, position is the new entry's length, 5. "XY" then lands at offsets 5 and 6,
    // so offset 7 still holds old 'a' text.
    EXPECT_EQ(ua::FlowLog::shared().position(), 5u);
    ua::flow_log_append("XY");
    EXPECT_EQ(ua::flow_log_text().substr(0, 8), "bcdefXYa");
}

TEST_F(FlowLogTest, ALineLongerThanTheLogKeepsItsStartAndTheStringTerminated) {
    // A 5000-character entry cannot fit even from the start, so only its first 2994 characters are
    // kept.
    ua::flow_log_append(std::string(5000, 'z'));
    const std::string text = ua::flow_log_text();
    EXPECT_EQ(text.size(), 2994u);
    EXPECT_EQ(text, std::string(2994, 'z'));
}

// Parses a whole SIP text and fails the test, showing the text, when parsing gives no message.
ua::MessagePtr flowLogTestParse(const std::string& text) {
    ua::MessagePtr message = ua::parse_message(text.data(), text.size());
    EXPECT_TRUE(message) << text;
    return message;
}

// A 200 answer with one Contact and an SDP body holding audio, video and text media lines under
// one session-level c= address.
const char* const kOkWithSdp =
    "SIP/2.0 200 OK\r\n"
    "Via: SIP/2.0/UDP 10.0.0.5:5062;branch=z9hG4bK77\r\n"
    "From: <sip:123@10.0.0.1:5070>;tag=a\r\n"
    "To: <sip:456@10.0.0.1:5070>;tag=b\r\n"
    "Call-ID: c1\r\n"
    "CSeq: 20 INVITE\r\n"
    "Contact: <sip:456@10.0.0.9:5090>\r\n"
    "Content-Type: application/sdp\r\n"
    "Content-Length: 138\r\n"
    "\r\n"
    "v=0\r\n"
    "o=- 1 1 IN IP4 10.0.0.9\r\n"
    "s=-\r\n"
    "c=IN IP4 10.0.0.9\r\n"
    "t=0 0\r\n"
    "m=audio 40000 RTP/AVP 18\r\n"
    "m=video 40002 RTP/AVP 96\r\n"
    "m=text 40004 RTP/AVP 98\r\n";

TEST_F(FlowLogTest, ReceivedEntries) {
    // The contact part is user@host:port. The audio and video lines each give the session address
    // and their own port, while the m=text line gives no part.
    EXPECT_EQ(ua::flow_entry_received(flowLogTestParse(kOkWithSdp).get()),
              "(R)200 OK[contact:456@10.0.0.9:5090][audio 10.0.0.9:40000][video 10.0.0.9:40002]->");

    const std::string ringing =
        "SIP/2.0 180 Ringing\r\nVia: SIP/2.0/UDP h;branch=z9hG4bK1\r\nFrom: <sip:1@h>;tag=a\r\n"
        "To: <sip:2@h>\r\nCall-ID: c\r\nCSeq: 1 INVITE\r\nContact: <sip:2@h:1>\r\n\r\n";
    // A 180 with a Contact header still gets no bracketed parts, and the BYE below gets none
    // either.
    EXPECT_EQ(ua::flow_entry_received(flowLogTestParse(ringing).get()), "(R)180 Ringing->");

    std::string twoContacts = kOkWithSdp;
    // With a second Contact header, the 200 loses every bracketed part, its media parts included.
    twoContacts.insert(twoContacts.find("Content-Type"), "Contact: <sip:x@y>\r\n");
    EXPECT_EQ(ua::flow_entry_received(flowLogTestParse(twoContacts).get()), "(R)200 OK->");

    const std::string invite =
        "INVITE sip:123@10.0.0.5:5062 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1:5070;branch=z9hG4bK2\r\n"
        "From: <sip:456@10.0.0.1:5070>;tag=x\r\nTo: <sip:123@10.0.0.5>\r\nCall-ID: c2\r\n"
        "CSeq: 1 INVITE\r\nContact: <sip:456@10.0.0.1>\r\nContent-Type: application/sdp\r\n"
        "Content-Length: 65\r\n\r\nv=0\r\no=- 1 1 IN IP4 1.2.3.4\r\ns=-\r\nt=0 0\r\nm=audio 7078 RTP/AVP 0\r\n";
    // No session-level address and no port in the contact: those parts are empty.
    EXPECT_EQ(ua::flow_entry_received(flowLogTestParse(invite).get()),
              "(R)INVITE[contact:456@10.0.0.1:][audio :7078]->");

    const std::string bye =
        "BYE sip:123@10.0.0.5 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=z9hG4bK3\r\n"
        "From: <sip:456@10.0.0.1>;tag=x\r\nTo: <sip:123@10.0.0.5>;tag=y\r\nCall-ID: c2\r\n"
        "CSeq: 2 BYE\r\nContact: <sip:456@10.0.0.1>\r\n\r\n";
    EXPECT_EQ(ua::flow_entry_received(flowLogTestParse(bye).get()), "(R)BYE->");
}

TEST_F(FlowLogTest, SentEntriesAndTraceLines) {
    const std::string invite =
        "INVITE sip:123@10.0.0.1:5070 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.5:5062;branch=z9hG4bK2\r\n"
        "From: <sip:456@10.0.0.5:5062>;tag=x\r\nTo: <sip:123@10.0.0.1:5070>\r\nCall-ID: c2\r\n"
        "CSeq: 1 INVITE\r\n\r\n";
    const ua::MessagePtr message = flowLogTestParse(invite);
    // A sent INVITE names its Request-URI as user@host:port in place of a contact part.
    EXPECT_EQ(ua::flow_entry_sent(message.get()), "(S)INVITE[RURI:123@10.0.0.1:5070]->");
    // From and to are the From and To URIs' host and port. Only the sent line has a space before
    // its newline.
    EXPECT_EQ(ua::flow_trace_sent(message.get()),
              "FLOW | SEND INVITE | from: 10.0.0.5:5062 to: 10.0.0.1:5070 \n");
    EXPECT_EQ(ua::flow_trace_received(message.get()),
              "FLOW | RECV INVITE | from: 10.0.0.5:5062 to: 10.0.0.1:5070\n");

    const std::string reg =
        "REGISTER sip:10.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.5;branch=z9hG4bK4\r\n"
        "From: <sip:456@10.0.0.1>;tag=x\r\nTo: <sip:456@10.0.0.1>\r\nCall-ID: c3\r\nCSeq: 1 REGISTER\r\n\r\n";
    // A sent REGISTER gets no bracketed part, and neither does the sent 200 below, despite its SDP
    // body.
    EXPECT_EQ(ua::flow_entry_sent(flowLogTestParse(reg).get()), "(S)REGISTER->");

    const ua::MessagePtr ok = flowLogTestParse(kOkWithSdp);
    EXPECT_EQ(ua::flow_entry_sent(ok.get()), "(S)200 OK->");
    EXPECT_EQ(ua::flow_trace_sent(ok.get()),
              "FLOW | SEND 200 OK | from: 10.0.0.1:5070 to: 10.0.0.1:5070 \n");
    EXPECT_EQ(ua::flow_trace_received(ok.get()),
              "FLOW | RECV 200 OK | from: 10.0.0.1:5070 to: 10.0.0.1:5070\n");
}

TEST_F(FlowLogTest, FailureEntries) {
    // Failure and end texts carry no "->" arrow, unlike sent and received entries.
    EXPECT_EQ(ua::flow_entry_failure(403, "Forbidden"), "(E)403 Forbidden");
    EXPECT_EQ(ua::flow_entry_ended("Call terminated"), "(E)Call terminated");
}

TEST_F(FlowLogTest, MalformedSdpGivesNoMediaPartAndNoOverRead) {
    const std::string body = "v=0\no=- 1 1 IN IP4 1.2.3.4\ns=-\nt=0 0\nm=audio 4000 RTP\n";
    const std::string ok = "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP h;branch=z9hG4bK1\r\n"
                           "From: <sip:1@h>;tag=a\r\nTo: <sip:2@h>;tag=b\r\nCall-ID: c\r\n"
                           "CSeq: 1 INVITE\r\nContact: <sip:2@h:7>\r\nContent-Type: application/sdp\r\n"
                           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // The m= line lacks a payload format, so no media part is written, while the contact part
    // remains.
    EXPECT_EQ(ua::flow_entry_received(flowLogTestParse(ok).get()), "(R)200 OK[contact:2@h:7]->");
}

TEST_F(FlowLogTest, OversizedEntriesAreCutTo511Characters) {
    std::string invite =
        "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP h;branch=z9hG4bK1\r\nFrom: <sip:1@h>;tag=a\r\n"
        "To: <sip:2@h>\r\nCall-ID: c\r\nCSeq: 1 INVITE\r\nContact: <sip:" +
        std::string(700, 'u') + "@h:1>\r\n\r\n";
    // The 700-character user makes the entry run past 511 characters; it is cut at 511 and keeps
    // its start.
    const std::string entry = ua::flow_entry_received(flowLogTestParse(invite).get());
    EXPECT_EQ(entry.size(), 511u);
    EXPECT_EQ(entry.substr(0, 20), "(R)200 OK[contact:uu");
}

} // namespace
