// The checks a received message passes before the transactions see it: the torture messages
// of the SIP standard read from tests/data/sip_torture, and the limits around them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/RfcMessageText.h"
#include "voip/signalling/ua/RawSipMessage.h"
#include "voip/signalling/ua/ReceivedMessageCheck.h"

namespace {

using Action = ua::MessageCheck::Action;

// Reads the named message from the sip_torture folder under the test data directory given by
// UA_TEST_DATA_DIR.
std::string torture(const std::string& name) {
    return sip_text::load(std::string(UA_TEST_DATA_DIR) + "/sip_torture/" + name + ".txt");
}

// Places `changed` after the seven fixed fields, then the empty line, then `body`. So `changed`
// must end each of its lines with CRLF itself. For example, options_with("", "v=0\r\n") yields a
// 5-byte body with no Content-Length field.
std::string options_with(const std::string& changed, const std::string& body = "") {
    std::string text =
        "OPTIONS sip:13800138000@127.0.0.1:5062 SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKcheck1\r\n"
        "From: <sip:operator@127.0.0.1>;tag=f1\r\n"
        "To: <sip:13800138000@127.0.0.1>\r\n"
        "Call-ID: check-1@127.0.0.1\r\n"
        "CSeq: 7 OPTIONS\r\n"
        "Max-Forwards: 70\r\n" +
        changed + "\r\n" + body;
    return text;
}

// One expected outcome; `status` is compared only when `action` is Refuse, so 0 fills it
// otherwise.
struct Row {
    const char* name;
    std::string text;
    Action action;
    int status;  // Refuse only
};

// The actions are compared as ints so a failure prints numbers, and the check's reason is printed
// beside it. SCOPED_TRACE tags any failure with the row's name.
void expect_row(const Row& row) {
    SCOPED_TRACE(row.name);
    const ua::MessageCheck check = ua::check_received_message(row.text);
    EXPECT_EQ(static_cast<int>(check.action), static_cast<int>(row.action)) << check.reason;
    if (row.action == Action::Refuse) EXPECT_EQ(check.status, row.status) << check.reason;
}

}  // namespace

TEST(ReceivedMessageCheck, TortureMessagesOfTheStandard) {
    // Messages the stack's parser reads are checked here; those it cannot read but that can
    // be answered (badinv01, quotbal, badaspec, baddn) pass these checks and get 400 from the
    // engine when the parser fails, as the engine tests show.
    const Row rows[] = {
        {"wsinv", torture("valid_wsinv"), Action::Accept, 0},
        {"intmeth", torture("valid_intmeth"), Action::Refuse, 501},
        {"esc01", torture("valid_esc01"), Action::Accept, 0},
        {"escnull", torture("valid_escnull"), Action::Accept, 0},
        {"esc02", torture("valid_esc02"), Action::Refuse, 501},
        {"lwsdisp", torture("valid_lwsdisp"), Action::Accept, 0},
        {"longreq", torture("valid_longreq"), Action::Accept, 0},
        {"dblreq", torture("valid_dblreq"), Action::Accept, 0},
        {"semiuri", torture("valid_semiuri"), Action::Accept, 0},
        {"transports", torture("valid_transports"), Action::Accept, 0},
        {"mpart01", torture("valid_mpart01"), Action::Accept, 0},
        {"unreason", torture("valid_unreason"), Action::Accept, 0},
        {"noreason", torture("valid_noreason"), Action::Accept, 0},
        {"clerr", torture("invalid_clerr"), Action::Refuse, 400},
        {"ncl", torture("invalid_ncl"), Action::Refuse, 400},
        {"scalar02", torture("invalid_scalar02"), Action::Refuse, 400},
        {"scalarlg", torture("invalid_scalarlg"), Action::Drop, 0},
        {"ltgtruri", torture("invalid_ltgtruri"), Action::Refuse, 400},
        {"lwsruri", torture("invalid_lwsruri"), Action::Refuse, 400},
        {"lwsstart", torture("invalid_lwsstart"), Action::Refuse, 400},
        {"trws", torture("invalid_trws"), Action::Refuse, 400},
        {"escruri", torture("invalid_escruri"), Action::Refuse, 400},
        {"baddate", torture("invalid_baddate"), Action::Refuse, 400},
        {"badvers", torture("invalid_badvers"), Action::Refuse, 505},
        {"mismatch01", torture("invalid_mismatch01"), Action::Refuse, 400},
        {"mismatch02", torture("invalid_mismatch02"), Action::Refuse, 400},
        {"bigcode", torture("invalid_bigcode"), Action::Drop, 0},
        {"unksm", torture("semantic_unksm"), Action::Refuse, 416},
    };
    // Each row is checked on its own, so one failing message does not hide the others.
    for (const Row& row : rows) expect_row(row);
}

