// Datagrams as they arrive from the peer's side, one call's worth per input: the first byte
// chooses the channel's settings, then each datagram is a length byte and its bytes. Each
// goes through the compact RTP header expansion (one receiver state for the call), the RTCP
// report tap (incoming and outgoing) and the pinger's ICMP answer reader (datagram and raw
// sockets, both families). An expanded packet is a version-2 RTP packet 8 bytes longer with
// the payload unchanged; any other outcome leaves the packet as it was.
#include "platform/net/IcmpEchoAnswer.h"
#include "platform/voice/RtcpReportTap.h"
#include "voip/media/CompactRtpHeader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using qx_media_engine::CompactExpandResult;

void expand(qx_media_engine::CompactReceiverState& receiver, const std::uint8_t* data,
            std::size_t size, bool roomy) {
    // The kit's buffer has room for the growth; a short buffer must be refused, not overrun.
    const std::size_t capacity = roomy ? size + qx_media_engine::kCompactGrowth : size + (size & 7);
    std::vector<std::uint8_t> packet(capacity);
    if (size > 0) std::memcpy(packet.data(), data, size);
    std::size_t length = size;
    const CompactExpandResult result =
        qx_media_engine::expand_compact_rtp_header(receiver, packet.data(), capacity, length);
    if (result == CompactExpandResult::Expanded) {
        if (length != size + qx_media_engine::kCompactGrowth || length > capacity) __builtin_trap();
        if (packet[0] != 0x80) __builtin_trap();
        const std::size_t payload = size - qx_media_engine::kCompactHeaderSize;
        if (std::memcmp(packet.data() + qx_media_engine::kRtpHeaderSize,
                        data + qx_media_engine::kCompactHeaderSize, payload) != 0)
            __builtin_trap();
        return;
    }
    if (length != size || (size > 0 && std::memcmp(packet.data(), data, size) != 0)) __builtin_trap();
}

void readRtcp(voice::RtcpReportTap& tap, const std::uint8_t* data, std::size_t size, bool relaxed,
              std::uint32_t now) {
    tap.onIncomingAt(data, size, relaxed, now);
    tap.onOutgoing(data, size);
    if (tap.rttMs() < -1) __builtin_trap();
}

void readIcmp(const std::uint8_t* data, std::size_t size) {
    for (const bool raw : {false, true}) {
        for (const bool v6 : {false, true}) {
            const platform::IcmpEchoSocket socket{raw, v6, 0x1234};
            const auto sequence = platform::IcmpEchoAnswer::sequence(data, size, socket);
            if (!sequence) continue;
            const std::size_t offset = raw && !v6 ? static_cast<std::size_t>(data[0] & 0x0f) * 4 : 0;
            if (*sequence != ((data[offset + 6] << 8) | data[offset + 7])) __builtin_trap();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t settings = data[0];
    const bool relaxed = settings & 1;
    qx_media_engine::CompactReceiverState receiver(0x5eed0000u | settings);
    voice::RtcpReportTap tap;
    tap.setLocalSsrc(0x11111111);
    tap.setRemoteSsrc(0x22222222, settings & 2);
    std::uint32_t now = 0x10000000u * (settings >> 4);

    std::size_t at = 1;
    while (at < size) {
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
        const std::uint8_t* datagram = data + at + 1;
        expand(receiver, datagram, length, (settings & 4) == 0);
        readRtcp(tap, datagram, length, relaxed, now);
        readIcmp(datagram, length);
        now += 0x00010000u;
        at += 1 + length;
    }
    return 0;
}
