// The local operator's HTTP side, spoken to with hand-written bytes over a plain socket.
#include "tools/operator_sim/http/HttpApiServer.h"
#include "tools/operator_sim/http/SimDigest.h"
#include "platform/kits/payment/RsaKeys.h"
#include "platform/kits/storekit/AppStoreSimulator.h"

#include <gtest/gtest.h>

#include <regex>

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using operator_sim::HttpApiServer;
using operator_sim::HttpServerReply;
using operator_sim::SignatureStatus;

namespace {

// Sends raw bytes and reads until the server has sent `answers` complete responses or closed.
std::string exchange(std::uint16_t port, const std::string& bytes, int answers = 1) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A refused connection yields an empty string, so the caller's expectations on the response
    // fail.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return "";
    ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    std::string received;
    // Counts complete responses from the start of what has arrived. Each needs its blank line
    // followed by as many body bytes as its Content-Length gives.
    auto complete = [&] {
        int found = 0;
        std::size_t position = 0;
        while (true) {
            const auto head = received.find("\r\n\r\n", position);
            if (head == std::string::npos) break;
            // The length header is searched for from the current response onward. For example, a
            // header block ending at byte 100 with a length of 20 puts the next response at byte
            // 124.
            const auto lengthAt = received.find("Content-Length: ", position);
            const std::size_t length = std::strtoul(received.c_str() + lengthAt + 16, nullptr, 10);
            if (received.size() < head + 4 + length) break;
            position = head + 4 + length;
            ++found;
        }
        return found >= answers;
    };
    // Reading stops once enough responses are complete, after five seconds without data, or when
    // the server closes or errors.
    while (!complete()) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 5000) <= 0) break;
        char chunk[4096];
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) break;
        received.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return received;
}

nlohmann::json bodyOf(const std::string& response) {
    // Parses whatever follows the first header block, passing false so that a non-JSON body yields
    // a discarded value instead of an exception.
    return nlohmann::json::parse(response.substr(response.find("\r\n\r\n") + 4), nullptr, false);
}

class HttpApiServerTest : public ::testing::Test {
protected:
    // Starting in the constructor gives each test its own running server; a failed start is
    // reported, but the test body still runs.
    HttpApiServerTest() { EXPECT_TRUE(server_.start()); }
    HttpApiServer server_;
};

TEST_F(HttpApiServerTest, RecordsRawBytesAndAnswersPipelinedRequestsInOrder) {
    const std::string first = "GET /mobile/find_password?phone=1%262&sign=x&brandid=b HTTP/1.1\r\n"
                              "Host: 127.0.0.1\r\nX-B: 2\r\nX-A: 1\r\n\r\n";
    const std::string second = "POST /common_interface HTTP/1.1\r\nHost: h\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 9\r\n\r\n"
                               "ver=1&a=+";
    // Both requests travel on one connection, and exchange waits for two responses.
    const std::string responses = exchange(server_.port(), first + second, 2);
    // Only the start of the joined output is checked, which is the first response's status line.
    EXPECT_EQ(responses.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << responses;

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].request.raw, first);
    // %26 is decoded to &, so the value is not split there.
    EXPECT_EQ(requests[0].request.queryValue("phone"), "1&2");
    EXPECT_EQ(requests[0].request.headers[1].first, "X-B");  // arrival order kept
    // A sign parameter that is present but wrong gives Invalid rather than NotSigned.
    EXPECT_EQ(requests[0].signature, SignatureStatus::Invalid);
    EXPECT_EQ(requests[1].request.raw, second);
    // In a form body, + decodes to a space.
    EXPECT_EQ(requests[1].request.formValue("a"), " ");
    // The route of a common_interface POST is built from its bid and fid form fields, which are
    // absent here and so leave two empty segments.
    EXPECT_EQ(requests[1].route, "/common_interface//");
    // Both pipelined requests came over the single connection exchange opened.
    EXPECT_EQ(server_.acceptedConnections(), 1u);
}

