// Media descriptions to SDP and back, through libosip2's SDP parser and printer.
#include <gtest/gtest.h>

#include <string>

#include "tests/voip/signalling/sal/SalTestSupport.h"
#include "voip/signalling/sal/AudioProfile.h"
#include "voip/signalling/sal/SdpConversion.h"

using namespace saltest;

namespace {

// Only the v=, o= and s= lines are given. Callers supply everything from the connection line on,
// so tests can leave out or vary c= and t=.
std::string sdp_text(const std::string& body) {
    std::string text =
        "v=0\r\n"
        "o=peer 123 456 IN IP4 10.0.0.2\r\n"
        "s=Talk\r\n";
    text += body;
    return text;
}

// Adds a session connection address and t=0 0, so callers only write media lines and their
// attributes.
std::string session(const std::string& media) {
    return sdp_text("c=IN IP4 10.0.0.2\r\nt=0 0\r\n" + media);
}

// A refused print fails the test, yet returns an empty string so the caller's line checks run and
// fail too instead of crashing.
std::string print(const SalMediaDescription& md) {
    auto text = sal_media_description_to_sdp_text(md);
    EXPECT_TRUE(text.has_value());
    return text.value_or("");
}

// A failure shows the text that was refused. The null result is returned so the caller's
// ASSERT_TRUE can stop before dereferencing it.
SalMediaDescriptionPtr parse(const std::string& text) {
    auto md = sal_media_description_from_sdp_text(text);
    EXPECT_TRUE(md) << text;
    return md;
}

// Requiring CR LF right after the searched text stops a shorter line from matching the start of a
// longer one. For example, "m=audio 0 RTP/AVP 0" does not match "m=audio 0 RTP/AVP 0 8".
bool has_line(const std::string& text, const std::string& line) {
    return text.find(line + "\r\n") != std::string::npos;
}

// Searching again from pos + 1 counts overlapping occurrences, so "aa" occurs twice in "aaa".
int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
        ++n;
    return n;
}

// Three streams that reach most printer paths. One is plain audio with fmtp and ptime, one is
// video at its own address and recv-only, and one is SAVP inactive with two keys and a stereo
// codec. session_id 4000000000 is above the largest 32-bit signed value, so printing must keep it
// unsigned.
SalMediaDescription rich_description() {
    SalMediaDescription md;
    md.addr = "192.168.7.20";
    md.username = "8613800138000";
    md.session_id = 4000000000u;
    md.session_ver = 17;
    md.bandwidth = 380;
    md.nstreams = 3;

    SalStreamDescription& audio = md.streams[0];
    audio.proto = SalProtoRtpAvp;
    audio.type = SalAudio;
    audio.port = 7078;
    audio.bandwidth = 64;
    audio.ptime = 20;
    audio.payloads.push_back(payload(105, "SILK", 16000));
    audio.payloads.push_back(payload(18, "G729", 8000, 1, "annexb=no"));
    audio.payloads.push_back(payload(101, "telephone-event", 8000, 1, "0-11"));

    SalStreamDescription& video = md.streams[1];
    video.proto = SalProtoRtpAvp;
    video.type = SalVideo;
    video.addr = "192.168.7.21";
    video.port = 9078;
    video.dir = SalStreamRecvOnly;
    video.payloads.push_back(payload(120, "VP8", 90000, 1, nullptr, nullptr, PAYLOAD_VIDEO));

    SalStreamDescription& secure = md.streams[2];
    secure.proto = SalProtoRtpSavp;
    secure.type = SalAudio;
    secure.port = 7080;
    secure.dir = SalStreamInactive;
    secure.payloads.push_back(payload(18, "G729", 8000));
    secure.payloads.push_back(payload(97, "L16", 44100, 2));
    // Forty characters is the longest key the printer takes. RefusesDescriptionsThatDoNotFitSdp
    // shows 41 refused.
    secure.crypto[0] = {1, SalCryptoAesCm128HmacSha1_80, std::string(40, 'A')};
    secure.crypto[1] = {2, SalCryptoAesCm128HmacSha1_32, std::string(40, 'b')};
    return md;
}

} // namespace

TEST(SdpRoundTrip, PrintedDescriptionParsesBackEqual) {
    const SalMediaDescription md = rich_description();
    const std::string text = print(md);
    const auto back = parse(text);
    ASSERT_TRUE(back);
    // Equality ignores fmtp and crypto, as FindEmptySetDirAndEquals shows, so those parts are
    // checked one by one below.
    EXPECT_TRUE(sal_media_description_equals(md, *back)) << text;

    // Parts that equality leaves aside come back as well.
    EXPECT_EQ(back->streams[2].crypto[0].tag, 1u);
    EXPECT_EQ(back->streams[2].crypto[0].algo, SalCryptoAesCm128HmacSha1_80);
    EXPECT_EQ(back->streams[2].crypto[0].master_key, std::string(40, 'A'));
    EXPECT_EQ(back->streams[2].crypto[1].algo, SalCryptoAesCm128HmacSha1_32);
    // payloads[1] was built with receive fmtp "annexb=no" and no send fmtp.
    ASSERT_NE(back->streams[0].payloads.findByNumber(18), nullptr);
    // What we receive under fmtp is what the peer asks us to send with.
    EXPECT_STREQ(back->streams[0].payloads.findByNumber(18)->send_fmtp, "annexb=no");
    // The origin line carries username, the unsigned session id, the version and the session
    // address.
    EXPECT_TRUE(has_line(text, "o=8613800138000 4000000000 17 IN IP4 192.168.7.20"));
    EXPECT_TRUE(has_line(text, "s=Talk"));
    EXPECT_TRUE(has_line(text, "b=AS:380"));
    EXPECT_TRUE(has_line(text, "t=0 0"));
}

