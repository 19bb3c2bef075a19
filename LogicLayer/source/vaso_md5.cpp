/*
 * Computes MD5 and SHA-1 digests through OpenSSL's one-shot EVP_Digest and writes them as hex.
 * hexDigest does the work for both, so a failure of either is logged under the same tag and
 * returns an empty text.
 */
#include "LogicLayer/source/vaso_md5.h"

#include "platform/foundation/Logger.h"

#include <openssl/evp.h>

#include <array>

namespace {

// Digest of the bytes as hex; empty when OpenSSL refuses (for instance an MD5-less provider).
std::string hexDigest(const EVP_MD* type, std::string_view bytes, bool upperCase) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (type == nullptr ||
        EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, type, nullptr) != 1) {
        platform::Logger::shared().error("vaso_md5", "digest could not be computed");
        return {};
    }
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string hex;
    hex.reserve(std::size_t{length} * 2);
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(digits[digest[i] >> 4]);
        hex.push_back(digits[digest[i] & 0x0F]);
    }
    return hex;
}

}  // namespace

vaso_md5& vaso_md5::shareUtility() {
    static vaso_md5 instance;
    return instance;
}

std::string vaso_md5::md5(std::string_view text) const {
    // Cutting at the first zero byte means "ab\0cd" and "ab" give the same MD5, while getShaString
    // hashes every byte.
    const std::size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    return hexDigest(EVP_md5(), text, false);
}

std::string vaso_md5::getShaString(std::string_view text) const {
    return hexDigest(EVP_sha1(), text, true);
}
