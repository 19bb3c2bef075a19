/*
 * Turns a text and a key into RC4 cipher text written as hex, and back. Both text and key are
 * first converted to Latin-1 bytes, and CommonFunc's hex helpers produce and read the hex form.
 * crypt runs a fresh key schedule on each call, so the same text under the same key always gives
 * the same hex.
 */
#include "LogicLayer/source/vaso_rc4.h"

#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/Utf8Text.h"
#include "LogicLayer/source/rc4.h"

#include <cstdint>
#include <vector>

namespace {

std::vector<std::uint8_t> crypt(std::string_view keyBytes, const std::uint8_t* data,
                                std::size_t length) {
    Rc4State state{};
    rc4_set_key(&state, keyBytes.size(), reinterpret_cast<const std::uint8_t*>(keyBytes.data()));
    std::vector<std::uint8_t> out(length);
    // With no bytes there is nothing to XOR, and out.data() of an empty vector need not point at
    // any storage.
    if (length > 0) rc4_crypt(&state, length, data, out.data());
    return out;
}

}  // namespace

std::optional<std::string> vaso_rc4::encrypt_rc4(std::string_view text, std::string_view key) {
    const auto keyBytes = Utf8Text::toLatin1(key);
    const auto textBytes = Utf8Text::toLatin1(text);
    if (!keyBytes || !textBytes) return std::nullopt;
    const auto cipher = crypt(*keyBytes, reinterpret_cast<const std::uint8_t*>(textBytes->data()),
                              textBytes->size());
    return CommonFunc::ByteToHex(cipher);
}

std::optional<std::string> vaso_rc4::decrypt_rc4(std::string_view hex, std::string_view key) {
    const auto keyBytes = Utf8Text::toLatin1(key);
    if (!keyBytes) return std::nullopt;
    // An empty hex decrypts to an empty text without calling HexToByte.
    if (hex.empty()) return std::string();
    const auto cipher = CommonFunc::HexToByte(hex);
    if (!cipher) return std::nullopt;
    const auto plain = crypt(*keyBytes, cipher->data(), cipher->size());
    return Utf8Text::fromLatin1(
        std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size()));
}
