/*
 * Tests the compact RTP header codec directly on byte buffers. compress_rtp_header replaces a
 * 12-byte RTP header with 4 bytes that carry a payload-type index, a counter and a 14-bit
 * timestamp delta, and expand_compact_rtp_header rebuilds a 12-byte header in place, so the buffer
 * needs spare room past the packet. A CompactSenderState carries the counter and base timestamp
 * from one packet to the next, and a CompactReceiverState carries the numbering between arrivals,
 * so each stream must pass through one state object in order. The stream tests push thousands of
 * packets through one sender, then drop, reorder or repeat them, and check that every expanded
 * sequence number and timestamp matches the packet's place in the sent stream. The last test
 * covers the RTCP SSRC checks that packet mode relaxes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "voip/media/CompactRtpHeader.h"

namespace qx_media_engine {
namespace {

// kSsrc goes into every built packet, while kExpansionSsrc is what the receiver writes into
// rebuilt headers, because the 4-byte compact header carries no SSRC.
constexpr std::uint32_t kSsrc = 0x11223344;
constexpr std::uint32_t kExpansionSsrc = 0x12345678;

using Bytes = std::vector<std::uint8_t>;

// Payload byte i is fill + i, so the first payload byte identifies the packet when the fill
// differs per packet, as sendStream arranges.
Bytes compactRtpHeaderTestRtpPacket(std::uint8_t payloadType, std::uint16_t sequence, std::uint32_t timestamp,
                std::size_t payloadSize, std::uint8_t fill = 0x5A) {
    Bytes p(kRtpHeaderSize + payloadSize, fill);
    p[0] = 0x80;
    p[1] = payloadType;
    p[2] = static_cast<std::uint8_t>(sequence >> 8);
    p[3] = static_cast<std::uint8_t>(sequence);
    for (int i = 0; i < 4; ++i) {
        p[4 + i] = static_cast<std::uint8_t>(timestamp >> (24 - 8 * i));
        p[8 + i] = static_cast<std::uint8_t>(kSsrc >> (24 - 8 * i));
    }
    for (std::size_t i = 0; i < payloadSize; ++i) p[kRtpHeaderSize + i] = static_cast<std::uint8_t>(fill + i);
    return p;
}

std::uint16_t sequenceOf(const Bytes& p) { return static_cast<std::uint16_t>(p[2] << 8 | p[3]); }
std::uint32_t read32(const Bytes& p, std::size_t at) {
    return static_cast<std::uint32_t>(p[at]) << 24 | p[at + 1] << 16 | p[at + 2] << 8 | p[at + 3];
}
// The 14-bit timestamp delta is the low 6 bits of byte 2 plus all of byte 3; the top two bits of
// byte 2 are the counter's lowest bits.
std::uint32_t deltaOf(const Bytes& compact) { return (compact[2] & 0x3Fu) << 8 | compact[3]; }

// Compresses a packet; the buffer keeps its size so it can be expanded again in place.
Bytes compress(CompactSenderState& sender, Bytes packet) {
    // A successful compression returns 4 here and shortens the length by 8 (72 → 64 for a 60-byte
    // payload), with the payload then starting right after the 4-byte header.
    std::size_t length = packet.size();
    EXPECT_EQ(compress_rtp_header(sender, packet.data(), length), 4);
    packet.resize(length);
    return packet;
}

// Expands a received compact packet in a buffer with room to grow.
Bytes expand(CompactReceiverState& receiver, Bytes packet) {
    // The buffer gets kCompactGrowth spare bytes and its full size is passed as the capacity; the
    // length then grows by the header difference (24 → 32 for a 20-byte payload).
    std::size_t length = packet.size();
    packet.resize(length + kCompactGrowth);
    EXPECT_EQ(expand_compact_rtp_header(receiver, packet.data(), packet.size(), length),
              CompactExpandResult::Expanded);
    packet.resize(length);
    return packet;
}

TEST(CompactRtpHeader, SilkPacketLeavesWithTheFourByteHeader) {
    CompactSenderState sender;
    Bytes packet = compactRtpHeaderTestRtpPacket(105, 7, 1000, 60);
    const Bytes payload(packet.begin() + 12, packet.end());
    const Bytes compact = compress(sender, packet);
    // 12 + 60 = 72 bytes become 4 + 60 = 64. 0xD0 holds index 4 (payload type 105) and counter
    // bits 11-10 of zero, and one SILK packet moves the counter by one.
    ASSERT_EQ(compact.size(), 64u);
    EXPECT_EQ(compact[0], 0xD0);
    EXPECT_EQ(Bytes(compact.begin() + 4, compact.end()), payload);
    EXPECT_EQ(sender.counter, 1u);

    // Counter bits 11-10 sit in the low bits of byte 0, bits 9-0 across bytes 1 and 2.
    sender.counter = 0x5FF;
    // For counter 0x5FF, bits 11-10 give 1 so byte 0 is 0xD1, bits 9-2 give 0x7F, and bits 1-0 put
    // 3 in byte 2's top bits. The delta is (1320 − 1000) / 80 = 4, and the marker bit in the
    // payload-type byte still maps to index 4.
    const Bytes high = compress(sender, compactRtpHeaderTestRtpPacket(105 | 0x80, 8, 1320, 60));  // marker set
    EXPECT_EQ(high[0], 0xD1);
    EXPECT_EQ(high[1], 0x7F);
    EXPECT_EQ(high[2] >> 6, 3);
    EXPECT_EQ(deltaOf(high), 4u);
    EXPECT_EQ(sender.counter, 0x600u);
}

TEST(CompactRtpHeader, G729CountsTwentyMillisecondUnits) {
    struct Case {
        std::size_t payload;
        std::uint32_t advance;
    };
    // Each 20 bytes of G.729 payload is one counter unit, rounded down: 40 → 2, 60 → 3, a 2-byte
    // packet → 0, and 22 bytes → 1. The timestamp is 0 in every case, so only the payload size
    // varies.
    for (const Case c : {Case{40, 2}, Case{20, 1}, Case{60, 3}, Case{2, 0}, Case{22, 1}}) {
        CompactSenderState sender;
        const Bytes compact = compress(sender, compactRtpHeaderTestRtpPacket(18, 1, 0, c.payload));
        EXPECT_EQ(compact[0], 0xC0);
        EXPECT_EQ(sender.counter, c.advance) << c.payload;
    }
}

TEST(CompactRtpHeader, TimestampDeltaFromTheFirstPacket) {
    CompactSenderState sender;
    // The first packet sets the base, so its delta is 0; a packet 160 ticks later gives 160 / 80 =
    // 2.
    EXPECT_EQ(deltaOf(compress(sender, compactRtpHeaderTestRtpPacket(18, 1, 5000, 20))), 0u);
    EXPECT_EQ(sender.baseTimestamp, 5000u);
    EXPECT_EQ(deltaOf(compress(sender, compactRtpHeaderTestRtpPacket(18, 2, 5160, 20))), 2u);
    // 1,600,000 ticks is 20000 units of 80, which needs 15 bits; masked to 14 bits it travels as
    // 3616.
    EXPECT_EQ(deltaOf(compress(sender, compactRtpHeaderTestRtpPacket(18, 3, 5000 + 80 * 20000, 20))),
              20000u & 0x3FFF);  // only 14 bits travel
    // A timestamp not above the base starts a new base.
    EXPECT_EQ(deltaOf(compress(sender, compactRtpHeaderTestRtpPacket(18, 4, 5000, 20))), 0u);
    // 4000 lies below the base of 5000, so it becomes the new base, and 4160 then gives a delta of
    // 2.
    EXPECT_EQ(deltaOf(compress(sender, compactRtpHeaderTestRtpPacket(18, 5, 4000, 20))), 0u);
    EXPECT_EQ(sender.baseTimestamp, 4000u);
    EXPECT_EQ(deltaOf(compress(sender, compactRtpHeaderTestRtpPacket(18, 6, 4160, 20))), 2u);
}

TEST(CompactRtpHeader, TimestampDeltaRunsOnAcrossTheThirtyTwoBitWrap) {
    CompactSenderState sender;
    // From base 0xFFFFFF00 to 0x40 is 320 ticks across the wrap, which gives delta 4. The base is
    // kept, so being above the base is judged on the wrapped 32-bit difference.
    compress(sender, compactRtpHeaderTestRtpPacket(105, 1, 0xFFFFFF00u, 20));
    EXPECT_EQ(deltaOf(compress(sender, compactRtpHeaderTestRtpPacket(105, 2, 0x00000040u, 20))), 4u);
    EXPECT_EQ(sender.baseTimestamp, 0xFFFFFF00u);
}

TEST(CompactRtpHeader, ASenderRestartingItsBaseDoesNotTurnTimeBack) {
    // A peer that restarts its base mid-call sends deltas from 0 again; the counter runs on.
    auto compactPacket = [](std::uint32_t counter, std::uint32_t delta) {
        // Packs a compact header with index 4 in the layout that the SILK test checks, followed by
        // three payload bytes.
        return Bytes{static_cast<std::uint8_t>(0xD0 | (counter >> 10 & 3)),
                     static_cast<std::uint8_t>(counter >> 2),
                     static_cast<std::uint8_t>((counter & 3) << 6 | (delta >> 8 & 0x3F)),
                     static_cast<std::uint8_t>(delta), 1, 2, 3};
    };
    CompactReceiverState receiver(kExpansionSsrc);
    std::vector<std::uint32_t> timestamps;
    std::vector<std::uint16_t> sequences;
    const std::pair<std::uint32_t, std::uint32_t> packets[] = {
        {10, 100}, {11, 104}, {12, 108}, {13, 0}, {14, 4}, {16, 12}, {17, 0}, {18, 4}};
    for (auto [counter, delta] : packets) {
        const Bytes rtp = expand(receiver, compactPacket(counter, delta));
        timestamps.push_back(read32(rtp, 4));
        sequences.push_back(sequenceOf(rtp));
    }
    EXPECT_EQ(timestamps, (std::vector<std::uint32_t>{8000, 8320, 8640, 8960, 9280, 9920, 10240,
                                                      10560}));
    EXPECT_EQ(sequences, (std::vector<std::uint16_t>{10, 11, 12, 13, 14, 16, 17, 18}));
}

TEST(CompactRtpHeader, PayloadTypesWithoutIndexOrOddHeadersKeepTheStandardHeader) {
    // These are the six payload types that have an index, read back from bits 5-2 of byte 0.
    const std::pair<std::uint8_t, int> indexes[] = {{18, 0}, {13, 1}, {98, 2},
                                                    {99, 3}, {105, 4}, {101, 5}};
    for (auto [payloadType, index] : indexes) {
        CompactSenderState sender;
        const Bytes compact = compress(sender, compactRtpHeaderTestRtpPacket(payloadType, 1, 0, 10));
        EXPECT_EQ(compact[0] >> 2 & 0xF, index) << int(payloadType);
    }

    struct Case {
        const char* name;
        Bytes packet;
    };
    // The padding, extension and CSRC bits, version 1, and anything shorter than the 12-byte
    // header are each refused, just like an unindexed payload type.
    Bytes padded = compactRtpHeaderTestRtpPacket(105, 1, 0, 10);
    padded[0] |= 0x20;
    Bytes extended = compactRtpHeaderTestRtpPacket(105, 1, 0, 10);
    extended[0] |= 0x10;
    Bytes withCsrc = compactRtpHeaderTestRtpPacket(105, 1, 0, 10);
    withCsrc[0] |= 0x01;
    Bytes version1 = compactRtpHeaderTestRtpPacket(105, 1, 0, 10);
    version1[0] = 0x40;
    const Case cases[] = {
        {"payload type 106", compactRtpHeaderTestRtpPacket(106, 1, 0, 10)},
        {"payload type 0", compactRtpHeaderTestRtpPacket(0, 1, 0, 10)},
        {"padding", padded},
        {"extension", extended},
        {"csrc", withCsrc},
        {"version 1", version1},
        {"11 bytes", Bytes(11, 0x80)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CompactSenderState sender;
        Bytes packet = c.packet;
        std::size_t length = packet.size();
        // A refused packet returns -1 and leaves the buffer, the length and the sender state
        // untouched.
        EXPECT_EQ(compress_rtp_header(sender, packet.data(), length), -1);
        EXPECT_EQ(length, c.packet.size());
        EXPECT_EQ(packet, c.packet);
        EXPECT_EQ(sender.counter, 0u);
        EXPECT_FALSE(sender.started);
    }
}

TEST(CompactRtpHeader, IncomingCompactPacketBecomesStandardRtp) {
    CompactReceiverState receiver(kExpansionSsrc);
    Bytes packet = {0xC4, 0x00, 0x40, 0x05};
    for (int i = 0; i < 20; ++i) packet.push_back(static_cast<std::uint8_t>(i));
    Bytes buffer = packet;
    // The 24 received bytes plus exactly 8 spare fill the 32-byte buffer, so an exact fit is
    // enough.
    buffer.resize(32);
    std::size_t length = packet.size();
    ASSERT_EQ(expand_compact_rtp_header(receiver, buffer.data(), buffer.size(), length),
              CompactExpandResult::Expanded);
    ASSERT_EQ(length, 32u);
    EXPECT_EQ(buffer[0], 0x80);
    EXPECT_EQ(buffer[1], 13);
    EXPECT_EQ(sequenceOf(buffer), 1);
    EXPECT_EQ(read32(buffer, 4), 400u);
    EXPECT_EQ(read32(buffer, 8), kExpansionSsrc);
    EXPECT_EQ(Bytes(buffer.begin() + 12, buffer.end()), Bytes(packet.begin() + 4, packet.end()));
}

TEST(CompactRtpHeader, PacketsThatCannotBeExpandedAreLeftAlone) {
    struct Case {
        const char* name;
        Bytes packet;
        std::size_t spare;
        CompactExpandResult result;
    };
    // 0xBF, like the RTP and RTCP first bytes, has top bits 10 rather than 11, so it is
    // NotCompact. Indexes 6 and 15 have no payload type, fewer than 4 bytes is TooShort, and 7
    // spare bytes are one short of the 8 needed.
    const Case cases[] = {
        {"standard RTP", compactRtpHeaderTestRtpPacket(18, 9, 160, 20), 8, CompactExpandResult::NotCompact},
        {"RTCP", Bytes{0x81, 0xC8, 0x00, 0x06, 1, 2, 3, 4}, 8, CompactExpandResult::NotCompact},
        {"0xBF", Bytes{0xBF, 0, 0, 0, 0}, 8, CompactExpandResult::NotCompact},
        {"empty", Bytes{}, 8, CompactExpandResult::NotCompact},
        {"index 6", Bytes{0xD8, 0, 0, 0, 1}, 8, CompactExpandResult::InvalidIndex},
        {"index 15", Bytes{0xFC, 0, 0, 0, 1}, 8, CompactExpandResult::InvalidIndex},
        {"3 bytes", Bytes{0xC0, 0, 0}, 8, CompactExpandResult::TooShort},
        {"no room", Bytes{0xC4, 0, 0x40, 5, 1, 2}, 7, CompactExpandResult::NoRoom},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CompactReceiverState receiver(kExpansionSsrc);
        Bytes buffer = c.packet;
        // The spare bytes are filled with 0xEE; whatever the result, the length and the first
        // length bytes must equal the input.
        buffer.resize(c.packet.size() + c.spare, 0xEE);
        std::size_t length = c.packet.size();
        EXPECT_EQ(expand_compact_rtp_header(receiver, buffer.data(), buffer.size(), length),
                  c.result);
        EXPECT_EQ(length, c.packet.size());
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(length)), c.packet);
    }
    // A capacity below the length itself is refused, not trusted.
    Bytes packet = {0xC4, 0, 0x40, 5, 1, 2};
    std::size_t length = packet.size();
    CompactReceiverState receiver;
    EXPECT_EQ(expand_compact_rtp_header(receiver, packet.data(), 2, length),
              CompactExpandResult::NoRoom);
}

// A compressed packet with its place in the sent stream and its original RTP timestamp, so that
// loss, reordering and repeats can be checked against what the sender saw.
struct Sent {
    std::size_t index;  // position in what the sender sent
    Bytes compact;
    std::uint32_t timestamp;
};

// A stream of packets as the sender compresses them.
std::vector<Sent> sendStream(std::size_t count, std::uint8_t payloadType, std::size_t payloadSize,
                             std::uint32_t samplesPerPacket, std::uint32_t firstTimestamp) {
    // One sender serves the whole stream. The input sequence is 0 in every packet, so any sequence
    // the receiver produces comes from the compact header, and fill i makes payload byte 0 equal i
    // mod 256.
    CompactSenderState sender;
    std::vector<Sent> stream;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t ts = firstTimestamp + static_cast<std::uint32_t>(i) * samplesPerPacket;
        stream.push_back({i, compress(sender, compactRtpHeaderTestRtpPacket(payloadType, 0, ts, payloadSize,
                                                         static_cast<std::uint8_t>(i))), ts});
    }
    return stream;
}

// Expands what arrives; checks every packet's sequence number and timestamp against its
// place in the stream: one sequence step per packet sent, timestamps from the first one.
void expectNumberedByPacket(const std::vector<Sent>& arriving) {
    // A fresh receiver is used, and the first arrival, whatever its index, fixes the reference
    // values.
    CompactReceiverState receiver(kExpansionSsrc);
    bool first = true;
    std::uint16_t firstSequence = 0;
    std::uint32_t firstExpandedTs = 0;
    std::size_t firstIndex = 0;
    for (const auto& sent : arriving) {
        const Bytes rtp = expand(receiver, sent.compact);
        if (first) {
            first = false;
            firstSequence = sequenceOf(rtp);
            firstExpandedTs = read32(rtp, 4);
            firstIndex = sent.index;
        }
        // The sequence difference is compared modulo 2^16 and the timestamp difference in 32-bit
        // unsigned arithmetic, so both survive their wraps. A duplicate is compared against its
        // own index, so it must expand to the same numbers as its first copy.
        ASSERT_EQ(static_cast<std::uint16_t>(sequenceOf(rtp) - firstSequence),
                  static_cast<std::uint16_t>(sent.index - firstIndex))
            << "packet " << sent.index;
        ASSERT_EQ(read32(rtp, 4) - firstExpandedTs,
                  sent.timestamp - arriving.front().timestamp)
            << "packet " << sent.index;
        ASSERT_EQ(read32(rtp, 8), kExpansionSsrc);
        // Payload byte 0 ties the expanded packet to its sent index and shows that the payload
        // moved intact.
        ASSERT_EQ(rtp[12], static_cast<std::uint8_t>(sent.index));
    }
}

TEST(CompactRtpHeader, LongSilkCallNumbersEveryPacketPastBothWraps) {
    // 20 ms SILK packets: the 10-bit counter wraps every 1024 packets, the 14-bit timestamp
    // every 4096; 70000 packets also take the sequence number past its own 16-bit wrap, and
    // the RTP timestamp crosses its 32-bit wrap after 205 packets.
    const auto stream = sendStream(70000, 105, 40, 320, 0xFFFF0000u);
    expectNumberedByPacket(stream);
}

TEST(CompactRtpHeader, G729PacketsOfFortyMillisecondsAreNumberedByPacket) {
    // Each packet advances the sender's counter by two units; an ordinary receiver must see
    // one sequence step per packet, or it counts every other packet lost.
    const auto stream = sendStream(3000, 18, 40, 320, 12345);
    expectNumberedByPacket(stream);

    CompactReceiverState receiver(kExpansionSsrc);
    const Bytes a = expand(receiver, stream[0].compact);
    const Bytes b = expand(receiver, stream[1].compact);
    // For two consecutive packets the sequence rises by 1 even though the counter rose by 2, and
    // the timestamp rises by 320.
    EXPECT_EQ(sequenceOf(b) - sequenceOf(a), 1);
    EXPECT_EQ(read32(b, 4) - read32(a, 4), 320u);
}

TEST(CompactRtpHeader, LossLeavesGapsOfExactlyTheLostPackets) {
    for (std::size_t payload : {std::size_t{20}, std::size_t{40}, std::size_t{60}}) {
        SCOPED_TRACE(payload);
        // Payloads of 20, 40 and 60 bytes take 160, 320 and 480 ticks (payload / 10 × 80). The
        // dropped packets are every index ≡ 3 mod 7 and the run from 1000 to 1040 (41 packets).
        auto stream = sendStream(2500, 18, payload, static_cast<std::uint32_t>(payload / 10 * 80), 0);
        std::vector<Sent> arriving;
        for (const auto& s : stream)
            if (s.index % 7 != 3 && (s.index < 1000 || s.index > 1040)) arriving.push_back(s);
        expectNumberedByPacket(arriving);
    }
}

TEST(CompactRtpHeader, LatePacketsAndDuplicatesTakeTheirOwnPlace) {
    auto stream = sendStream(2200, 18, 40, 320, 0);
    std::vector<Sent> arriving;
    // Pairs that start at an index ≡ 4 mod 10 arrive swapped, and after each pair that starts at a
    // multiple of 50 its second packet arrives again.
    for (std::size_t i = 0; i + 1 < stream.size(); i += 2) {
        if (i % 10 == 4) {
            arriving.push_back(stream[i + 1]);
            arriving.push_back(stream[i]);
        } else {
            arriving.push_back(stream[i]);
            arriving.push_back(stream[i + 1]);
        }
        if (i % 50 == 0) arriving.push_back(stream[i + 1]);  // the network repeats one
    }
    // Three packets late by one.
    std::swap(arriving[100], arriving[103]);
    expectNumberedByPacket(arriving);
}

TEST(CompactRtpHeader, AnOutageLongerThanHalfTheCounterRangeIsBridgedByTheTimestamp) {
    // 20 ms G.729 packets; 700 packets (14 s) lost in a row.
    auto stream = sendStream(3000, 18, 20, 160, 0);
    std::vector<Sent> arriving;
    for (const auto& s : stream)
        if (s.index < 500 || s.index >= 1200) arriving.push_back(s);
    expectNumberedByPacket(arriving);
}

TEST(CompactRtpHeader, SilenceDescriptorsThatDoNotMoveTheCounterStillCountAsPackets) {
    CompactSenderState sender;
    CompactReceiverState receiver(kExpansionSsrc);
    std::uint32_t ts = 0;
    std::vector<std::uint16_t> sequences;
    // 2-byte packets advance the counter by 0 and 22-byte ones by 1, while the timestamp rises 160
    // every packet; each expanded sequence must still be one above the previous one.
    const std::size_t sizes[] = {20, 20, 2, 2, 2, 20, 22, 20, 2, 20};
    for (std::size_t size : sizes) {
        sequences.push_back(sequenceOf(expand(receiver, compress(sender, compactRtpHeaderTestRtpPacket(18, 0, ts, size)))));
        ts += 160;
    }
    for (std::size_t i = 1; i < sequences.size(); ++i)
        EXPECT_EQ(static_cast<std::uint16_t>(sequences[i] - sequences[i - 1]), 1) << i;
}

TEST(CompactRtpHeader, TelephoneEventsShareTheirTimestampAndStillStepTheSequence) {
    CompactSenderState sender;
    CompactReceiverState receiver(kExpansionSsrc);
    // A 40-byte SILK voice packet at 3200 is followed by four type-101 events that all carry
    // timestamp 3520.
    const Bytes voice = expand(receiver, compress(sender, compactRtpHeaderTestRtpPacket(105, 0, 3200, 40)));
    std::vector<Bytes> events;
    for (int i = 0; i < 4; ++i)
        events.push_back(expand(receiver, compress(sender, compactRtpHeaderTestRtpPacket(101, 0, 3520, 4))));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(events[i][1], 101);
        // Each repeated event takes the next sequence number, while its timestamp stays 320 past
        // the voice packet's.
        EXPECT_EQ(sequenceOf(events[i]), sequenceOf(voice) + 1 + i);
        EXPECT_EQ(read32(events[i], 4) - read32(voice, 4), 320u);
    }
}

TEST(CompactRtcp, RelaxedSsrcChecksOnlyInPacketMode) {
    // Outside packet mode the two SSRCs must be equal for either check to pass; in packet mode the
    // mismatched pairs 6/5 and 8/9 pass as well.
    EXPECT_TRUE(rtcp_sender_report_is_remote(false, 5, 5));
    EXPECT_FALSE(rtcp_sender_report_is_remote(false, 6, 5));
    EXPECT_TRUE(rtcp_sender_report_is_remote(true, 6, 5));
    EXPECT_TRUE(rtcp_report_block_is_ours(false, 9, 9));
    EXPECT_FALSE(rtcp_report_block_is_ours(false, 8, 9));
    EXPECT_TRUE(rtcp_report_block_is_ours(true, 8, 9));
}

}  // namespace
}  // namespace qx_media_engine