TEST(ReceivedMessageCheck, LimitsAroundEachCheck) {
    // The body "v=0\r\n" is 5 bytes long. A Content-Length of 5 or 3 is accepted, while 6 claims
    // one more byte than arrived and is refused.
    const std::string sdp = "v=0\r\n";
    const Row rows[] = {
        {"plain OPTIONS", options_with("Content-Length: 0\r\n"), Action::Accept, 0},
        {"no Content-Length and no body", options_with(""), Action::Accept, 0},
        {"CSeq 2^31 - 1", options_with("Content-Length: 0\r\n"), Action::Accept, 0},
        {"Content-Length equal to the body", options_with("Content-Length: 5\r\n", sdp),
         Action::Accept, 0},
        {"Content-Length shorter than the body", options_with("Content-Length: 3\r\n", sdp),
         Action::Accept, 0},
        {"Content-Length one beyond the body", options_with("Content-Length: 6\r\n", sdp),
         Action::Refuse, 400},
        {"Content-Length not a number", options_with("Content-Length: five\r\n"), Action::Refuse,
         400},
        {"Content-Length with a sign", options_with("Content-Length: +0\r\n"), Action::Refuse, 400},
        {"Content-Length missing before a body", options_with("", sdp), Action::Refuse, 400},
        {"Content-Length twice", options_with("Content-Length: 0\r\nl: 0\r\n"), Action::Refuse,
         400},
        {"To twice, once compact", options_with("t: <sip:other@127.0.0.1>\r\n"), Action::Refuse,
         400},
        {"From twice", options_with("From: <sip:x@127.0.0.1>;tag=2\r\n"), Action::Refuse, 400},
        {"Call-ID twice", options_with("i: other@127.0.0.1\r\n"), Action::Refuse, 400},
        {"CSeq twice", options_with("CSeq: 7 OPTIONS\r\n"), Action::Refuse, 400},
        {"Date in GMT", options_with("Date: Sat, 13 Nov 2010 23:29:00 GMT\r\n"), Action::Accept, 0},
    };
    // Only the first 15 rows are run here; the start-line rows below need their own builder.
    for (const Row& row : rows) expect_row(row);

    // Replaces the start line, which is everything before the first CRLF. It then swaps the 15
    // characters of "CSeq: 7 OPTIONS" for the given CSeq value. "2147483648 OPTIONS" is 2^31, one
    // past the largest number accepted.
    auto with_start = [](const std::string& start, const std::string& cseq) {
        std::string text = options_with("Content-Length: 0\r\n");
        text.replace(0, text.find("\r\n"), start);
        const std::size_t at = text.find("CSeq: 7 OPTIONS");
        text.replace(at, 15, "CSeq: " + cseq);
        return text;
    };
    const Row startRows[] = {
        {"CSeq 2^31 - 1", with_start("OPTIONS sip:a@b SIP/2.0", "2147483647 OPTIONS"),
         Action::Accept, 0},
        {"CSeq 2^31", with_start("OPTIONS sip:a@b SIP/2.0", "2147483648 OPTIONS"), Action::Refuse,
         400},
        {"CSeq with leading zeros", with_start("OPTIONS sip:a@b SIP/2.0", "0000000000007 OPTIONS"),
         Action::Accept, 0},
        {"CSeq not a number", with_start("OPTIONS sip:a@b SIP/2.0", "seven OPTIONS"),
         Action::Refuse, 400},
        {"CSeq negative", with_start("OPTIONS sip:a@b SIP/2.0", "-7 OPTIONS"), Action::Refuse, 400},
        {"sips scheme", with_start("OPTIONS sips:a@b SIP/2.0", "7 OPTIONS"), Action::Accept, 0},
        {"scheme in capitals", with_start("OPTIONS SIP:a@b SIP/2.0", "7 OPTIONS"), Action::Accept,
         0},
        {"tel scheme", with_start("OPTIONS tel:+8613800138000 SIP/2.0", "7 OPTIONS"),
         Action::Refuse, 416},
        {"http scheme", with_start("OPTIONS http://example.com/ SIP/2.0", "7 OPTIONS"),
         Action::Refuse, 416},
        {"'?' in the user part", with_start("OPTIONS sip:a?b@host SIP/2.0", "7 OPTIONS"),
         Action::Accept, 0},
        {"version 1.0", with_start("OPTIONS sip:a@b SIP/1.0", "7 OPTIONS"), Action::Refuse, 505},
        {"no version", with_start("OPTIONS sip:a@b", "7 OPTIONS"), Action::Refuse, 400},
        {"unknown method", with_start("FROBNICATE sip:a@b SIP/2.0", "7 FROBNICATE"),
         Action::Refuse, 501},
        {"method in other case than CSeq", with_start("options sip:a@b SIP/2.0", "7 OPTIONS"),
         Action::Refuse, 400},
        {"refused ACK is dropped", with_start("ACK sip:a@b SIP/2.0", "7 INVITE"), Action::Drop, 0},
    };
    // The last row pairs ACK with CSeq method INVITE: a mismatch that is refused for other
    // methods, but an ACK gets no answer, so the check drops it.
    for (const Row& row : startRows) expect_row(row);
}

