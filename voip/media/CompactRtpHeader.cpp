#include "voip/media/CompactRtpHeader.h"

#include <cstring>

namespace qx_media_engine {
namespace {

constexpr std::uint8_t kCompactMarker = 0xC0;
constexpr std::uint8_t kRtpVersion2 = 0x80;
constexpr std::int64_t kCounterModulus = 1 << 10;  // counter bits the receiver relies on
constexpr std::int64_t kDeltaModulus = 1 << 14;

std::uint32_t readBigEndian32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

void writeBigEndian32(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value >> 24);
    p[1] = static_cast<std::uint8_t>(value >> 16);
    p[2] = static_cast<std::uint8_t>(value >> 8);
    p[3] = static_cast<std::uint8_t>(value);
}

// RTP timestamps wrap at 32 bits; a later one is up to half the range ahead (RFC 3550), so a
// call that crosses the wrap keeps its base instead of restarting the deltas from 0.
bool timestampAfter(std::uint32_t timestamp, std::uint32_t base) {
    const std::uint32_t ahead = timestamp - base;
    return ahead != 0 && ahead < 0x80000000u;
}

// The value congruent to raw (modulo modulus) that lies nearest to reference.
std::int64_t unwrapNear(std::int64_t reference, std::uint32_t raw, std::int64_t modulus) {
    const std::int64_t referenceLow = ((reference % modulus) + modulus) % modulus;
    std::int64_t diff = ((static_cast<std::int64_t>(raw) - referenceLow) % modulus + modulus) % modulus;
    if (diff >= modulus / 2) diff -= modulus;
    return reference + diff;
}

std::int64_t divideRoundingUp(std::int64_t value, std::int64_t divisor) {
    return (value + divisor - 1) / divisor;
}

// Counter units a packet advances its sender by: 20 ms units of G.729, else one.
std::int64_t unitsOf(int index, std::size_t payloadSize) {
    if (index == kCompactIndexG729) return static_cast<std::int64_t>(payloadSize / kG729BytesPerUnit);
    return 1;
}

}  // namespace

std::optional<int> compact_payload_index(std::uint8_t payloadType) {
    for (std::size_t i = 0; i < kCompactPayloadTypes.size(); ++i) {
        if (kCompactPayloadTypes[i] == payloadType) return static_cast<int>(i);
    }
    return std::nullopt;
}

bool is_compact_rtp_packet(const std::uint8_t* packet, std::size_t length) {
    return packet != nullptr && length > 0 && packet[0] >= kCompactMarker;
}

int compress_rtp_header(CompactSenderState& sender, std::uint8_t* packet, std::size_t& length) {
    if (packet == nullptr || length < kRtpHeaderSize) return -1;
    // Version 2 without padding, extension or CSRCs: the compact form has no room for them.
    if (packet[0] != kRtpVersion2) return -1;
    const auto index = compact_payload_index(packet[1] & 0x7F);
    if (!index) return -1;

    const std::uint32_t timestamp = readBigEndian32(packet + 4);
    std::uint32_t delta = 0;
    if (!sender.started) {
        sender.started = true;
        sender.baseTimestamp = timestamp;
    } else if (timestampAfter(timestamp, sender.baseTimestamp)) {
        delta = (timestamp - sender.baseTimestamp) / kCompactTimestampUnit;
    } else {
        sender.baseTimestamp = timestamp;
    }

    const std::uint32_t counter = sender.counter;
    const std::size_t payloadSize = length - kRtpHeaderSize;
    std::memmove(packet + kCompactHeaderSize, packet + kRtpHeaderSize, payloadSize);
    packet[0] = static_cast<std::uint8_t>(kCompactMarker | *index << 2 | (counter >> 10 & 0x3));
    packet[1] = static_cast<std::uint8_t>(counter >> 2 & 0xFF);
    packet[2] = static_cast<std::uint8_t>((counter & 0x3) << 6 | (delta >> 8 & 0x3F));
    packet[3] = static_cast<std::uint8_t>(delta & 0xFF);
    length -= kCompactGrowth;

    sender.counter += static_cast<std::uint32_t>(unitsOf(*index, payloadSize));
    return static_cast<int>(kCompactHeaderSize);
}