TEST_F(HttpApiServerTest, ChecksSignaturesWithTheConfiguredKeys) {
    const auto& config = server_.config();
    // openService is signed over uid, pwd and operate joined, then the public key. Here u1, p and
    // 1 give the MD5 of "u1p1" plus the key.
    const std::string goodGet = "/mobile/openService?uid=u1&pwd=p&operate=1&sign=" +
                                operator_sim::md5Hex("u1p1" + config.publicKey) + "&brandid=b";
    auto reply = exchange(server_.port(), "GET " + goodGet + " HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(server_.requests().back().signature, SignatureStatus::Valid);
    EXPECT_EQ(bodyOf(reply)["result"], 2);  // signed correctly, but no such account

    reply = exchange(server_.port(), "GET /getnum?oldphone=9&sign=" + operator_sim::md5Hex("9" + config.publicKey) +
                                         " HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(server_.requests().back().signature, SignatureStatus::Invalid);  // wants the number key
    // A bad signature is reported in the JSON body as result -1 with a reason string.
    EXPECT_EQ(bodyOf(reply)["result"], -1);
    EXPECT_EQ(bodyOf(reply)["reason"], "签名错误");

    // The flag of the configuration this server serves at its own base URL and the default SIP
    // address, so the request below claims to hold the current one.
    const std::string flag = operator_sim::DefaultDataSet::defaultConfig(server_.baseUrl(), "127.0.0.1", 5060)["flag"];
    const std::string biz = R"({"flag":")" + flag + R"("})";
    // The signature is the MD5 of ver, bid, fid, pid and the raw biz JSON joined, then the app
    // sign secret. biz is sent percent-encoded, so the server checks it decoded.
    const std::string sign = operator_sim::md5Hex("1.0appserverdefault_config77" + biz + config.appSignSecret);
    const std::string form = "ver=1.0&bid=appserver&fid=default_config&pid=77&biz=%7B%22flag%22%3A%22" + flag +
                             "%22%7D&sign=" + sign;
    reply = exchange(server_.port(), "POST /common_interface HTTP/1.1\r\nHost: h\r\nContent-Type: "
                                     "application/x-www-form-urlencoded\r\nContent-Length: " +
                                         std::to_string(form.size()) + "\r\n\r\n" + form);
    EXPECT_EQ(server_.requests().back().signature, SignatureStatus::Valid);
    EXPECT_EQ(bodyOf(reply)["result"], 101);  // the client already holds this configuration

    // A request with no sign parameter at all is recorded as NotSigned.
    exchange(server_.port(), "GET /sysmsg/?pv=1 HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(server_.requests().back().signature, SignatureStatus::NotSigned);
}

TEST_F(HttpApiServerTest, AnEmailRegistrationOpensAnAccountThatCanLogIn) {
    const auto& config = server_.config();
    // Signed as the client signs these requests: the MD5 of the account and the public key.
    auto get = [&](const std::string& target) {
        // The account is cut from the query and %40 is turned back into @, so the signature covers
        // the decoded address the server sees.
        const auto at = target.find("account=") + 8;
        std::string account = target.substr(at, target.find('&', at) - at);
        if (auto escaped = account.find("%40"); escaped != std::string::npos) account.replace(escaped, 3, "@");
        const std::string sign = operator_sim::md5Hex(account + config.publicKey);
        return bodyOf(exchange(server_.port(), "GET " + target + "&sign=" + sign + " HTTP/1.1\r\nHost: h\r\n\r\n"));
    };
    // The registration password travels RC4-enciphered under the public key and hex-encoded;
    // value() throws if enciphering fails.
    const std::string cipher = operator_sim::rc4CipherHex("secret7", config.publicKey).value();
    auto reply = get("/mobile/emailreg?account=new%40example.cn&password=" + cipher);
    EXPECT_EQ(reply["result"], 0);
    // New accounts are numbered after the existing 10001 and 10002, and the refused duplicate uses
    // no number, so the next one is 10004.
    EXPECT_EQ(reply["uid"], "10003");
    EXPECT_EQ(get("/mobile/emailreg?account=new%40example.cn&password=" + cipher)["result"], 5);  // taken
    reply = get("/mobile/emailreg?account=two%40example.cn&password=" + cipher);
    EXPECT_EQ(reply["uid"], "10004");

    // Login sends the MD5 of the plain password, while registration sent it enciphered, so both
    // forms must lead to the same stored password.
    reply = get("/mobile/emaillogin?account=new%40example.cn&password=" + operator_sim::md5Hex("secret7"));
    EXPECT_EQ(reply["result"], 0);
    EXPECT_EQ(reply["uid"], "10003");
    EXPECT_EQ(get("/mobile/emaillogin?account=new%40example.cn&password=" + operator_sim::md5Hex("secret8"))["result"], 2);
    // The test account still logs in as before.
    reply = get("/mobile/login?account=13800138000&pwd=" + operator_sim::md5Hex("123456"));
    // 10001 is the data set's built-in test account, with password 123456.
    EXPECT_EQ(reply["uid"], "10001");
}

TEST_F(HttpApiServerTest, APhoneRegistrationTextsThePasswordOfANewAccountThatCanLogIn) {
    const auto& config = server_.config();
    auto get = [&](const std::string& path, const std::string& account, const std::string& rest) {
        // The signed value is passed separately; for both register and login it is the phone
        // number.
        const std::string sign = operator_sim::md5Hex(account + config.publicKey);
        return bodyOf(exchange(server_.port(), "GET " + path + "?" + rest + "&sign=" + sign + " HTTP/1.1\r\nHost: h\r\n\r\n"));
    };
    auto reply = get("/mobile/register", "13912345678", "phone=13912345678");
    EXPECT_EQ(reply["result"], 0);
    EXPECT_EQ(reply["uid"], "10003");
    // The data set records each text it sends, and registration sends exactly one, to the
    // registered number.
    auto messages = server_.dataSet().sentSms();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].phone, "13912345678");
    std::smatch digits;
    // The password is taken from the text as its first run of six digits, so the wording around it
    // may change.
    ASSERT_TRUE(std::regex_search(messages[0].text, digits, std::regex("[0-9]{6}"))) << messages[0].text;
    const std::string password = digits[0];

    reply = get("/mobile/login", "13912345678", "account=13912345678&pwd=" + operator_sim::md5Hex(password));
    EXPECT_EQ(reply["result"], 0);
    EXPECT_EQ(reply["uid"], "10003");
    // A wrong password gives 2, the same result as an unknown account.
    EXPECT_EQ(get("/mobile/login", "13912345678", "account=13912345678&pwd=" + operator_sim::md5Hex("000000"))["result"], 2);

    // A second registration of the number opens no second account: the same password again.
    reply = get("/mobile/register", "13912345678", "phone=13912345678");
    EXPECT_EQ(reply["uid"], "10003");
    messages = server_.dataSet().sentSms();
    ASSERT_EQ(messages.size(), 2u);
    // The identical text shows the existing password is sent again, not a new one.
    EXPECT_EQ(messages[1].text, messages[0].text);
}

// Every text message the operator sends is kept, and handed to its listener as it goes: a
// forgotten password, and the code that confirms a new number, as well as a new account's.
TEST_F(HttpApiServerTest, EveryTextMessageSentReachesTheListener) {
    const auto& config = server_.config();
    // The signed value depends on the route: the phone for find_password, the account id for
    // change_phone.
    auto get = [&](const std::string& path, const std::string& signedValue, const std::string& rest) {
        const std::string sign = operator_sim::md5Hex(signedValue + config.publicKey);
        return bodyOf(exchange(server_.port(), "GET " + path + "?" + rest + "&sign=" + sign + " HTTP/1.1\r\nHost: h\r\n\r\n"));
    };
    std::vector<operator_sim::DefaultDataSet::SentSms> heard;
    std::mutex heardMutex;
    // The listener is called from the server's handling of requests, so appends to heard are
    // guarded by the mutex.
    server_.dataSet().setSmsListener([&](const operator_sim::DefaultDataSet::SentSms& sms) {
        std::lock_guard lock(heardMutex);
        heard.push_back(sms);
    });
    EXPECT_EQ(get("/mobile/find_password", "13800138000", "phone=13800138000")["result"], 0);
    EXPECT_EQ(get("/mobile/change_phone", "10001",
                  "zqid=10001&pwd=" + operator_sim::md5Hex("123456") + "&new_phone=13912340001")["result"],
              0);
    const auto sent = server_.dataSet().sentSms();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].phone, "13800138000");
    // A forgotten password is texted in clear, so the test account's 123456 appears in the
    // message.
    EXPECT_NE(sent[0].text.find("123456"), std::string::npos) << sent[0].text;
    EXPECT_EQ(sent[1].phone, "13912340001");
    // verificationCodeFor derives the confirmation code from the number, which lets the test
    // predict it.
    EXPECT_NE(sent[1].text.find(operator_sim::DefaultDataSet::verificationCodeFor("13912340001")),
              std::string::npos)
        << sent[1].text;
    // Taking the lock orders these reads after the listener's writes.
    std::lock_guard lock(heardMutex);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[1].text, sent[1].text);
}

