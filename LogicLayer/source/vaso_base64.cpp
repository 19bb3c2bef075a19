/*
 * Converts bytes to standard base64 and back, and wraps both directions for UTF-8 texts and byte
 * vectors. encode and decode do the work, using the 64-character alphabet and a 256-entry reverse
 * table built at compile time. The four public wrappers only convert between string, string_view
 * and byte vectors. decrypt_Base64 also rejects decoded bytes that are not valid UTF-8.
 */
#include "LogicLayer/source/vaso_base64.h"

#include "LogicLayer/source/Utf8Text.h"

#include <array>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

// Every byte outside the alphabet maps to kInvalid, including '=', so decode can recognize padding
// only by its position.
constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    for (auto& entry : table) entry = kInvalid;
    for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}

constexpr auto kDecode = makeDecodeTable();

}  // namespace

std::string vaso_base64::encode(const std::uint8_t* data, std::size_t length) {
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const std::uint32_t group = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out.push_back(kAlphabet[(group >> 18) & 0x3F]);
        out.push_back(kAlphabet[(group >> 12) & 0x3F]);
        out.push_back(kAlphabet[(group >> 6) & 0x3F]);
        out.push_back(kAlphabet[group & 0x3F]);
    }
    // When one or two bytes are left over, the missing low bits are zero and '=' fills the rest of
    // the group: the single byte 0x4D gives "TQ==".
    const std::size_t rest = length - i;
    if (rest == 1) {
        const std::uint32_t group = data[i] << 16;
        out.push_back(kAlphabet[(group >> 18) & 0x3F]);
        out.push_back(kAlphabet[(group >> 12) & 0x3F]);
        out.append("==");
    } else if (rest == 2) {
        const std::uint32_t group = (data[i] << 16) | (data[i + 1] << 8);
        out.push_back(kAlphabet[(group >> 18) & 0x3F]);
        out.push_back(kAlphabet[(group >> 12) & 0x3F]);
        out.push_back(kAlphabet[(group >> 6) & 0x3F]);
        out.push_back('=');
    }
    return out;
}

std::optional<vaso_base64::Bytes> vaso_base64::decode(std::string_view base64) {
    // Only whole four-character groups are accepted, so an empty input decodes to no bytes and
    // "TQ=" fails.
    if (base64.size() % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(base64.size() / 4 * 3);
    for (std::size_t i = 0; i < base64.size(); i += 4) {
        const bool lastGroup = i + 4 == base64.size();
        std::size_t padding = 0;
        // Padding is recognized only in the last group. An '=' anywhere else, or an '=' in the
        // third place without one in the fourth, reaches the table lookup and fails there.
        if (lastGroup) {
            if (base64[i + 3] == '=') padding = base64[i + 2] == '=' ? 2 : 1;
        }
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            std::uint8_t sextet = 0;
            if (k < 4 - padding) {
                sextet = kDecode[static_cast<unsigned char>(base64[i + k])];
                if (sextet == kInvalid) return std::nullopt;  // also '=' inside the text
            }
            group = (group << 6) | sextet;
        }
        // Each group yields three bytes, minus one for each padding character: "TQ==" has padding
        // 2 and gives only 0x4D.
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
    }
    return out;
}

std::string vaso_base64::encrypt_base64(std::string_view text) {
    return encode(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::optional<std::string> vaso_base64::decrypt_Base64(std::string_view base64) {
    auto bytes = decode(base64);
    if (!bytes) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    if (!Utf8Text::isValid(text)) return std::nullopt;
    return text;
}

vaso_base64::Bytes vaso_base64::encrypt_Base64Data(const Bytes& data) {
    const std::string text = encode(data.data(), data.size());
    return Bytes(text.begin(), text.end());
}

std::optional<vaso_base64::Bytes> vaso_base64::decrypt_Base64Data(const Bytes& base64) {
    return decode(std::string_view(reinterpret_cast<const char*>(base64.data()), base64.size()));
}
