/*
 * Checks how the message factory builds out-of-dialog requests and default answers, and how the
 * trace scrubber blanks credential headers. The fixture owns a random source with a fixed seed,
 * the factory built on it and a local endpoint. request builds from a fixed From with a given To
 * and Route and renders the result to text, and header_line picks one header out of it. The user
 * agent, brand and Emodel setters change what later builds contain.
 */
#include <gtest/gtest.h>

#include <string>

#include "voip/signalling/ua/MessageFactory.h"
#include "voip/signalling/ua/Osip.h"
#include "voip/signalling/ua/StackRandom.h"
#include "voip/signalling/ua/Trace.h"

namespace {

class MessageFactoryTest : public ::testing::Test {
protected:
    // The fixed seed gives the factory the same random input on every run.
    ua::StackRandom random{42};
    ua::MessageFactory factory{random};
    ua::LocalEndpoint local{"127.0.0.1", 40000, true};

    // Fails the test when the build does not return 0, then renders the message to text.
    std::string request(const std::string& method, const std::string& to = "<sip:13800138000@10.0.0.1:5070>",
                        const std::string& route = "") {
        ua::MessagePtr message;
        EXPECT_EQ(factory.buildOutOfDialogRequest(message, method, "", to,
                                                  "<sip:13800138000@10.0.0.1:5070>", route, local),
                  0);
        return ua::message_to_text(message.get());
    }

    // Matches the exact name only after a line break, so the start line never matches. Returns the
    // first such header line without its CRLF, or an empty string when the header is absent.
    static std::string header_line(const std::string& text, const std::string& name) {
        const std::size_t start = text.find("\r\n" + name + ": ");
        if (start == std::string::npos) return {};
        const std::size_t end = text.find("\r\n", start + 2);
        return text.substr(start + 2, end - start - 2);
    }
};

TEST_F(MessageFactoryTest, BrandGoesOnFromBeforeTheTagAndOnTo) {
    ASSERT_EQ(factory.setBrand(std::string_view("vaso")), 0);
    const std::string text = request("REGISTER");
    const std::string from = header_line(text, "From");
    // The brand parameter sits before the tag on From. To has no tag, so the brand ends its line.
    EXPECT_EQ(from.find("From: <sip:13800138000@10.0.0.1:5070>;brand=vaso;tag="), 0u) << from;
    EXPECT_EQ(header_line(text, "To"), "To: <sip:13800138000@10.0.0.1:5070>;brand=vaso");
}

TEST_F(MessageFactoryTest, NoBrandBeforeOneIsSetAndUnknowWithoutText) {
    EXPECT_EQ(request("OPTIONS").find("brand="), std::string::npos);
    // Setting an empty optional still adds a brand to later requests, with a fixed default text.
    ASSERT_EQ(factory.setBrand(std::nullopt), 0);
    EXPECT_NE(header_line(request("OPTIONS"), "To").find(";brand=unknow"), std::string::npos);
}

TEST_F(MessageFactoryTest, BrandThatIsNoTokenIsQuoted) {
    ASSERT_EQ(factory.setBrand(std::string_view("Vaso Phone;x=1")), 0);
    // The semicolon and space make the brand no token, so it is written quoted, which keeps ";x=1"
    // from reading as a parameter of its own.
    EXPECT_EQ(header_line(request("OPTIONS"), "To"),
              "To: <sip:13800138000@10.0.0.1:5070>;brand=\"Vaso Phone;x=1\"");
}

TEST_F(MessageFactoryTest, OutOfDialogRequestHeaders) {
    ASSERT_EQ(factory.setUserAgent("ios_1.0_vaso_2.3"), 0);
    const std::string text = request("OPTIONS", "<sip:13800138000@10.0.0.1:5070;method=INVITE>",
                                     "<sip:10.0.0.1:5070;lr>");
    // The Request-URI is the To URI with its method parameter left out.
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "OPTIONS sip:13800138000@10.0.0.1:5070 SIP/2.0");
    EXPECT_EQ(header_line(text, "Max-Forwards"), "Max-Forwards: 70");
    EXPECT_EQ(header_line(text, "Accept"), "Accept: application/sdp");
    EXPECT_EQ(header_line(text, "User-Agent"), "User-Agent: ios_1.0_vaso_2.3");
    EXPECT_EQ(header_line(text, "CSeq"), "CSeq: 20 OPTIONS");
    EXPECT_EQ(header_line(text, "Route"), "Route: <sip:10.0.0.1:5070;lr>");
    EXPECT_EQ(header_line(text, "Via").find("Via: SIP/2.0/UDP 127.0.0.1:40000;rport;branch=z9hG4bK"), 0u);
    // Only the OPTIONS request carries Accept; the REGISTER has none.
    EXPECT_EQ(header_line(request("REGISTER"), "Accept"), "");
}

