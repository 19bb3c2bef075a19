// Offer/answer: codec matching, stream matching, directions and keys, both ways.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/RowNames.h"
#include "tests/voip/signalling/sal/SalTestSupport.h"
#include "voip/signalling/sal/OfferAnswer.h"
#include "voip/signalling/sal/SdpConversion.h"

using namespace saltest;

namespace {

// What the call core offers: SILK, G.729 without annex B, telephone events.
SalPayloadList local_codecs() {
    // Later expectations depend on this order: SILK first, then G.729 with our annexb=no, then
    // events.
    SalPayloadList list;
    list.push_back(payload(105, "SILK", 16000));
    list.push_back(payload(18, "G729", 8000, 1, "annexb=no"));
    list.push_back(payload(101, "telephone-event", 8000, 1, "0-11"));
    return list;
}

// The local side's session and stream values (address, ids, bandwidth 80, port 7078, ptime 20,
// stream bandwidth 40) differ from the remote's, so a test can tell which side a negotiated field
// came from.
SalMediaDescription local_description(SalStreamDir dir = SalStreamSendRecv) {
    SalMediaDescription md;
    md.addr = "192.168.1.20";
    md.username = "me";
    md.session_id = 11;
    md.session_ver = 12;
    md.bandwidth = 80;
    md.nstreams = 1;
    md.streams[0] = audio_stream(local_codecs(), 7078, SalProtoRtpAvp, dir);
    md.streams[0].addr = "192.168.1.20";
    md.streams[0].ptime = 20;
    md.streams[0].bandwidth = 40;
    return md;
}

SalMediaDescription remote_description(SalPayloadList payloads,
                                       SalStreamDir dir = SalStreamSendRecv, int port = 30000) {
    SalMediaDescription md;
    md.addr = "10.20.30.40";
    md.bandwidth = 64;
    md.nstreams = 1;
    md.streams[0] = audio_stream(std::move(payloads), port, SalProtoRtpAvp, dir);
    md.streams[0].addr = "10.20.30.41";
    md.streams[0].ptime = 30;
    md.streams[0].bandwidth = 33;
    return md;
}

// True only when every bit in wanted is set, so passing CAN_RECV|CAN_SEND demands both directions.
bool flags(const PayloadType& pt, int wanted) { return (pt.flags & wanted) == wanted; }

}  // namespace

TEST(MatchPayloads, G729AnnexAOfferIsAnsweredAsG729) {
    // A remote G729A is matched by our G729 and answered under our name "G729". The second check
    // shows the match is one-way.
    const SalPayloadList result =
        oa_match_payloads(local_codecs(), codecs({{18, "G729A", 8000}}), false, true);
    EXPECT_EQ(describe(result), (std::vector<std::string>{"18 G729/8000"}));
    // The reverse is no match: a G729A codec of ours does not answer plain G.729.
    SalPayloadList annexA;
    annexA.push_back(payload(18, "G729A", 8000));
    EXPECT_TRUE(oa_match_payloads(annexA, codecs({{18, "G729", 8000}}), false, true).empty());
}

// With oneMatchingCodec true, only the first matched voice codec is kept, plus telephone events;
// with false, SILK follows in the remote's order. The remote wrote "silk", yet the result carries
// our "SILK".
TEST(MatchPayloads, OneMatchingCodecKeepsTheFirstPlusTelephoneEvents) {
    struct Case {
        bool oneMatchingCodec;
        std::vector<std::string> expected;
    };
    for (const Case& c :
         {Case{true, {"18 G729/8000", "101 telephone-event/8000"}},
          Case{false, {"18 G729/8000", "105 SILK/16000", "101 telephone-event/8000"}}}) {
        const SalPayloadList remote = codecs({{18, "G729", 8000, 1, "annexb=yes"},
                                              {105, "silk", 16000},
                                              {101, "telephone-event", 8000, 1, "0-15"}});
        const SalPayloadList result =
            oa_match_payloads(local_codecs(), remote, false, c.oneMatchingCodec);
        EXPECT_EQ(describe(result), c.expected) << c.oneMatchingCodec;
        // Our type under the peer's parameters, ready both ways.
        EXPECT_STREQ(result[0].send_fmtp, "annexb=yes");
        EXPECT_STREQ(result[0].recv_fmtp, "annexb=no");
        EXPECT_TRUE(flags(result[0], PAYLOAD_TYPE_FLAG_CAN_RECV | PAYLOAD_TYPE_FLAG_CAN_SEND));
        if (!c.oneMatchingCodec) {
            EXPECT_STREQ(result[1].mime_type, "SILK");
        }
    }
}

