#pragma once
// What the pinger reads from its ICMP socket: the echo request it sends and whether a
// received datagram answers it. A datagram socket gets only its own answers (the kernel owns
// the identifier) without an IP header; a raw one sees every echo answer of the machine, an
// IPv4 one with the IP header in front.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

struct IcmpEchoSocket {
    bool raw = false;
    bool v6 = false;
    std::uint16_t identifier = 0;  // what a raw socket's answers must carry
};

class IcmpEchoAnswer {
public:
    // Our own few payload bytes, so an answer can be told from other echo traffic on a raw
    // socket.
    static constexpr char kPayload[] = "netphone";
    static constexpr std::size_t kPayloadSize = sizeof(kPayload) - 1;
    static constexpr std::size_t kRequestSize = 8 + kPayloadSize;
    static constexpr std::uint8_t kEchoRequestV4 = 8, kEchoReplyV4 = 0;
    static constexpr std::uint8_t kEchoRequestV6 = 128, kEchoReplyV6 = 129;

    // The sequence number of the echo answer in a received datagram; nothing when it is no
    // answer to this socket's echoes (too short, another ICMP type, another identifier or
    // payload on a raw socket).
    static std::optional<std::uint16_t> sequence(const std::uint8_t* datagram, std::size_t size,
                                                 const IcmpEchoSocket& socket);

    IcmpEchoAnswer() = delete;
};

}  // namespace platform
