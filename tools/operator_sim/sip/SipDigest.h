#pragma once
// The registrar's side of HTTP digest (RFC 2617, MD5, with or without qop=auth): the
// challenge it sends and the check of the response a client computes. Written apart from
// the client's digest so the two check each other.
#include <optional>
#include <string>

namespace operator_sim {

// The fields of an Authorization / Proxy-Authorization value, quotes removed.
struct SipDigestCredentials {
    std::string scheme;  // "Digest"
    std::string username;
    std::string realm;
    std::string nonce;
    std::string uri;
    std::string response;
    std::string algorithm;
    std::string qop;
    std::string nonceCount;
    std::string cnonce;
};

class SipDigest {
public:
    static std::string md5Hex(const std::string& bytes);
    // Digest realm="..", nonce="..", algorithm=MD5[, qop="auth"]
    static std::string challenge(const std::string& realm, const std::string& nonce, bool qopAuth);
    // Parses a header value; nothing when it is not a digest answer with the fields needed.
    static std::optional<SipDigestCredentials> parse(const std::string& headerValue);
    // The response a client holding the password must have sent for that method.
    static std::string expectedResponse(const SipDigestCredentials& credentials,
                                        const std::string& method, const std::string& password);
    static std::string unquote(const std::string& text);
};

}  // namespace operator_sim
