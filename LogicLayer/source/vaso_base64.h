#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding, no line breaks) of texts and bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class vaso_base64 {
public:
    using Bytes = std::vector<std::uint8_t>;

    // Base64 of the text's UTF-8 bytes.
    static std::string encrypt_base64(std::string_view text);
    // The text the base64 encodes; nullopt when the input is not valid base64 or the decoded
    // bytes are not valid UTF-8.
    static std::optional<std::string> decrypt_Base64(std::string_view base64);

    // Base64 of the bytes, as ASCII bytes.
    static Bytes encrypt_Base64Data(const Bytes& data);
    // The decoded bytes; nullopt when the input is not valid base64 (wrong length, a
    // character outside the alphabet, misplaced padding).
    static std::optional<Bytes> decrypt_Base64Data(const Bytes& base64);

    static std::string encode(const std::uint8_t* data, std::size_t length);
    static std::optional<Bytes> decode(std::string_view base64);

    vaso_base64() = delete;
};
