/*
 * Converts SIP text to and from the wrapped datagram of SipWireFormat.h. Wrapping builds the
 * 13-byte header, copies the text after it and enciphers that text in place with RC4 keyed by the
 * header. Unwrapping reads the length field, deciphers with the same key and moves the text to the
 * start of the buffer. Either way the text then goes through the byte check.
 */
#include "voip/signalling/ua/SipDatagram.h"

#include <algorithm>
#include <cstring>

#include "LogicLayer/source/rc4.h"
#include "voip/signalling/ua/SipWireFormat.h"

namespace ua {

int sip_datagram_wrap(std::string_view text, std::vector<std::uint8_t>& wrapped) {
    wrapped.clear();
    // The two length bytes hold at most 65535; the reserved bytes stay zero from assign.
    if (text.size() > 0xFFFF) return -1;
    const std::size_t n = text.size();
    wrapped.assign(n + wire::kOverhead, 0);
    std::copy(wire::kTag.begin(), wire::kTag.end(), wrapped.begin());
    wrapped[wire::kFixedByteOffset] = wire::kFixedByte;
    wrapped[wire::kLengthOffset] = static_cast<std::uint8_t>((n >> 8) & 0xFF);
    wrapped[wire::kLengthOffset + 1] = static_cast<std::uint8_t>(n & 0xFF);
    if (n > 0) std::memcpy(wrapped.data() + wire::kHeaderSize, text.data(), n);

    Rc4State state;
    rc4_set_key(&state, wire::kHeaderSize, wrapped.data());
    rc4_crypt(&state, n, wrapped.data() + wire::kHeaderSize, wrapped.data() + wire::kHeaderSize);
    // The trailing byte lies outside the enciphered span and stays a plain zero.
    wrapped[n + wire::kHeaderSize] = 0;
    return 0;
}

bool sip_text_byte_allowed(std::uint8_t byte) {
    return (byte >= 0x20 && byte <= 0x7E) || byte == '\n' || byte == '\r';
}

static bool sip_datagram_has_tag(const std::uint8_t* buffer, std::size_t length) {
    return length >= wire::kTag.size() &&
           std::equal(wire::kTag.begin(), wire::kTag.end(), buffer);
}

SipUnwrapVerdict sip_datagram_unwrap(std::uint8_t* buffer, std::size_t& length) {
    // Longer than any datagram the socket delivers: refused before the tag is looked at.
    if (length > wire::kMaxDecipheredDatagram) return SipUnwrapNotDeciphered;

    std::size_t textLength = length;
    if (sip_datagram_has_tag(buffer, length)) {
        // A tag with a header cut short leaves nothing to decipher.
        if (length < wire::kHeaderSize) return SipUnwrapNotDeciphered;
        const std::size_t n = (static_cast<std::size_t>(buffer[wire::kLengthOffset]) << 8) |
                              buffer[wire::kLengthOffset + 1];
        // A length field of 100 needs a datagram of at least 113 bytes.
        if (n > length - wire::kHeaderSize) return SipUnwrapNotDeciphered;

        Rc4State state;
        rc4_set_key(&state, wire::kHeaderSize, buffer);
        // Deciphers 13 bytes ahead of the cipher text; rc4_crypt reads before it writes.
        rc4_crypt(&state, n, buffer + wire::kHeaderSize, buffer);
        // n is at most length - 13, so this zero still lies inside the datagram.
        buffer[n] = 0;
        length = n;
        textLength = n;
    }
    // A datagram without the tag gets the same check over its whole length.
    for (std::size_t i = 0; i < textLength; ++i) {
        if (!sip_text_byte_allowed(buffer[i])) return SipUnwrapNotPrintable;
    }
    return SipUnwrapText;
}

} // namespace ua
