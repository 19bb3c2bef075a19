/*
 * Builds RTCP packets byte by byte (big-endian words, 24-byte report blocks, sender and receiver
 * reports whose header carries the block count and length) and feeds them to an RtcpReportTap,
 * then checks what it took from them. Incoming packets give the peer's report block about our
 * stream, the peer's sender info and the round trip; outgoing ones give the report we send. The
 * fixture sets our SSRC and the peer's before any packet. Tests that feed more than one case call
 * reset() between them so that no earlier figure carries over.
 */
#include "platform/voice/RtcpReportTap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using voice::RtcpReportTap;
using Bytes = std::vector<std::uint8_t>;

// Blocks are matched against the local SSRC and sender info against the remote one, so distinct
// values let the tests tell a stranger's figures from ours.
constexpr std::uint32_t kLocalSsrc = 0x11111111;
constexpr std::uint32_t kRemoteSsrc = 0x22222222;

// Most significant byte first, the network order RTCP uses.
void put32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Fields in the order they go on the wire; the SSRC defaults to ours, so a block counts unless a
// test points it elsewhere.
struct Block {
    std::uint32_t ssrc = kLocalSsrc;
    std::uint8_t fractionLost = 0;
    std::uint32_t cumulativeLost = 0;  // 24 bits as sent
    std::uint32_t highestSequence = 0;
    std::uint32_t jitter = 0;
    std::uint32_t lsr = 0;
    std::uint32_t dlsr = 0;
};

// 4 + 1 + 3 + 4 × 4 = 24 bytes; only the low 24 bits of cumulativeLost are sent.
void putBlock(Bytes& out, const Block& b) {
    put32(out, b.ssrc);
    out.push_back(b.fractionLost);
    out.push_back(static_cast<std::uint8_t>(b.cumulativeLost >> 16));
    out.push_back(static_cast<std::uint8_t>(b.cumulativeLost >> 8));
    out.push_back(static_cast<std::uint8_t>(b.cumulativeLost));
    put32(out, b.highestSequence);
    put32(out, b.jitter);
    put32(out, b.lsr);
    put32(out, b.dlsr);
}