TEST(DefaultDataSetConfiguration, HandsOutTheSipServerItWasGiven) {
    // The SIP address and port sit in arrays of strings under driect_call, the key name the
    // configuration uses.
    auto sip = [](const operator_sim::DefaultDataSet::Json& config) {
        const auto& call = config["defaultconfig"]["bootini"]["driect_call"];
        return call["sip_addr"][0].get<std::string>() + ":" + call["sip_port"][0].get<std::string>();
    };
    // With no arguments, the configuration points at the loopback address on port 5060.
    EXPECT_EQ(sip(operator_sim::DefaultDataSet::defaultConfig()), "127.0.0.1:5060");
    EXPECT_EQ(sip(operator_sim::DefaultDataSet::defaultConfig("http://x", "127.0.0.2", 40123)), "127.0.0.2:40123");
}

// A client answered "unchanged" keeps what it holds, so only the flag of the configuration
// served now may bring that answer: an operator on other ports, or one that moved its SIP
// server, hands its configuration whole to a client holding another one's flag.
TEST(DefaultDataSetConfiguration, TheFlagFollowsTheServedConfigurationAddressesAndPortsIncluded) {
    using operator_sim::DefaultDataSet;
    // Calls answer directly, with no socket or signature check, and sends the flag the client
    // claims to hold; an empty flag asks for the configuration outright.
    auto ask = [](DefaultDataSet& data, const char* fid, const std::string& flag) {
        operator_sim::RawHttpRequest request;
        request.path = "/common_interface";
        const nlohmann::json biz{{"brandid", "vaso"}, {"uid", "10001"}, {"flag", flag}};
        request.form = {{"bid", "appserver"}, {"fid", fid}, {"biz", biz.dump()}};
        return nlohmann::json::parse(data.answer(request, SignatureStatus::Valid, operator_sim::ApiConfig{}).body);
    };
    DefaultDataSet first;
    first.setSiteAddress("http://127.0.0.1:41001");
    first.setDirectCallServer("127.0.0.1", 41002);
    const auto firstConfig = ask(first, "default_config", "");
    ASSERT_EQ(firstConfig["result"], 0);
    const std::string firstFlag = firstConfig["flag"];
    EXPECT_FALSE(firstFlag.empty());
    // Sending back the flag just served gives 101 and no configuration.
    EXPECT_EQ(ask(first, "default_config", firstFlag)["result"], 101) << "the same configuration";
    EXPECT_EQ(ask(first, "default_config", firstFlag)["reason"], "配置未更新");

    const struct {
        const char* name;
        const char* site;
        int sipPort;
    } others[] = {
        {"another SIP port", "http://127.0.0.1:41001", 41003},
        {"another site port", "http://127.0.0.1:41004", 41002},
        {"both", "http://127.0.0.1:41005", 41006},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.name);
        DefaultDataSet second;
        second.setSiteAddress(other.site);
        second.setDirectCallServer("127.0.0.1", other.sipPort);
        // Each second data set differs from the first only in a port, yet the first flag must not
        // match it.
        const auto answer = ask(second, "default_config", firstFlag);
        ASSERT_EQ(answer["result"], 0) << answer.dump();
        EXPECT_NE(answer["flag"], firstFlag);
        const auto& bootini = answer["defaultconfig"]["bootini"];
        // The served configuration carries the new SIP port and site address, which is why they
        // must feed the flag.
        EXPECT_EQ(bootini["driect_call"]["sip_port"][0], std::to_string(other.sipPort));
        EXPECT_EQ(bootini["url_tariff"], std::string(other.site) + "/tariff");
        EXPECT_EQ(ask(second, "default_config", answer["flag"])["result"], 101);
    }
    // The same content on another run gives the same flag: a client is not sent it again.
    DefaultDataSet again;
    again.setSiteAddress("http://127.0.0.1:41001");
    again.setDirectCallServer("127.0.0.1", 41002);
    EXPECT_EQ(ask(again, "default_config", firstFlag)["result"], 101);

    for (const char* fid : {"service_config", "template_config"}) {
        SCOPED_TRACE(fid);
        const auto answer = ask(first, fid, "");
        ASSERT_EQ(answer["result"], 0);
        EXPECT_EQ(ask(first, fid, answer["flag"])["result"], 101);
        // Flags are per configuration, so the default configuration's flag never matches another
        // fid.
        EXPECT_EQ(ask(first, fid, firstFlag)["result"], 0) << "another configuration's flag";
    }
}

