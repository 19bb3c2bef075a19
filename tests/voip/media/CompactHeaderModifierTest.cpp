// The compact-header transport modifier on oRTP messages, as oRTP hands them over: the
// send side only in packet mode and only on RTP, the receive side always, with room checked.
#include "voip/media/CompactHeaderModifier.h"

#include <ortp/ortp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/voice/PacketModeFlag.h"

namespace qx_media_engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a 12-byte RTP header plus payload bytes of 0x5A: version 2 with no padding, extension or
// CSRC (0x80), the given payload type with the marker clear, sequence 0x1234, the timestamp
// big-endian, and SSRC bytes all 0xAB.
Bytes compactHeaderModifierTestRtpPacket(std::uint8_t payloadType, std::uint32_t timestamp, std::size_t payload) {
    Bytes p(kRtpHeaderSize + payload, 0x5A);
    p[0] = 0x80;
    p[1] = payloadType;
    p[2] = 0x12;
    p[3] = 0x34;
    p[4] = static_cast<std::uint8_t>(timestamp >> 24);
    p[5] = static_cast<std::uint8_t>(timestamp >> 16);
    p[6] = static_cast<std::uint8_t>(timestamp >> 8);
    p[7] = static_cast<std::uint8_t>(timestamp);
    p[8] = p[9] = p[10] = p[11] = 0xAB;
    return p;
}

// A message as oRTP passes it: the bytes in one block of the given capacity (or split after
// the header into two blocks).
struct Message {
    // Head block of the message; in split mode its b_cont holds the payload block, and the
    // destructor frees the whole chain.
    mblk_t* m = nullptr;
    // In split mode the capacity is ignored and each block is sized exactly; otherwise the
    // capacity must be at least bytes.size(), and the spare room past b_wptr is what a modifier
    // can grow into.
    Message(const Bytes& bytes, std::size_t capacity, bool split = false) {
        if (split) {
            m = allocb(kRtpHeaderSize, 0);
            std::memcpy(m->b_wptr, bytes.data(), kRtpHeaderSize);
            m->b_wptr += kRtpHeaderSize;
            mblk_t* rest = allocb(bytes.size() - kRtpHeaderSize, 0);
            std::memcpy(rest->b_wptr, bytes.data() + kRtpHeaderSize, bytes.size() - kRtpHeaderSize);
            rest->b_wptr += bytes.size() - kRtpHeaderSize;
            m->b_cont = rest;
        } else {
            m = allocb(capacity, 0);
            std::memcpy(m->b_wptr, bytes.data(), bytes.size());
            m->b_wptr += bytes.size();
        }
    }
    ~Message() { freemsg(m); }
    // What oRTP does with a modifier's result: moves the write pointer by the change.
    void applied(int size) { m->b_wptr += size - static_cast<int>(msgdsize(m)); }
    // Copies only the head block from b_rptr to b_wptr, so it shows the whole message only once
    // the message is in one block, as the split test checks first.
    Bytes bytes() const { return Bytes(m->b_rptr, m->b_wptr); }
};

class CompactHeaderModifierTest : public ::testing::Test {
protected:
    // Each test gets its own send/receive session; the expanded SSRC in the receive test comes
    // from this session's send SSRC.
    void SetUp() override {
        ortp_init();
        session = rtp_session_new(RTP_SESSION_SENDRECV);
    }
    void TearDown() override {
        // Packet mode is a global flag, and clearing it keeps one test's setting out of the next.
        // Modifiers are destroyed before the session that they point to.
        voice::PacketModeFlag::set(0);
        for (RtpTransportModifier* view : views) view->t_destroy(view);
        rtp_session_destroy(session);
    }
    // Creates a modifier for RTP (true) or RTCP (false) and records it for teardown. The returned
    // reference stays valid until TearDown.
    CompactHeaderModifier& make(bool rtp) {
        RtpTransportModifier* view = CompactHeaderModifier::create(rtp);
        view->session = session;  // set by oRTP when the modifier joins a transport
        views.push_back(view);
        return CompactHeaderModifier::of(view);
    }
    RtpSession* session = nullptr;
    std::vector<RtpTransportModifier*> views;
};

