#pragma once
// The server side's own digest and cipher, written independently of the client's so that
// the two check each other: MD5 as lower-case hex, and RC4 (text key, Latin-1 bytes) from
// upper-case hex back to text.
#include <optional>
#include <string>
#include <string_view>

namespace operator_sim {

std::string md5Hex(std::string_view bytes);

// Deciphers the hex form the client sends; the result is the Latin-1 text as UTF-8.
// nullopt for odd length, lower-case or non-hex digits.
std::optional<std::string> rc4DecipherHex(std::string_view hex, std::string_view key);

// The hex form the client would send for a text (UTF-8 in, Latin-1 bytes enciphered);
// nullopt when the text has characters outside Latin-1.
std::optional<std::string> rc4CipherHex(std::string_view text, std::string_view key);

} // namespace operator_sim
