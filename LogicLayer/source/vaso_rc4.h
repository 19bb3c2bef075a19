#pragma once
// The text cipher the API server expects for passwords and hardware addresses: RC4 keyed with
// a text, over the ISO Latin-1 bytes of the text, written as upper-case hex.
#include <optional>
#include <string>
#include <string_view>

class vaso_rc4 {
public:
    // RC4 of the text's Latin-1 bytes under the key's Latin-1 bytes, two upper-case hex digits
    // per byte. nullopt when the text or the key holds a character outside ISO Latin-1 (or is
    // not valid UTF-8): such a text has no byte form the server could decipher. An empty key
    // is keyed as a single zero byte.
    static std::optional<std::string> encrypt_rc4(std::string_view text, std::string_view key);

    // The inverse, as the server runs it: hex cipher text back to the (UTF-8) text. nullopt
    // for a key outside Latin-1 or for text that is not upper-case hex of even length.
    static std::optional<std::string> decrypt_rc4(std::string_view hex, std::string_view key);

    vaso_rc4() = delete;
};