TEST(MatchPayloads, ClockRateMustMatchAndUnmatchedAreLogged) {
    LogCapture log;
    // Equal names are not enough: SILK/24000 finds no match against our SILK/16000. Each unmatched
    // remote codec is logged as "No match for name/rate".
    const SalPayloadList result = oa_match_payloads(
        local_codecs(), codecs({{104, "SILK", 24000}, {0, "PCMU", 8000}, {105, "SILK", 16000}}),
        false, false);
    EXPECT_EQ(describe(result), (std::vector<std::string>{"105 SILK/16000"}));
    EXPECT_TRUE(log.any("No match for SILK/24000"));
    EXPECT_TRUE(log.any("No match for PCMU/8000"));
}

TEST(MatchPayloads, AnswerWithOtherNumberKeepsOursForReceiving) {
    LogCapture log;
    // Reading an answer (third argument true) where the peer put SILK at 97, 97 is both sent and
    // received. Our 105 SILK follows, receive-only. Then G.729 is added receive-only "for
    // compatibility", and the events follow.
    const SalPayloadList result =
        oa_match_payloads(local_codecs(), codecs({{97, "SILK", 16000}}), true, false);
    EXPECT_EQ(describe(result),
              (std::vector<std::string>{"97 SILK/16000", "105 SILK/16000", "18 G729/8000",
                                        "101 telephone-event/8000"}));
    EXPECT_TRUE(flags(result[0], PAYLOAD_TYPE_FLAG_CAN_SEND | PAYLOAD_TYPE_FLAG_CAN_RECV));
    EXPECT_TRUE(flags(result[1], PAYLOAD_TYPE_FLAG_CAN_RECV));
    EXPECT_FALSE(flags(result[1], PAYLOAD_TYPE_FLAG_CAN_SEND));
    EXPECT_FALSE(flags(result[2], PAYLOAD_TYPE_FLAG_CAN_SEND));
    EXPECT_TRUE(
        log.any("For payload type SILK, proposed number was 105 but the remote phone answered 97"));
    EXPECT_TRUE(log.any("Adding G729/8000 for compatibility, just in case."));
}

// One parameter row: the answer to read back, the receivable encodings per number, and the ordered
// sendable entries.
struct AnswerNumbersCase {
    const char* name;
    SalPayloadList answer;
    // Every number the result lets us receive, with each encoding it binds there.
    std::map<int, std::set<std::string>> received;
    std::vector<std::string> sent;  // what the result lets us send, in its order
};

// What we read comes under the numbers we offered, by our own rtpmap; what we send goes under
// the answer's. An answer that moves one encoding onto a number we gave another must not bind
// that number to both for receiving: it reads as what we offered there.
class AnswerNumbers : public ::testing::TestWithParam<AnswerNumbersCase> {};

TEST_P(AnswerNumbers, ReceiveAtOursSendAtTheirs) {
    const AnswerNumbersCase& c = GetParam();
    // The third argument is true, so these are answers to our offer, matched with one matching
    // codec off.
    const SalPayloadList result = oa_match_payloads(local_codecs(), c.answer, true, false);
    std::map<int, std::set<std::string>> received;
    std::vector<std::string> sent;
    // Each result entry is sorted by its direction flags; an entry with both flags appears in both
    // collections.
    for (const auto& pt : result) {
        const std::string encoding =
            std::string(payload_type_mime(*pt)) + "/" + std::to_string(pt->clock_rate);
        if (flags(*pt, PAYLOAD_TYPE_FLAG_CAN_RECV))
            received[payload_type_number(*pt)].insert(encoding);
        if (flags(*pt, PAYLOAD_TYPE_FLAG_CAN_SEND))
            sent.push_back(std::to_string(payload_type_number(*pt)) + " " + encoding);
    }
    EXPECT_EQ(received, c.received);
    EXPECT_EQ(sent, c.sent);
}

