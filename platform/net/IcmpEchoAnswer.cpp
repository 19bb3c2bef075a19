/*
 * Finds the sequence number of an ICMP echo reply to this socket in a received datagram. Raw IPv4
 * datagrams first have their IP header skipped, and on raw sockets the identifier and payload must
 * match.
 */
#include "platform/net/IcmpEchoAnswer.h"

#include <cstring>

namespace platform {

std::optional<std::uint16_t> IcmpEchoAnswer::sequence(const std::uint8_t* datagram, std::size_t size,
                                                      const IcmpEchoSocket& socket) {
    if (size == 0) return std::nullopt;
    std::size_t offset = 0;
    // The low four bits of the first byte give the IPv4 header length in 32-bit words, so 0x45
    // gives 5 * 4 = 20 bytes.
    if (socket.raw && !socket.v6) offset = static_cast<std::size_t>(datagram[0] & 0x0f) * 4;  // IPv4 header
    if (size < offset + 8) return std::nullopt;
    const std::uint8_t* icmp = datagram + offset;
    if (icmp[0] != (socket.v6 ? kEchoReplyV6 : kEchoReplyV4)) return std::nullopt;
    if (socket.raw) {
        const std::uint16_t identifier = static_cast<std::uint16_t>((icmp[4] << 8) | icmp[5]);
        const std::size_t payload = size - offset - 8;
        if (identifier != socket.identifier || payload < kPayloadSize ||
            std::memcmp(icmp + 8, kPayload, kPayloadSize) != 0)
            return std::nullopt;
    }
    return static_cast<std::uint16_t>((icmp[6] << 8) | icmp[7]);
}

}  // namespace platform
