/*
 * Provides MD5 as lower-case hex and RC4 over Latin-1 bytes, with upper-case hex as the enciphered
 * form. Keys and plaintext pass through toLatin1 first, so any character above U+00FF makes the
 * call return nullopt. Deciphered bytes are turned back into UTF-8 by latin1ToUtf8. One rc4
 * routine serves both directions because the same keystream XOR undoes itself.
 */
#include "tools/operator_sim/http/SimDigest.h"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <vector>

namespace operator_sim {
namespace {

// UTF-8 to Latin-1 bytes; nullopt for characters above U+00FF or broken UTF-8.
std::optional<std::string> toLatin1(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size() &&
                   (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            out.push_back(static_cast<char>(((c & 0x1F) << 6) |
                                            (static_cast<unsigned char>(utf8[i + 1]) & 0x3F)));
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::string latin1ToUtf8(std::string_view latin1) {
    std::string out;
    for (const char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // Reverses toLatin1 for one byte. Example: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 |
            // 0x29 = 0xA9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string rc4(std::string_view data, std::string_view key) {
    std::array<std::uint8_t, 256> s;
    for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
    // An empty key becomes one zero byte, so the key-schedule modulo below never divides by zero.
    const std::string keyBytes = key.empty() ? std::string(1, '\0') : std::string(key);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<std::uint8_t>(keyBytes[i % keyBytes.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    std::string out(data);
    int i = 0, j = 0;
    for (char& byte : out) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        // XOR with the keystream, so enciphering twice with one key gives back the input.
        byte = static_cast<char>(static_cast<std::uint8_t>(byte) ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

int upperHexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Lower-case hex digits return -1, which makes rc4DecipherHex reject them.
    return -1;
}

} // namespace

std::string md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    static const char* digits = "0123456789abcdef";
    std::string hex;
    // MD5 yields 16 bytes, written as 32 digits, high nibble first.
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(digits[digest[i] >> 4]);
        hex.push_back(digits[digest[i] & 0xF]);
    }
    return hex;
}

std::optional<std::string> rc4DecipherHex(std::string_view hex, std::string_view key) {
    // Checking even length first keeps hex[i + 1] in range inside the loop.
    if (hex.size() % 2 != 0) return std::nullopt;
    const auto keyBytes = toLatin1(key);
    if (!keyBytes) return std::nullopt;
    std::string cipher;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = upperHexValue(hex[i]);
        const int low = upperHexValue(hex[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        cipher.push_back(static_cast<char>(high * 16 + low));
    }
    // Each deciphered byte at or above 0x80 becomes two UTF-8 bytes, so the text can be longer
    // than half the hex length.
    return latin1ToUtf8(rc4(cipher, *keyBytes));
}

std::optional<std::string> rc4CipherHex(std::string_view text, std::string_view key) {
    const auto textBytes = toLatin1(text);
    const auto keyBytes = toLatin1(key);
    if (!textBytes || !keyBytes) return std::nullopt;
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (const char ch : rc4(*textBytes, *keyBytes)) {
        const auto c = static_cast<unsigned char>(ch);
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 0xF]);
    }
    return hex;
}

} // namespace operator_sim