TEST_F(MessageFactoryTest, DefaultUserAgentText) {
    EXPECT_EQ(header_line(request("OPTIONS"), "User-Agent"), "User-Agent: eXosip/3.6.0");
}

TEST_F(MessageFactoryTest, TextsWithLineBreaksAreRefused) {
    // Each setter refuses text holding CR or LF, which would start a new header line, and an
    // Emodel report may not be empty.
    EXPECT_EQ(factory.setUserAgent("a\r\nX-Injected: 1"), -1);
    EXPECT_EQ(factory.setBrand(std::string_view("a\nb")), -1);
    EXPECT_EQ(factory.setSecondBrand(std::string_view("a\rb")), -1);
    EXPECT_EQ(factory.setEmodelReport("R=90\r\nVia: x"), -1);
    EXPECT_EQ(factory.setEmodelReport(""), -1);
    // A refused value changes nothing: the default user agent stays, and no brand or report is
    // set.
    EXPECT_EQ(factory.userAgent(), "eXosip/3.6.0");
    EXPECT_FALSE(factory.brand());
    EXPECT_FALSE(factory.emodelReport());

    ua::MessagePtr message;
    EXPECT_EQ(factory.buildOutOfDialogRequest(message, "OPTIONS", "", "<sip:a@b>\r\nX: y",
                                              "<sip:a@b>", "", local),
              -1);
    // A refused build leaves the output message empty.
    EXPECT_FALSE(message);
}

TEST_F(MessageFactoryTest, UnparsableAddressesAreRefused) {
    ua::MessagePtr message;
    // An unparsable To or Route also makes the build return -1.
    EXPECT_EQ(factory.buildOutOfDialogRequest(message, "OPTIONS", "", "not an address <", "<sip:a@b>",
                                              "", local),
              -1);
    EXPECT_EQ(factory.buildOutOfDialogRequest(message, "OPTIONS", "", "<sip:a@b>", "<sip:a@b>",
                                              "<<bad route", local),
              -1);
}

ua::MessagePtr messageFactoryTestParse(const std::string& text) { return ua::parse_message(text.data(), text.size()); }

// Builds an in-dialog request whose method appears in both the start line and CSeq, with CSeq
// number 7.
std::string request_with_cseq(const std::string& method) {
    return method + " sip:123@10.0.0.5 SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1:5070;branch=z9hG4bK9\r\n"
                    "From: <sip:456@10.0.0.1>;tag=x\r\nTo: <sip:123@10.0.0.5>;tag=y\r\nCall-ID: c9\r\n"
                    "CSeq: 7 " + method + "\r\n\r\n";
}

TEST_F(MessageFactoryTest, EmodelOnEveryAnswerToAByeOnceAReportIsSet) {
    const ua::MessagePtr bye = messageFactoryTestParse(request_with_cseq("BYE"));
    ua::MessagePtr answer;
    ASSERT_EQ(factory.buildDefaultAnswer(bye.get(), 200, "t", answer), 0);
    // Before a report is set, no Emodel header is added.
    EXPECT_EQ(header_line(ua::message_to_text(answer.get()), "Emodel"), "");

    ASSERT_EQ(factory.setEmodelReport("R=88.5,MOS=4.2"), 0);
    ASSERT_EQ(factory.buildDefaultAnswer(bye.get(), 200, "t", answer), 0);
    const std::string text = ua::message_to_text(answer.get());
    EXPECT_EQ(header_line(text, "Emodel"), "Emodel: R=88.5,MOS=4.2");
    EXPECT_LT(text.find("User-Agent:"), text.find("Emodel:"));

    const ua::MessagePtr lowerBye = messageFactoryTestParse(request_with_cseq("bye"));
    ASSERT_TRUE(lowerBye);
    // The BYE match ignores case, and any status, here 481, gets the report.
    ASSERT_EQ(factory.buildDefaultAnswer(lowerBye.get(), 481, "t", answer), 0);
    EXPECT_EQ(header_line(ua::message_to_text(answer.get()), "Emodel"), "Emodel: R=88.5,MOS=4.2");

    const ua::MessagePtr options = messageFactoryTestParse(request_with_cseq("OPTIONS"));
    ASSERT_EQ(factory.buildDefaultAnswer(options.get(), 200, "t", answer), 0);
    // Answers to requests other than BYE carry no report.
    EXPECT_EQ(header_line(ua::message_to_text(answer.get()), "Emodel"), "");
}