// SalProtoUnknown is printed as RTP/AVP. The media name comes from typeother, and parsing gives
// back SalOther with the same name.
TEST(SdpRoundTrip, OtherStreamKeepsItsName) {
    SalMediaDescription md;
    md.addr = "10.1.1.1";
    md.username = "u";
    md.nstreams = 1;
    md.streams[0].proto = SalProtoUnknown;
    md.streams[0].type = SalOther;
    md.streams[0].typeother = "text";
    md.streams[0].port = 5000;
    md.streams[0].payloads.push_back(payload(98, "t140", 1000));
    const std::string text = print(md);
    EXPECT_NE(text.find("m=text 5000 RTP/AVP 98"), std::string::npos) << text;
    const auto back = parse(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->streams[0].type, SalOther);
    EXPECT_EQ(back->streams[0].typeother, "text");
}

// The copy is changed after it is made. The original keeping rate 16000 and a null send fmtp shows
// the two share no payload objects.
TEST(SdpRoundTrip, CopiesOwnTheirCodecs) {
    SalMediaDescription md = rich_description();
    SalMediaDescription copy = md;
    copy.streams[0].payloads[0].clock_rate = 8000;
    payload_type_set_send_fmtp(&copy.streams[0].payloads[1], "annexb=yes");
    EXPECT_EQ(md.streams[0].payloads[0].clock_rate, 16000);
    EXPECT_EQ(md.streams[0].payloads[1].send_fmtp, nullptr);
    // The clock-rate change alone makes them unequal, because a fmtp difference does not count.
    EXPECT_FALSE(sal_media_description_equals(md, copy));
}

// --- printing --------------------------------------------------------------------------

TEST(SdpPrinting, SixPayloadsLeaveOutRtpmapOfStaticNumbers) {
    struct Case {
        int payloadCount;
        bool staticRtpmapPrinted;
    };
    // The same five codecs are printed with and without GSM as sixth. With six, the rtpmap lines
    // of 0, 8 and 3 are left out while 18, 105 and 101 keep theirs. With five, all are printed.
    // Payload numbers on the m= line follow list order.
    for (const Case c : {Case{6, false}, Case{5, true}}) {
        SalMediaDescription md;
        md.addr = "10.0.0.1";
        md.username = "u";
        md.nstreams = 1;
        SalPayloadList list;
        list.push_back(payload(0, "PCMU", 8000));
        list.push_back(payload(8, "PCMA", 8000));
        list.push_back(payload(105, "SILK", 16000));
        list.push_back(payload(18, "G729", 8000));
        list.push_back(payload(101, "telephone-event", 8000));
        if (c.payloadCount == 6) list.push_back(payload(3, "GSM", 8000));
        md.streams[0] = audio_stream(std::move(list));
        const std::string text = print(md);
        SCOPED_TRACE(text);
        EXPECT_EQ(has_line(text, "a=rtpmap:0 PCMU/8000"), c.staticRtpmapPrinted);
        EXPECT_EQ(has_line(text, "a=rtpmap:8 PCMA/8000"), c.staticRtpmapPrinted);
        EXPECT_TRUE(has_line(text, "a=rtpmap:105 SILK/16000"));
        EXPECT_TRUE(has_line(text, "a=rtpmap:18 G729/8000"));
        EXPECT_TRUE(has_line(text, "a=rtpmap:101 telephone-event/8000"));
        if (c.payloadCount == 6) {
            EXPECT_FALSE(has_line(text, "a=rtpmap:3 GSM/8000"));
            EXPECT_TRUE(has_line(text, "m=audio 7078 RTP/AVP 0 8 105 18 101 3"));
        }
    }
}

TEST(SdpPrinting, MonoWithoutChannelCountStereoWithIt) {
    SalMediaDescription md;
    md.addr = "10.0.0.1";
    md.username = "u";
    md.nstreams = 1;
    SalPayloadList list;
    // The fmtp is the receive fmtp, which the printer writes as the a=fmtp line.
    list.push_back(payload(96, "opus", 48000, 2, "useinbandfec=1"));
    list.push_back(payload(105, "SILK", 16000, 1));
    md.streams[0] = audio_stream(std::move(list));
    const std::string text = print(md);
    // The channel count follows the rate only when above one: "opus/48000/2" but "SILK/16000".
    EXPECT_TRUE(has_line(text, "a=rtpmap:96 opus/48000/2")) << text;
    EXPECT_TRUE(has_line(text, "a=fmtp:96 useinbandfec=1")) << text;
    EXPECT_TRUE(has_line(text, "a=rtpmap:105 SILK/16000")) << text;
}

