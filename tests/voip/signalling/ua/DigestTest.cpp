// Digest responses against RFC 2617's worked example and values computed independently
// (Python hashlib), and the challenge reading that feeds them.
#include <gtest/gtest.h>

#include <string>

#include "voip/signalling/ua/Credentials.h"
#include "voip/signalling/ua/Digest.h"

namespace {

// The nonce shared by the worked example and by every row of the response table; the authorizer
// tests use their own short nonces instead.
constexpr const char* kNonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";

// Fills the inputs every response row shares, with nc and cnonce included. The fields each row
// changes (qop, algorithm, body) are left unset, so each row assigns them explicitly before
// hashing.
ua::DigestInput rfc_example() {
    ua::DigestInput input;
    input.user = "Mufasa";
    input.realm = "testrealm@host.com";
    input.password = "Circle Of Life";
    input.method = "GET";
    input.uri = "/dir/index.html";
    input.nonce = kNonce;
    input.nc = "00000001";
    input.cnonce = "0a4f113b";
    return input;
}

// Every row keeps the same user, realm, password, nonce, nc and cnonce and varies only qop,
// algorithm, method, uri and body. A mismatch therefore points at how that one choice enters the
// hash. Without qop, nc and cnonce play no part; MD5-sess folds nonce and cnonce into the first
// hash; auth-int adds a hash of the body.
TEST(Digest, ResponsesMatchIndependentValues) {
    const struct {
        const char* name;
        const char* qop;
        const char* algorithm;
        const char* method;
        const char* uri;
        const char* body;
        const char* expected;
    } cases[] = {
        {"RFC 2617 example, qop=auth", "auth", "MD5", "GET", "/dir/index.html", "",
         "6629fae49393a05397450978507c4ef1"},
        {"no qop", "", "", "GET", "/dir/index.html", "", "670fd8c2df070c60b045671b8b24ff02"},
        {"MD5-sess", "auth", "MD5-sess", "GET", "/dir/index.html", "",
         "8e3825c57e897f5a0dec6c2d4e5059d0"},
        {"auth-int hashes the body", "auth-int", "MD5", "INVITE", "sip:bob@h", "v=0\r\n",
         "44751a3b4c8047e46098c66e180637b8"},
    };
    for (const auto& c : cases) {
        // All rows run inside one test, so the row's name is attached to any failure message.
        SCOPED_TRACE(c.name);
        // A fresh input per row keeps one row's fields from leaking into the next.
        ua::DigestInput input = rfc_example();
        input.qop = c.qop;
        input.algorithm = c.algorithm;
        input.method = c.method;
        input.uri = c.uri;
        input.body = c.body;
        EXPECT_EQ(ua::digest_response(input), c.expected);
    }
}

// An empty offer means no qop. When both values are offered, plain auth wins over auth-int. Case
// and surrounding spaces are ignored. An offer of only auth-conf yields "unsupported" rather than
// silently falling back to no qop.
TEST(Digest, QopChoiceTable) {
    const struct {
        const char* offered;
        const char* chosen;
    } cases[] = {
        {"", ""},
        {"auth", "auth"},
        {"auth-int", "auth-int"},
        {"auth-int, auth", "auth"},
        {" AUTH ", "auth"},
        {"auth-conf", "unsupported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offered);
        EXPECT_EQ(ua::digest_choose_qop(c.offered), c.chosen);
    }
}

// The result is checked with ASSERT_TRUE by each caller before it is dereferenced.
ua::MessagePtr digestTestParse(const std::string& text) {
    return ua::parse_message(text.data(), text.size());
}

// Gives the first header of an authorization list as text, or "" when the list is empty or
// rendering fails. The osip buffer is copied into a std::string before being freed.
// Proxy-Authorization lists hold the same header type, so the same helper serves both.
std::string first_header(const osip_list_t* list) {
    auto* header = static_cast<osip_authorization_t*>(osip_list_get(list, 0));
    char* text = nullptr;
    if (header == nullptr || osip_authorization_to_str(header, &text) != OSIP_SUCCESS) return {};
    std::string value = text;
    osip_free(text);
    return value;
}

// Its request URI and method are what the expected response is hashed over, and its CSeq is echoed
// by the challenge built below.
const char* kRequest =
    "REGISTER sip:127.0.0.1:5060 SIP/2.0\r\n"
    "Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK1\r\n"
    "From: <sip:13800138000@127.0.0.1>;tag=1\r\n"
    "To: <sip:13800138000@127.0.0.1>\r\n"
    "Call-ID: c1\r\n"
    "CSeq: 21 REGISTER\r\n"
    "Content-Length: 0\r\n\r\n";

// Answers kRequest by echoing its Via, From, Call-ID and CSeq, adds a To tag, and places the one
// authenticate header named by the caller before Content-Length.
std::string challenge(int status, const std::string& header, const std::string& value) {
    return "SIP/2.0 " + std::to_string(status) +
           " Challenge\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK1\r\n"
           "From: <sip:13800138000@127.0.0.1>;tag=1\r\n"
           "To: <sip:13800138000@127.0.0.1>;tag=2\r\n"
           "Call-ID: c1\r\n"
           "CSeq: 21 REGISTER\r\n" +
           header + ": " + value +
           "\r\n"
           "Content-Length: 0\r\n\r\n";
}

// The challenge has no qop, so the expected response is recomputed from user, realm, password,
// method, uri and nonce alone, and the header must not mention qop. Matching it proves the realm
// and nonce were hashed without their quotes.
TEST(Digest, ChallengeValuesAreUnquotedBeforeHashing) {
    ua::StackRandom random(7);
    ua::DigestAuthenticator digest(random);
    ua::CredentialStore store;
    // The second field is empty, so the username falls back to the first field. The fourth field,
    // the realm, is empty, and this entry is still used for realm 127.0.0.1.
    ASSERT_EQ(store.add({"13800138000", "", "secret", ""}), 0);
    ua::MessagePtr request = digestTestParse(kRequest);
    ua::MessagePtr answer = digestTestParse(challenge(
        401, "WWW-Authenticate", "Digest realm=\"127.0.0.1\", nonce=\"abc\", algorithm=MD5"));
    ASSERT_TRUE(request && answer);
    // A return of 1 means a header was added to the request.
    ASSERT_EQ(digest.authorize(request.get(), answer.get(), store), 1);
    const std::string value = first_header(&request->authorizations);
    EXPECT_NE(value.find("realm=\"127.0.0.1\""), std::string::npos) << value;
    EXPECT_NE(value.find("nonce=\"abc\""), std::string::npos) << value;
    EXPECT_EQ(value.find("qop"), std::string::npos) << value;

    ua::DigestInput input;
    input.user = "13800138000";
    input.realm = "127.0.0.1";
    input.password = "secret";
    input.method = "REGISTER";
    input.uri = "sip:127.0.0.1:5060";
    input.nonce = "abc";
    EXPECT_NE(value.find("response=\"" + ua::digest_response(input) + "\""), std::string::npos)
        << value;
}

TEST(Digest, ProxyChallengeWithQopGetsProxyAuthorizationAndCountsNonces) {
    ua::StackRandom random(7);
    ua::DigestAuthenticator digest(random);
    ua::CredentialStore store;
    // A non-empty second field replaces the number as the username sent, as the check on the
    // header below expects.
    ASSERT_EQ(store.add({"13800138000", "u-id", "secret", "127.0.0.1"}), 0);
    ua::MessagePtr answer =
        digestTestParse(challenge(407, "Proxy-Authenticate",
                        "Digest realm=\"127.0.0.1\", nonce=\"n\", qop=\"auth\", opaque=\"op\""));
    // The same authenticator answers the same challenge twice on fresh requests, so nc counts
    // across calls: 00000001 on the first pass, 00000002 on the second.
    for (const char* nc : {"nc=00000001", "nc=00000002"}) {
        ua::MessagePtr request = digestTestParse(kRequest);
        ASSERT_EQ(digest.authorize(request.get(), answer.get(), store), 1);
        // A 407 challenge is answered only in Proxy-Authorization; the Authorization list stays
        // empty.
        EXPECT_EQ(osip_list_size(&request->authorizations), 0);
        const std::string value = first_header(&request->proxy_authorizations);
        EXPECT_NE(value.find(nc), std::string::npos) << value;
        // The challenge quoted "auth", but the answer carries the chosen qop unquoted.
        EXPECT_NE(value.find("qop=auth"), std::string::npos) << value;
        EXPECT_NE(value.find("username=\"u-id\""), std::string::npos) << "user id wins: " << value;
        EXPECT_NE(value.find("opaque=\"op\""), std::string::npos) << value;
        // A cnonce appears because a qop was chosen; its value comes from the seeded random
        // source.
        EXPECT_NE(value.find("cnonce=\""), std::string::npos) << value;
    }
}

// The only credentials are for another realm, so authorize returns 0 and adds no header.
TEST(Digest, NothingToAnswerWithoutCredentialsForTheRealm) {
    ua::StackRandom random(7);
    ua::DigestAuthenticator digest(random);
    ua::CredentialStore store;
    ASSERT_EQ(store.add({"13800138000", "", "secret", "other.realm"}), 0);
    ua::MessagePtr request = digestTestParse(kRequest);
    ua::MessagePtr answer =
        digestTestParse(challenge(401, "WWW-Authenticate", "Digest realm=\"127.0.0.1\", nonce=\"abc\""));
    EXPECT_EQ(digest.authorize(request.get(), answer.get(), store), 0);
    EXPECT_EQ(osip_list_size(&request->authorizations), 0);
    store.clear();
    EXPECT_TRUE(store.empty());
    // A name containing CR LF is refused with -1 and never stored.
    EXPECT_EQ(store.add({"a\r\nb", "", "x", ""}), -1) << "no header injection through the name";
}

}  // namespace