CompactReceiverState::Numbering CompactReceiverState::number(std::uint32_t rawCounter,
                                                             std::uint32_t rawDelta, int index,
                                                             std::size_t payloadSize) {
    const std::int64_t units = unitsOf(index, payloadSize);
    const auto numbering = [](std::int64_t sequence, std::int64_t delta) {
        return Numbering{static_cast<std::uint16_t>(static_cast<std::uint64_t>(sequence)),
                         static_cast<std::uint32_t>(static_cast<std::uint64_t>(delta) *
                                                    kCompactTimestampUnit)};
    };
    if (!started_) {
        started_ = true;
        counter_ = rawCounter;
        delta_ = rawDelta;
        sequence_ = rawCounter;
        units_ = units;
        return numbering(sequence_, delta_);
    }

    std::int64_t counter = unwrapNear(counter_, rawCounter, kCounterModulus);
    const std::int64_t delta = unwrapNear(delta_, rawDelta, kDeltaModulus);
    const std::int64_t expected = counter_ + units_;
    // Lost packets are taken to be as long as the newest one received.
    const std::int64_t step = units_ > 0 ? units_ : 1;

    bool newer = counter > counter_;
    if (!newer && delta > delta_) {
        // Later in time but not in the counter: after a zero-length G.729 packet the counter
        // stands still; otherwise the counter wrapped during an outage longer than half its
        // range, and the timestamp, which wraps far later, tells the way.
        newer = true;
        if (!(counter == counter_ && units_ == 0)) {
            while (counter < expected) counter += kCounterModulus;
        }
    }

    if (newer) {
        const std::int64_t missing =
            counter > expected ? divideRoundingUp(counter - expected, step) : 0;
        const std::int64_t packets = 1 + missing;
        if (rawDelta == 0 && delta < delta_) {
            // The sender started a new base timestamp: its deltas restart from 0. Carry on
            // from the last timestamp so the receiver never sees time run backwards.
            offset_ = delta_ + offset_ + step_ * packets;
            delta_ = 0;
        } else {
            if (delta > delta_) step_ = (delta - delta_) / packets;
            delta_ = delta;
        }
        sequence_ += packets;
        counter_ = counter;
        units_ = units;
        return numbering(sequence_, delta_ + offset_);
    }
    if (counter == counter_) {
        // The same packet again, or one sent just before it at the same counter.
        return numbering(delta < delta_ ? sequence_ - 1 : sequence_, delta + offset_);
    }
    // A late packet: place it behind the newest by the packets that fit between them.
    const std::int64_t back = divideRoundingUp(expected - counter, step);
    return numbering(sequence_ + 1 - back, delta + offset_);
}

CompactExpandResult expand_compact_rtp_header(CompactReceiverState& receiver,
                                              std::uint8_t* packet, std::size_t capacity,
                                              std::size_t& length) {
    if (!is_compact_rtp_packet(packet, length)) return CompactExpandResult::NotCompact;
    if (length < kCompactHeaderSize) return CompactExpandResult::TooShort;
    const int index = packet[0] >> 2 & 0xF;
    if (index >= static_cast<int>(kCompactPayloadTypes.size()))
        return CompactExpandResult::InvalidIndex;
    if (capacity < length || capacity - length < kCompactGrowth) return CompactExpandResult::NoRoom;

    const std::uint32_t rawCounter = static_cast<std::uint32_t>(packet[1]) << 2 | packet[2] >> 6;
    const std::uint32_t rawDelta = static_cast<std::uint32_t>(packet[2] & 0x3F) << 8 | packet[3];
    const std::size_t payloadSize = length - kCompactHeaderSize;
    const auto numbering = receiver.number(rawCounter, rawDelta, index, payloadSize);

    std::memmove(packet + kRtpHeaderSize, packet + kCompactHeaderSize, payloadSize);
    packet[0] = kRtpVersion2;
    packet[1] = kCompactPayloadTypes[static_cast<std::size_t>(index)];
    packet[2] = static_cast<std::uint8_t>(numbering.sequence >> 8);
    packet[3] = static_cast<std::uint8_t>(numbering.sequence);
    writeBigEndian32(packet + 4, numbering.timestamp);
    writeBigEndian32(packet + 8, receiver.ssrc());
    length += kCompactGrowth;
    return CompactExpandResult::Expanded;
}

bool rtcp_sender_report_is_remote(bool packetMode, std::uint32_t senderSsrc,
                                  std::uint32_t remoteSsrc) {
    return packetMode || senderSsrc == remoteSsrc;
}

bool rtcp_report_block_is_ours(bool packetMode, std::uint32_t blockSsrc, std::uint32_t localSsrc) {
    return packetMode || blockSsrc == localSsrc;
}

}  // namespace qx_media_engine