TEST_F(CompactHeaderModifierTest, SendsCompactOnlyInPacketModeAndOnlyOnRtp) {
    CompactHeaderModifier& rtp = make(true);
    CompactHeaderModifier& rtcp = make(false);
    const Bytes silk = compactHeaderModifierTestRtpPacket(105, 1000, 60);

    // With packet mode off, the RTP modifier leaves the packet byte for byte.
    Message off(silk, 256);
    off.applied(rtp.processOnSend(off.m));
    EXPECT_EQ(silk, off.bytes());

    voice::PacketModeFlag::set(1);
    // In packet mode the RTCP-side modifier still passes the packet through unchanged.
    Message onRtcp(silk, 256);
    onRtcp.applied(rtcp.processOnSend(onRtcp.m));
    EXPECT_EQ(silk, onRtcp.bytes());

    // Payload type 105 compresses: 60 payload bytes plus a 4-byte compact header give 64, and 0xD0
    // has both top bits set with index 4 in bits 5-2.
    Message on(silk, 256);
    on.applied(rtp.processOnSend(on.m));
    const Bytes sent = on.bytes();
    ASSERT_EQ(64u, sent.size());
    EXPECT_EQ(0xD0, sent[0]);
    EXPECT_EQ(Bytes(silk.begin() + kRtpHeaderSize, silk.end()),
              Bytes(sent.begin() + 4, sent.end()));

    // Payload type 106 has no index, so the standard header stays even in packet mode.
    Message noIndex(compactHeaderModifierTestRtpPacket(106, 1160, 4), 256);
    noIndex.applied(rtp.processOnSend(noIndex.m));
    EXPECT_EQ(compactHeaderModifierTestRtpPacket(106, 1160, 4), noIndex.bytes());
}

TEST_F(CompactHeaderModifierTest, AMessageInTwoBlocksIsJoinedFirst) {
    CompactHeaderModifier& rtp = make(true);
    voice::PacketModeFlag::set(1);
    const Bytes g729 = compactHeaderModifierTestRtpPacket(18, 5000, 40);
    // The capacity of 0 is unused in split mode. After the join, b_cont is null. G.729 (type 18)
    // is index 0, so byte 0 is 0xC0 and the result is 40 + 4 = 44 bytes.
    Message split(g729, 0, true);
    split.applied(rtp.processOnSend(split.m));
    EXPECT_EQ(nullptr, split.m->b_cont);
    const Bytes sent = split.bytes();
    ASSERT_EQ(44u, sent.size());
    EXPECT_EQ(0xC0, sent[0]);
}

TEST_F(CompactHeaderModifierTest, ReceivedPacketsAreExpandedWhateverTheMode) {
    CompactHeaderModifier& rtp = make(true);
    // 0xC4 is index 1, with counter 1 across bytes 0-2 and timestamp delta 5. Expansion adds 8
    // bytes (24 → 32) and yields payload type 13, sequence 1, timestamp 5 × 80 = 400, and the
    // session's send SSRC plus kExpansionSsrcOffset. Packet mode stays off here.
    Bytes compact = {0xC4, 0x00, 0x40, 0x05};
    compact.insert(compact.end(), 20, 0x33);
    Message m(compact, compact.size() + 64);
    m.applied(rtp.processOnReceive(m.m));
    const Bytes got = m.bytes();
    ASSERT_EQ(32u, got.size());
    EXPECT_EQ(0x80, got[0]);
    EXPECT_EQ(13, got[1]);
    EXPECT_EQ(1, got[2] << 8 | got[3]);
    EXPECT_EQ(400u, static_cast<std::uint32_t>(got[4] << 24 | got[5] << 16 | got[6] << 8 | got[7]));
    const std::uint32_t ssrc =
        static_cast<std::uint32_t>(got[8]) << 24 | got[9] << 16 | got[10] << 8 | got[11];
    EXPECT_EQ(rtp_session_get_send_ssrc(session) + CompactHeaderModifier::kExpansionSsrcOffset,
              ssrc);
    EXPECT_EQ(Bytes(20, 0x33), Bytes(got.begin() + 12, got.end()));
}

TEST_F(CompactHeaderModifierTest, PacketsThatCannotBeExpandedStayAsTheyCame) {
    Bytes compact = {0xC4, 0x00, 0x40, 0x05};
    compact.insert(compact.end(), 20, 0x33);
    Bytes badIndex = compact;
    badIndex[0] = 0xD8;  // index 6
    const struct {
        const char* what;
        Bytes bytes;
        std::size_t capacity;
    } cases[] = {
        {"standard RTP", compactHeaderModifierTestRtpPacket(18, 1, 20), 64},
        {"RTCP", Bytes{0x81, 0xC9, 0x00, 0x01, 1, 2, 3, 4}, 64},
        {"index 6", badIndex, badIndex.size() + 64},
        {"shorter than a compact header", Bytes{0xC4, 0x00, 0x40}, 64},
        {"no room for 8 more bytes", compact, compact.size() + 7},
    };
    // Each case gets a fresh modifier and must come back byte for byte. Standard RTP and RTCP lack
    // the two top bits, index 6 has no payload type, three bytes fall short of the 4-byte header,
    // and 7 spare bytes are one short of the 8 that expansion adds.
    for (const auto& c : cases) {
        CompactHeaderModifier& rtp = make(true);
        Message m(c.bytes, c.capacity);
        m.applied(rtp.processOnReceive(m.m));
        EXPECT_EQ(c.bytes, m.bytes()) << c.what;
    }
}

}  // namespace
}  // namespace qx_media_engine
