/*
 * Serves the promotion paths as JSON, and draws the recommended applications' icons as PNG files
 * built byte by byte with no image library. answer routes on the path: icon paths go to icon with
 * no key check, the three JSON paths first require a non-empty key query field, and anything else
 * yields nullopt so the caller can try other sites. solidPng assembles the image through
 * appendChunk, storedZlib, crc32 and appendBigEndian. The apps list hands out icon addresses 1.png
 * to 4.png, which icon serves back.
 */
#include "tools/operator_sim/http/PromotionService.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>

namespace operator_sim {
namespace {

using Json = nlohmann::ordered_json;

// Icon side in pixels. At 56 each row is 1 filter byte plus 168 colour bytes, so the image data is
// 56 * 169 = 9464 bytes.
constexpr int kIconSide = 56;

struct App {
    const char* title;
    std::array<unsigned char, 3> colour;
};
// Indexed by n - 1 for app number n (1 to kAppCount) in both icon and the apps list, so the order
// here fixes which colour each title's icon gets.
constexpr App kApps[PromotionService::kAppCount] = {
    {"天天记账", {0x3b, 0xa4, 0xee}},
    {"口袋词典", {0xf0, 0x8a, 0x24}},
    {"随手拍照", {0x4c, 0xb8, 0x5a}},
    {"城市公交", {0xd2, 0x4b, 0x4b}},
};

// True when the field is missing or present but empty; both count as lacking.
bool lacks(const RawHttpRequest& request, const char* name) { return request.queryValue(name).value_or("").empty(); }

HttpServerReply refusal(const char* reason) {
    return HttpServerReply::json(Json{{"result", 1}, {"reason", reason}}.dump(), 400);
}

// Most significant byte first, as PNG lengths, sizes and checksums need.
void appendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// The CRC-32 that PNG chunks carry, computed bit by bit without a table. 0u - (crc & 1u) is all
// ones when the low bit is set and zero otherwise, so the polynomial is XORed in only then.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

// The length counts only the data, while the CRC covers the type and the data together, hence the
// joined string.
void appendChunk(std::string& png, const char* type, const std::string& data) {
    appendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type) + data;
    png += typed;
    appendBigEndian(png, crc32(typed));
}

// The image rows as a zlib stream of stored (uncompressed) blocks.
std::string storedZlib(const std::string& raw) {
    std::string out("\x78\x01", 2);
    std::size_t offset = 0;
    do {
        // A block holds at most 65535 bytes because LEN is 16 bits, so the 9464-byte icon data
        // fits in one. With empty input the do loop still emits one empty final block.
        const std::size_t length = std::min<std::size_t>(raw.size() - offset, 65535);
        const bool last = offset + length == raw.size();
        // The first byte flags the last block, and its type bits stay zero for a stored block. LEN
        // follows little-endian, then its one's complement NLEN.
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<char>(length & 0xff));
        out.push_back(static_cast<char>(length >> 8));
        out.push_back(static_cast<char>(~length & 0xff));
        out.push_back(static_cast<char>((~length >> 8) & 0xff));
        out.append(raw, offset, length);
        offset += length;
    } while (offset < raw.size());
    // Adler-32 of the uncompressed bytes, appended big-endian as the stream's trailer.
    std::uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    appendBigEndian(out, (b << 16) | a);
    return out;
}

std::optional<HttpServerReply> icon(const std::string& path) {
    // Only reached after answer matched the prefix. "/promo/icon/3.png" leaves "3.png", the third
    // colour; "03.png" or "5.png" matches no number and falls through to the 404.
    const std::string name = path.substr(std::string(PromotionService::kIconPrefix).size());
    for (int n = 1; n <= PromotionService::kAppCount; ++n) {
        if (name == std::to_string(n) + ".png") {
            const auto& colour = kApps[n - 1].colour;
            return HttpServerReply::text(200, PromotionService::solidPng(kIconSide, colour[0], colour[1], colour[2]),
                                         "image/png");
        }
    }
    return HttpServerReply::text(404, "no such icon");
}

}  // namespace

// Every pixel is the same RGB triple and every row uses filter none, so the rows are written
// directly with no prediction step.
std::string PromotionService::solidPng(int side, unsigned char red, unsigned char green, unsigned char blue) {
    std::string header;
    appendBigEndian(header, static_cast<std::uint32_t>(side));
    appendBigEndian(header, static_cast<std::uint32_t>(side));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    std::string rows;
    for (int y = 0; y < side; ++y) {
        rows.push_back(0);  // filter: none
        for (int x = 0; x < side; ++x) {
            rows.push_back(static_cast<char>(red));
            rows.push_back(static_cast<char>(green));
            rows.push_back(static_cast<char>(blue));
        }
    }
    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", storedZlib(rows));
    appendChunk(png, "IEND", {});
    return png;
}

std::optional<HttpServerReply> PromotionService::answer(const RawHttpRequest& request, const std::string& site) {
    const std::string& path = request.path;
    // Checked before the key test, so icons are served to requests that carry no key.
    if (path.rfind(kIconPrefix, 0) == 0) return icon(path);
    if (path != kBannerPath && path != kAdWallPath && path != kAppsPath) return std::nullopt;
    if (lacks(request, "key")) return refusal("缺少应用密钥");

    if (path == kBannerPath) {
        return HttpServerReply::json(Json{{"result", 0},
                                          {"banner", {{"text", "下载天天记账，赢取通话时长"},
                                                      {"url", site + "/promo/app/1"}}}}
                                         .dump());
    }
    if (path == kAdWallPath) {
        // The ad wall also needs non-empty type and uid; the banner and the apps list need only
        // the key.
        if (lacks(request, "type") || lacks(request, "uid")) return refusal("缺少用户信息");
        Json offers = Json::array();
        offers.push_back({{"title", "天天记账"}, {"description", "下载并打开，奖励5分钟"}, {"minutes", 5}});
        offers.push_back({{"title", "口袋词典"}, {"description", "注册账号，奖励10分钟"}, {"minutes", 10}});
        offers.push_back({{"title", "城市公交"}, {"description", "试用3分钟，奖励3分钟"}, {"minutes", 3}});
        return HttpServerReply::json(Json{{"result", 0}, {"offers", offers}}.dump());
    }
    Json apps = Json::array();
    for (int n = 1; n <= kAppCount; ++n) {
        // Icon addresses are built from the same prefix and numbering that icon parses, so each
        // listed address is one that icon answers with 200.
        apps.push_back({{"title", kApps[n - 1].title}, {"icon", site + kIconPrefix + std::to_string(n) + ".png"}});
    }
    return HttpServerReply::json(Json{{"result", 0}, {"apps", apps}}.dump());
}

}  // namespace operator_sim
