#pragma once
// Wrapping of SIP text into the operator's datagram format and back (see SipWireFormat.h).
// Every wrap and unwrap runs its own RC4 key schedule keyed by the datagram's 13-byte
// header, so no cipher state outlives a datagram.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ua {

enum SipUnwrapVerdict : int {
    SipUnwrapText = 0,          // the buffer holds SIP text
    SipUnwrapNotDeciphered = 1, // too long, or its length field overruns the datagram
    SipUnwrapNotPrintable = 2,  // the text holds a byte that is neither printable nor CR/LF
};

// Wrapped form of the text: text.size() + 14 bytes. Returns 0, or -1 (wrapped left empty)
// when the text does not fit the 16-bit length field.
int sip_datagram_wrap(std::string_view text, std::vector<std::uint8_t>& wrapped);

// Unwraps a received datagram in place. When it carries the tag and its length field fits,
// the plain text replaces the datagram at the start of the buffer, a zero byte follows it
// and length becomes the text length. A datagram without the tag is taken as plain text and
// left as it is. The buffer must hold length bytes.
SipUnwrapVerdict sip_datagram_unwrap(std::uint8_t* buffer, std::size_t& length);

// True for the bytes SIP text may hold here: 0x20..0x7E, LF and CR.
bool sip_text_byte_allowed(std::uint8_t byte);

} // namespace ua