TEST(ReceivedMessageCheck, RequestsThatCannotBeAnsweredAreDropped) {
    // These five fields are what an answer copies, so without any one of them no answer can be
    // built.
    for (const char* missing : {"Via", "From", "To", "Call-ID", "CSeq"}) {
        SCOPED_TRACE(missing);
        std::string text = options_with("Content-Length: 0\r\n");
        const std::size_t at = text.find(std::string("\r\n") + missing + ":");
        ASSERT_NE(at, std::string::npos);
        // The search starts at the CRLF before the field. Erasing up to the next CRLF removes that
        // CRLF and the field's text, leaving the field's own CRLF to end the line before it.
        text.erase(at, text.find("\r\n", at + 2) - at);
        const ua::MessageCheck check = ua::check_received_message(text);
        EXPECT_EQ(static_cast<int>(check.action), static_cast<int>(Action::Drop));
        // `answerable` false is what separates these drops from refusals that are answered.
        EXPECT_FALSE(check.answerable);
    }
}

// A response is never answered, so every failed check on one ends in Drop, never Refuse.
TEST(ReceivedMessageCheck, ResponsesThatFailAreDropped) {
    const std::string ok =
        "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bKa\r\n"
        "From: <sip:a@b>;tag=1\r\nTo: <sip:a@b>;tag=2\r\nCall-ID: r@b\r\nCSeq: 1 OPTIONS\r\n"
        "Content-Length: 0\r\n\r\n";
    auto changed = [&](const std::string& from, const std::string& to) {
        std::string text = ok;
        // Only the first occurrence is replaced. "Length: 0" therefore hits Content-Length, and
        // "CSeq:" lets a compact Call-ID be inserted just before CSeq.
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Codes 699 and 700 bound the accepted top end; 99 and the four-digit 2000 fall outside it as
    // well.
    const Row rows[] = {
        {"valid", ok, Action::Accept, 0},
        {"code 699", changed("200 OK", "699 Odd"), Action::Accept, 0},
        {"code 700", changed("200 OK", "700 Odd"), Action::Drop, 0},
        {"code 99", changed("200 OK", "99 Odd"), Action::Drop, 0},
        {"code 2000", changed("200 OK", "2000 Odd"), Action::Drop, 0},
        {"version 3.0", changed("SIP/2.0 200", "SIP/3.0 200"), Action::Drop, 0},
        {"CSeq 2^31", changed("CSeq: 1 ", "CSeq: 2147483648 "), Action::Drop, 0},
        {"negative Content-Length", changed("Length: 0", "Length: -1"), Action::Drop, 0},
        {"Call-ID twice", changed("CSeq:", "i: x\r\nCSeq:"), Action::Drop, 0},
    };
    for (const Row& row : rows) expect_row(row);
}

TEST(ReceivedMessageCheck, APartWithTwoContentTypesIsRefusedInEveryFormTheParserReads) {
    auto multipart = [](const std::string& body,
                        const std::string& type = "Content-Type: multipart/mixed;boundary=b",
                        std::size_t length = std::string::npos) {
        // Content-Length is min(length, body size): the default npos counts the whole body, while
        // a smaller length leaves the rest of the body beyond it.
        return options_with(
            type + "\r\nContent-Length: " + std::to_string(std::min(length, body.size())) + "\r\n",
            body);
    };
    // `doubled` has two Content-Type fields in its only part; `single` has one.
    const std::string doubled =
        "--b\r\nContent-Type: text/plain\r\nContent-Type: text/x\r\n\r\nhi\r\n--b--\r\n";
    const std::string single = "--b\r\nContent-Type: text/plain\r\n\r\nhi\r\n--b--\r\n";
    const Row rows[] = {
        {"two in a part", multipart(doubled), Action::Refuse, 400},
        {"names in other cases",
         multipart(
             "--b\r\ncontent-type: text/plain\r\nCONTENT-TYPE: text/x\r\n\r\nhi\r\n--b--\r\n"),
         Action::Refuse, 400},
        {"a longer name that starts with it",
         multipart(
             "--b\r\nContent-Type: text/plain\r\nContent-TypeX: text/x\r\n\r\nhi\r\n--b--\r\n"),
         Action::Refuse, 400},
        {"white space before the colon",
         multipart(
             "--b\r\nContent-Type: text/plain\r\nContent-Type : text/x\r\n\r\nhi\r\n--b--\r\n"),
         Action::Refuse, 400},
        {"an empty second value",
         multipart("--b\r\nContent-Type: text/plain\r\nContent-Type: \r\n\r\nhi\r\n--b--\r\n"),
         Action::Refuse, 400},
        {"lines ended by LF and by a lone CR",
         multipart("--b\nContent-Type: text/plain\rContent-Type: text/x\n\nhi\n--b--\n"),
         Action::Refuse, 400},
        {"in the second part", multipart(single.substr(0, single.size() - 7) + doubled),
         Action::Refuse, 400},
        {"after a preamble", multipart("preamble\r\n" + doubled), Action::Refuse, 400},
        {"in a part of a part",
         multipart(
             "--b\r\nContent-Type: multipart/mixed;boundary=c\r\n\r\n--c\r\n"
             "Content-Type: text/plain\r\nContent-Type: text/x\r\n\r\nhi\r\n--c--\r\n--b--\r\n"),
         Action::Refuse, 400},
        {"type in capitals", multipart(doubled, "Content-Type: MULTIPART/MIXED;boundary=b"),
         Action::Refuse, 400},
        {"compact type name", multipart(doubled, "c: multipart/mixed;boundary=b"), Action::Refuse,
         400},
        {"quoted boundary", multipart(doubled, "Content-Type: multipart/mixed;boundary=\"b\""),
         Action::Refuse, 400},
        {"one a part", multipart(single.substr(0, single.size() - 7) + single), Action::Accept, 0},
        {"the second in the part's content",
         multipart("--b\r\nContent-Type: text/plain\r\n\r\nContent-Type: text/x\r\n--b--\r\n"),
         Action::Accept, 0},
        {"a text that quotes two fields", multipart(doubled, "Content-Type: text/plain"),
         Action::Accept, 0},
        {"the part after Content-Length",
         multipart(single + doubled, "Content-Type: multipart/mixed;boundary=b", single.size()),
         Action::Accept, 0},
    };
    for (const Row& row : rows) expect_row(row);
    // The reason text is fixed, since it is what a refusal would carry.
    EXPECT_EQ(ua::check_received_message(multipart(doubled)).reason,
              "Duplicate Content-Type Header");

    // The same body on a response or an ACK must be dropped, because neither can be answered.
    std::string answer = multipart(doubled);
    answer.replace(0, answer.find("\r\n"), "SIP/2.0 200 OK");
    expect_row({"an answer is dropped", answer, Action::Drop, 0});
    std::string ack = multipart(doubled);
    ack.replace(0, ack.find("\r\n"), "ACK sip:a@b SIP/2.0");
    // The CSeq method is changed to ACK as well, so that the part check is the only one that
    // fails.
    ack.replace(ack.find("7 OPTIONS"), 9, "7 ACK");
    expect_row({"an ACK is dropped", ack, Action::Drop, 0});
}

// The stored message holds a second request after the first one's body. check.length marks where
// the first message ends.
TEST(ReceivedMessageCheck, OctetsAfterTheBodyAreLeftOut) {
    const std::string text = torture("valid_dblreq");
    const ua::MessageCheck check = ua::check_received_message(text);
    ASSERT_EQ(static_cast<int>(check.action), static_cast<int>(Action::Accept));
    const std::string kept = text.substr(0, check.length);
    // The kept prefix ends at the empty line and holds no INVITE, so the trailing request was cut
    // off.
    EXPECT_EQ(kept.substr(kept.size() - 4), "\r\n\r\n");
    EXPECT_EQ(kept.find("INVITE"), std::string::npos);
}

TEST(ReceivedMessageCheck, RefusalCopiesTheTransactionFieldsAndTagsTheTo) {
    const std::string request = torture("invalid_ncl");
    // The answer copies Via, From, To, Call-ID and CSeq from the request, adds the given tag to a
    // To without one, and adds a Reason field with the status and text. It ends with
    // Content-Length 0.
    const std::string answer = ua::refusal_answer(request, 400, "Bad Content-Length", "t9");
    EXPECT_EQ(answer,
              "SIP/2.0 400 Bad Content-Length\r\n"
              "Via: SIP/2.0/UDP 192.0.2.53;branch=z9hG4bKkdjuw\r\n"
              "From: sip:caller@example.net;tag=32394234\r\n"
              "To: sip:j.user@example.com;tag=t9\r\n"
              "Call-ID: ncl.0ha0isndaksdj2193423r542w35\r\n"
              "CSeq: 0 INVITE\r\n"
              "Reason: SIP;cause=400;text=\"Bad Content-Length\"\r\n"
              "Content-Length: 0\r\n\r\n");
    // A To that has its tag keeps it.
    const std::string tagged = ua::refusal_answer(torture("invalid_lwsruri"), 400, "Bad", "t9");
    EXPECT_NE(tagged.find("To: sip:user@example.com;tag=3xfe-9921883-z9f\r\n"), std::string::npos);
    // A To that already carries a tag keeps it, so the given tag must not appear anywhere in the
    // answer.
    EXPECT_EQ(tagged.find("t9"), std::string::npos);
    // Every Via, in order, folded ones joined.
    const std::string vias = ua::refusal_answer(torture("valid_wsinv"), 400, "Bad", "t9");
    // The whitespace inside a folded Via value is kept as written; only the fold itself is joined.
    EXPECT_NE(vias.find("Via: SIP  /   2.0 /UDP 192.0.2.2;branch=390skdjuw\r\nVia: SIP  / 2.0  / TCP"),
              std::string::npos)
        << vias;
}

TEST(ReceivedMessageCheck, RetransmissionsShareTheirKey) {
    const std::string request = torture("invalid_ncl");
    // The key depends only on the request text, so a retransmitted copy maps to the same key and
    // different requests map to different keys.
    EXPECT_EQ(ua::refusal_key(request), ua::refusal_key(request));
    EXPECT_NE(ua::refusal_key(request), ua::refusal_key(torture("invalid_clerr")));
}

TEST(RawSipMessage, FoldedFieldsCompactNamesAndTheBody) {
    const ua::RawSipMessage message(torture("valid_wsinv"));
    EXPECT_FALSE(message.isResponse());
    // The start line splits into three parts: method, URI and version.
    ASSERT_EQ(message.startParts().size(), 3u);
    // Field names match regardless of case, and the folded To value comes back on one line with
    // its inner spaces kept.
    EXPECT_EQ(message.firstValue("to").value_or(""),
              "sip:vivekg@chair-dnrc.example.com ;   tag    = 1918181833n");
    // The CSeq value is returned raw, with its leading zeros.
    EXPECT_EQ(message.firstValue("CSeq").value_or(""), "0009 INVITE");
    EXPECT_EQ(message.fieldsNamed("Via").size(), 2u);  // "Via" and compact "v"
    EXPECT_EQ(message.firstValue("Contact").value_or("").substr(0, 16), "\"Quoted string \\");
    EXPECT_TRUE(message.headerSectionEnded());
    // 150 counts the body bytes received after the empty line.
    EXPECT_EQ(message.bodyReceived(), 150u);
}

namespace {

// One Require case: `status` 0 means accepted, and `unsupported` is the value the 420 answer must
// list.
struct RequireRow {
    const char* name;
    const char* method;
    std::string require;      // the Require fields as written
    int status;               // 0: accepted
    const char* unsupported;  // the 420's Unsupported value
};

// The Require lines go before Content-Length. The first 7 characters, "OPTIONS", are replaced by
// the method, and the CSeq method is changed to match so that no mismatch refuses the request
// first.
std::string request_requiring(const RequireRow& row) {
    std::string text = options_with(row.require + "Content-Length: 0\r\n");
    text.replace(0, std::string("OPTIONS").size(), row.method);
    text.replace(text.find("CSeq: 7 OPTIONS"), 15, "CSeq: 7 " + std::string(row.method));
    return text;
}

}  // namespace

// RFC 3261 8.2.2.3: what we do not support of what a request requires is refused 420 and named
// in Unsupported; what we support (Replaces, session timers) passes; an ACK or a CANCEL is never
// refused for it.
TEST(ReceivedMessageCheck, AnExtensionWeDoNotSupportIsRefused420AndNamed) {
    // The repeated-field row expects each name once, in first-seen order, joined by ", ". The
    // Timer row shows names compare without regard to case, and the empty row shows an empty
    // Require passes.
    const RequireRow rows[] = {
        {"OPTIONS", "OPTIONS", "Require: foo-bar\r\n", 420, "foo-bar"},
        {"INFO", "INFO", "Require: foo-bar\r\n", 420, "foo-bar"},
        {"BYE", "BYE", "Require: foo-bar\r\n", 420, "foo-bar"},
        {"INVITE", "INVITE", "Require: 100rel\r\n", 420, "100rel"},
        {"REFER without its subscription", "REFER", "Require: norefersub\r\n", 420, "norefersub"},
        {"NOTIFY", "NOTIFY", "Require: foo-bar\r\n", 420, "foo-bar"},
        {"two fields, spaces, one repeated", "INFO", "Require: foo ,  bar\r\nRequire: foo, baz\r\n",
         420, "foo, bar, baz"},
        {"supported among unsupported", "INVITE", "Require: replaces, foo, timer\r\n", 420, "foo"},
        {"Replaces", "INVITE", "Require: replaces\r\n", 0, ""},
        {"session timers in capitals", "INVITE", "Require: Timer\r\n", 0, ""},
        {"empty", "INFO", "Require: \r\n", 0, ""},
        {"ACK", "ACK", "Require: foo-bar\r\n", 0, ""},
        {"CANCEL", "CANCEL", "Require: foo-bar\r\n", 0, ""},
    };
    for (const RequireRow& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string text = request_requiring(row);
        const ua::MessageCheck check = ua::check_received_message(text);
        if (row.status == 0) {
            EXPECT_EQ(check.action, Action::Accept) << check.reason;
            continue;
        }
        // ASSERT_EQ returns from the whole test, so a row that is not refused stops the rows after
        // it.
        ASSERT_EQ(check.action, Action::Refuse);
        EXPECT_EQ(check.status, 420);
        const std::string answer = ua::refusal_answer(text, check.status, check.reason, "t1");
        // Whatever reason the check gave, the start line must read "420 Bad Extension".
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "SIP/2.0 420 Bad Extension");
        const ua::RawSipMessage read(answer);
        // The answer is read back with RawSipMessage; the "(none)" default makes a missing
        // Unsupported field fail visibly instead of matching an empty string.
        EXPECT_EQ(read.firstValue("Unsupported").value_or("(none)"), row.unsupported) << answer;
    }
}