TEST(SdpPrinting, AllSendOnlyPutsSessionOnNullAddress) {
    struct Case {
        std::string addr;
        std::string nullAddr;
        std::string ipType;
    };
    // The same check is made for both address families. IPv6 prints its null address as "::0".
    for (const Case& c : {Case{"10.0.0.1", "0.0.0.0", "IP4"}, Case{"2001:db8::5", "::0", "IP6"}}) {
        SalMediaDescription md;
        md.addr = c.addr;
        md.username = "u";
        md.nstreams = 2;
        // Both streams are send-only and each has its own address. The session c= line then takes
        // the null address, and the real address appears exactly twice, once per stream.
        md.streams[0] = audio_stream(codecs({{18, "G729", 8000}}), 7078, SalProtoRtpAvp, SalStreamSendOnly);
        md.streams[0].addr = c.addr;
        md.streams[1] = audio_stream(codecs({{105, "SILK", 16000}}), 7080, SalProtoRtpSavp,
                                     SalStreamSendOnly);
        md.streams[1].addr = c.addr;
        ASSERT_TRUE(sal_media_description_has_dir(md, SalStreamSendOnly));
        const std::string text = print(md);
        SCOPED_TRACE(text);
        EXPECT_TRUE(has_line(text, "c=IN " + c.ipType + " " + c.nullAddr));
        EXPECT_EQ(count_of(text, "c=IN " + c.ipType + " " + c.addr + "\r\n"), 2);
        EXPECT_EQ(count_of(text, "a=sendonly\r\n"), 2);
    }
}

TEST(SdpPrinting, DirectionAttributes) {
    // Send-recv prints no direction attribute, and each other direction prints its own. Parsing
    // back must give the same direction, so a missing attribute reads as send-recv.
    for (SalStreamDir dir : {SalStreamSendRecv, SalStreamSendOnly, SalStreamRecvOnly, SalStreamInactive}) {
        SalMediaDescription md;
        md.addr = "10.0.0.1";
        md.username = "u";
        md.nstreams = 1;
        md.streams[0] = audio_stream(codecs({{18, "G729", 8000}}), 7078, SalProtoRtpAvp, dir);
        const std::string text = print(md);
        SCOPED_TRACE(text);
        for (const char* name : {"sendrecv", "sendonly", "recvonly", "inactive"}) {
            const bool expected = dir != SalStreamSendRecv && sal_stream_dir_to_string(dir) == name;
            EXPECT_EQ(has_line(text, std::string("a=") + name), expected) << name;
        }
        const auto back = parse(text);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->streams[0].dir, dir);
    }
}

TEST(SdpPrinting, StreamWithoutPayloadsOffersZeroAndCandidateReplacesAddress) {
    SalMediaDescription md;
    md.addr = "10.0.0.1";
    md.username = "u";
    md.nstreams = 2;
    // A stream with no payloads is printed with format 0 so its m= line still has a format. Its
    // port here is 0.
    md.streams[0] = audio_stream({}, 0);
    md.streams[1] = audio_stream(codecs({{18, "G729", 8000}}), 7078);
    md.streams[1].addr = "10.0.0.1";
    md.streams[1].candidates[0] = {"203.0.113.9", 40000};
    const std::string text = print(md);
    SCOPED_TRACE(text);
    EXPECT_TRUE(has_line(text, "m=audio 0 RTP/AVP 0"));
    EXPECT_TRUE(has_line(text, "m=audio 40000 RTP/AVP 18"));
    EXPECT_TRUE(has_line(text, "c=IN IP4 203.0.113.9"));
}

TEST(SdpPrinting, EmptyUserNameGivesDashInOrigin) {
    // A peer's answer or an identity without user part has no user name; the origin line
    // must still have its six fields.
    SalMediaDescription md;
    // Username is left empty, and session id and version keep their initial values, which the
    // origin line shows as 0 0.
    md.addr = "10.0.0.1";
    md.nstreams = 1;
    md.streams[0] = audio_stream(codecs({{18, "G729", 8000}}));
    const std::string text = print(md);
    EXPECT_TRUE(has_line(text, "o=- 0 0 IN IP4 10.0.0.1")) << text;
    EXPECT_TRUE(parse(text));
}