// The free trial is the account's: an account past it is sent the service configuration
// without the offer, on both routes the client asks by, under a flag of its own (a client that
// held the offer is sent the configuration whole, and clears it); every other account, and a
// request with no account, is offered it.
TEST(DefaultDataSetConfiguration, TheTrialIsOfferedOnlyToAnAccountOnIt) {
    using operator_sim::DefaultDataSet;
    // commonInterface chooses between the POST route, which carries uid inside biz, and GET
    // /mobile/serviceconfig, which carries it in the query.
    auto ask = [](DefaultDataSet& data, bool commonInterface, const std::string& uid) {
        operator_sim::RawHttpRequest request;
        if (commonInterface) {
            request.path = "/common_interface";
            const nlohmann::json biz{{"brandid", "vaso"}, {"uid", uid}, {"flag", ""}};
            request.form = {{"bid", "appserver"}, {"fid", "service_config"}, {"biz", biz.dump()}};
        } else {
            request.path = "/mobile/serviceconfig";
            request.query = {{"uid", uid}, {"brandid", "vaso"}};
        }
        return nlohmann::json::parse(data.answer(request, SignatureStatus::Valid, operator_sim::ApiConfig{}).body);
    };
    DefaultDataSet data;
    const std::string testAccount = data.account().uid;
    // A second phone account whose trial state is not touched, set against the built-in account
    // that is taken off the trial.
    const std::string other = DefaultDataSet::secondPhoneAccount().uid;
    for (const bool commonInterface : {true, false}) {
        SCOPED_TRACE(commonInterface ? "common interface" : "GET");
        const auto offered = ask(data, commonInterface, testAccount);
        ASSERT_EQ(offered["result"], 0) << offered.dump();
        EXPECT_EQ(offered["serviceconfig"]["reg_award_tip"]["reg_award_switch"], "true");
        EXPECT_FALSE(offered["serviceconfig"]["reg_award_tip"]["info"].get<std::string>().empty());

        // The account is copied, taken off the trial and stored back. It is restored at the end of
        // each pass, so the second route starts offered again.
        operator_sim::TestAccount past = data.account();
        past.freeTrial = false;
        data.setAccount(past);
        const struct {
            std::string uid;
            const char* awardSwitch;
        } rows[] = {{testAccount, "false"}, {data.account().phone, "false"}, {other, "true"}, {"", "true"}};
        for (const auto& row : rows) {
            SCOPED_TRACE("uid " + row.uid);
            const auto answer = ask(data, commonInterface, row.uid);
            ASSERT_EQ(answer["result"], 0) << answer.dump();
            const auto& award = answer["serviceconfig"]["reg_award_tip"];
            EXPECT_EQ(award["reg_award_switch"], row.awardSwitch);
            // surplus is present exactly when the offer is switched on.
            EXPECT_EQ(award.contains("surplus"), std::string(row.awardSwitch) == "true") << award.dump();
            // Apart from the offer, the configuration is unchanged, as checked through
            // recommend_url.
            EXPECT_EQ(answer["serviceconfig"]["recommend_url"], offered["serviceconfig"]["recommend_url"]);
            // Only the common interface answers with a flag, and it equals the offered one exactly
            // when the offer remains.
            if (commonInterface) EXPECT_EQ(answer["flag"] == offered["flag"], std::string(row.awardSwitch) == "true");
        }
        past.freeTrial = true;
        data.setAccount(past);
    }
}

