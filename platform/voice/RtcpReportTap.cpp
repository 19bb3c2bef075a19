/*
 * Parses RTCP datagrams as raw bytes. forEachRtcpPacket splits a compound datagram; onOutgoing
 * keeps the first report block this side sends. onIncomingAt keeps the peer's sender info and the
 * first report block about the local SSRC, and derives the round trip from that block's LSR and
 * DLSR. New results overwrite old ones, and reset clears them but keeps the configured SSRCs.
 */
#include "platform/voice/RtcpReportTap.h"

#include <sys/time.h>

namespace voice {
namespace {

constexpr uint8_t kSenderReport = 200;
constexpr uint8_t kReceiverReport = 201;
constexpr size_t kReportBlockBytes = 24;
// Seconds from the NTP epoch of 1900 to the Unix epoch of 1970.
constexpr uint32_t kNtpEpochOffset = 2208988800u;

uint32_t be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Calls visit(packet, packetBytes) for each packet of a compound RTCP datagram, in order;
// stops at the first one that is not version 2 or runs past the datagram's end.
template <class Visit>
void forEachRtcpPacket(const uint8_t* data, size_t length, Visit visit) {
    size_t offset = 0;
    // At least a header and a sender SSRC must remain.
    while (length - offset >= 8) {
        const uint8_t* p = data + offset;
        // The length field counts 32-bit words minus one, so 6 means 28 bytes, an SR with no
        // blocks.
        const size_t packetBytes = (static_cast<size_t>((p[2] << 8) | p[3]) + 1) * 4;
        if ((p[0] >> 6) != 2 || packetBytes > length - offset) {
            return;
        }
        visit(p, packetBytes);
        offset += packetBytes;
    }
}

}  // namespace

void RtcpReportTap::ntpNow(uint32_t& seconds, uint32_t& fraction) {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    seconds = static_cast<uint32_t>(tv.tv_sec) + kNtpEpochOffset;
    // Scales microseconds to a 2^32 fraction, so 500000 gives 2^31.
    fraction = static_cast<uint32_t>((static_cast<uint64_t>(tv.tv_usec) << 32) / 1000000u);
}

void RtcpReportTap::reset() {
    sent_ = {};
    peer_ = {};
    senderInfo_ = {};
    rttMs_ = -1;
}

void RtcpReportTap::parseReportBlock(const uint8_t* block, ReportBlockFigures& out) const {
    out.valid = true;
    out.fractionLost = block[4];
    int32_t lost = static_cast<int32_t>((static_cast<uint32_t>(block[5]) << 16) |
                                        (static_cast<uint32_t>(block[6]) << 8) | block[7]);
    // For example, 0xFFFFFF becomes -1.
    if ((lost & 0x800000) != 0) {
        lost -= 0x1000000;  // 24-bit two's complement
    }
    out.cumulativeLost = lost;
    out.extendedHighestSequence = be32(block + 8);
    out.jitter = be32(block + 12);
}

void RtcpReportTap::onOutgoing(const uint8_t* data, size_t length) {
    forEachRtcpPacket(data, length, [this](const uint8_t* p, size_t packetBytes) {
        int count = p[0] & 0x1F;
        // Report blocks start after the 28-byte SR header with its sender info, or after the
        // 8-byte RR header; other packet types are skipped.
        size_t blocksAt = p[1] == kSenderReport ? 28 : (p[1] == kReceiverReport ? 8 : 0);
        if (blocksAt != 0 && count > 0 && blocksAt + kReportBlockBytes <= packetBytes) {
            // Only the first block is kept, and its SSRC is not checked.
            parseReportBlock(p + blocksAt, sent_);
        }
    });
}

void RtcpReportTap::onIncoming(const uint8_t* data, size_t length, bool relaxed) {
    uint32_t seconds = 0;
    uint32_t fraction = 0;
    ntpNow(seconds, fraction);
    // The middle 32 bits, the low 16 of seconds and the high 16 of fraction, are the units LSR and
    // DLSR use.
    onIncomingAt(data, length, relaxed, (seconds << 16) | (fraction >> 16));
}

void RtcpReportTap::onIncomingAt(const uint8_t* data, size_t length, bool relaxed,
                                 uint32_t nowMiddle32) {
    forEachRtcpPacket(data, length, [&](const uint8_t* p, size_t packetBytes) {
        uint8_t type = p[1];
        int count = p[0] & 0x1F;
        uint32_t senderSsrc = be32(p + 4);
        size_t blocksAt = 0;
        if (type == kSenderReport && packetBytes >= 28) {
            // While no remote SSRC is known, any SR is taken as the peer's.
            bool fromPeer = relaxed || !remoteSsrcKnown_ || senderSsrc == remoteSsrc_;
            if (fromPeer) {
                senderInfo_.valid = true;
                senderInfo_.ntpSeconds = be32(p + 8);
                senderInfo_.ntpFraction = be32(p + 12);
                senderInfo_.rtpTimestamp = be32(p + 16);
            }
            blocksAt = 28;
        } else if (type == kReceiverReport) {
            blocksAt = 8;
        }
        if (blocksAt != 0) {
            for (int i = 0;
                 i < count &&
                 blocksAt + kReportBlockBytes * static_cast<size_t>(i + 1) <= packetBytes;
                 ++i) {
                const uint8_t* block = p + blocksAt + kReportBlockBytes * static_cast<size_t>(i);
                // Outside packet mode, only a block about the local SSRC counts.
                if (!relaxed && be32(block) != localSsrc_) {
                    continue;
                }
                parseReportBlock(block, peer_);
                uint32_t lsr = be32(block + 16);
                uint32_t dlsr = be32(block + 20);
                if (lsr != 0) {
                    int64_t rtt =
                        static_cast<int64_t>(static_cast<uint32_t>(nowMiddle32 - lsr - dlsr));
                    // The cast keeps rtt non-negative, so this bound drops wrapped values and
                    // anything from 16384 s up.
                    if (rtt >= 0 && rtt < (1 << 30)) {
                        rttMs_ = static_cast<int>(rtt * 1000 / 65536);
                    }
                }
                // Stops at the first counted block of this packet; a later packet in the same
                // datagram can still overwrite it.
                break;
            }
        }
    });
}

}  // namespace voice