TEST(SdpPrinting, CryptoSuitesOutsideSdesAreSkippedAndNoneEndsTheList) {
    LogCapture log;
    SalMediaDescription md;
    md.addr = "10.0.0.1";
    md.username = "u";
    md.nstreams = 1;
    md.streams[0] = audio_stream(codecs({{18, "G729", 8000}}), 7078, SalProtoRtpSavp);
    // Slot order matters. AES_128_NO_AUTH is skipped with a log line, HMAC_SHA1_32 is printed, and
    // SalCryptoNone stops the list. The tag 4 entry after it is never printed, so exactly one
    // a=crypto line appears.
    md.streams[0].crypto[0] = {1, SalCryptoAes128NoAuth, std::string(40, 'k')};
    md.streams[0].crypto[1] = {2, SalCryptoAesCm128HmacSha1_32, std::string(40, 'k')};
    md.streams[0].crypto[2] = {3, SalCryptoNone, ""};
    md.streams[0].crypto[3] = {4, SalCryptoAesCm128HmacSha1_80, std::string(40, 'z')};
    const std::string text = print(md);
    SCOPED_TRACE(text);
    EXPECT_TRUE(has_line(text, "m=audio 7078 RTP/SAVP 18"));
    EXPECT_TRUE(has_line(text, "a=crypto:2 AES_CM_128_HMAC_SHA1_32 inline:" + std::string(40, 'k')));
    EXPECT_EQ(count_of(text, "a=crypto:"), 1);
    EXPECT_TRUE(log.any("Unsupported crypto suite: AES_128_NO_AUTH"));
}