TEST_F(HttpApiServerTest, ScriptedAnswersMostSpecificRouteFirstOneShotBeforeStanding) {
    // "*" catches every route that has no more specific script.
    server_.scriptAlways("*", HttpServerReply::text(503, "any"));
    server_.scriptAlways("/common_interface", HttpServerReply::text(200, "every post"));
    // The one-shot reply shares a route with a standing reply; it is served first, once.
    server_.scriptOnce("/common_interface/order/charge", HttpServerReply::text(200, "charge once"));
    server_.scriptAlways("/common_interface/order/charge", HttpServerReply::text(200, "charge always"));
    auto post = [&](const std::string& form) {
        const auto reply = exchange(server_.port(), "POST /common_interface HTTP/1.1\r\nContent-Type: "
                                                   "application/x-www-form-urlencoded\r\nContent-Length: " +
                                                       std::to_string(form.size()) + "\r\n\r\n" + form);
        return reply.substr(reply.find("\r\n\r\n") + 4);
    };
    // bid and fid extend the route, so this POST matches /common_interface/order/charge.
    EXPECT_EQ(post("bid=order&fid=charge"), "charge once");
    EXPECT_EQ(post("bid=order&fid=charge"), "charge always");
    // A bid and fid with no script of their own fall back to the /common_interface script.
    EXPECT_EQ(post("bid=sas&fid=cpcactive"), "every post");
    const auto get = exchange(server_.port(), "GET /mobile/login HTTP/1.1\r\n\r\n");
    // A GET matching no other script gets the catch-all 503.
    EXPECT_EQ(get.rfind("HTTP/1.1 503 ", 0), 0u);
    server_.clearScripts();
    // With the scripts cleared, an unknown route gets the default JSON answer with result 404.
    EXPECT_EQ(bodyOf(exchange(server_.port(), "GET /nowhere HTTP/1.1\r\n\r\n"))["result"], 404);
}

