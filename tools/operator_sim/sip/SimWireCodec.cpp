/*
 * Turns SIP text into the datagrams the client expects and back, tells keep-alives apart, and
 * builds the damaged forms tests send. wrap builds a header from the shared wire markers (tag,
 * fixed byte, 16-bit length), ciphers the text with rc4_crypt keyed by that whole header, and
 * appends one zero byte. unwrap reverses this using the header at the front of the datagram as the
 * key. encode starts from wrap for every damaged form except Plain and then changes either its
 * input text or its output bytes.
 */
#include "tools/operator_sim/sip/SimWireCodec.h"

#include <algorithm>

#include "LogicLayer/source/rc4.h"
#include "voip/signalling/ua/SipWireFormat.h"

namespace operator_sim {

namespace wire = ua::wire;

std::vector<std::uint8_t> SimWireCodec::wrap(const std::string& text) {
    // Only the low 16 bits of the size fit the length field; a 300-byte text gives n = 300, stored
    // as the bytes 0x01 and 0x2C.
    const std::size_t n = text.size() & 0xFFFF;
    std::vector<std::uint8_t> header(wire::kHeaderSize, 0);
    std::copy(wire::kTag.begin(), wire::kTag.end(), header.begin());
    header[wire::kFixedByteOffset] = wire::kFixedByte;
    header[wire::kLengthOffset] = static_cast<std::uint8_t>(n >> 8);
    header[wire::kLengthOffset + 1] = static_cast<std::uint8_t>(n);

    std::vector<std::uint8_t> out = header;
    std::vector<std::uint8_t> cipher(text.begin(), text.end());
    Rc4State state;
    // The key is every header byte, length included, so the same text at a different length gives
    // a different cipher stream; unwrap must key with the same header bytes.
    rc4_set_key(&state, header.size(), header.data());
    rc4_crypt(&state, cipher.size(), cipher.data(), cipher.data());
    out.insert(out.end(), cipher.begin(), cipher.end());
    // The trailing zero is not counted in the length field, so unwrap never deciphers it. A
    // 300-byte text gives kHeaderSize + 300 + 1 bytes.
    out.push_back(0);
    return out;
}

std::vector<std::uint8_t> SimWireCodec::encode(const std::string& text, SimWireForm form) {
    switch (form) {
        case SimWireForm::Wrapped:
            return wrap(text);
        case SimWireForm::Plain:
            return std::vector<std::uint8_t>(text.begin(), text.end());
        case SimWireForm::Truncated: {
            std::vector<std::uint8_t> out = wrap(text);
            // Cutting to header plus half the text keeps the length field at the full size, so it
            // claims more bytes than follow; unwrap then returns tagged but not deciphered.
            out.resize(wire::kHeaderSize + text.size() / 2);
            return out;
        }
        case SimWireForm::OverLong: {
            std::vector<std::uint8_t> out = wrap(text);
            // Padding with zeros happens only when the wrapped datagram is not already larger than
            // the client's receive buffer, so the result always ends up at least one byte larger
            // than that buffer.
            if (out.size() <= wire::kReceiveBufferSize) out.resize(wire::kReceiveBufferSize + 1, 0);
            return out;
        }
        case SimWireForm::FiveBytes: {
            std::vector<std::uint8_t> out = wrap(text);
            out.resize(5);
            return out;
        }
        case SimWireForm::WithTab: {
            std::string changed = text;
            const std::size_t colon = changed.find(": ");
            // Only the first ": " found is changed, which is normally the first header's, because
            // the request or status line has none. A text without ": " is wrapped unchanged.
            if (colon != std::string::npos) changed[colon + 1] = '\t';
            return wrap(changed);
        }
        case SimWireForm::WithHighByte: {
            std::string changed = text;
            const std::size_t lineEnd = changed.find("\r\n");
            // With no CRLF, the byte goes at the very end of the text.
            changed.insert(lineEnd == std::string::npos ? changed.size() : lineEnd, 1, '\x80');
            return wrap(changed);
        }
    }
    // Reached only when form holds a value outside the enumerators; it falls back to the normal
    // wrapped form.
    return wrap(text);
}

SimUnwrapped SimWireCodec::unwrap(const std::vector<std::uint8_t>& datagram) {
    SimUnwrapped result;
    result.tagged = datagram.size() >= wire::kTag.size() &&
                    std::equal(wire::kTag.begin(), wire::kTag.end(), datagram.begin());
    if (!result.tagged) {
        result.text.assign(datagram.begin(), datagram.end());
        return result;
    }
    // A tagged datagram shorter than a header comes back tagged, not deciphered, and with empty
    // text.
    if (datagram.size() < wire::kHeaderSize) return result;
    const std::size_t n = (static_cast<std::size_t>(datagram[wire::kLengthOffset]) << 8) |
                          datagram[wire::kLengthOffset + 1];
    // The length must fit in what follows the header. Bytes beyond the length, such as wrap's
    // trailing zero, are ignored.
    if (n > datagram.size() - wire::kHeaderSize) return result;
    std::vector<std::uint8_t> plain(datagram.begin() + wire::kHeaderSize,
                                    datagram.begin() + wire::kHeaderSize + n);
    Rc4State state;
    rc4_set_key(&state, wire::kHeaderSize, datagram.data());
    rc4_crypt(&state, plain.size(), plain.data(), plain.data());
    result.deciphered = true;
    result.text.assign(plain.begin(), plain.end());
    return result;
}

std::optional<std::int64_t> SimWireCodec::keepAliveUserId(
    const std::vector<std::uint8_t>& datagram) {
    // A keep-alive must have exactly the keep-alive size and start with its prefix; anything else,
    // including a wrapped SIP datagram, gives no id.
    if (datagram.size() != wire::kKeepAliveSize ||
        !std::equal(wire::kKeepAlivePrefix.begin(), wire::kKeepAlivePrefix.end(),
                    datagram.begin())) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    // The eight id bytes are read least significant first. The unsigned value is then
    // reinterpreted as signed, so a top bit of 1 yields a negative id.
    for (std::size_t i = 0; i < 8; ++i) {
        value |= static_cast<std::uint64_t>(datagram[wire::kKeepAliveUserIdOffset + i]) << (8 * i);
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace operator_sim