TEST(SdpPrinting, RefusesDescriptionsThatDoNotFitSdp) {
    struct Case {
        const char* what;
        void (*spoil)(SalMediaDescription&);
    };
    // Each spoil breaks one limit of a description that printed a moment earlier: payload number
    // in 0..127, an address under 64 characters, no line break in addresses or fmtp, no blank in
    // the user name, a key of at most 40 characters, a media name under 32 characters and at most
    // 4 streams.
    const Case cases[] = {
        {"payload number above 127",
         [](SalMediaDescription& md) { payload_type_set_number(md.streams[0].payloads[0], 128); }},
        {"negative payload number",
         [](SalMediaDescription& md) { payload_type_set_number(md.streams[0].payloads[0], -1); }},
        {"64-character address", [](SalMediaDescription& md) { md.addr = std::string(64, '1'); }},
        {"line break in address", [](SalMediaDescription& md) { md.addr = "10.0.0.1\r\na=x"; }},
        {"line break in stream address",
         [](SalMediaDescription& md) { md.streams[0].addr = "10.0.0.2\na=evil"; }},
        {"blank in user name", [](SalMediaDescription& md) { md.username = "a b"; }},
        {"over-long crypto key",
         [](SalMediaDescription& md) {
             md.streams[0].proto = SalProtoRtpSavp;
             md.streams[0].crypto[0] = {1, SalCryptoAesCm128HmacSha1_80, std::string(41, 'k')};
         }},
        {"32-character media name",
         [](SalMediaDescription& md) {
             md.streams[0].type = SalOther;
             md.streams[0].typeother = std::string(32, 'm');
         }},
        {"line break in format parameters",
         [](SalMediaDescription& md) {
             payload_type_set_recv_fmtp(&md.streams[0].payloads[0], "annexb=no\r\na=x");
         }},
        {"stream count above 4", [](SalMediaDescription& md) { md.nstreams = 5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SalMediaDescription md;
        md.addr = "10.0.0.1";
        md.username = "u";
        md.nstreams = 1;
        md.streams[0] = audio_stream(codecs({{18, "G729", 8000}}));
        // The clean description must print, so a refusal below comes from the spoil alone.
        ASSERT_TRUE(media_description_to_sdp(md));
        c.spoil(md);
        // The capture starts after the clean print, so only the spoiled print's log lines are
        // searched.
        LogCapture log;
        EXPECT_FALSE(media_description_to_sdp(md));
        EXPECT_TRUE(log.any("Cannot print a media description as SDP"));
    }
    // The largest values that fit are printed.
    SalMediaDescription md;
    // 63 characters of address, and payload numbers 127 and 0, are the edges of the limits above
    // and still print.
    md.addr = std::string(63, '1');
    md.username = "u";
    md.nstreams = 1;
    md.streams[0] = audio_stream(codecs({{127, "X", 8000}, {0, "PCMU", 8000}}));
    EXPECT_TRUE(media_description_to_sdp(md));
}

// --- parsing ---------------------------------------------------------------------------

TEST(SdpParsing, DirectionFromMediaAttributes) {
    struct Case {
        const char* attribute;
        SalStreamDir dir;
    };
    // With no attribute the stream reads as send-recv. In the last case both sendrecv and inactive
    // are present, and the stream reads as send-recv.
    for (const Case& c : {Case{"", SalStreamSendRecv}, Case{"a=recvonly\r\n", SalStreamRecvOnly},
                          Case{"a=sendonly\r\n", SalStreamSendOnly},
                          Case{"a=inactive\r\n", SalStreamInactive},
                          Case{"a=sendrecv\r\na=inactive\r\n", SalStreamSendRecv}}) {
        const auto md =
            parse(session("m=audio 7078 RTP/AVP 18\r\n" + std::string(c.attribute)));
        ASSERT_TRUE(md);
        EXPECT_EQ(md->streams[0].dir, c.dir) << c.attribute;
    }
}

TEST(SdpParsing, StaticPayloadWithoutRtpmapComesFromProfile) {
    // The profile is reset so payload lookups below do not depend on what earlier tests did to it.
    sal_av_profile_reset();
    LogCapture log;
    // Without rtpmap lines, 18 and 105 are found in the profile. 96 and 0 are not, so each is
    // logged and dropped, and the list keeps the m= line's order of the rest.
    const auto md = parse(session("m=audio 7078 RTP/AVP 18 96 0 105\r\n"));
    ASSERT_TRUE(md);
    EXPECT_EQ(describe(md->streams[0].payloads),
              (std::vector<std::string>{"18 G729/8000", "105 SILK/16000"}));
    EXPECT_TRUE(log.any("payload number 96 has no rtpmap and is unknown in AV Profile, ignored."));
    EXPECT_TRUE(log.any("payload number 0 has no rtpmap and is unknown in AV Profile, ignored."));
    EXPECT_TRUE(log.any("Found payload G729/8000 fmtp="));
}

TEST(SdpParsing, PayloadNumbersOutsideRtpRangeAreRefusedBeforeLookup) {
    LogCapture log;
    // Numbers outside 0..127, an overflowing one and a non-number are refused before any lookup.
    // 128 is dropped even though an rtpmap names it, leaving only 18.
    const auto md = parse(session(
        "m=audio 7078 RTP/AVP 128 255 -1 99999999999 abc 18\r\n"
        "a=rtpmap:128 SILK/16000\r\n"));
    ASSERT_TRUE(md);
    EXPECT_EQ(describe(md->streams[0].payloads), (std::vector<std::string>{"18 G729/8000"}));
    for (const char* bad : {"128", "255", "-1", "99999999999", "abc"})
        EXPECT_TRUE(log.any(std::string("payload number ") + bad + " is not an RTP payload number"))
            << bad;
}

TEST(SdpParsing, RtpmapFmtpAndChannels) {
    // 97 gets rate 44100 and two channels. speex has no rate, so it reads as clock rate 0 with one
    // channel. The fmtp for 101 becomes its send fmtp, and "97x" names no payload, so 97's send
    // fmtp stays null.
    const auto md = parse(session(
        "m=audio 7078 RTP/AVP 97 98 101\r\n"
        "a=rtpmap:97 L16/44100/2\r\n"
        "a=rtpmap:98 speex\r\n"
        "a=rtpmap:101 telephone-event/8000\r\n"
        "a=fmtp:101 0-15\r\n"
        "a=fmtp:97x junk\r\n"));
    ASSERT_TRUE(md);
    const SalPayloadList& list = md->streams[0].payloads;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_STREQ(list[0].mime_type, "L16");
    EXPECT_EQ(list[0].clock_rate, 44100);
    EXPECT_EQ(list[0].channels, 2);
    EXPECT_EQ(list[0].send_fmtp, nullptr);
    EXPECT_STREQ(list[1].mime_type, "speex");
    EXPECT_EQ(list[1].clock_rate, 0);
    EXPECT_EQ(list[1].channels, 1);
    EXPECT_STREQ(list[2].send_fmtp, "0-15");
}

TEST(SdpParsing, StrangeAttributeValuesAreSkipped) {
    LogCapture log;
    // The bad ptime is skipped and the later a=ptime:30 is taken. rtpmap:xx is logged as a strange
    // a= line. rtpmap:97 with rate "abc" is logged, and 97 then has no map and is dropped.
    const auto md = parse(session(
        "m=audio 7078 RTP/AVP 97 18\r\n"
        "a=ptime:abc\r\n"
        "a=ptime:30\r\n"
        "a=rtpmap:xx SILK/8000\r\n"
        "a=rtpmap:97 SILK/abc\r\n"));
    ASSERT_TRUE(md);
    EXPECT_EQ(md->streams[0].ptime, 30);
    EXPECT_EQ(describe(md->streams[0].payloads), (std::vector<std::string>{"18 G729/8000"}));
    EXPECT_TRUE(log.any("sdp has a strange a=ptime line (abc)"));
    EXPECT_TRUE(log.any("sdp has a strange a= line (xx SILK/8000)"));
    EXPECT_TRUE(log.any("sdp has a strange a=rtpmap line (97 SILK/abc)"));
}

TEST(SdpParsing, FiveMediaLinesKeepTheFirstFour) {
    LogCapture log;
    std::string media;
    // Five m= lines on ports 7000..7004. The fifth is dropped with a log line, so streams[3] holds
    // 7003.
    for (int i = 0; i < 5; ++i) media += "m=audio " + std::to_string(7000 + i) + " RTP/AVP 18\r\n";
    const auto md = parse(session(media));
    ASSERT_TRUE(md);
    EXPECT_EQ(md->nstreams, 4);
    EXPECT_EQ(md->streams[3].port, 7003);
    EXPECT_TRUE(log.any("only the first 4 are used"));
}

TEST(SdpParsing, SessionValuesProtocolsAndNamesIgnoreCase) {
    // b=AS and b=as are both read and the later one wins, giving 120. Media names and protocols
    // ignore case. A media c= line sets that stream's address, and a stream without one keeps an
    // empty address. image/udptl becomes SalOther with an unknown protocol and no payloads.
    const auto md = parse(sdp_text(
        "c=IN IP4 10.0.0.2\r\n"
        "b=AS:100\r\n"
        "b=as:120\r\n"
        "t=0 0\r\n"
        "m=AUDIO 7078 rtp/savp 18\r\n"
        "c=IN IP4 10.0.0.3\r\n"
        "b=AS:50\r\n"
        "m=Video 9078 RTP/AVP 120\r\n"
        "a=rtpmap:120 VP8/90000\r\n"
        "m=image 0 udptl t38\r\n"));
    ASSERT_TRUE(md);
    EXPECT_EQ(md->addr, "10.0.0.2");
    EXPECT_EQ(md->bandwidth, 120);
    ASSERT_EQ(md->nstreams, 3);
    EXPECT_EQ(md->streams[0].type, SalAudio);
    EXPECT_EQ(md->streams[0].proto, SalProtoRtpSavp);
    EXPECT_EQ(md->streams[0].addr, "10.0.0.3");
    EXPECT_EQ(md->streams[0].bandwidth, 50);
    EXPECT_EQ(md->streams[1].type, SalVideo);
    EXPECT_EQ(md->streams[1].addr, "");
    EXPECT_EQ(md->streams[2].type, SalOther);
    EXPECT_EQ(md->streams[2].typeother, "image");
    EXPECT_EQ(md->streams[2].proto, SalProtoUnknown);
    EXPECT_TRUE(md->streams[2].payloads.empty());
}

TEST(SdpParsing, CryptoLines) {
    const std::string key(40, 'Q');
    LogCapture log;
    // Seven lines are refused: the F8 suite, a line without inline key, a 41- or 300-character
    // key, a 300-digit tag and a 300-character suite. Tag 2 is accepted, and its key is the 40
    // characters before '|'. Tag 7 is accepted, and the two are stored in order. The third slot
    // stays SalCryptoNone.
    const auto md = parse(session(
        "m=audio 7078 RTP/SAVP 18\r\n"
        "a=crypto:1 F8_128_HMAC_SHA1_80 inline:" + key + "\r\n"
        "a=crypto:2 AES_CM_128_HMAC_SHA1_80 inline:" + key + "|2^20|1:32\r\n"
        "a=crypto:3 AES_CM_128_HMAC_SHA1_32\r\n"
        "a=crypto:4 AES_CM_128_HMAC_SHA1_32 inline:" + std::string(41, 'L') + "\r\n"
        "a=crypto:5 AES_CM_128_HMAC_SHA1_32 inline:" + std::string(300, 'M') + "\r\n"
        "a=crypto:" + std::string(300, '9') + " AES_CM_128_HMAC_SHA1_32 inline:" + key + "\r\n"
        "a=crypto:6 " + std::string(300, 'A') + " inline:" + key + "\r\n"
        "a=crypto:7 AES_CM_128_HMAC_SHA1_32 inline:" + key + "\r\n"));
    ASSERT_TRUE(md);
    const auto& crypto = md->streams[0].crypto;
    EXPECT_EQ(crypto[0].tag, 2u);
    EXPECT_EQ(crypto[0].algo, SalCryptoAesCm128HmacSha1_80);
    EXPECT_EQ(crypto[0].master_key, key);
    EXPECT_EQ(crypto[1].tag, 7u);
    EXPECT_EQ(crypto[1].algo, SalCryptoAesCm128HmacSha1_32);
    EXPECT_EQ(crypto[2].algo, SalCryptoNone);
    EXPECT_TRUE(log.any("Failed to parse crypto-algo: 'F8_128_HMAC_SHA1_80'"));
    EXPECT_TRUE(log.any("Found: 2 valid crypto lines"));
    EXPECT_TRUE(log.any("sdp has a crypto key longer than 40 characters"));
}

TEST(SdpParsing, CryptoKeepsAtMostFourEntries) {
    std::string media = "m=audio 7078 RTP/SAVP 18\r\n";
    // Six keyed lines, tags 1..6. Only the first four are kept, so the last slot holds tag 4.
    for (int i = 1; i <= 6; ++i)
        media += "a=crypto:" + std::to_string(i) + " AES_CM_128_HMAC_SHA1_80 inline:" +
                 std::string(40, 'a' + i) + "\r\n";
    const auto md = parse(session(media));
    ASSERT_TRUE(md);
    EXPECT_EQ(md->streams[0].crypto[3].tag, 4u);
    // Plain RTP streams carry no keys even when the peer lists some.
    const auto plain = parse(session("m=audio 7078 RTP/AVP 18\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:" +
                                     std::string(40, 'a') + "\r\n"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->streams[0].crypto[0].algo, SalCryptoNone);
}

TEST(SdpParsing, RefusesWhatDoesNotFitInsteadOfCuttingIt) {
    struct Case {
        const char* what;
        std::string text;
        const char* logged;  // null: the line check before parsing refuses it already
    };
    // Each case overruns one size or range: 64 characters of session address, 200 of media
    // address, 32 of media name, and a port above 65535. A null logged marks input that
    // sdp_message_from_text already refuses.
    const Case cases[] = {
        {"session address of 64 characters",
         sdp_text("c=IN IP4 " + std::string(64, 'a') + "\r\nt=0 0\r\nm=audio 1 RTP/AVP 18\r\n"),
         "sdp session connection address of 64 characters is too long"},
        {"media address of 200 characters",
         session("m=audio 1 RTP/AVP 18\r\nc=IN IP4 " + std::string(200, 'b') + "\r\n"),
         "sdp media connection address of 200 characters is too long"},
        {"media name of 32 characters", session("m=" + std::string(32, 'x') + " 1 RTP/AVP 18\r\n"),
         "sdp media name of 32 characters is too long"},
        {"port above 65535", session("m=audio 65536 RTP/AVP 18\r\n"), "sdp has a strange m= port (65536)"},
        {"port that is no number", session("m=audio x1 RTP/AVP 18\r\n"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto sdp = sdp_message_from_text(c.text);
        if (!c.logged) {
            EXPECT_FALSE(sdp);
            continue;
        }
        if (!sdp) {
            ADD_FAILURE() << "libosip2 refused it";
            continue;
        }
        LogCapture log;
        SalMediaDescription md;
        // The address is preset so the check below can show a refused conversion clears it rather
        // than leaving part of the input or an old value. nstreams must be 0 as well.
        md.addr = "left over";
        EXPECT_EQ(sdp_to_media_description(sdp.get(), md), -1);
        EXPECT_TRUE(log.any(c.logged));
        EXPECT_EQ(md.addr, "");
        EXPECT_EQ(md.nstreams, 0);
    }
    // The largest values that fit are taken.
    const auto md = parse(sdp_text("c=IN IP4 " + std::string(63, 'a') + "\r\nt=0 0\r\nm=" +
                                   std::string(31, 'y') + " 65535 RTP/AVP 18\r\n"));
    ASSERT_TRUE(md);
    EXPECT_EQ(md->addr.size(), 63u);
    EXPECT_EQ(md->streams[0].typeother.size(), 31u);
    EXPECT_EQ(md->streams[0].port, 65535);
}

TEST(SdpParsing, BodyEndingInsideAMediaLineIsRefusedWithoutOverRead) {
    // Found by the fuzzer: the parser read past the end of a body whose last media line
    // ended in CR alone and lacked its protocol.
    const std::string body = session("m=audio 7078 RTP/AVP 18\r\nm=audio 7 v=0RTP/SA\r");
    EXPECT_FALSE(sal_media_description_from_sdp_text(body));
    // An m= line with a protocol but no format is refused too.
    EXPECT_FALSE(sal_media_description_from_sdp_text(session("m=audio 7078 RTP/AVP\r\n")));
}

TEST(SdpParsing, TextWithZeroByteOrGarbageIsRefused) {
    // The length 8 keeps the zero byte at offset 5 inside the string, so the text is refused
    // rather than read up to that byte.
    EXPECT_FALSE(sal_media_description_from_sdp_text(std::string("v=0\r\n\0o=", 8)));
    EXPECT_FALSE(sal_media_description_from_sdp_text("not an sdp"));
    EXPECT_FALSE(sal_media_description_from_sdp_text(""));
}

// --- helpers ---------------------------------------------------------------------------

TEST(MediaDescription, DirectionOfTheWhole) {
    struct Case {
        std::vector<SalStreamDir> dirs;
        std::string sessionAddr;
        bool sendRecv, sendOnly, recvOnly, inactive;
    };
    // An inactive stream answers true for send-only, recv-only and inactive alike. Send-only with
    // inactive answers only send-only, and send-only with recv-only answers false to all four. The
    // null-address rows show a send-recv stream still answering send-recv.
    const Case cases[] = {
        {{SalStreamSendRecv}, "10.0.0.1", true, false, false, false},
        {{SalStreamSendOnly, SalStreamSendOnly}, "10.0.0.1", false, true, false, false},
        {{SalStreamRecvOnly}, "10.0.0.1", false, false, true, false},
        {{SalStreamInactive}, "10.0.0.1", false, true, true, true},
        {{SalStreamSendOnly, SalStreamInactive}, "10.0.0.1", false, true, false, false},
        {{SalStreamSendOnly, SalStreamRecvOnly}, "10.0.0.1", false, false, false, false},
        // A send-recv stream at the null address counts as send-only too.
        {{SalStreamSendRecv}, "0.0.0.0", true, false, false, false},
        {{SalStreamSendRecv, SalStreamRecvOnly}, "0.0.0.0", true, false, false, false},
        {{SalStreamInactive}, "::0", false, true, true, true},
    };
    for (const Case& c : cases) {
        SalMediaDescription md;
        md.addr = c.sessionAddr;
        md.nstreams = static_cast<int>(c.dirs.size());
        for (std::size_t i = 0; i < c.dirs.size(); ++i) md.streams[i].dir = c.dirs[i];
        // The case index is the row's offset in cases, found by pointer subtraction.
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(sal_media_description_has_dir(md, SalStreamSendRecv), c.sendRecv);
        EXPECT_EQ(sal_media_description_has_dir(md, SalStreamSendOnly), c.sendOnly);
        EXPECT_EQ(sal_media_description_has_dir(md, SalStreamRecvOnly), c.recvOnly);
        EXPECT_EQ(sal_media_description_has_dir(md, SalStreamInactive), c.inactive);
    }
    // Null stream address with a send-recv stream makes a recv-only description impossible.
    SalMediaDescription hold;
    hold.addr = "10.0.0.1";
    hold.nstreams = 1;
    hold.streams[0].dir = SalStreamSendRecv;
    // Only the stream address is null; the session address is real.
    hold.streams[0].addr = "0.0.0.0";
    EXPECT_FALSE(sal_media_description_has_dir(hold, SalStreamRecvOnly));
}

TEST(MediaDescription, FindEmptySetDirAndEquals) {
    SalMediaDescription md = rich_description();
    // The first counted stream with that protocol and type is returned, as a pointer into md.
    EXPECT_EQ(sal_media_description_find_stream(md, SalProtoRtpSavp, SalAudio), &md.streams[2]);
    EXPECT_EQ(sal_media_description_find_stream(md, SalProtoRtpAvp, SalAudio), &md.streams[0]);
    EXPECT_EQ(sal_media_description_find_stream(md, SalProtoRtpSavp, SalVideo), nullptr);
    md.nstreams = 2;  // streams past the count do not exist
    EXPECT_EQ(sal_media_description_find_stream(md, SalProtoRtpSavp, SalAudio), nullptr);

    // Stream 2's port no longer counts once nstreams is 2. Zeroing ports 0 and 1 then makes the
    // description empty.
    EXPECT_FALSE(sal_media_description_empty(md));
    md.streams[0].port = 0;
    md.streams[1].port = 0;
    EXPECT_TRUE(sal_media_description_empty(md));

    SalMediaDescription a = rich_description();
    // Every counted stream takes the direction, as the loop over nstreams checks.
    sal_media_description_set_dir(a, SalStreamInactive);
    for (int i = 0; i < a.nstreams; ++i) EXPECT_EQ(a.streams[i].dir, SalStreamInactive);

    const SalMediaDescription base = rich_description();
    struct Change {
        const char* what;
        bool stillEqual;
        void (*apply)(SalMediaDescription&);
    };
    // Each row changes one thing in a fresh rich_description(). fmtp, crypto and a stream past
    // nstreams leave it equal to base. Every other change listed breaks equality.
    const Change changes[] = {
        {"fmtp", true, [](SalMediaDescription& d) { payload_type_set_recv_fmtp(&d.streams[0].payloads[0], "x=1"); }},
        {"crypto", true, [](SalMediaDescription& d) { d.streams[2].crypto[0].master_key = "other"; }},
        {"unused stream", true, [](SalMediaDescription& d) { d.streams[3].port = 1; }},
        {"session address", false, [](SalMediaDescription& d) { d.addr = "10.9.9.9"; }},
        {"stream count", false, [](SalMediaDescription& d) { d.nstreams = 2; }},
        {"session bandwidth", false, [](SalMediaDescription& d) { d.bandwidth = 1; }},
        {"protocol", false, [](SalMediaDescription& d) { d.streams[0].proto = SalProtoRtpSavp; }},
        {"type", false, [](SalMediaDescription& d) { d.streams[1].type = SalAudio; }},
        {"stream address", false, [](SalMediaDescription& d) { d.streams[1].addr = "1.1.1.1"; }},
        {"port", false, [](SalMediaDescription& d) { d.streams[0].port = 1; }},
        {"payload number", false, [](SalMediaDescription& d) { payload_type_set_number(d.streams[0].payloads[0], 99); }},
        {"payload rate", false, [](SalMediaDescription& d) { d.streams[0].payloads[0].clock_rate = 8000; }},
        {"payload channels", false, [](SalMediaDescription& d) { d.streams[0].payloads[0].channels = 2; }},
        {"payload count", false, [](SalMediaDescription& d) { d.streams[0].payloads.push_back(payload(0, "PCMU", 8000)); }},
        {"stream bandwidth", false, [](SalMediaDescription& d) { d.streams[0].bandwidth = 1; }},
        {"ptime", false, [](SalMediaDescription& d) { d.streams[0].ptime = 30; }},
        {"direction", false, [](SalMediaDescription& d) { d.streams[0].dir = SalStreamInactive; }},
    };
    for (const Change& c : changes) {
        // A new description for each row keeps one change from carrying into the next comparison.
        SalMediaDescription changed = rich_description();
        c.apply(changed);
        EXPECT_EQ(sal_media_description_equals(base, changed), c.stillEqual) << c.what;
    }
}
