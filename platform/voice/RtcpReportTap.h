#pragma once
// Reads the report blocks of a channel's RTCP in both directions: what this side reported
// about the stream it receives (the downlink figures) and what the peer reported about the
// stream this side sends (the uplink figures and, through LSR/DLSR, the round trip). It parses
// raw compound packets and keeps only the latest values.
#include <cstddef>
#include <cstdint>

namespace voice {

struct ReportBlockFigures {
    bool valid = false;
    uint8_t fractionLost = 0;
    int32_t cumulativeLost = 0;
    uint32_t extendedHighestSequence = 0;
    uint32_t jitter = 0;
};

struct PeerSenderInfo {
    bool valid = false;
    uint32_t ntpSeconds = 0;
    uint32_t ntpFraction = 0;
    uint32_t rtpTimestamp = 0;
};

class RtcpReportTap {
public:
    // NTP time as (seconds since 1900, fraction), from the system clock.
    static void ntpNow(uint32_t& seconds, uint32_t& fraction);

    void setLocalSsrc(uint32_t ssrc) { localSsrc_ = ssrc; }
    void setRemoteSsrc(uint32_t ssrc, bool known) {
        remoteSsrc_ = ssrc;
        remoteSsrcKnown_ = known;
    }
    // `relaxed`: packet mode, where sender reports and report blocks count whatever SSRC
    // they carry.
    void onIncoming(const uint8_t* data, size_t length, bool relaxed);
    void onOutgoing(const uint8_t* data, size_t length);
    // The same with an explicit "now" (NTP middle 32 bits), for tests.
    void onIncomingAt(const uint8_t* data, size_t length, bool relaxed, uint32_t nowMiddle32);

    const ReportBlockFigures& sentReport() const { return sent_; }
    const ReportBlockFigures& peerReport() const { return peer_; }
    const PeerSenderInfo& peerSenderInfo() const { return senderInfo_; }
    // -1 until a peer report carried LSR/DLSR.
    int rttMs() const { return rttMs_; }
    void reset();

private:
    void parseReportBlock(const uint8_t* block, ReportBlockFigures& out) const;

    uint32_t localSsrc_ = 0;
    uint32_t remoteSsrc_ = 0;
    bool remoteSsrcKnown_ = false;
    ReportBlockFigures sent_;
    ReportBlockFigures peer_;
    PeerSenderInfo senderInfo_;
    int rttMs_ = -1;
};

}  // namespace voice