TEST_F(MessageFactoryTest, DefaultAnswerCopiesTheRequestAndTagsTheTo) {
    const std::string text = "OPTIONS sip:123@10.0.0.5 SIP/2.0\r\n"
                             "Via: SIP/2.0/UDP 10.0.0.1:5070;branch=z9hG4bK9;received=10.0.0.1\r\n"
                             "Via: SIP/2.0/UDP 10.0.0.2;branch=z9hG4bK8\r\n"
                             "From: <sip:456@10.0.0.1>;tag=x\r\nTo: <sip:123@10.0.0.5>\r\n"
                             "Call-ID: c9\r\nCSeq: 7 OPTIONS\r\n\r\n";
    ua::MessagePtr answer;
    ASSERT_EQ(factory.buildDefaultAnswer(messageFactoryTestParse(text).get(), 200, "localtag", answer), 0);
    const std::string out = ua::message_to_text(answer.get());
    EXPECT_EQ(out.substr(0, out.find("\r\n")), "SIP/2.0 200 OK");
    // A 200 gets the local tag on To, while Call-ID and CSeq are copied from the request.
    EXPECT_EQ(header_line(out, "To"), "To: <sip:123@10.0.0.5>;tag=localtag");
    EXPECT_EQ(header_line(out, "Call-ID"), "Call-ID: c9");
    EXPECT_EQ(header_line(out, "CSeq"), "CSeq: 7 OPTIONS");
    // Both Via headers are copied, so the second hop's branch is present.
    EXPECT_NE(out.find("branch=z9hG4bK8"), std::string::npos);

    ASSERT_EQ(factory.buildDefaultAnswer(messageFactoryTestParse(text).get(), 100, "localtag", answer), 0);
    // A 100 gets no To tag, and statuses 99 and 700 are refused.
    EXPECT_EQ(header_line(ua::message_to_text(answer.get()), "To"), "To: <sip:123@10.0.0.5>");
    EXPECT_EQ(factory.buildDefaultAnswer(messageFactoryTestParse(text).get(), 99, "t", answer), -1);
    EXPECT_EQ(factory.buildDefaultAnswer(messageFactoryTestParse(text).get(), 700, "t", answer), -1);
}

TEST(TraceScrub, CredentialHeadersAreBlanked) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Authorization: Digest username=\"1\", response=\"abc\"\r\n",
         "Authorization: ***\r\n"},
        {"Proxy-Authorization: Digest response=\"abc\"\r\nVia: x\r\n",
         "Proxy-Authorization: ***\r\nVia: x\r\n"},
        {"authorization : Digest a\r\n folded=\"secret\"\r\nTo: y\r\n",
         "authorization : ***\r\nTo: y\r\n"},
        {"WWW-Authenticate: Digest realm=\"r\"\r\n", "WWW-Authenticate: Digest realm=\"r\"\r\n"},
        {"X-Authorization-Hint: keep\n", "X-Authorization-Hint: keep\n"},
        {"Authorization: Digest last-line", "Authorization: ***"},
    };
    // The whole value after the colon, folded continuation lines included, becomes "***". The name
    // may be in any case and have a space before the colon, and a bare LF or a missing line end
    // also works. Headers merely containing the word, such as WWW-Authenticate or
    // X-Authorization-Hint, stay as they are.
    for (const auto& c : cases) EXPECT_EQ(ua::scrub_credentials(c.in), c.out) << c.in;
}

} // namespace
