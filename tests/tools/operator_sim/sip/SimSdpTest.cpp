// The operator's SDP answer to the client's offer: the codec it takes and the comfort noise and
// telephone events beside it, which must run at that codec's clock rate (RFC 3389, RFC 4733
// 2.1), numbered as offered.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/RowNames.h"
#include "tools/operator_sim/sip/SimSdp.h"

namespace operator_sim {
namespace {

// The client's offer: SILK and G.729, comfort noise and telephone events at each of their
// rates.
constexpr const char* kClientOffer =
    "v=0\r\no=13800138000 1 1 IN IP4 127.0.0.1\r\ns=call\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
    "m=audio 15004 RTP/AVP 105 18 98 13 96 101\r\na=rtpmap:105 SILK/16000\r\n"
    "a=rtpmap:18 G729/8000\r\na=fmtp:18 annexb=no\r\na=rtpmap:98 CN/16000\r\n"
    "a=rtpmap:13 CN/8000\r\na=rtpmap:96 telephone-event/16000\r\n"
    "a=fmtp:96 0-11\r\na=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-11\r\n";

struct AnswerCase {
    const char* name;
    std::string offer;
    int preferredPayload;
    const char* mediaLine;                // the answer's m= line
    std::vector<std::string> eventLines;  // its telephone-event attribute lines
    bool keepComfortNoise = true;
};

class SimSdpAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// The rtpmap and fmtp lines of the SDP's telephone-event payload types.
std::vector<std::string> eventLinesOf(const std::string& sdp) {
    std::vector<std::string> lines, found;
    for (std::size_t at = 0; at < sdp.size();) {
        const std::size_t end = std::min(sdp.find("\r\n", at), sdp.size());
        lines.push_back(sdp.substr(at, end - at));
        at = end + 2;
    }
    for (const std::string& line : lines) {
        const std::size_t colon = line.find(':');
        if (line.rfind("a=rtpmap:", 0) != 0 && line.rfind("a=fmtp:", 0) != 0) continue;
        const std::string payload = line.substr(colon + 1, line.find(' ') - colon - 1);
        if (sdp.find("a=rtpmap:" + payload + " telephone-event/") != std::string::npos ||
            sdp.find("a=rtpmap:" + payload + " TELEPHONE-EVENT/") != std::string::npos)
            found.push_back(line);
    }
    return found;
}

TEST_P(SimSdpAnswerTest, KeepsComfortNoiseAndTelephoneEventsAtTheCodecsClockRate) {
    const AnswerCase& c = GetParam();
    const std::string answer =
        SimSdp::answer(c.offer, "127.0.0.1", 41000, 1, c.preferredPayload, c.keepComfortNoise);
    EXPECT_NE(answer.find(std::string(c.mediaLine) + "\r\n"), std::string::npos) << answer;
    EXPECT_EQ(eventLinesOf(answer), c.eventLines) << answer;
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, SimSdpAnswerTest,
    ::testing::Values(
        AnswerCase{"SILK first: its 16 kHz comfort noise and events",
                   kClientOffer,
                   -1,
                   "m=audio 41000 RTP/AVP 105 98 96",
                   {"a=rtpmap:96 telephone-event/16000", "a=fmtp:96 0-11"}},
        AnswerCase{"G729 preferred: the 8 kHz comfort noise and events",
                   kClientOffer,
                   18,
                   "m=audio 41000 RTP/AVP 18 13 101",
                   {"a=rtpmap:101 telephone-event/8000", "a=fmtp:101 0-11"}},
        AnswerCase{"A far end that takes no comfort noise",
                   kClientOffer,
                   18,
                   "m=audio 41000 RTP/AVP 18 101",
                   {"a=rtpmap:101 telephone-event/8000", "a=fmtp:101 0-11"},
                   false},
        // RFC 3551's static comfort noise needs no rtpmap; at another rate it is left out.
        AnswerCase{"Static comfort noise without rtpmap",
                   "c=IN IP4 127.0.0.1\r\nm=audio 15004 RTP/AVP 0 13 101\r\n"
                   "a=rtpmap:101 telephone-event/8000\r\n",
                   -1,
                   "m=audio 41000 RTP/AVP 0 13 101",
                   {"a=rtpmap:101 telephone-event/8000"}},
        AnswerCase{"SILK with only 8 kHz comfort noise: none",
                   "c=IN IP4 127.0.0.1\r\nm=audio 15004 RTP/AVP 105 13 97\r\n"
                   "a=rtpmap:105 SILK/16000\r\na=rtpmap:13 CN/8000\r\n"
                   "a=rtpmap:97 telephone-event/16000\r\n",
                   -1,
                   "m=audio 41000 RTP/AVP 105 97",
                   {"a=rtpmap:97 telephone-event/16000"}},
        // A static payload type without an rtpmap has RFC 3551's rate.
        AnswerCase{"PCMU without rtpmap",
                   "c=IN IP4 127.0.0.1\r\nm=audio 15004 RTP/AVP 0 96 101\r\n"
                   "a=rtpmap:96 telephone-event/16000\r\na=rtpmap:101 telephone-event/8000\r\n",
                   -1,
                   "m=audio 41000 RTP/AVP 0 101",
                   {"a=rtpmap:101 telephone-event/8000"}},
        AnswerCase{"SILK with only 8 kHz events: none",
                   "c=IN IP4 127.0.0.1\r\nm=audio 15004 RTP/AVP 105 101\r\n"
                   "a=rtpmap:105 SILK/16000\r\na=rtpmap:101 telephone-event/8000\r\n",
                   -1,
                   "m=audio 41000 RTP/AVP 105",
                   {}},
        AnswerCase{"Events numbered and named otherwise",
                   "c=IN IP4 127.0.0.1\r\nm=audio 15004 RTP/AVP 105 110 97\r\n"
                   "a=rtpmap:105 SILK/16000\r\na=rtpmap:110 Telephone-Event/8000\r\n"
                   "a=rtpmap:97 TELEPHONE-EVENT/16000\r\n",
                   -1,
                   "m=audio 41000 RTP/AVP 105 97",
                   {"a=rtpmap:97 TELEPHONE-EVENT/16000"}},
        // A dynamic codec without an rtpmap has no known rate: no events beside it.
        AnswerCase{"Unknown rate: none",
                   "c=IN IP4 127.0.0.1\r\nm=audio 15004 RTP/AVP 100 101\r\n"
                   "a=rtpmap:101 telephone-event/8000\r\n",
                   -1,
                   "m=audio 41000 RTP/AVP 100",
                   {}}),
    netphone::test::RowName{});

struct RateCase {
    const char* name;
    int payload;
    const char* encoding;
    int rate;
};

class SimSdpClockRateTest : public ::testing::TestWithParam<RateCase> {};

// An answer may bind the codec to a number of its own (RFC 3264 6.1): the m= line and the
// codec's rtpmap and fmtp lines carry it, its companions keep the offer's numbers.
TEST(SimSdpAnswerNumberTest, TheCodecTakesTheAnswersNumberAndItsCompanionsKeepTheirs) {
    const std::string answer = SimSdp::answer(kClientOffer, "127.0.0.1", 41000, 1, 18, true, 97);
    EXPECT_NE(answer.find("m=audio 41000 RTP/AVP 97 13 101\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("a=rtpmap:97 G729/8000\r\na=fmtp:97 annexb=no\r\n"), std::string::npos)
        << answer;
    EXPECT_EQ(answer.find(":18 "), std::string::npos) << answer;
    EXPECT_NE(answer.find("a=rtpmap:13 CN/8000\r\n"), std::string::npos) << answer;
    EXPECT_EQ(eventLinesOf(answer),
              (std::vector<std::string>{"a=rtpmap:101 telephone-event/8000", "a=fmtp:101 0-11"}));
}

TEST_P(SimSdpClockRateTest, IsTheRtpmapsElseTheStaticOne) {
    EXPECT_EQ(SimSdp::clockRate(GetParam().payload, GetParam().encoding), GetParam().rate);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, SimSdpClockRateTest,
    ::testing::Values(RateCase{"SILK", 105, "SILK/16000", 16000},
                      RateCase{"opus with channels", 111, "opus/48000/2", 48000},
                      RateCase{"PCMU static", 0, "", 8000}, RateCase{"G722 static", 9, "", 8000},
                      RateCase{"L16 static", 11, "", 44100},
                      RateCase{"DVI4 16 kHz static", 6, "", 16000},
                      RateCase{"dynamic without rtpmap", 96, "", 0},
                      RateCase{"no rate", 105, "SILK", 0},
                      RateCase{"rate not a number", 105, "SILK/x", 0}),
    netphone::test::RowName{});

}  // namespace
}  // namespace operator_sim
