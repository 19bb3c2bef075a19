#pragma once
// Layout and marker bytes of the datagrams exchanged with the operator's SIP server. The
// client's transport and the local operator (tools/operator_sim) both read them from here,
// so the two sides can never disagree on a marker.
//
// Wrapped SIP datagram: tag(4) fixed(1) reserved(6) length(2, big-endian) payload(n) zero(1),
// the payload enciphered with RC4 keyed by the 13 header bytes.
// Keep-alive datagram: prefix(5) user id(8, signed, little-endian).
#include <array>
#include <cstddef>
#include <cstdint>

namespace ua::wire {

inline constexpr std::array<std::uint8_t, 4> kTag = {0xA5, 0x51, 0x58, 0x5A};
inline constexpr std::uint8_t kFixedByte = 0x01;
inline constexpr std::array<std::uint8_t, 5> kKeepAlivePrefix = {0xA5, 0x4B, 0x41, 0x4C, 0x56};

inline constexpr std::size_t kHeaderSize = 13;        // tag, fixed byte, reserved, length
inline constexpr std::size_t kFixedByteOffset = 4;
inline constexpr std::size_t kReservedOffset = 5;
inline constexpr std::size_t kReservedSize = 6;
inline constexpr std::size_t kLengthOffset = 11;
inline constexpr std::size_t kOverhead = kHeaderSize + 1;  // header plus trailing zero byte

inline constexpr std::size_t kKeepAliveSize = 13;
inline constexpr std::size_t kKeepAliveUserIdOffset = 5;

// The largest UDP payload over IPv4: every datagram the socket can deliver is read and
// deciphered whole, as SIP over UDP requires up to the datagram size.
inline constexpr std::size_t kReceiveBufferSize = 65507;
inline constexpr std::size_t kMaxDecipheredDatagram = kReceiveBufferSize;  // longer: left alone
inline constexpr std::size_t kMinSipDatagram = 6;  // shorter ones are not SIP

} // namespace ua::wire