// One RTCP packet with its header (version 2) and its length in words.
Bytes packet(std::uint8_t type, std::uint32_t senderSsrc, const Bytes& afterSsrc,
             const std::vector<Block>& blocks) {
    Bytes body;
    put32(body, senderSsrc);
    body.insert(body.end(), afterSsrc.begin(), afterSsrc.end());
    for (const Block& b : blocks) putBlock(body, b);
    // The length field is the packet's size in 32-bit words minus one, the 4-byte header included.
    // A receiver report with one block has a 4 + 24 = 28 byte body, so (28 + 4) / 4 − 1 = 7.
    const std::size_t words = (body.size() + 4) / 4 - 1;
    // 0x80 puts version 2 in the top two bits; the block count goes in the low bits.
    Bytes out{static_cast<std::uint8_t>(0x80 | blocks.size()), type,
              static_cast<std::uint8_t>(words >> 8), static_cast<std::uint8_t>(words)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Type 200: after the sender's SSRC come five words of sender info (NTP seconds, NTP fraction, RTP
// timestamp, packets and octets), then the blocks.
Bytes senderReport(std::uint32_t ssrc, std::uint32_t ntpSeconds, std::uint32_t ntpFraction,
                   std::uint32_t rtpTimestamp, const std::vector<Block>& blocks) {
    Bytes info;
    put32(info, ntpSeconds);
    put32(info, ntpFraction);
    put32(info, rtpTimestamp);
    put32(info, 100);   // packets sent
    put32(info, 1600);  // octets sent
    return packet(200, ssrc, info, blocks);
}

// Type 201: the blocks follow the sender's SSRC directly.
Bytes rtcpReportTapTestReceiverReport(std::uint32_t ssrc, const std::vector<Block>& blocks) {
    return packet(201, ssrc, {}, blocks);
}

Bytes compound(std::initializer_list<Bytes> packets) {
    Bytes out;
    for (const Bytes& p : packets) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class RtcpReportTapTest : public ::testing::Test {
protected:
    RtcpReportTapTest() {
        tap.setLocalSsrc(kLocalSsrc);
        // The peer starts as known; SenderInfoOfAStranger later sets it to 0 with false to show
        // sender info from any SSRC being taken.
        tap.setRemoteSsrc(kRemoteSsrc, true);
    }
    // By default neither relaxed nor timed; now is 0 unless a test needs a round trip.
    void incoming(const Bytes& data, bool relaxed = false, std::uint32_t now = 0) {
        tap.onIncomingAt(data.data(), data.size(), relaxed, now);
    }
    RtcpReportTap tap;
};

// LSR, DLSR and now are all in 1/65536 s. A DLSR of 0x8000 is half a second held at the peer, and
// now is 6554 units beyond LSR + DLSR, about 0.1 s, so the round trip comes out at 100 ms.
TEST_F(RtcpReportTapTest, PeerSenderReportGivesItsFiguresAndTheRoundTrip) {
    Block block;
    block.fractionLost = 26;
    block.cumulativeLost = 12;
    block.highestSequence = 0x00010203;
    block.jitter = 80;
    block.lsr = 0x00010000;
    block.dlsr = 0x00008000;  // half a second held at the peer
    // 6554/65536 s after the report went out and was held: 100 ms on the way.
    incoming(senderReport(kRemoteSsrc, 3900000000u, 0x80000000u, 4242, {block}), false,
             block.lsr + block.dlsr + 6554);

    const auto& peer = tap.peerReport();
    ASSERT_TRUE(peer.valid);
    EXPECT_EQ(peer.fractionLost, 26);
    EXPECT_EQ(peer.cumulativeLost, 12);
    EXPECT_EQ(peer.extendedHighestSequence, 0x00010203u);
    EXPECT_EQ(peer.jitter, 80u);
    EXPECT_EQ(tap.rttMs(), 100);
    const auto& sender = tap.peerSenderInfo();
    ASSERT_TRUE(sender.valid);
    EXPECT_EQ(sender.ntpSeconds, 3900000000u);
    EXPECT_EQ(sender.ntpFraction, 0x80000000u);
    EXPECT_EQ(sender.rtpTimestamp, 4242u);
    EXPECT_FALSE(tap.sentReport().valid) << "incoming reports are not ours";
}

TEST_F(RtcpReportTapTest, CumulativeLossIsATwentyFourBitSignedCount) {
    Block block;
    // Sign-extended from 24 bits, 0xFFFFFF is −1.
    block.cumulativeLost = 0xFFFFFF;  // more duplicates than losses: -1
    incoming(rtcpReportTapTestReceiverReport(kRemoteSsrc, {block}));
    ASSERT_TRUE(tap.peerReport().valid);
    EXPECT_EQ(tap.peerReport().cumulativeLost, -1);
    EXPECT_EQ(tap.rttMs(), -1) << "no LSR: no round trip";
}

TEST_F(RtcpReportTapTest, OnlyTheBlockAboutOurStreamCountsUnlessRelaxed) {
    Block other;
    other.ssrc = 0x33333333;
    other.fractionLost = 200;
    Block ours;
    ours.fractionLost = 7;
    const Bytes report = rtcpReportTapTestReceiverReport(kRemoteSsrc, {other, ours});

    // Strict, the block about the stranger (200) is passed over for the one about us (7).
    incoming(report);
    EXPECT_EQ(tap.peerReport().fractionLost, 7);

    tap.reset();
    incoming(report, true);
    EXPECT_EQ(tap.peerReport().fractionLost, 200) << "relaxed: the first block, whoever it is about";
}

TEST_F(RtcpReportTapTest, SenderInfoOfAStrangerIsIgnoredUnlessRelaxedOrThePeerIsUnknown) {
    const Bytes report = senderReport(0x44444444, 1, 2, 3, {});
    incoming(report);
    EXPECT_FALSE(tap.peerSenderInfo().valid);
    incoming(report, true);
    EXPECT_TRUE(tap.peerSenderInfo().valid);

    tap.reset();
    // With the peer unknown, sender info from any SSRC is taken, without relaxing.
    tap.setRemoteSsrc(0, false);
    incoming(report);
    EXPECT_TRUE(tap.peerSenderInfo().valid);
}

TEST_F(RtcpReportTapTest, EveryPacketOfACompoundIsReadUntilAMalformedOne) {
    Block first;
    first.fractionLost = 1;
    Block second;
    second.fractionLost = 2;
    Bytes badVersion = rtcpReportTapTestReceiverReport(kRemoteSsrc, {second});
    // Clearing the top two bits and setting 0x40 makes the version 1.
    badVersion[0] = static_cast<std::uint8_t>((badVersion[0] & 0x3F) | 0x40);  // version 1
    Bytes overlong = rtcpReportTapTestReceiverReport(kRemoteSsrc, {second});
    // Adding one to the low length byte claims one word more than the packet has.
    overlong[3] = static_cast<std::uint8_t>(overlong[3] + 1);  // one word past the end

    const struct {
        const char* name;
        Bytes data;
        int fractionLost;  // -1: no report read
    } cases[] = {
        {"two good packets: the last one wins",
         compound({rtcpReportTapTestReceiverReport(kRemoteSsrc, {first}), rtcpReportTapTestReceiverReport(kRemoteSsrc, {second})}), 2},
        {"a SDES-like packet between them is passed over",
         compound({rtcpReportTapTestReceiverReport(kRemoteSsrc, {first}), packet(202, kRemoteSsrc, {}, {}),
                   rtcpReportTapTestReceiverReport(kRemoteSsrc, {second})}),
         2},
        {"a wrong version stops the walk",
         compound({rtcpReportTapTestReceiverReport(kRemoteSsrc, {first}), badVersion}), 1},
        {"a packet of the wrong version alone", badVersion, -1},
        {"an overrunning packet is not read", overlong, -1},
        {"shorter than a header", Bytes{0x80, 201, 0}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tap.reset();
        incoming(c.data);
        if (c.fractionLost < 0) {
            EXPECT_FALSE(tap.peerReport().valid);
        } else {
            ASSERT_TRUE(tap.peerReport().valid);
            EXPECT_EQ(tap.peerReport().fractionLost, c.fractionLost);
        }
    }
}

TEST_F(RtcpReportTapTest, OutgoingReportsGiveTheDownlinkFigures) {
    Block sentByUs;
    sentByUs.ssrc = kRemoteSsrc;
    sentByUs.fractionLost = 51;
    sentByUs.jitter = 12;
    const Bytes report = compound({senderReport(kLocalSsrc, 1, 2, 3, {}),  // no block yet
                                   rtcpReportTapTestReceiverReport(kLocalSsrc, {sentByUs})});
    // Outgoing, the block about the remote stream is read as our own report. The sender report
    // before it has no block and leaves it unchanged, and the peer's report stays invalid.
    tap.onOutgoing(report.data(), report.size());
    ASSERT_TRUE(tap.sentReport().valid);
    EXPECT_EQ(tap.sentReport().fractionLost, 51);
    EXPECT_EQ(tap.sentReport().jitter, 12u);
    EXPECT_FALSE(tap.peerReport().valid);

    tap.reset();
    // Here the block sits after the five words of sender info, and is still found.
    const Bytes withSenderBlock = senderReport(kLocalSsrc, 1, 2, 3, {sentByUs});
    tap.onOutgoing(withSenderBlock.data(), withSenderBlock.size());
    EXPECT_EQ(tap.sentReport().fractionLost, 51) << "the block after the sender info";
}

}  // namespace
