/*
 * Implements the registrar's side of MD5 digest authentication. challenge builds the
 * WWW-Authenticate or Proxy-Authenticate value. parse uses the osip parser to read a client's
 * Authorization value into plain, unquoted fields, and expectedResponse recomputes the response
 * from those fields, the request method and the stored password, so the caller can compare it with
 * the one the client sent.
 */
#include "tools/operator_sim/sip/SipDigest.h"

#include <openssl/evp.h>

#include <memory>

#include <osipparser2/headers/osip_authorization.h>
#include <osipparser2/osip_port.h>

namespace operator_sim {

std::string SipDigest::md5Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // An EVP failure gives an empty string, which matches no client response.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
    static const char* const kHex = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // Each byte becomes two lower-case hex digits, high nibble first (0xA7 becomes "a7"), so
        // an MD5 digest gives 32 characters.
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0x0F]);
    }
    return hex;
}

std::string SipDigest::challenge(const std::string& realm, const std::string& nonce, bool qopAuth) {
    std::string value = "Digest realm=\"" + realm + "\", nonce=\"" + nonce + "\", algorithm=MD5";
    if (qopAuth) value += ", qop=\"auth\"";
    return value;
}

std::string SipDigest::unquote(const std::string& text) {
    // Quotes are removed only when both ends have one; a lone `"` or a value quoted on one side
    // only is returned unchanged.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

namespace {

// Owns the osip header so it is freed on every return path of parse; copying is deleted so it can
// never be freed twice.
struct AuthorizationHeader {
    osip_authorization_t* header = nullptr;
    AuthorizationHeader() { osip_authorization_init(&header); }
    ~AuthorizationHeader() {
        if (header != nullptr) osip_authorization_free(header);
    }
    AuthorizationHeader(const AuthorizationHeader&) = delete;
    AuthorizationHeader& operator=(const AuthorizationHeader&) = delete;
};

// Fields the parser left absent become empty strings rather than null.
std::string field(const char* value) {
    return value == nullptr ? std::string() : SipDigest::unquote(value);
}

}  // namespace

std::optional<SipDigestCredentials> SipDigest::parse(const std::string& headerValue) {
    AuthorizationHeader parsed;
    if (parsed.header == nullptr ||
        osip_authorization_parse(parsed.header, headerValue.c_str()) != 0) {
        return std::nullopt;
    }
    const osip_authorization_t* h = parsed.header;
    SipDigestCredentials credentials;
    credentials.scheme = field(h->auth_type);
    credentials.username = field(h->username);
    credentials.realm = field(h->realm);
    credentials.nonce = field(h->nonce);
    credentials.uri = field(h->uri);
    credentials.response = field(h->response);
    credentials.algorithm = field(h->algorithm);
    credentials.qop = field(h->message_qop);
    credentials.nonceCount = field(h->nonce_count);
    credentials.cnonce = field(h->cnonce);
    // The scheme comparison is case-sensitive. Realm, algorithm, qop, nc and cnonce may be empty
    // here; checks on them are left to the caller.
    if (credentials.scheme != "Digest" || credentials.username.empty() ||
        credentials.nonce.empty() || credentials.uri.empty() || credentials.response.empty()) {
        return std::nullopt;
    }
    return credentials;
}

std::string SipDigest::expectedResponse(const SipDigestCredentials& c, const std::string& method,
                                        const std::string& password) {
    // HA1 = MD5(user:realm:password), HA2 = MD5(method:uri). The algorithm field is not consulted,
    // so MD5 is always used.
    const std::string ha1 = md5Hex(c.username + ":" + c.realm + ":" + password);
    const std::string ha2 = md5Hex(method + ":" + c.uri);
    // Without qop the response is MD5(HA1:nonce:HA2). With qop it also takes nc, cnonce and the
    // qop value exactly as the client sent them.
    if (c.qop.empty()) return md5Hex(ha1 + ":" + c.nonce + ":" + ha2);
    return md5Hex(ha1 + ":" + c.nonce + ":" + c.nonceCount + ":" + c.cnonce + ":" + c.qop + ":" +
                  ha2);
}

}  // namespace operator_sim
