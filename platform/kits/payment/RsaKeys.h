#pragma once
// RSA signing and checking as the payment service fixes it: PKCS #1 v1.5 with SHA-1, keys as
// one line of Base64 DER (the merchant's private key in PKCS #1 form, the public keys as
// SubjectPublicKeyInfo).
#include <optional>
#include <string>

namespace platform::payment {

std::string base64Encode(const std::string& bytes);
// nullopt for text that is no padded standard Base64.
std::optional<std::string> base64Decode(const std::string& text);

class RsaSigner {
public:
    explicit RsaSigner(std::string privateKeyBase64) : key_(std::move(privateKeyBase64)) {}
    // The Base64 signature of the text's bytes; nullopt when the key cannot be read.
    std::optional<std::string> signBase64(const std::string& text) const;
    // The same, percent-escaped for the order string; nullopt on failure.
    std::optional<std::string> signString(const std::string& text) const;

private:
    std::string key_;
};

class RsaVerifier {
public:
    explicit RsaVerifier(std::string publicKeyBase64) : key_(std::move(publicKeyBase64)) {}
    // false for a bad key, a signature that is no Base64, or one that does not match.
    bool verifyString(const std::string& text, const std::string& signatureBase64) const;

private:
    std::string key_;
};

struct RsaKeyPair {
    std::string privateKeyBase64;  // PKCS #1 DER
    std::string publicKeyBase64;   // SubjectPublicKeyInfo DER
};
// A fresh key pair (tests and development keys).
RsaKeyPair generateRsaKeyPair(int bits = 1024);

}  // namespace platform::payment