TEST_F(HttpApiServerTest, MalformedRequestsGetAnErrorNotACrash) {
    // A request line lacking a path and version is answered 400.
    EXPECT_EQ(exchange(server_.port(), "NONSENSE\r\n\r\n").rfind("HTTP/1.1 400 ", 0), 0u);
    EXPECT_EQ(exchange(server_.port(), "POST /x HTTP/1.1\r\nContent-Length: abc\r\n\r\n").rfind("HTTP/1.1 400 ", 0), 0u);
    // An oversized length is answered 413 without the server waiting for a body.
    EXPECT_EQ(exchange(server_.port(), "POST /x HTTP/1.1\r\nContent-Length: 99999999999\r\n\r\n")
                  .rfind("HTTP/1.1 413 ", 0), 0u);
    // Chunked bodies are not handled and are answered 501.
    EXPECT_EQ(exchange(server_.port(), "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n")
                  .rfind("HTTP/1.1 501 ", 0), 0u);
    // None of the rejected requests is recorded.
    EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(HttpApiServerTest, StopEndsHangingAndDelayedConnections) {
    server_.scriptOnce("/a", HttpServerReply::neverAnswer());
    server_.scriptOnce("/b", HttpServerReply::json("{}").after(60s));
    // Each client stays in exchange until its connection closes, since neither gets a reply in
    // time.
    std::thread hanging([&] { exchange(server_.port(), "GET /a HTTP/1.1\r\n\r\n"); });
    std::thread delayed([&] { exchange(server_.port(), "GET /b HTTP/1.1\r\n\r\n"); });
    // Waiting until both requests are recorded means stop meets them mid-request, not before they
    // arrive.
    ASSERT_TRUE(server_.waitForRequests(2, 5s));
    const auto started = std::chrono::steady_clock::now();
    server_.stop();
    hanging.join();
    delayed.join();
    // One reply would come after 60 s and the other never, and exchange waits five seconds on a
    // silent socket, so finishing sooner shows stop closed both.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
}

TEST(DefaultDataSetCards, AKnownCardIsAcceptedOnceAndCreditsTheBasicBalance) {
    operator_sim::DefaultDataSet data;
    operator_sim::ApiConfig config;
    // Posts a card charge straight to answer. With syncflag y the result comes at once, while n
    // only submits the order.
    auto charge = [&](const std::string& number, const std::string& password, const std::string& sync) {
        operator_sim::RawHttpRequest request;
        request.path = "/common_interface";
        const nlohmann::json biz{{"cardno", number}, {"cardpwd", password}, {"syncflag", sync}};
        request.form = {{"bid", "order"}, {"fid", "charge"}, {"biz", biz.dump()}};
        return nlohmann::json::parse(data.answer(request, operator_sim::SignatureStatus::Valid, config).body);
    };
    const struct {
        const char* number;
        const char* password;
        const char* sync;
        int result;
        const char* reason;
        const char* balance;
    } rows[] = {
        {"12345678901234567", "000000000000000000", "y", 3, "充值卡无效", "12.50"},  // wrong password
        {"99999999999999999", "123456789012345678", "y", 3, "充值卡无效", "12.50"},  // unknown
        {"12345678901234567", "123456789012345678", "y", 0, "充值成功", "62.50"},
        {"12345678901234567", "123456789012345678", "y", 3, "充值卡无效", "62.50"},  // used
        {"1", "8888666677", "y", 0, "充值成功", "162.50"},
        {"012345678901234", "0123456789012345678", "n", 0, "订单已提交，请等待支付结果", "162.50"},
    };
    // Rows share one data set, so the balance carries over: 12.50 plus 50 from the first card
    // gives 62.50, and card "1" adds 100 to reach 162.50.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.number) + "/" + row.password);
        const auto reply = charge(row.number, row.password, row.sync);
        EXPECT_EQ(reply["result"], row.result);
        EXPECT_EQ(reply["reason"], row.reason);
        EXPECT_EQ(data.account().basicBalance, row.balance);
    }
}

