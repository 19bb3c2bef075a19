/*
 * Base64 coding and RSA SHA-1 signing and checking, built on OpenSSL's EVP interface. Keys are
 * kept as Base64 text and parsed afresh by the private helpers on each sign or verify. Those
 * helpers wrap OpenSSL objects in unique_ptrs, so every early return frees them. signString is
 * signBase64 plus percent-escaping, and generateRsaKeyPair writes keys in the same Base64 DER
 * forms the helpers read.
 */
#include "platform/kits/payment/RsaKeys.h"

#include "platform/kits/payment/PaymentOrder.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

namespace platform::payment {

namespace {

// Deleters that let unique_ptr release OpenSSL objects with their own free functions.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, ContextFree>;

Key privateKey(const std::string& base64) {
    const auto der = base64Decode(base64);
    if (!der || der->empty()) return nullptr;
    const auto* bytes = reinterpret_cast<const unsigned char*>(der->data());
    // d2i advances the pointer it is given past the bytes it reads, so a local copy of the data
    // pointer is passed. A failed parse gives a null key.
    return Key(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &bytes, static_cast<long>(der->size())));
}

Key publicKey(const std::string& base64) {
    const auto der = base64Decode(base64);
    if (!der || der->empty()) return nullptr;
    const auto* bytes = reinterpret_cast<const unsigned char*>(der->data());
    Key key(d2i_PUBKEY(nullptr, &bytes, static_cast<long>(der->size())));
    // A parsed key of any type other than RSA is refused, so callers only ever get RSA keys.
    if (key && EVP_PKEY_base_id(key.get()) != EVP_PKEY_RSA) return nullptr;
    return key;
}

}  // namespace

std::string base64Encode(const std::string& bytes) {
    // Four characters for every started group of three bytes: 5 bytes take 8 characters.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::optional<std::string> base64Decode(const std::string& text) {
    // Length and alphabet are checked before decoding, so only padded standard Base64 reaches the
    // block decoder. Whitespace or URL-safe characters give nullopt.
    if (text.size() % 4 != 0) return std::nullopt;
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                         c == '/' || c == '=';
        if (!ok) return std::nullopt;
    }
    // Three bytes for every four characters, before the padding is taken off.
    std::string out(3 * text.size() / 4, '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                        reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int>(text.size()));
    if (written < 0) return std::nullopt;
    std::size_t size = static_cast<std::size_t>(written);
    // The block decoder counts the padding as zero bytes.
    if (!text.empty() && text.back() == '=') --size;
    // Example: "QQ==" decodes to 3 bytes, and the two "=" take off two, leaving 1.
    if (text.size() > 1 && text[text.size() - 2] == '=') --size;
    out.resize(size);
    return out;
}

std::optional<std::string> RsaSigner::signBase64(const std::string& text) const {
    Key key = privateKey(key_);
    DigestContext context(EVP_MD_CTX_new());
    if (!key || !context) return std::nullopt;
    // Hashes the text's bytes with SHA-1 and signs with the RSA key's default padding, PKCS #1
    // v1.5.
    if (EVP_DigestSignInit(context.get(), nullptr, EVP_sha1(), nullptr, key.get()) != 1) return std::nullopt;
    std::size_t size = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    // The first call, with no buffer, only reports the largest signature size. The second call
    // writes the signature and sets size to its actual length.
    if (EVP_DigestSign(context.get(), nullptr, &size, data, text.size()) != 1) return std::nullopt;
    std::vector<unsigned char> signature(size);
    if (EVP_DigestSign(context.get(), signature.data(), &size, data, text.size()) != 1) return std::nullopt;
    return base64Encode(std::string(reinterpret_cast<const char*>(signature.data()), size));
}

std::optional<std::string> RsaSigner::signString(const std::string& text) const {
    auto signature = signBase64(text);
    if (!signature) return std::nullopt;
    return percentEscape(*signature);
}

bool RsaVerifier::verifyString(const std::string& text, const std::string& signatureBase64) const {
    Key key = publicKey(key_);
    const auto signature = base64Decode(signatureBase64);
    DigestContext context(EVP_MD_CTX_new());
    // An empty decoded signature is refused before OpenSSL is asked.
    if (!key || !signature || signature->empty() || !context) return false;
    if (EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha1(), nullptr, key.get()) != 1) return false;
    // Only a result of 1 counts as valid. 0 means a mismatch and a negative value an error; both
    // give false.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                            reinterpret_cast<const unsigned char*>(text.data()), text.size()) == 1;
}

RsaKeyPair generateRsaKeyPair(int bits) {
    // If key generation fails, the pair comes back with both strings empty.
    Key key(EVP_RSA_gen(static_cast<unsigned int>(bits)));
    if (!key) return {};
    // Each i2d function runs twice: first with a null output to get the length, then to write into
    // a buffer of that size. The output pointer handed in is a copy because i2d advances it. A
    // negative length leaves an empty buffer.
    auto der = [](int size, auto write) {
        std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
        auto* out = reinterpret_cast<unsigned char*>(bytes.data());
        write(&out);
        return base64Encode(bytes);
    };
    RsaKeyPair pair;
    pair.privateKeyBase64 =
        der(i2d_PrivateKey(key.get(), nullptr), [&](unsigned char** out) { i2d_PrivateKey(key.get(), out); });
    pair.publicKeyBase64 =
        der(i2d_PUBKEY(key.get(), nullptr), [&](unsigned char** out) { i2d_PUBKEY(key.get(), out); });
    return pair;
}

}  // namespace platform::payment
