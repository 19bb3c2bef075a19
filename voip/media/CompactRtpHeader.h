#pragma once
// Packet mode: RTP packets on the operator's media path may carry a 4-byte header instead of
// the standard 12-byte one.
//
//   bits 31-30  always 11 (standard RTP has version bits 10)
//   bits 29-26  payload index into kCompactPayloadTypes
//   bits 25-24  counter bits 11-10
//   bits 23-16  counter bits 9-2
//   bits 15-14  counter bits 1-0
//   bits 13-0   (RTP timestamp - sender's base timestamp) / 80, low 14 bits
//
// The payload follows unchanged; there is no SSRC, marker or CSRC. The sender's counter
// advances by one per packet, except for G.729, where it counts 20 ms (20-byte) units of
// payload. Both fields wrap quickly (the counter's 10 bits the receiver relies on after about
// 20 s of G.729, the timestamp after 82 s at 16 kHz), so the receiver keeps per-channel state
// that unwraps them into 16-bit sequence numbers that grow by one per packet and 32-bit
// timestamps that keep growing, which is what an ordinary RTP receiver expects.
//
// Plain functions over byte buffers; the voice-engine kit runs them on a channel's packets
// (its transport modifiers), with the channel locked, so the states need no lock of their own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace qx_media_engine {

inline constexpr std::size_t kRtpHeaderSize = 12;
inline constexpr std::size_t kCompactHeaderSize = 4;
inline constexpr std::size_t kCompactGrowth = kRtpHeaderSize - kCompactHeaderSize;
inline constexpr std::uint32_t kCompactTimestampUnit = 80;  // samples per timestamp step
inline constexpr std::size_t kG729BytesPerUnit = 20;       // 20 ms of G.729

// Payload types that have a compact index, in index order.
inline constexpr std::array<std::uint8_t, 6> kCompactPayloadTypes = {
    18,   // 0 G.729
    13,   // 1 comfort noise 8 kHz
    98,   // 2 comfort noise 16 kHz
    99,   // 3 comfort noise 32 kHz
    105,  // 4 SILK
    101,  // 5 telephone events
};
inline constexpr int kCompactIndexG729 = 0;

// The compact index of a payload type, if it has one.
std::optional<int> compact_payload_index(std::uint8_t payloadType);

// True when byte 0 marks a compact packet (both top bits set).
bool is_compact_rtp_packet(const std::uint8_t* packet, std::size_t length);

// Per RTP sender, so per channel; a fresh one for every call.
struct CompactSenderState {
    bool started = false;
    std::uint32_t baseTimestamp = 0;
    std::uint32_t counter = 0;
};

// Rewrites an outgoing standard RTP packet in place to the compact form. The timestamp delta
// counts from the sender's first packet (across the 32-bit timestamp wrap); a timestamp that
// is not after the base becomes the new base. Returns 4 (the new header size) with length 8
// bytes shorter, or -1 with the packet untouched: too short, not
// RTP version 2, carrying padding, an extension or CSRCs (whose bytes the compact form cannot
// hold), or a payload type without index.
int compress_rtp_header(CompactSenderState& sender, std::uint8_t* packet, std::size_t& length);

// Per receiving channel; a fresh one for every call. ssrc is what every expanded packet
// carries (the kit's own sending SSRC plus 256).
class CompactReceiverState {
public:
    explicit CompactReceiverState(std::uint32_t ssrc = 0) : ssrc_(ssrc) {}

    std::uint32_t ssrc() const { return ssrc_; }

    struct Numbering {
        std::uint16_t sequence;
        std::uint32_t timestamp;
    };
    // Sequence number and timestamp for a packet with this raw counter (10 bits), raw
    // timestamp delta (14 bits), payload index and payload size; updates the state when the
    // packet is the newest so far.
    Numbering number(std::uint32_t rawCounter, std::uint32_t rawDelta, int index,
                     std::size_t payloadSize);

private:
    bool started_ = false;
    std::int64_t counter_ = 0;   // unwrapped counter of the newest packet
    std::int64_t delta_ = 0;     // unwrapped timestamp delta of the newest packet
    std::int64_t offset_ = 0;    // added to deltas since the sender last restarted its base
    std::int64_t step_ = 0;      // timestamp delta per packet seen last
    std::int64_t sequence_ = 0;  // sequence number given to the newest packet
    std::int64_t units_ = 1;     // counter units the newest packet advanced its sender by
    std::uint32_t ssrc_ = 0;
};

enum class CompactExpandResult {
    Expanded,        // the packet now has a standard header and is 8 bytes longer
    NotCompact,      // standard RTP or RTCP, left alone
    InvalidIndex,    // compact but with a payload index of 6 or more: left alone, to be dropped
    TooShort,        // compact marker on fewer than 4 bytes: left alone, to be dropped
    NoRoom,          // the buffer cannot take the 8 more bytes: left alone, to be dropped
};

// Expands an incoming compact packet in place, whatever the packet mode. capacity is the
// size of the buffer behind packet, which must be at least length.
CompactExpandResult expand_compact_rtp_header(CompactReceiverState& receiver,
                                              std::uint8_t* packet, std::size_t capacity,
                                              std::size_t& length);

// RTCP while packet mode is on: the relay rewrites SSRCs, so a sender report counts as the
// remote side's and a report block as describing this side's stream whatever SSRC they
// carry. With packet mode off only the known SSRCs count.
bool rtcp_sender_report_is_remote(bool packetMode, std::uint32_t senderSsrc,
                                  std::uint32_t remoteSsrc);
bool rtcp_report_block_is_ours(bool packetMode, std::uint32_t blockSsrc,
                               std::uint32_t localSsrc);

}  // namespace qx_media_engine