TEST(DefaultDataSetCheckIn, TheFirstCheckInOfADayIsGrantedLaterOnesAreNot) {
    operator_sim::DefaultDataSet data;
    operator_sim::ApiConfig config;
    auto checkIn = [&](const std::string& uid) {
        operator_sim::RawHttpRequest request;
        request.path = "/common_interface";
        const nlohmann::json biz{{"brandid", "vaso"}, {"uid", uid}, {"pwd", operator_sim::md5Hex("123456")}};
        request.form = {{"bid", "appserver"}, {"fid", "checkin"}, {"biz", biz.dump()}};
        return nlohmann::json::parse(data.answer(request, operator_sim::SignatureStatus::Valid, config).body);
    };
    auto first = checkIn("10001");
    EXPECT_EQ(first["result"], 0);
    // The first check-in of the day is granted with a fixed message, and order and stat come back
    // as strings.
    EXPECT_EQ(first["sign_result"]["sign_result"], "签到成功\n获得3分钟通话时长");
    EXPECT_TRUE(first["sign_result"]["order"].is_string());
    EXPECT_TRUE(first["sign_result"]["stat"].is_string());
    // Further check-ins by the same account that day give result 1.
    EXPECT_EQ(checkIn("10001")["result"], 1);
    EXPECT_EQ(checkIn("10001")["result"], 1);
    EXPECT_EQ(checkIn("10002")["result"], 0) << "per account";
}

TEST(DefaultDataSetPromotion, BannerAdWallAppsAndIconsNeedTheKey) {
    operator_sim::DefaultDataSet data;
    // The site address is the base of the icon URLs in the apps list.
    data.setSiteAddress("http://127.0.0.1:9");
    operator_sim::ApiConfig config;
    auto answer = [&](const std::string& path, operator_sim::Fields query) {
        operator_sim::RawHttpRequest request;
        request.method = "GET";
        request.path = path;
        request.query = std::move(query);
        return data.answer(request, operator_sim::SignatureStatus::NotSigned, config);
    };
    // The banner without a key is refused with 400, while the icons below are served without one.
    EXPECT_EQ(answer("/promo/banner", {}).status, 400);
    EXPECT_EQ(nlohmann::json::parse(answer("/promo/banner", {{"key", "k"}}).body)["result"], 0);
    // The ad wall also needs a user.
    EXPECT_EQ(answer("/promo/adwall", {{"key", "k"}, {"type", "iphone"}}).status, 400) << "no user";
    const auto wall = nlohmann::json::parse(answer("/promo/adwall", {{"key", "k"}, {"type", "iphone"}, {"uid", "1"}}).body);
    EXPECT_EQ(wall["offers"].size(), 3u);
    const auto apps = nlohmann::json::parse(answer("/promo/apps", {{"key", "k"}}).body)["apps"];
    ASSERT_EQ(apps.size(), 4u);
    // Icon URLs are the site address followed by /promo/icon/<n>.png.
    EXPECT_EQ(apps[0]["icon"], "http://127.0.0.1:9/promo/icon/1.png");
    const auto icon = answer("/promo/icon/1.png", {});
    EXPECT_EQ(icon.status, 200);
    EXPECT_EQ(icon.contentType, "image/png");
    ASSERT_GT(icon.body.size(), 24u);
    // The body must be a real PNG: the 8-byte signature, the IHDR chunk type at offset 12, and
    // byte 19 as the low byte of the big-endian width.
    EXPECT_EQ(icon.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(icon.body.substr(12, 4), "IHDR");
    EXPECT_EQ(static_cast<unsigned char>(icon.body[19]), 56u) << "56 pixels wide";
    // Only icons that exist are served, so 5.png is 404.
    EXPECT_EQ(answer("/promo/icon/5.png", {}).status, 404);
}

// The local app store a plain run buys from (the bundle's AppStoreSimulator.json): its goods
// are offered, and a receipt its simulator signs is credited at the product's price.
TEST(DefaultDataSetAppStore, TheBundledLocalStoreOffersItsGoodsAndCreditsItsReceipts) {
    const char* bundle = std::getenv("NETPHONE_BUNDLE");
    // NETPHONE_BUNDLE must name the bundle directory for this test to run.
    ASSERT_NE(bundle, nullptr);
    std::ifstream file(std::string(bundle) + "/AppStoreSimulator.json");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    operator_sim::DefaultDataSet data;
    std::string error;
    // setAppStore installs the catalogue and keys; on failure it returns false and puts the reason
    // in error.
    ASSERT_TRUE(data.setAppStore(text, &error)) << error;
    operator_sim::ApiConfig config;
    auto common = [&](const char* bid, const char* fid, const nlohmann::json& biz) {
        operator_sim::RawHttpRequest request;
        request.path = "/common_interface";
        request.form = {{"bid", bid}, {"fid", fid}, {"biz", biz.dump()}};
        return nlohmann::json::parse(data.answer(request, operator_sim::SignatureStatus::Valid, config).body);
    };
    std::map<std::string, int> appleGoods;
    const auto goodsAnswer = common("term_conf", "goods_cfg", nlohmann::json::object());
    for (const auto& goods : goodsAnswer["goods_list"])
        if (goods["goods_type"] == "apple") appleGoods[goods["apple_id"]] = goods["price"];
    EXPECT_EQ(appleGoods, (std::map<std::string, int>{{"com.local.netphone.iap30", 3000}, {"com.local.netphone.iap6", 600}}));

    platform::storekit::AppStoreSimulator store;
    const auto local = platform::storekit::AppStoreSimulator::parseLocalStore(text);
    ASSERT_TRUE(local);
    // The simulator signs with the bundle's signing key, and the data set is expected to accept
    // the receipt it produces.
    store.setSigningKey(local->signingKey);
    const auto receipt = platform::payment::base64Encode(store.receiptFor("com.local.netphone.iap6", "t-1", 1));
    const nlohmann::json upload{{"account", "10001"}, {"receipt", receipt}, {"transacton_id", "1"}};
    EXPECT_EQ(common("order", "ios_charge", upload)["result"], 0);
    EXPECT_EQ(data.account().basicBalance, "18.50");
}

TEST(DefaultDataSetAppStore, ALocalStoreWithoutItsKeysOrPricesIsRefused) {
    const struct {
        const char* text;
        const char* problem;
    } rows[] = {
        {"[]", "no JSON object"},
        {R"({"public_key":"cHVi","products":[]})", "signing_key"},
        {R"({"signing_key":"a2V5","products":[]})", "public_key"},
        {R"({"signing_key":"a2V5","public_key":"cHVi","products":{}})", "no catalogue"},
        {R"({"signing_key":"a2V5","public_key":"cHVi","products":[{"product_id":"p","price":""}]})", "no price"},
        {R"({"signing_key":"a2V5","public_key":"cHVi","products":[{"product_id":"p","price":"6元"}]})", "no price"},
    };
    // Each store missing a key, its product list or a plain numeric price is refused, and the
    // error names what is wrong.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        operator_sim::DefaultDataSet data;
        std::string error;
        EXPECT_FALSE(data.setAppStore(row.text, &error));
        EXPECT_NE(error.find(row.problem), std::string::npos) << error;
    }
}