// In the swapped case, 101 and 105 are still received as what we offered there, while sending
// follows the answer's numbers. Our G.729 at 18 is receivable in every case.
INSTANTIATE_TEST_SUITE_P(
    Numbers, AnswerNumbers,
    ::testing::Values(
        AnswerNumbersCase{
            "same numbers",
            codecs({{105, "SILK", 16000}, {101, "telephone-event", 8000}}),
            {{105, {"SILK/16000"}}, {101, {"telephone-event/8000"}}, {18, {"G729/8000"}}},
            {"105 SILK/16000", "101 telephone-event/8000"}},
        AnswerNumbersCase{
            "swapped numbers",
            codecs({{101, "SILK", 16000}, {105, "telephone-event", 8000}}),
            {{105, {"SILK/16000"}}, {101, {"telephone-event/8000"}}, {18, {"G729/8000"}}},
            {"101 SILK/16000", "105 telephone-event/8000"}},
        // A number we gave nothing is read as well, for far ends that send under their own.
        AnswerNumbersCase{"codec at a number of its own",
                          codecs({{97, "SILK", 16000}, {101, "telephone-event", 8000}}),
                          {{97, {"SILK/16000"}},
                           {105, {"SILK/16000"}},
                           {101, {"telephone-event/8000"}},
                           {18, {"G729/8000"}}},
                          {"97 SILK/16000", "101 telephone-event/8000"}},
        // The answer leaves out SILK and puts events at its number: 105 still reads as the
        // SILK we offered there.
        AnswerNumbersCase{
            "events at our codec's number",
            codecs({{18, "G729", 8000}, {105, "telephone-event", 8000}}),
            {{18, {"G729/8000"}}, {101, {"telephone-event/8000"}}, {105, {"SILK/16000"}}},
            {"18 G729/8000", "105 telephone-event/8000"}}),
    netphone::test::RowName{});

TEST(MatchPayloads, InputsStayUntouched) {
    // The call must leave the local list unchanged: SILK keeps 105, gains no send fmtp and no
    // direction flags, even though the result sets all of these.
    const SalPayloadList local = local_codecs();
    const SalPayloadList remote = codecs({{97, "SILK", 16000, 1, "x=1"}});
    oa_match_payloads(local, remote, true, true);
    EXPECT_EQ(payload_type_number(local[0]), 105);
    EXPECT_EQ(local[0].send_fmtp, nullptr);
    EXPECT_EQ(local[0].flags & (PAYLOAD_TYPE_FLAG_CAN_RECV | PAYLOAD_TYPE_FLAG_CAN_SEND), 0);
}

