/*
 * Checks that normalise_sdp turns bare LF line endings into CRLF, drops the trailing blank line
 * and yields text that parse_sdp reads. It also checks that both functions refuse a list of
 * malformed bodies, including empty ones, bad media ports, incomplete lines, an uppercase type, a
 * line without "=" and control bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "voip/signalling/ua/SdpText.h"

namespace {

TEST(SdpText, AcceptedBodiesAreRewrittenWithCrlf) {
    // The input mixes LF and CRLF line endings and ends with an empty line; the output uses CRLF
    // throughout and drops that empty line.
    const auto text = ua::normalise_sdp("v=0\no=- 1 1 IN IP4 1.2.3.4\ns=-\nc=IN IP4 1.2.3.4\nt=0 0\n"
                                        "m=audio 4000 RTP/AVP 18 101\r\na=rtpmap:18 G729/8000\n\n");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "v=0\r\no=- 1 1 IN IP4 1.2.3.4\r\ns=-\r\nc=IN IP4 1.2.3.4\r\nt=0 0\r\n"
                     "m=audio 4000 RTP/AVP 18 101\r\na=rtpmap:18 G729/8000\r\n");
    const ua::SdpPtr sdp = ua::parse_sdp(*text);
    ASSERT_TRUE(sdp);
    EXPECT_STREQ(sdp_message_m_port_get(sdp.get(), 0), "4000");
    // A media index of -1 reads the session-level connection address.
    EXPECT_STREQ(sdp_message_c_addr_get(sdp.get(), -1, 0), "1.2.3.4");
}

TEST(SdpText, RefusedBodies) {
    const char* const bodies[] = {
        "",
        "\r\n",
        // libosip2 reads past the end of this one (no formats on the last media line).
        "v=0\no=- 1 1 IN IP4 1.2.3.4\ns=-\nt=0 0\nm=audio 4000 RTP\n",
        "v=0\no=1 1 N 4 : 9\nt=P 0\nm=o P x\n",
        "v=0\r\nm=audio x RTP/AVP 0\r\n",
        "v=0\r\nm=audio 4000/ RTP/AVP 0\r\n",
        "v=0\r\nm=audio  4000 RTP/AVP 0\r\n",
        "v=0\r\no=- 1 1 IN IP4\r\n",
        "v=0\r\nc=IN IP4\r\n",
        "v=0\r\n\r\ns=-\r\n",
        "v=0\r\nX=upper\r\n",
        "v=0\r\nnoequals\r\n",
        "v=0\r\ns=a\x01b\r\n",
    };
    for (const char* body : bodies) {
        EXPECT_FALSE(ua::normalise_sdp(body)) << body;
        EXPECT_FALSE(ua::parse_sdp(body)) << body;
    }
    // A string_view with an explicit length of 12 keeps the embedded NUL byte, which a plain C
    // string would end at.
    EXPECT_FALSE(ua::parse_sdp(std::string_view("v=0\r\ns=a\0b\r\n", 12)));
}

} // namespace