TEST(ApiConfig, ReadsTheKeysOfTheClientConfiguration) {
    const char* bundle = std::getenv("NETPHONE_BUNDLE");
    ASSERT_NE(bundle, nullptr);
    // Reads the keys from the bundle's client configuration file; on failure it returns no value
    // and fills error.
    const auto config = operator_sim::ApiConfig::fromClientConfiguration(
        std::string(bundle) + "/vasoClientConfigureFile.json");
    ASSERT_TRUE(config.has_value());
    EXPECT_FALSE(config->publicKey.empty());
    EXPECT_EQ(config->appSignSecret.size(), 13u);
    EXPECT_EQ(config->numberServiceKey.size(), 12u);
    std::string error;
    EXPECT_FALSE(operator_sim::ApiConfig::fromClientConfiguration("/nonexistent.json", &error).has_value());
    EXPECT_FALSE(error.empty());
}

TEST(SimDigest, Rc4HexRoundTripsAndRejectsLowerCaseHex) {
    // Eight characters encipher to 16 hex digits, so ä counts as one byte; text with no one-byte
    // form, like the 密码 below, gives nullopt.
    const auto cipher = operator_sim::rc4CipherHex("pässwort", "key");
    ASSERT_TRUE(cipher.has_value());
    EXPECT_EQ(cipher->size(), 16u);
    EXPECT_EQ(operator_sim::rc4DecipherHex(*cipher, "key"), "pässwort");
    // Lower-case hex is refused with nullopt, not deciphered.
    EXPECT_EQ(operator_sim::rc4DecipherHex("0a", "key"), std::nullopt);
    EXPECT_EQ(operator_sim::rc4CipherHex("密码", "key"), std::nullopt);
    // md5Hex gives the standard MD5 digest in lower-case hex.
    EXPECT_EQ(operator_sim::md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
}

} // namespace