TEST(MatchCrypto, KeysAndTagsByDirection) {
    // Remote entries are scanned in order. R0's suite has no local counterpart, so REMOTE80
    // matches our LOCAL80 and the call returns 1.
    std::array<SalSrtpCryptoAttribute, kSalMaxCrypto> local{};
    local[0] = {7, SalCryptoAesCm128HmacSha1_32, "LOCAL32"};
    local[1] = {8, SalCryptoAesCm128HmacSha1_80, "LOCAL80"};
    std::array<SalSrtpCryptoAttribute, kSalMaxCrypto> remote{};
    remote[0] = {1, SalCryptoAes128NoAuth, "R0"};
    remote[1] = {2, SalCryptoAesCm128HmacSha1_80, "REMOTE80"};

    SalSrtpCryptoAttribute result;
    std::uint32_t localTag = 0;
    // With true, the result holds our key and the remote's tag 2, and localTag receives our tag 8.
    ASSERT_EQ(oa_match_crypto(local, remote, result, localTag, true), 1);
    EXPECT_EQ(result.algo, SalCryptoAesCm128HmacSha1_80);
    EXPECT_EQ(result.master_key, "LOCAL80");
    EXPECT_EQ(result.tag, 2u);
    EXPECT_EQ(localTag, 8u);

    // With false, the key is the remote's and the tag is ours, 8.
    ASSERT_EQ(oa_match_crypto(local, remote, result, localTag, false), 1);
    EXPECT_EQ(result.master_key, "REMOTE80");
    EXPECT_EQ(result.tag, 8u);

    // The first entry without suite ends the remote list.
    remote[1].algo = SalCryptoNone;
    // R3 would match LOCAL32, but the empty entry before it ends the scan, so nothing matches.
    remote[2] = {3, SalCryptoAesCm128HmacSha1_32, "R3"};
    EXPECT_EQ(oa_match_crypto(local, remote, result, localTag, true), 0);
}

// Every row of the direction table, for both sides.
TEST(Directions, TableBothWays) {
    const SalStreamDir R = SalStreamSendRecv, S = SalStreamSendOnly, V = SalStreamRecvOnly,
                       I = SalStreamInactive;
    struct Row {
        SalStreamDir local, remote, outgoing, incoming;
    };
    // The two functions differ only where both sides ask for the same one-way direction. S with S,
    // or V with V, keeps the local direction outgoing but gives Inactive incoming. Anything with
    // Inactive gives Inactive.
    const Row rows[] = {
        {R, R, R, R}, {R, S, V, V}, {R, V, S, S}, {R, I, I, I}, {S, R, S, S}, {S, V, S, S},
        {S, S, S, I}, {S, I, I, I}, {V, R, V, V}, {V, S, V, V}, {V, V, V, I}, {V, I, I, I},
        {I, R, I, I}, {I, S, I, I}, {I, V, I, I}, {I, I, I, I},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "local " << row.local << " remote " << row.remote);
        EXPECT_EQ(oa_outgoing_direction(row.local, row.remote), row.outgoing);
        EXPECT_EQ(oa_incoming_direction(row.local, row.remote), row.incoming);

        // And through the whole negotiation.
        SalMediaDescription result;
        // One G.729 entry on each side keeps the stream alive, so the direction reached through
        // full negotiation can be compared with the table.
        oa_negotiate_outgoing(local_description(row.local),
                              remote_description(codecs({{18, "G729", 8000}}), row.remote), result);
        EXPECT_EQ(result.streams[0].dir, row.outgoing);
        oa_negotiate_incoming(local_description(row.local),
                              remote_description(codecs({{18, "G729", 8000}}), row.remote), result,
                              true);
        EXPECT_EQ(result.streams[0].dir, row.incoming);
    }
}

