/*
 * Reads the Digest challenges of a 401 or 407, computes RFC 2617 digests with osip's MD5, and puts
 * the matching Authorization or Proxy-Authorization header on a request. authorize drives this:
 * for each challenge it picks a qop, checks the algorithm and nonce, and finds a credential by
 * realm. It then builds the header value with authorizationValue, which draws a cnonce and the
 * next nonce count for that nonce, and replaces any earlier header for the same realm. Each copy
 * of a password made here is overwritten after use.
 */
#include "voip/signalling/ua/Digest.h"

#include <strings.h>

#include <cstdio>

#include "voip/signalling/ua/AddressText.h"

namespace ua {

namespace {

std::string unquoted(const char* value) {
    // A parameter the header lacks reads as empty. For example, a challenge without qop gets empty
    // qopOptions and is answered without qop.
    return value == nullptr ? std::string() : unquoted_string(value);
}

bool is_digest(osip_www_authenticate_t* header) {
    // The scheme is compared without case, so "digest" counts too. Other schemes, and headers
    // without a scheme, are skipped.
    const char* type = osip_www_authenticate_get_auth_type(header);
    return type != nullptr && strcasecmp(type, "Digest") == 0;
}

void read_challenges(const osip_list_t* list, bool proxy, std::vector<DigestChallenge>& out) {
    for (int i = 0; i < osip_list_size(list); ++i) {
        auto* header = static_cast<osip_www_authenticate_t*>(osip_list_get(list, i));
        if (header == nullptr || !is_digest(header)) continue;
        DigestChallenge challenge;
        challenge.proxy = proxy;
        challenge.realm = unquoted(osip_www_authenticate_get_realm(header));
        challenge.nonce = unquoted(osip_www_authenticate_get_nonce(header));
        challenge.opaque = unquoted(osip_www_authenticate_get_opaque(header));
        challenge.algorithm = unquoted(osip_www_authenticate_get_algorithm(header));
        challenge.qopOptions = unquoted(osip_www_authenticate_get_qop_options(header));
        out.push_back(std::move(challenge));
    }
}

// Overwrites a copy of a password before its memory is given back.
void wipe(std::string& text) {
    // Writing through a volatile pointer keeps the compiler from dropping the stores to memory
    // that is freed right after.
    volatile char* bytes = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
    text.clear();
}

std::string to_hex(const unsigned char* bytes, std::size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // High nibble first, then low nibble. Example: byte 0xA7 gives "a7", so a 16-byte MD5
        // gives 32 characters.
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

// Removes the authorization headers of that realm from one of the request's lists.
void remove_for_realm(osip_list_t* list, const std::string& realm) {
    // The index only moves on when nothing was removed, because removing header i shifts the next
    // one into place i.
    for (int i = 0; i < osip_list_size(list);) {
        auto* header = static_cast<osip_authorization_t*>(osip_list_get(list, i));
        if (header != nullptr && unquoted(osip_authorization_get_realm(header)) == realm) {
            osip_list_remove(list, i);
            osip_authorization_free(header);
        } else {
            ++i;
        }
    }
}

}  // namespace

std::vector<DigestChallenge> digest_challenges(const osip_message_t* response) {
    std::vector<DigestChallenge> challenges;
    if (response == nullptr) return challenges;
    // Proxy challenges are read first, then WWW ones, each in header order, so authorize handles
    // them in that order.
    read_challenges(&response->proxy_authenticates, true, challenges);
    read_challenges(&response->www_authenticates, false, challenges);
    return challenges;
}

std::string md5_hex(const std::string& text) {
    osip_MD5_CTX context;
    osip_MD5Init(&context);
    // osip's MD5 update takes a non-const pointer, so the constness of the string's data is cast
    // away.
    osip_MD5Update(&context, reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
                   static_cast<unsigned int>(text.size()));
    unsigned char digest[16];
    osip_MD5Final(digest, &context);
    return to_hex(digest, sizeof digest);
}

std::string digest_choose_qop(const std::string& qopOptions) {
    if (qopOptions.empty()) return {};
    bool auth = false;
    bool authInt = false;
    std::size_t start = 0;
    // Using <= means the text after the last comma (or the whole text when there is no comma) is
    // read too. When end reaches size, start becomes size + 1 and the loop stops. Example:
    // "auth-int, auth" yields "auth-int" and then "auth".
    while (start <= qopOptions.size()) {
        std::size_t end = qopOptions.find(',', start);
        if (end == std::string::npos) end = qopOptions.size();
        std::string token = qopOptions.substr(start, end - start);
        const std::size_t first = token.find_first_not_of(" \t");
        const std::size_t last = token.find_last_not_of(" \t");
        // A token of blanks only becomes empty and matches nothing.
        token = first == std::string::npos ? "" : token.substr(first, last - first + 1);
        if (strcasecmp(token.c_str(), "auth") == 0) auth = true;
        if (strcasecmp(token.c_str(), "auth-int") == 0) authInt = true;
        start = end + 1;
    }
    // "auth" wins over "auth-int" wherever it stands in the list, because the whole list is read
    // before choosing.
    if (auth) return "auth";
    if (authInt) return "auth-int";
    // Only values other than these two were offered, for example "auth-conf" alone. authorize then
    // skips the challenge.
    return "unsupported";
}

std::string digest_response(const DigestInput& input) {
    // HA1 is MD5(user:realm:password). For MD5-sess it is hashed again with nonce and cnonce, so
    // the caller must fill cnonce for MD5-sess even without qop.
    std::string ha1 = md5_hex(input.user + ":" + input.realm + ":" + input.password);
    if (strcasecmp(input.algorithm.c_str(), "MD5-sess") == 0) {
        ha1 = md5_hex(ha1 + ":" + input.nonce + ":" + input.cnonce);
    }
    std::string a2 = input.method + ":" + input.uri;
    // For auth-int, A2 also carries the MD5 of the body: method:uri:MD5(body).
    if (input.qop == "auth-int") a2 += ":" + md5_hex(input.body);
    const std::string ha2 = md5_hex(a2);
    // Without qop the response is MD5(HA1:nonce:HA2); nc and cnonce are left out.
    if (input.qop.empty()) return md5_hex(ha1 + ":" + input.nonce + ":" + ha2);
    return md5_hex(ha1 + ":" + input.nonce + ":" + input.nc + ":" + input.cnonce + ":" + input.qop +
                   ":" + ha2);
}

std::string DigestAuthenticator::nextNonceCount(const std::string& nonce) {
    // Once more than 64 nonces are counted, the whole map is emptied. A nonce seen after that
    // starts again at 1.
    if (nonceCounts_.size() > 64) nonceCounts_.clear();  // old nonces are not reused
    const unsigned count = ++nonceCounts_[nonce];
    char text[9];
    // Eight lower-case hex digits, zero-padded. Example: the third use of a nonce gives
    // "00000003".
    std::snprintf(text, sizeof text, "%08x", count);
    return text;
}

std::string DigestAuthenticator::authorizationValue(const DigestChallenge& challenge,
                                                    const Credential& credential,
                                                    const std::string& method,
                                                    const std::string& uri,
                                                    const std::string& body) {
    DigestInput input;
    input.user = credential.digestUser();
    input.realm = challenge.realm;
    input.password = credential.password;
    input.method = method;
    input.uri = uri;
    input.nonce = challenge.nonce;
    input.algorithm = challenge.algorithm;
    input.qop = digest_choose_qop(challenge.qopOptions);
    input.body = body;
    const bool session = strcasecmp(challenge.algorithm.c_str(), "MD5-sess") == 0;
    // A cnonce is drawn both for qop and for MD5-sess, whose HA1 includes it.
    if (!input.qop.empty() || session) input.cnonce = random_.hex(16);
    // The nonce count advances only when a qop is used, so answers without qop leave the count of
    // that nonce unchanged.
    if (!input.qop.empty()) input.nc = nextNonceCount(challenge.nonce);

    std::string value = "Digest username=" + quoted_string(input.user) +
                        ", realm=" + quoted_string(input.realm) +
                        ", nonce=" + quoted_string(input.nonce) + ", uri=" + quoted_string(uri) +
                        ", response=" + quoted_string(digest_response(input));
    // A challenge that named no algorithm is answered with algorithm=MD5.
    value +=
        ", algorithm=" + (challenge.algorithm.empty() ? std::string("MD5") : challenge.algorithm);
    if (!challenge.opaque.empty()) value += ", opaque=" + quoted_string(challenge.opaque);
    if (!input.qop.empty()) {
        value += ", qop=" + input.qop + ", nc=" + input.nc +
                 ", cnonce=" + quoted_string(input.cnonce);
    }
    // The password copy in input is overwritten before input is destroyed.
    wipe(input.password);
    return value;
}

int DigestAuthenticator::authorize(osip_message_t* request, const osip_message_t* response,
                                   const CredentialStore& credentials) {
    if (request == nullptr || response == nullptr || request->sip_method == nullptr ||
        request->req_uri == nullptr) {
        return 0;
    }
    char* uriText = nullptr;
    // The request-URI as text is both hashed into A2 and written as uri=, so the two always agree.
    if (osip_uri_to_str(request->req_uri, &uriText) != OSIP_SUCCESS || uriText == nullptr) return 0;
    const std::string uri = uriText;
    osip_free(uriText);
    std::string body;
    // Only the first body of the request is hashed for auth-int.
    if (auto* first = static_cast<osip_body_t*>(osip_list_get(&request->bodies, 0))) {
        if (first->body != nullptr) body.assign(first->body, first->length);
    }

    int added = 0;
    for (const DigestChallenge& challenge : digest_challenges(response)) {
        const std::string qop = digest_choose_qop(challenge.qopOptions);
        const bool knownAlgorithm = challenge.algorithm.empty() ||
                                    strcasecmp(challenge.algorithm.c_str(), "MD5") == 0 ||
                                    strcasecmp(challenge.algorithm.c_str(), "MD5-sess") == 0;
        // Challenges that cannot be answered are skipped: a qop made only of unknown values, an
        // algorithm other than MD5 or MD5-sess, or no nonce.
        if (qop == "unsupported" || !knownAlgorithm || challenge.nonce.empty()) continue;
        std::optional<Credential> credential = credentials.find(challenge.realm);
        if (!credential) continue;
        const std::string value =
            authorizationValue(challenge, *credential, request->sip_method, uri, body);
        // The credential copy returned by the store is overwritten as soon as the header value is
        // built.
        wipe(credential->password);
        osip_list_t* list =
            challenge.proxy ? &request->proxy_authorizations : &request->authorizations;
        // Any earlier header for this realm in the same list is removed first, so a request resent
        // after a second challenge carries one answer per realm.
        remove_for_realm(list, challenge.realm);
        const int result = challenge.proxy
                               ? osip_message_set_proxy_authorization(request, value.c_str())
                               : osip_message_set_authorization(request, value.c_str());
        // Only headers that osip accepted are counted. A return of 0 tells the caller that nothing
        // can be resent.
        if (result == OSIP_SUCCESS) ++added;
    }
    return added;
}

}  // namespace ua
