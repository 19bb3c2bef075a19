/*
 * Tests the simulator's SIP registrar end to end. A loopback test peer sends REGISTER requests to
 * a real SipServer and checks the answers on the wire, along with the bindings and request records
 * the server keeps. The digest helpers are checked first on their own, because the challenge tests
 * depend on them. Every fixture test starts with a challenging registrar and one known account.
 * The tests then change the settings or add scripts before they send anything.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/tools/operator_sim/sip/SipTestPeer.h"
#include "tools/operator_sim/sip/SipDigest.h"
#include "tools/operator_sim/sip/SipServer.h"

namespace {

using namespace std::chrono_literals;
using operator_sim::SipAnswerScript;
using operator_sim::SipDatagramRecord;
using operator_sim::SipDigest;
using operator_sim::SipRegistrarSettings;
using operator_sim::SipScript;
using operator_sim::SipServer;
using sim_test::authorization;
using sim_test::header;
using sim_test::parameter;
using sim_test::Peer;
using sim_test::Request;

// Fixed credentials, method and password must hash to one fixed response value, so
// expectedResponse is checked on its own, apart from any server.
TEST(SipDigest, AgreesWithTheRfc2617Example) {
    operator_sim::SipDigestCredentials credentials;
    credentials.username = "Mufasa";
    credentials.realm = "testrealm@host.com";
    credentials.nonce = "dcbdc0a96b4eb3b8587296442b31dbc51e";
    credentials.uri = "/dir/index.html";
    credentials.qop = "auth";
    credentials.nonceCount = "00000001";
    credentials.cnonce = "0a4f113b";
    EXPECT_EQ(SipDigest::expectedResponse(credentials, "GET", "Circle Of Life"),
              "6629fae49393a05397450978507c4ef1");
}

// A single header mixes quoted values (username, cnonce) with bare ones (algorithm, qop, nc), and
// both kinds must come out unquoted.
TEST(SipDigest, ParsesQuotedAndBareFields) {
    const auto parsed = SipDigest::parse(
        "Digest username=\"10001\", realm=\"127.0.0.1\", nonce=\"abc\", uri=\"sip:127.0.0.1\", "
        "response=\"0123\", algorithm=MD5, qop=auth, nc=00000002, cnonce=\"xyz\"");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->username, "10001");
    EXPECT_EQ(parsed->realm, "127.0.0.1");
    EXPECT_EQ(parsed->qop, "auth");
    EXPECT_EQ(parsed->nonceCount, "00000002");
    EXPECT_EQ(parsed->cnonce, "xyz");
    // Any scheme other than Digest must yield no result.
    EXPECT_FALSE(SipDigest::parse("Basic dXNlcjpwYXNz"));
    // A Digest header that lacks username and response is also rejected, not filled in partly.
    EXPECT_FALSE(SipDigest::parse("Digest realm=\"r\", nonce=\"n\""));
}

// The server binds to port 0, so the OS picks a free loopback port. It challenges every REGISTER
// and knows exactly one account.
class Registrar : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start(0, "127.0.0.1"));
        SipRegistrarSettings settings;
        settings.challenge = true;
        server.setRegistrar(settings);
        server.setAccount("13800138000", "123456");
    }

    // Every request shares Call-ID reg-1, while serial sets both CSeq (20 + serial) and the
    // branch. Each call is therefore a new transaction in the same registration; serial 2 gives
    // CSeq 22, as checked further down.
    Request registerRequest(int serial, int expires = 600) {
        Request r;
        r.method = "REGISTER";
        r.callId = "reg-1";
        r.cseq = 20 + serial;
        r.branch = "z9hG4bK-reg" + std::to_string(serial);
        r.headers = {"Expires: " + std::to_string(expires)};
        return r;
    }
    // The REGISTER again with the digest answering the challenge `www`.
    Request authorizedRegister(int serial, const std::string& www,
                               const std::string& user = "13800138000",
                               const std::string& password = "123456") {
        Request r = registerRequest(serial);
        r.headers.push_back("Authorization: " +
                            authorization(www, "REGISTER", user, password, uri()));
        return r;
    }
    // Waits up to five seconds and yields an empty string on silence, so a missing answer fails
    // the first_line comparisons instead of aborting.
    std::string send(const Request& r) {
        peer.sendText(r.text(peer.port(), server.port()), server.port());
        return peer.receiveText(5s).value_or("");
    }
    std::string uri() const { return server.uri(); }

    SipServer server;
    Peer peer;
};

TEST_F(Registrar, ChallengesThenAcceptsTheDigestWithQop) {
    const std::string challenge = send(registerRequest(0));
    ASSERT_EQ(sim_test::first_line(challenge), "SIP/2.0 401 Unauthorized");
    const std::string www = header(challenge, "WWW-Authenticate").value_or("");
    EXPECT_EQ(parameter(www, "realm"), "127.0.0.1");
    EXPECT_NE(www.find("qop=\"auth\""), std::string::npos);
    EXPECT_FALSE(parameter(www, "nonce").empty());
    // A 401 must not create a binding; one appears only after a valid digest.
    EXPECT_FALSE(server.binding("13800138000"));

    const Request again = authorizedRegister(1, www);
    const std::string ok = send(again);
    ASSERT_EQ(sim_test::first_line(ok), "SIP/2.0 200 OK");
    EXPECT_EQ(header(ok, "Expires"), "600");
    EXPECT_EQ(header(ok, "Contact"),
              "<sip:13800138000@127.0.0.1:" + std::to_string(peer.port()) + ">;expires=600");

    const auto binding = server.binding("13800138000");
    ASSERT_TRUE(binding);
    EXPECT_EQ(binding->registerCount, 1);
    EXPECT_EQ(binding->port, peer.port());
    EXPECT_EQ(binding->callId, "reg-1");
    // The AOR carries the server's port, while the Contact echoed above carries the peer's port.
    EXPECT_EQ(binding->aor, "sip:13800138000@127.0.0.1:" + std::to_string(server.port()));
    const auto registers = server.requests("REGISTER");
    // Both attempts are recorded. The first has no Authorization header and the second carries a
    // digest the server accepted.
    ASSERT_EQ(registers.size(), 2u);
    EXPECT_EQ(registers[0].digest, SipDatagramRecord::Digest::Missing);
    EXPECT_EQ(registers[1].digest, SipDatagramRecord::Digest::Valid);
}

TEST_F(Registrar, AcceptsTheDigestWithoutQopWhenNotOffered) {
    SipRegistrarSettings settings = server.registrar();
    settings.offerQopAuth = false;
    server.setRegistrar(settings);
    const std::string www = header(send(registerRequest(0)), "WWW-Authenticate").value_or("");
    // With qop off, the challenge mentions no qop at all, and a digest built without qop must
    // still pass.
    EXPECT_EQ(www.find("qop"), std::string::npos);
    const Request again = authorizedRegister(1, www);
    EXPECT_EQ(sim_test::first_line(send(again)), "SIP/2.0 200 OK");
}

TEST_F(Registrar, BadCredentialsAreChallengedAgainOrRefused) {
    const struct {
        const char* name;
        std::string user;
        std::string password;
        bool staleNonce;
        int wrongStatus;
        const char* expected;
    } cases[] = {
        {"wrong password", "13800138000", "654321", false, 401, "SIP/2.0 401 Unauthorized"},
        {"unknown user", "13900000000", "123456", false, 401, "SIP/2.0 401 Unauthorized"},
        {"nonce never issued", "13800138000", "123456", true, 401, "SIP/2.0 401 Unauthorized"},
        {"wrong password refused", "13800138000", "654321", false, 403, "SIP/2.0 403 Forbidden"},
    };
    // Each case takes two serials, one for the challenge and one for the answer, so no request
    // repeats an earlier branch or CSeq.
    int serial = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SipRegistrarSettings settings = server.registrar();
        settings.wrongCredentialsStatus = c.wrongStatus;
        server.setRegistrar(settings);
        std::string www = header(send(registerRequest(serial++)), "WWW-Authenticate").value_or("");
        // Replaces the real challenge with a nonce the server never issued, so the digest is
        // correct in itself but bound to an unknown nonce.
        if (c.staleNonce) www = "Digest realm=\"127.0.0.1\", nonce=\"0000\", qop=\"auth\"";
        const Request again = authorizedRegister(serial++, www, c.user, c.password);
        const std::string answer = send(again);
        EXPECT_EQ(sim_test::first_line(answer), c.expected);
        // When wrong credentials get a 401, it must carry a new challenge whose nonce differs from
        // the one just used.
        if (c.wrongStatus == 401) {
            const std::string fresh =
                parameter(header(answer, "WWW-Authenticate").value_or(""), "nonce");
            EXPECT_FALSE(fresh.empty());
            EXPECT_NE(fresh, parameter(www, "nonce"));
        }
        // The digest is marked Invalid whether the server answers 401 or 403.
        EXPECT_EQ(server.requests("REGISTER").back().digest, SipDatagramRecord::Digest::Invalid);
    }
    // No failed case may leave a binding behind.
    EXPECT_TRUE(server.bindings().empty());
}

TEST_F(Registrar, ExpiriesShortGrantedMinimumAndUnregister) {
    server.setRegistrar(SipRegistrarSettings{});  // no challenge
    // Default settings plus these two fields. A requested expiry under 60 is refused, and an
    // accepted one is cut down to 2 seconds.
    SipRegistrarSettings settings;
    settings.grantedExpires = 2;
    settings.minExpires = 60;
    server.setRegistrar(settings);

    // 30 is below minExpires (60), so the answer is 423 and names the minimum.
    std::string answer = send(registerRequest(0, 30));
    EXPECT_EQ(sim_test::first_line(answer), "SIP/2.0 423 Interval Too Brief");
    EXPECT_EQ(header(answer, "Min-Expires"), "60");

    // 600 passes the minimum, but the granted value 2 is what the answer returns.
    answer = send(registerRequest(1, 600));
    EXPECT_EQ(sim_test::first_line(answer), "SIP/2.0 200 OK");
    EXPECT_EQ(header(answer, "Expires"), "2");
    EXPECT_NE(header(answer, "Contact").value_or("").find(";expires=2"), std::string::npos);
    answer = send(registerRequest(2, 600));
    // The 423 creates no binding. The second accepted REGISTER (serial 2, CSeq 22) is the one the
    // binding keeps.
    ASSERT_TRUE(server.waitForBinding("13800138000", 2, 5s));
    EXPECT_EQ(server.binding("13800138000")->cseq, 22);

    // Expires 0 unregisters: the answer is 200 with no Contact, and the binding goes away.
    answer = send(registerRequest(3, 0));
    EXPECT_EQ(sim_test::first_line(answer), "SIP/2.0 200 OK");
    EXPECT_EQ(header(answer, "Contact"), std::nullopt);
    EXPECT_TRUE(server.waitForBinding("13800138000", 0, 5s));
}

TEST_F(Registrar, RetransmissionsGetTheSameAnswerWithoutRunningScriptsAgain) {
    SipAnswerScript unavailable = operator_sim::sipFailure(503);
    unavailable.delay = 100ms;
    // The one-shot script holds its 503 for 100 ms, which leaves room to retransmit while it is
    // still pending.
    server.scriptOnce("REGISTER", SipScript{"", {unavailable}, true});
    const Request first = registerRequest(0);
    peer.sendText(first.text(peer.port(), server.port()), server.port());
    // Same branch and CSeq, so this is a retransmission of the pending transaction, not a new
    // request.
    peer.sendText(first.text(peer.port(), server.port()),
                  server.port());  // before the answer: nothing yet
    const auto answer = peer.receiveText(5s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(sim_test::first_line(*answer), "SIP/2.0 503 Service Unavailable");
    // The in-flight retransmission must not produce a second answer.
    EXPECT_FALSE(peer.receive(200ms));
    peer.sendText(first.text(peer.port(), server.port()),
                  server.port());  // after it: the same answer
    // A retransmission after the answer gets the stored answer again; the script is not run a
    // second time.
    EXPECT_EQ(peer.receiveText(5s), answer);
    // Every copy is recorded, even though only one transaction ran.
    EXPECT_EQ(server.requests("REGISTER").size(), 3u);
    // The one-shot script was used once; a new transaction meets the challenge.
    EXPECT_EQ(sim_test::first_line(send(registerRequest(1))), "SIP/2.0 401 Unauthorized");
}

TEST_F(Registrar, ModesByScriptPerUser) {
    // A script with no answers leaves this user's requests unanswered.
    SipScript silence{"13800138000", {}, true};
    server.scriptAlways("REGISTER", silence);
    SipScript refused{"13900000000",
                      {operator_sim::sipFailure(403, operator_sim::operator_text::kForbidden)},
                      true};
    server.scriptAlways("REGISTER", refused);

    const Request silent = registerRequest(0);
    peer.sendText(silent.text(peer.port(), server.port()), server.port());
    peer.sendText(silent.text(peer.port(), server.port()), server.port());
    // The retransmission is silent too, so silence is not a one-time effect.
    EXPECT_FALSE(peer.receive(300ms)) << "neither the request nor its retransmission is answered";

    Request other = registerRequest(1);
    other.user = "13900000000";
    EXPECT_EQ(sim_test::first_line(send(other)), "SIP/2.0 403 Forbidden");

    // With the scripts cleared, the registrar's challenge comes back.
    server.clearScripts();
    EXPECT_EQ(sim_test::first_line(send(registerRequest(2))), "SIP/2.0 401 Unauthorized");
}

TEST_F(Registrar, ScriptsAfterTheChallengeAnswerOnlyAuthenticatedRequests) {
    server.scriptAlways("REGISTER",
                        operator_sim::sipFailure(403, operator_sim::operator_text::kNoBalance,
                                                 operator_sim::SipFailureTextPlace::ReasonHeader));
    // The script does not replace the challenge: the first REGISTER still gets a 401.
    const std::string www = header(send(registerRequest(0)), "WWW-Authenticate").value_or("");
    ASSERT_FALSE(www.empty());
    const Request again = authorizedRegister(1, www);
    const std::string answer = send(again);
    EXPECT_EQ(sim_test::first_line(answer), "SIP/2.0 403 Forbidden");
    // ReasonHeader puts the failure text in a Reason header, and the status line keeps its
    // standard phrase.
    EXPECT_EQ(header(answer, "Reason"), "SIP;cause=403;text=\"balance is not enough\"");
    EXPECT_TRUE(server.bindings().empty());
}

}  // namespace
