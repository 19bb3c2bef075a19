#include "platform/foundation/Logger.h"
#include "tests/support/ScopedLogSink.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

using platform::Logger;
using platform::LogLevel;

TEST(LoggerTest, SensitiveKeys) {
    const std::pair<const char*, bool> cases[] = {
        {"pwd", true},          {"PWD", true},         {"psw", true},
        {"password", true},     {"passwd", true},      {"secret", true},
        {"cardno", true},       {"cardpwd", true},     {"card_pwd", true},
        {"receipt", true},      {"Authorization", true}, {"Proxy-Authorization", true},
        {"zqpsw", true},        {"kLoginPwd", true},   {"newpwd", true},
        {"kRechargeCardno", true}, {"client_secret", true},
        {"sign", false},        {"signature", false},  {"account", false},
        {"phone", false},       {"reuse_authorization", false}, {"passInstallNum", false},
    };
    for (const auto& [key, sensitive] : cases) EXPECT_EQ(Logger::isSensitiveKey(key), sensitive) << key;
    EXPECT_EQ(Logger::field("pwd", "hunter2"), "pwd=***");
    EXPECT_EQ(Logger::field("account", "alice"), "account=alice");
}

TEST(LoggerTest, ScrubBlanksSecretValuesInEveryForm) {
    const std::pair<std::string, std::string> cases[] = {
        {"user=alice&pwd=hunter2&x=1", "user=alice&pwd=***&x=1"},
        {"oldpwd=a&newpwd=b", "oldpwd=***&newpwd=***"},
        {"password=", "password=***"},
        {"password : hunter2, user: a", "password : ***, user: a"},
        {R"({"password":"hunter2","user":"a"})", R"({"password":"***","user":"a"})"},
        {R"({"password" : "hu\"nt,er2", "x":1})", R"({"password" : "***", "x":1})"},
        {R"({"cardno":6222020200112233,"n":1})", R"({"cardno":***,"n":1})"},
        {"cardno=6222020200112233 cardpwd=987654", "cardno=*** cardpwd=***"},
        {"kRechargeCardno: 6222", "kRechargeCardno: ***"},
        {"zqpsw=abc123", "zqpsw=***"},
        {"pwd=\"unterminated", "pwd=\"***"},
        {"Authorization: Digest username=\"alice\", response=\"6629fae4\"\r\nVia: SIP/2.0/UDP",
         "Authorization: ***\r\nVia: SIP/2.0/UDP"},
        {"proxy-authorization: Digest response=\"d\", nonce=\"n\"", "proxy-authorization: ***"},
        {R"({"Authorization":"Basic YWxpY2U6aHVudGVyMg=="})", R"({"Authorization":"***"})"},
        {"receipt-data: MIITtgYJKoZIhvcNAQcCoIITpzCCE6MCAQEx", "receipt-data: ***"},
        {"sign=ABCDEF0123&account=alice", "sign=ABCDEF0123&account=alice"},
        {"reuse_authorization=1 WWW-Authenticate: Digest nonce=\"n\"",
         "reuse_authorization=1 WWW-Authenticate: Digest nonce=\"n\""},
        {"nothing to hide: value=1", "nothing to hide: value=1"},
        {"cannot read /home/a/Library/secrets: Is a directory",
         "cannot read /home/a/Library/secrets: Is a directory"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Logger::scrub(in), out) << in;
}

TEST(LoggerTest, PasswordLoggedThroughTheLoggerNeverReachesTheSink) {
    std::vector<std::pair<LogLevel, std::string>> lines;
    Logger& logger = Logger::shared();
    const netphone::test::ScopedLogSink logSink(
        [&](LogLevel level, const std::string& line) { lines.emplace_back(level, line); });
    logger.setLevel(LogLevel::Debug);

    logger.info("Login", "POST /login?account=alice&pwd=hunter2");
    logger.debug("Http", R"(body {"zqpsw":"hunter2","phone":"138"})");
    logger.warning("Sip", "REGISTER\r\nAuthorization: Digest username=\"alice\", response=\"hunter2\"");
    logger.error("Pay", Logger::field("cardpwd", "hunter2"));
    logger.setLevel(LogLevel::Warning);
    logger.info("Hidden", "below the level");
    logger.setLevel(LogLevel::Info);

    ASSERT_EQ(lines.size(), 4u);
    for (const auto& [level, line] : lines) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
    EXPECT_EQ(lines[0].second, "INFO [Login] POST /login?account=alice&pwd=***");
    EXPECT_EQ(lines[1].first, LogLevel::Debug);
    EXPECT_EQ(lines[3].second, "ERROR [Pay] cardpwd=***");
}

TEST(LoggerTest, AMessageWithLineBreaksStaysOneEntryOnOneLine) {
    struct Case {
        const char* message;
        const char* line;
    };
    const Case cases[] = {
        {"database disk image is malformed", "ERROR [Db] database disk image is malformed"},
        {"*** in database main ***\nPage 2: btreeInitPage() returns error code 11",
         "ERROR [Db] *** in database main ***\\nPage 2: btreeInitPage() returns error code 11"},
        {"REGISTER\r\nAuthorization: Digest response=\"hunter2\"\r\nVia: x",
         "ERROR [Db] REGISTER\\r\\nAuthorization: ***\\r\\nVia: x"},
        {"ends with a break\n", "ERROR [Db] ends with a break\\n"},
        {"\n\n", "ERROR [Db] \\n\\n"},
    };
    std::vector<std::string> lines;
    Logger& logger = Logger::shared();
    const netphone::test::ScopedLogSink logSink(
        [&](LogLevel, const std::string& line) { lines.push_back(line); });
    for (const auto& [message, line] : cases) logger.error("Db", message);
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].line);
}
