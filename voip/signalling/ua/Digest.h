#pragma once
// HTTP digest authentication as SIP uses it (RFC 2617): reading the challenges of a 401/407,
// computing the response with or without qop, and putting Authorization or
// Proxy-Authorization on the request that is sent again.
#include <map>
#include <string>
#include <vector>

#include "voip/signalling/ua/Credentials.h"
#include "voip/signalling/ua/Osip.h"
#include "voip/signalling/ua/StackRandom.h"

namespace ua {

// One WWW-Authenticate or Proxy-Authenticate header, its values unquoted.
struct DigestChallenge {
    bool proxy = false;  // Proxy-Authenticate: answered with Proxy-Authorization
    std::string realm;
    std::string nonce;
    std::string opaque;
    std::string algorithm;   // empty: MD5
    std::string qopOptions;  // as offered, e.g. "auth,auth-int"; empty: none
};

// The Digest challenges of an answer, Proxy-Authenticate first, in header order.
std::vector<DigestChallenge> digest_challenges(const osip_message_t* response);

// What goes into one digest response.
struct DigestInput {
    std::string user;
    std::string realm;
    std::string password;
    std::string method;
    std::string uri;
    std::string nonce;
    std::string algorithm;  // "MD5" (or empty) or "MD5-sess"
    std::string qop;        // empty, "auth" or "auth-int"
    std::string nc;         // 8 hex digits, with qop
    std::string cnonce;     // with qop or MD5-sess
    std::string body;       // for auth-int
};

// The 32 lower-case hexadecimal digits of the response.
std::string digest_response(const DigestInput& input);
// The qop this side answers with: "auth" when offered, else "auth-int" when offered, else
// empty (no qop offered). "unsupported" when only other values are offered.
std::string digest_choose_qop(const std::string& qopOptions);
// Lower-case hexadecimal MD5 of a text.
std::string md5_hex(const std::string& text);

class DigestAuthenticator {
public:
    explicit DigestAuthenticator(StackRandom& random) : random_(random) {}

    // Puts an authorization header on `request` for every challenge of `response` that the
    // store has credentials for (replacing an earlier one for the same realm). The number of
    // headers put, 0 when none could be answered.
    int authorize(osip_message_t* request, const osip_message_t* response,
                  const CredentialStore& credentials);

    // The header value for one challenge (exposed for tests).
    std::string authorizationValue(const DigestChallenge& challenge, const Credential& credential,
                                   const std::string& method, const std::string& uri,
                                   const std::string& body);

private:
    std::string nextNonceCount(const std::string& nonce);

    StackRandom& random_;
    std::map<std::string, unsigned> nonceCounts_;
};

}  // namespace ua
