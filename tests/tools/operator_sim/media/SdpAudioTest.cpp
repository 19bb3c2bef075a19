// Where the operator's RTP peer sends and with which codec, read from the call's SDP.
#include <gtest/gtest.h>

#include "tools/operator_sim/media/SdpAudio.h"

namespace operator_sim {
namespace {

// One row of the parse table: an SDP body and what SdpAudio::parse should give for it, with host,
// port and payloads compared only when parsed is true.
struct SdpCase {
    const char* name;
    const char* sdp;
    // Whether parse returns a value at all; the rows with no audio line, no address, a port that
    // is not a number or is past 65535, or no payload set it false.
    bool parsed;
    const char* host;
    int port;
    // The audio line's payload numbers in the order its m= line lists them, so {105, 18, 101} also
    // checks that the order is kept.
    std::vector<int> payloads;
};

class SdpAudioTest : public ::testing::TestWithParam<SdpCase> {};

TEST_P(SdpAudioTest, ReadsTheAudioStream) {
    const SdpCase& c = GetParam();
    const auto audio = SdpAudio::parse(c.sdp);
    // Stopping the row here keeps the dereferences below from running on an empty optional.
    ASSERT_EQ(audio.has_value(), c.parsed);
    // Rows expected not to parse end here, so their host, port and payloads are never compared.
    if (!audio) return;
    EXPECT_EQ(audio->host, c.host);
    EXPECT_EQ(audio->port, c.port);
    EXPECT_EQ(audio->payloads, c.payloads);
}

// Each row's name becomes the test's suffix, so names must stay valid test identifiers with no
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, SdpAudioTest,
    ::testing::Values(
        SdpCase{"SessionAddress",
                "v=0\r\nc=IN IP4 127.0.0.1\r\nm=audio 15004 RTP/AVP 105 18 101\r\n",
                true,
                "127.0.0.1",
                15004,
                {105, 18, 101}},
        // A media-level address wins over the session's.
        SdpCase{"MediaAddress",
                "v=0\r\nc=IN IP4 10.0.0.1\r\nm=audio 4000 RTP/AVP 18\r\nc=IN IP4 127.0.0.2\r\n",
                true,
                "127.0.0.2",
                4000,
                {18}},
        SdpCase{"Ipv6AndBareLineEnds",
                "c=IN IP6 ::1\nm=audio 5000 RTP/AVP 0\n",
                true,
                "::1",
                5000,
                {0}},
        // The video stream's address is not the audio's.
        SdpCase{"VideoFirst",
                "c=IN IP4 127.0.0.1\r\nm=video 6000 RTP/AVP 96\r\nc=IN IP4 10.9.9.9\r\n"
                "m=audio 7000 RTP/AVP 18\r\n",
                true,
                "127.0.0.1",
                7000,
                {18}},
        SdpCase{"NoAudio", "c=IN IP4 127.0.0.1\r\nm=video 6000 RTP/AVP 96\r\n", false, "", 0, {}},
        SdpCase{"NoAddress", "m=audio 7000 RTP/AVP 18\r\n", false, "", 0, {}},
        SdpCase{"PortNotANumber",
                "c=IN IP4 127.0.0.1\r\nm=audio 70x0 RTP/AVP 18\r\n",
                false,
                "",
                0,
                {}},
        SdpCase{"PortOutOfRange",
                "c=IN IP4 127.0.0.1\r\nm=audio 70000 RTP/AVP 18\r\n",
                false,
                "",
                0,
                {}},
        SdpCase{"NoPayload", "c=IN IP4 127.0.0.1\r\nm=audio 7000 RTP/AVP\r\n", false, "", 0, {}},
        // Payload numbers outside 0-127 are skipped, not cut.
        SdpCase{"OddPayloads",
                "c=IN IP4 127.0.0.1\r\nm=audio 7000 RTP/AVP 300 abc 18\r\n",
                true,
                "127.0.0.1",
                7000,
                {18}}),
    [](const auto& info) { return std::string(info.param.name); });

// The events the operator's peer sends and takes: the answer's at the codec's clock rate.
struct EventCase {
    const char* name;
    const char* sdp;
    // The payload number telephoneEventPayload() should return, or -1 when the audio stream has no
    // telephone events at its codec's clock rate.
    int telephoneEvents;
};

class SdpAudioEventTest : public ::testing::TestWithParam<EventCase> {};

TEST_P(SdpAudioEventTest, TelephoneEventsAtTheCodecsClockRate) {
    // Unlike the parse table, every row here must parse; the rows differ in their m= and rtpmap
    // lines.
    const auto audio = SdpAudio::parse(GetParam().sdp);
    ASSERT_TRUE(audio);
    // In G729StaticWithBothRates, 18 has no rtpmap yet the result is 101: the static G.729 number
    // counts at 8000 Hz, so the 8000 Hz events at 101 match and the 16000 Hz ones at 96 do not.
    EXPECT_EQ(audio->telephoneEventPayload(), GetParam().telephoneEvents);
}

// In EventsOfTheVideoStream, 101 is listed on the audio line but its rtpmap sits under the video
// line, so the audio stream has no events and the result is -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, SdpAudioEventTest,
    ::testing::Values(
        EventCase{"SilkAt16k",
                  "c=IN IP4 127.0.0.1\r\nm=audio 4000 RTP/AVP 105 96\r\n"
                  "a=rtpmap:105 SILK/16000\r\na=rtpmap:96 telephone-event/16000\r\n",
                  96},
        // Events at another rate than the codec's are not the call's.
        EventCase{"SilkWithOnly8kEvents",
                  "c=IN IP4 127.0.0.1\r\nm=audio 4000 RTP/AVP 105 101\r\n"
                  "a=rtpmap:105 SILK/16000\r\na=rtpmap:101 telephone-event/8000\r\n",
                  -1},
        EventCase{"G729StaticWithBothRates",
                  "c=IN IP4 127.0.0.1\r\nm=audio 4000 RTP/AVP 18 96 101\r\n"
                  "a=rtpmap:96 telephone-event/16000\r\na=rtpmap:101 telephone-event/8000\r\n",
                  101},
        EventCase{"NoEvents",
                  "c=IN IP4 127.0.0.1\r\nm=audio 4000 RTP/AVP 18\r\na=rtpmap:18 G729/8000\r\n", -1},
        // The rtpmap lines of another stream are not the audio's.
        EventCase{"EventsOfTheVideoStream",
                  "c=IN IP4 127.0.0.1\r\nm=video 6000 RTP/AVP 101\r\n"
                  "a=rtpmap:101 telephone-event/8000\r\nm=audio 4000 RTP/AVP 0 101\r\n",
                  -1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace operator_sim