TEST(NegotiateIncoming, AnswerCarriesOurAddressAndTheMatchedCodecs) {
    // The answer takes the session fields and the stream address, port, ptime and bandwidth from
    // our description. The codecs come from matching with one matching codec, so SILK is dropped.
    const SalMediaDescription local = local_description();
    const SalMediaDescription remote = remote_description(
        codecs({{18, "G729", 8000}, {105, "SILK", 16000}, {101, "telephone-event", 8000}}));
    SalMediaDescription answer;
    ASSERT_EQ(oa_negotiate_incoming(local, remote, answer, true), 0);
    EXPECT_EQ(answer.nstreams, 1);
    EXPECT_EQ(answer.addr, "192.168.1.20");
    EXPECT_EQ(answer.username, "me");
    EXPECT_EQ(answer.bandwidth, 80);
    EXPECT_EQ(answer.session_id, 11u);
    EXPECT_EQ(answer.session_ver, 12u);
    const SalStreamDescription& stream = answer.streams[0];
    EXPECT_EQ(describe(stream.payloads),
              (std::vector<std::string>{"18 G729/8000", "101 telephone-event/8000"}));
    EXPECT_EQ(stream.port, 7078);
    EXPECT_EQ(stream.addr, "192.168.1.20");
    EXPECT_EQ(stream.ptime, 20);
    EXPECT_EQ(stream.bandwidth, 40);

    // The answer prints as SDP the peer can read.
    auto text = sal_media_description_to_sdp_text(answer);
    ASSERT_TRUE(text);
    // The SDP must list 18 and 101 and print our annexb=no for 18, the parameters we receive with.
    EXPECT_NE(text->find("m=audio 7078 RTP/AVP 18 101\r\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("a=fmtp:18 annexb=no\r\n"), std::string::npos) << *text;
}

// The stream count is kept in every case, but the port is 0 when only telephone events match, when
// nothing matches, or when the peer's port was 0.
TEST(NegotiateIncoming, StreamsThatCannotCarryVoiceGetPortZero) {
    struct Case {
        const char* what;
        SalPayloadList offered;
        int remotePort;
    };
    Case cases[] = {
        {"only telephone events match", codecs({{0, "PCMU", 8000}, {101, "telephone-event", 8000}}),
         30000},
        {"nothing matches", codecs({{0, "PCMU", 8000}}), 30000},
        {"the peer refused the stream", codecs({{18, "G729", 8000}}), 0},
    };
    // The cases are not const because each offered list is moved into the remote description.
    for (Case& c : cases) {
        SalMediaDescription answer;
        oa_negotiate_incoming(
            local_description(),
            remote_description(std::move(c.offered), SalStreamSendRecv, c.remotePort), answer,
            true);
        EXPECT_EQ(answer.nstreams, 1) << c.what;
        EXPECT_EQ(answer.streams[0].port, 0) << c.what;
    }
}

// A plain offer is answered from our plain stream at 7078 even though a secure one exists.
TEST(NegotiateIncoming, PlainOfferPrefersPlainStreamThenSecureOne) {
    SalMediaDescription local = local_description();
    local.nstreams = 2;
    local.streams[1] = audio_stream(codecs({{18, "G729", 8000}}), 7090, SalProtoRtpSavp);
    local.streams[1].crypto[0] = {5, SalCryptoAesCm128HmacSha1_80, std::string(40, 'L')};

    SalMediaDescription answer;
    oa_negotiate_incoming(local, remote_description(codecs({{18, "G729", 8000}})), answer, true);
    EXPECT_EQ(answer.streams[0].port, 7078);

    // Without a plain stream of ours the secure one answers the plain offer, as plain RTP.
    local.streams[0] = local.streams[1];
    local.nstreams = 1;
    oa_negotiate_incoming(local, remote_description(codecs({{18, "G729", 8000}})), answer, true);
    EXPECT_EQ(answer.streams[0].port, 7090);
    EXPECT_EQ(answer.streams[0].proto, SalProtoRtpAvp);
    EXPECT_EQ(answer.streams[0].crypto[0].algo, SalCryptoNone);
}

// When both sides are secure, the answer carries our key, the remote's tag 9 in crypto[0].tag and
// our tag 5 in crypto_local_tag.
TEST(NegotiateIncoming, SecureOfferNeedsACommonSuite) {
    SalMediaDescription local = local_description();
    local.streams[0].proto = SalProtoRtpSavp;
    local.streams[0].crypto[0] = {5, SalCryptoAesCm128HmacSha1_80, std::string(40, 'L')};
    SalMediaDescription remote = remote_description(codecs({{18, "G729", 8000}}));
    remote.streams[0].proto = SalProtoRtpSavp;
    remote.streams[0].crypto[0] = {9, SalCryptoAesCm128HmacSha1_80, std::string(40, 'R')};

    SalMediaDescription answer;
    oa_negotiate_incoming(local, remote, answer, true);
    EXPECT_EQ(answer.streams[0].port, 7078);
    EXPECT_EQ(answer.streams[0].crypto[0].master_key, std::string(40, 'L'));
    EXPECT_EQ(answer.streams[0].crypto[0].tag, 9u);
    EXPECT_EQ(answer.streams[0].crypto_local_tag, 5u);

    // With no suite in common, the stream is declined with port 0.
    remote.streams[0].crypto[0].algo = SalCryptoAesCm128HmacSha1_32;
    oa_negotiate_incoming(local, remote, answer, true);
    EXPECT_EQ(answer.streams[0].port, 0);
}

// Three remote streams against our two: the test expects an answer of two streams. The text stream
// with an unknown protocol is declined (port 0, Inactive) but keeps its type, typeother and
// protocol, and it is logged. The result must still print as SDP.
TEST(NegotiateIncoming, MoreRemoteStreamsThanOursAndUnknownProtocols) {
    LogCapture log;
    SalMediaDescription local = local_description();
    local.nstreams = 2;
    local.streams[1] = audio_stream(codecs({{120, "VP8", 90000}}), 9078);
    local.streams[1].type = SalVideo;

    SalMediaDescription remote = remote_description(codecs({{18, "G729", 8000}}));
    remote.nstreams = 3;
    remote.streams[1] = audio_stream(codecs({{98, "t140", 1000}}), 5000, SalProtoUnknown);
    remote.streams[1].type = SalOther;
    remote.streams[1].typeother = "text";
    remote.streams[2] = audio_stream(codecs({{120, "VP8", 90000}}), 9000);
    remote.streams[2].type = SalVideo;

    SalMediaDescription answer;
    oa_negotiate_incoming(local, remote, answer, true);
    EXPECT_EQ(answer.nstreams, 2);
    EXPECT_EQ(answer.streams[0].port, 7078);
    EXPECT_EQ(answer.streams[1].port, 0);
    EXPECT_EQ(answer.streams[1].dir, SalStreamInactive);
    EXPECT_EQ(answer.streams[1].type, SalOther);
    EXPECT_EQ(answer.streams[1].typeother, "text");
    EXPECT_EQ(answer.streams[1].proto, SalProtoUnknown);
    EXPECT_TRUE(log.any("Unknown protocol for mline 1, declining"));
    EXPECT_TRUE(sal_media_description_to_sdp_text(answer).has_value());
}

// Outgoing results take the answerer's session address and bandwidth, and its stream address,
// port, ptime and bandwidth.
TEST(NegotiateOutgoing, ResultTakesTheAnswerersParameters) {
    const SalMediaDescription local = local_description();
    const SalMediaDescription remote =
        remote_description(codecs({{18, "G729", 8000}, {101, "telephone-event", 8000}}));
    SalMediaDescription result;
    ASSERT_EQ(oa_negotiate_outgoing(local, remote, result), 0);
    EXPECT_EQ(result.nstreams, 1);
    EXPECT_EQ(result.addr, "10.20.30.40");
    EXPECT_EQ(result.bandwidth, 64);
    const SalStreamDescription& stream = result.streams[0];
    EXPECT_EQ(stream.addr, "10.20.30.41");
    EXPECT_EQ(stream.port, 30000);
    EXPECT_EQ(stream.ptime, 30);
    EXPECT_EQ(stream.bandwidth, 33);
    // The answered codecs first, then ours kept for receiving.
    EXPECT_EQ(
        describe(stream.payloads),
        (std::vector<std::string>{"18 G729/8000", "101 telephone-event/8000", "105 SILK/16000"}));
}

// Our video stream has no counterpart in the answer, so it is dropped from the result and logged
// with its index.
TEST(NegotiateOutgoing, StreamsWithoutCounterpartOrVoiceAreDropped) {
    LogCapture log;
    SalMediaDescription local = local_description();
    local.nstreams = 2;
    local.streams[1] = audio_stream(codecs({{120, "VP8", 90000}}), 9078);
    local.streams[1].type = SalVideo;
    SalMediaDescription result;

    oa_negotiate_outgoing(local, remote_description(codecs({{18, "G729", 8000}})), result);
    EXPECT_EQ(result.nstreams, 1);
    EXPECT_TRUE(log.any("No matching stream for 1"));

    // A remote port of 0 gives port 0 and an empty payload list.
    oa_negotiate_outgoing(local_description(),
                          remote_description(codecs({{18, "G729", 8000}}), SalStreamSendRecv, 0),
                          result);
    EXPECT_EQ(result.streams[0].port, 0);
    EXPECT_TRUE(result.streams[0].payloads.empty());

    // An answer with only telephone events: our codecs are added for receiving after them,
    // but the first is no voice codec, so nothing can be sent.
    oa_negotiate_outgoing(local_description(),
                          remote_description(codecs({{101, "telephone-event", 8000}})), result);
    EXPECT_EQ(result.streams[0].port, 0);
}

// Outgoing crypto uses the remote's key with our tag 5, the mirror image of the incoming case.
TEST(NegotiateOutgoing, SecureAnswerUsesTheirKeyAndOurTag) {
    SalMediaDescription local = local_description();
    local.streams[0].proto = SalProtoRtpSavp;
    local.streams[0].crypto[0] = {5, SalCryptoAesCm128HmacSha1_80, std::string(40, 'L')};
    SalMediaDescription remote = remote_description(codecs({{18, "G729", 8000}}));
    remote.streams[0].proto = SalProtoRtpSavp;
    remote.streams[0].crypto[0] = {1, SalCryptoAesCm128HmacSha1_80, std::string(40, 'R')};
    SalMediaDescription result;
    oa_negotiate_outgoing(local, remote, result);
    EXPECT_EQ(result.streams[0].port, 30000);
    EXPECT_EQ(result.streams[0].crypto[0].master_key, std::string(40, 'R'));
    EXPECT_EQ(result.streams[0].crypto[0].tag, 5u);

    // With mismatched suites the outgoing stream is also declined with port 0.
    remote.streams[0].crypto[0].algo = SalCryptoAesCm128HmacSha1_32;
    oa_negotiate_outgoing(local, remote, result);
    EXPECT_EQ(result.streams[0].port, 0);
}

TEST(NegotiateBothWays, OfferThroughSdpAndBack) {
    // Our offer goes out as SDP, the peer's side answers it, and we read the answer back.
    const SalMediaDescription ours = local_description();
    // Our offer is printed and parsed back, so the peer negotiates against what SDP text actually
    // carries.
    auto offerText = sal_media_description_to_sdp_text(ours);
    ASSERT_TRUE(offerText);
    auto offer = sal_media_description_from_sdp_text(*offerText);
    ASSERT_TRUE(offer);

    SalMediaDescription peer =
        remote_description(codecs({{18, "G729", 8000}, {101, "telephone-event", 8000}}));
    SalMediaDescription peerAnswer;
    // The peer acts as answerer: its description is the local side and our parsed offer is the
    // remote one.
    oa_negotiate_incoming(peer, *offer, peerAnswer, true);
    auto answerText = sal_media_description_to_sdp_text(peerAnswer);
    ASSERT_TRUE(answerText);
    auto answer = sal_media_description_from_sdp_text(*answerText);
    ASSERT_TRUE(answer);

    SalMediaDescription result;
    // The parsed answer must give the peer's stream address and port, with G.729 first.
    oa_negotiate_outgoing(ours, *answer, result);
    EXPECT_EQ(result.streams[0].port, 30000);
    EXPECT_EQ(result.streams[0].addr, "10.20.30.41");
    EXPECT_STREQ(result.streams[0].payloads[0].mime_type, "G729");
}

namespace {

// What the call core offers with comfort noise: the codecs, then comfort noise and telephone
// events at each of their rates.
SalMediaDescription local_description_with_comfort_noise() {
    // Comfort noise and events are offered at both 16000 and 8000, so rate matching must pick the
    // 8000 entries beside G.729.
    SalMediaDescription md = local_description();
    md.streams[0].payloads = codecs({{105, "SILK", 16000},
                                     {18, "G729", 8000, 1, "annexb=no"},
                                     {98, "CN", 16000},
                                     {13, "CN", 8000},
                                     {96, "telephone-event", 16000, 1, "0-11"},
                                     {101, "telephone-event", 8000, 1, "0-11"}});
    return md;
}

// One parameter row: the offered codecs, the expected answer list, and whether the answer keeps a
// port.
struct ComfortNoiseOfferCase {
    const char* name;
    SalPayloadList offered;
    std::vector<std::string> answered;  // with one matching codec, as the core answers
    bool carriesVoice;                  // a port in the answer
};

class ComfortNoiseOfferTest : public ::testing::TestWithParam<ComfortNoiseOfferCase> {};

}  // namespace

// Comfort noise goes beside the one codec an answer keeps, never in its place, and never
// carries a stream alone.
TEST_P(ComfortNoiseOfferTest, GoesBesideTheOneCodec) {
    // The offer's order is kept, so CN may come before the codec. When no voice codec matches, CN
    // and events are still listed, but the port is 0.
    const ComfortNoiseOfferCase& c = GetParam();
    SalMediaDescription answer;
    ASSERT_EQ(oa_negotiate_incoming(local_description_with_comfort_noise(),
                                    remote_description(c.offered), answer, true),
              0);
    EXPECT_EQ(describe(answer.streams[0].payloads), c.answered);
    EXPECT_EQ(answer.streams[0].port, c.carriesVoice ? 7078 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Offers, ComfortNoiseOfferTest,
    ::testing::Values(
        ComfortNoiseOfferCase{"after the codecs",
                              codecs({{18, "G729", 8000},
                                      {105, "SILK", 16000},
                                      {13, "CN", 8000},
                                      {101, "telephone-event", 8000}}),
                              {"18 G729/8000", "13 CN/8000", "101 telephone-event/8000"},
                              true},
        ComfortNoiseOfferCase{"before the codec",
                              codecs({{13, "CN", 8000}, {18, "G729", 8000}}),
                              {"13 CN/8000", "18 G729/8000"},
                              true},
        ComfortNoiseOfferCase{
            "with no codec of ours",
            codecs({{0, "PCMU", 8000}, {13, "CN", 8000}, {101, "telephone-event", 8000}}),
            {"13 CN/8000", "101 telephone-event/8000"},
            false}),
    netphone::test::RowName{});

// Our offer's comfort noise is agreed for sending only where the answer kept it; otherwise
// it stays ours for receiving, and an answer of comfort noise alone carries no voice.
TEST(NegotiateOutgoing, ComfortNoiseIsSentOnlyWhereTheAnswerKeptIt) {
    // CN at 13 is marked sendable only when the answer kept it. CN answered alone is sendable yet
    // leaves port 0, because no voice codec remains.
    const SalMediaDescription local = local_description_with_comfort_noise();
    struct Case {
        const char* what;
        SalPayloadList answered;
        bool sendsComfortNoise;
        int port;
    };
    Case cases[] = {
        {"kept", codecs({{18, "G729", 8000}, {13, "CN", 8000}, {101, "telephone-event", 8000}}),
         true, 30000},
        {"dropped", codecs({{18, "G729", 8000}, {101, "telephone-event", 8000}}), false, 30000},
        {"alone", codecs({{13, "CN", 8000}}), true, 0},
    };
    for (Case& c : cases) {
        SalMediaDescription result;
        ASSERT_EQ(oa_negotiate_outgoing(local, remote_description(std::move(c.answered)), result),
                  0);
        const SalStreamDescription& stream = result.streams[0];
        // Every case expects our 8000 Hz CN in the result, at least for receiving, so the lookup
        // is asserted before its flags are read.
        const PayloadType* comfortNoise = stream.payloads.findByNumber(13);
        ASSERT_NE(comfortNoise, nullptr) << c.what;
        EXPECT_EQ(flags(*comfortNoise, PAYLOAD_TYPE_FLAG_CAN_SEND), c.sendsComfortNoise) << c.what;
        EXPECT_EQ(stream.port, c.port) << c.what;
    }
}
