/*
 * Tests the INI-style configuration store and SecretText. Files are written into a sandbox
 * directory and loaded with core_config_new. They are read through typed getters that fall back to
 * a default, merged with a second file, edited and written back. Written files must leave out
 * passwords, ha1 values and values that would break the line format, and files that are opened or
 * written end up readable by the owner only. CoreLogLines collects warnings so each case can check
 * the exact warning its input produces.
 */
#include "voip/signalling/core/CoreConfig.h"

#include "tests/support/TestSandbox.h"
#include "tests/voip/signalling/CoreLogLines.h"
#include "voip/signalling/core/SecretText.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace {

using corebasetest::CoreLogLines;

struct Expect {
    const char* section;
    const char* key;
    std::optional<std::string> value;  // nullopt: the key must be missing
};

struct ParseCase {
    const char* name;
    std::string text;
    std::vector<Expect> expected;
    // Section names are expected in order of first appearance, so a repeated header does not add a
    // second entry.
    std::vector<std::string> sections;  // every section, in order
    const char* warning = nullptr;      // a warning the text must produce
};

class CoreConfigFileTest : public ::testing::Test {
protected:
    // Written in binary mode so carriage returns and NUL bytes reach the parser unchanged.
    std::filesystem::path writeFile(const std::string& name, const std::string& text) {
        const auto path = sandbox_.root() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string readFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    netphone::test::TestSandbox sandbox_;
    CoreLogLines log_;
};

TEST_F(CoreConfigFileTest, ParsesTheIniQuirks) {
    const std::string longValue(16381, 'x');  // "k=" + 16381 = 16383 characters
    // Notable rules: a value keeps its leading blanks but loses trailing spaces, not tabs. "k="
    // followed by a line break stores nothing, while "k=" at end of file stores an empty value. A
    // '\r' ends the value, so "a\rb" keeps "a". Keys before any section are dropped with a
    // warning. A line one character over 16383 is refused whole, and parsing goes on with the next
    // line.
    const std::vector<ParseCase> cases = {
        {"header after spaces", "  [sip]\nkey=v\n", {{"sip", "key", "v"}}, {"sip"}},
        {"bracket not first is a key line without equals",
         "[sip]\nx[other]\nk=v\n",
         {{"sip", "k", "v"}},
         {"sip"}},
        {"two words between brackets name the first", "[a b]\nk=v\n", {{"a", "k", "v"}}, {"a"}},
        {"leading blank kept, trailing spaces removed",
         "[s]\nkey = value  \n",
         {{"s", "key", " value"}},
         {"s"}},
        {"tabs are not trimmed", "[s]\nk=v\t\n", {{"s", "k", "v\t"}}, {"s"}},
        {"a lone space stays", "[s]\nk= \n", {{"s", "k", " "}}, {"s"}},
        {"break right after equals stores nothing", "[s]\nk=\n", {{"s", "k", std::nullopt}}, {"s"}},
        {"same line at the end of the file stores empty", "[s]\nk=", {{"s", "k", ""}}, {"s"}},
        {"key before any section",
         "k=v\n[s]\n",
         {{"s", "k", std::nullopt}},
         {"s"},
         "found key,item but no sections"},
        {"headers merge, last value wins",
         "[s]\na=1\n[t]\nb=2\n[s]\nc=3\na=4\n",
         {{"s", "a", "4"}, {"s", "c", "3"}, {"t", "b", "2"}},
         {"s", "t"}},
        {"empty brackets keep the current section",
         "[s]\n[ ]\nk=v\n",
         {{"s", "k", "v"}},
         {"s"},
         "parse error!"},
        {"open bracket without close is ignored", "[s]\n[t\nk=v\n", {{"s", "k", "v"}}, {"s"}},
        {"carriage returns end values",
         "[s]\r\nk=v\r\nj=a\rb\n",
         {{"s", "k", "v"}, {"s", "j", "a"}},
         {"s"}},
        {"key is the first word before equals", "[s]\n  k  x =  v\n", {{"s", "k", "  v"}}, {"s"}},
        {"no key before equals", "[s]\n=v\n  =w\n", {}, {"s"}},
        {"value keeps later equals", "[s]\nk=a=b\n", {{"s", "k", "a=b"}}, {"s"}},
        {"tab before bracket is no header",
         "\t[s]\nk=v\n",
         {{"s", "k", std::nullopt}},
         {},
         "found key,item but no sections"},
        {"names are case-sensitive",
         "[S]\nK=1\n",
         {{"s", "k", std::nullopt}, {"S", "K", "1"}},
         {"S"}},
        {"longest line accepted", "[s]\nk=" + longValue + "\n", {{"s", "k", longValue}}, {"s"}},
        {"over-long line refused, not cut",
         "[s]\nk=" + longValue + "x\nj=1\n",
         {{"s", "k", std::nullopt}, {"s", "j", "1"}},
         {"s"},
         "longer than 16383"},
        {"line with a NUL refused",
         std::string("[s]\nk=a\0b\nj=1\n", 14),
         {{"s", "k", std::nullopt}, {"s", "j", "1"}},
         {"s"},
         "NUL"},
    };
    int index = 0;
    for (const ParseCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Cleared per case so each expected warning count of one belongs to this case only. Each
        // case also gets its own file, named by its index.
        log_.clear();
        const auto path = writeFile("case" + std::to_string(index++) + ".ini", test.text);
        const auto config = core_config_new(path.c_str());
        for (const Expect& expect : test.expected) {
            const char* value =
                core_config_get_string(config.get(), expect.section, expect.key, nullptr);
            if (expect.value) {
                ASSERT_NE(value, nullptr) << expect.section << "/" << expect.key;
                EXPECT_EQ(value, *expect.value);
            } else {
                EXPECT_EQ(value, nullptr) << expect.section << "/" << expect.key;
            }
        }
        EXPECT_EQ(config->sectionNames(), test.sections);
        if (test.warning) {
            EXPECT_EQ(log_.count(CoreLogWarning, test.warning), 1) << log_.all();
        }
    }
}

// An empty file name gives a configuration with no sections, in which every getter returns its
// default. A null configuration is also accepted: reads give defaults and writes do nothing.
TEST_F(CoreConfigFileTest, FreshConfigurationWithEmptyNameGivesDefaults) {
    const auto config = core_config_new("");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->fileName(), "");
    EXPECT_STREQ(core_config_get_string(config.get(), "sip", "contact", "dflt"), "dflt");
    EXPECT_EQ(core_config_get_int(config.get(), "sip", "inc_timeout", 120), 120);
    EXPECT_FLOAT_EQ(core_config_get_float(config.get(), "call_log_0", "quality", -1.0f), -1.0f);
    EXPECT_EQ(core_config_has_section(config.get(), "sip"), 0);
    // A none configuration reads as defaults and ignores writes.
    EXPECT_EQ(core_config_get_int(nullptr, "sip", "x", 7), 7);
    core_config_set_string(nullptr, "sip", "x", "1");
    core_config_clean_section(nullptr, "sip");
    EXPECT_EQ(core_config_has_section(nullptr, "sip"), 0);
}

TEST_F(CoreConfigFileTest, OpeningAFileRestrictsItToTheOwner) {
    // Made group- and world-readable first, so the 0600 check below shows that opening the file
    // narrowed it.
    const auto path = writeFile("perm.ini", "[sip]\nsip_port=5070\n");
    ::chmod(path.c_str(), 0644);
    const auto config = core_config_new(path.c_str());
    EXPECT_EQ(core_config_get_int(config.get(), "sip", "sip_port", 0), 5070);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A later file overrides keys it shares with the earlier one ("b" becomes 3) and adds new
// sections. A missing file or a directory returns -1 and leaves the sections as they were.
TEST_F(CoreConfigFileTest, SecondFileMergesAndMissingFileIsRefused) {
    const auto first = writeFile("a.ini", "[sip]\na=1\nb=2\n");
    const auto second = writeFile("b.ini", "[sip]\nb=3\n[net]\nmtu=1300\n");
    const auto config = core_config_new(first.c_str());
    EXPECT_EQ(core_config_read_file(config.get(), second.c_str()), 0);
    EXPECT_EQ(core_config_get_int(config.get(), "sip", "a", 0), 1);
    EXPECT_EQ(core_config_get_int(config.get(), "sip", "b", 0), 3);
    EXPECT_EQ(core_config_get_int(config.get(), "net", "mtu", 0), 1300);

    const auto missing = (sandbox_.root() / "missing.ini").string();
    EXPECT_EQ(core_config_read_file(config.get(), missing.c_str()), -1);
    EXPECT_EQ(log_.count(CoreLogWarning, "Fail to open file " + missing), 1);
    EXPECT_EQ(core_config_read_file(config.get(), sandbox_.root().c_str()), -1);
    EXPECT_EQ(config->sectionNames(), (std::vector<std::string>{"sip", "net"}));
}

TEST(CoreConfigTypedReads, ReadsNumbersTheStoredWay) {
    struct NumberCase {
        const char* value;
        int asInt;
        std::int64_t asInt64;
        float asFloat;  // the default -1 when the value does not begin with a number
    };
    // "0x10" reads as 0 for all three types, so hexadecimal is not recognised. "2147483648" is one
    // past the int range, so get_int returns the default -99 while get_int64 reads it. "1e999"
    // overflows float and gives the default, while the integer reads stop at "1".
    const std::vector<NumberCase> cases = {
        {"12abc", 12, 12, 12.0f},
        {"0x10", 0, 0, 0.0f},
        {"  -7", -7, -7, -7.0f},
        {"+5", 5, 5, 5.0f},
        {"abc", 0, 0, -1.0f},
        {"", 0, 0, -1.0f},
        {"3.5", 3, 3, 3.5f},
        {" 1e3", 1, 1, 1000.0f},
        {"+-3", 0, 0, -1.0f},
        {"-", 0, 0, -1.0f},
        {"-2147483648", -2147483647 - 1, -2147483648LL, -2147483648.0f},
        {"2147483648", -99, 2147483648LL, 2147483648.0f},
        {"9223372036854775807", -99, INT64_MAX, 9223372036854775807.0f},
        {"-9223372036854775809", -99, -99, -9223372036854775809.0f},
        {"99999999999999999999999", -99, -99, 1e23f},
        {"1e999", 1, 1, -1.0f},
    };
    CoreConfig config;
    for (const NumberCase& test : cases) {
        SCOPED_TRACE(test.value);
        core_config_set_string(&config, "n", "v", test.value);
        EXPECT_EQ(core_config_get_int(&config, "n", "v", -99), test.asInt);
        EXPECT_EQ(core_config_get_int64(&config, "n", "v", -99), test.asInt64);
        EXPECT_FLOAT_EQ(core_config_get_float(&config, "n", "v", -1.0f), test.asFloat);
    }
    EXPECT_EQ(core_config_get_int(&config, "n", "missing", 42), 42);
    EXPECT_EQ(core_config_get_int(&config, "missing", "v", 42), 42);
}

// Numbers are stored as decimal text, as the string read of -5070 shows, and sections keep their
// creation order.
TEST(CoreConfigTypedReads, WritesReadBack) {
    CoreConfig config;
    core_config_set_int(&config, "sip", "sip_port", -5070);
    core_config_set_int64(&config, "call_log_0", "start_date", 1700000000123LL);
    core_config_set_float(&config, "call_log_0", "quality", 4.25f);
    EXPECT_STREQ(core_config_get_string(&config, "sip", "sip_port", nullptr), "-5070");
    EXPECT_EQ(core_config_get_int64(&config, "call_log_0", "start_date", 0), 1700000000123LL);
    EXPECT_FLOAT_EQ(core_config_get_float(&config, "call_log_0", "quality", 0), 4.25f);
    EXPECT_EQ(config.sectionNames(), (std::vector<std::string>{"sip", "call_log_0"}));
}

// Overwriting a key keeps its place, so reg_proxy stays before reg_identity. A null value removes
// the key but not the section, and only clean_section removes the section.
TEST(CoreConfigEdits, NoneRemovesTheKeyButKeepsTheSection) {
    CoreConfig config;
    core_config_set_string(&config, "proxy_0", "reg_proxy", "sip:10.0.0.1");
    core_config_set_string(&config, "proxy_0", "reg_identity", "sip:1@10.0.0.1");
    core_config_set_string(&config, "proxy_0", "reg_proxy", "sip:10.0.0.2");
    EXPECT_EQ(config.keys("proxy_0"), (std::vector<std::string>{"reg_proxy", "reg_identity"}));
    EXPECT_STREQ(core_config_get_string(&config, "proxy_0", "reg_proxy", nullptr), "sip:10.0.0.2");

    core_config_set_string(&config, "proxy_0", "reg_proxy", nullptr);
    core_config_set_string(&config, "proxy_0", "reg_identity", nullptr);
    core_config_set_string(&config, "proxy_0", "never_there", nullptr);
    EXPECT_EQ(core_config_get_string(&config, "proxy_0", "reg_proxy", nullptr), nullptr);
    EXPECT_EQ(core_config_has_section(&config, "proxy_0"), 1);
    // Removing from a missing section creates nothing.
    core_config_set_string(&config, "proxy_1", "reg_proxy", nullptr);
    EXPECT_EQ(core_config_has_section(&config, "proxy_1"), 0);

    core_config_clean_section(&config, "proxy_0");
    EXPECT_EQ(core_config_has_section(&config, "proxy_0"), 0);
}

// Writing leaves out the passwd and ha1 keys and any value that would break the line format. Each
// such value is skipped with a warning naming its key and section. The file gets mode 0600, and a
// path in a missing directory returns -1.
TEST_F(CoreConfigFileTest, WrittenFileLeavesOutSecretsAndUnreadableEntries) {
    CoreConfig config;
    core_config_set_string(&config, "auth_info_0", "username", "8613800000000");
    core_config_set_string(&config, "auth_info_0", "passwd", "s3cr3t-Pa55");
    core_config_set_string(&config, "auth_info_0", "ha1", "0123456789abcdef0123456789abcdef");
    core_config_set_string(&config, "auth_info_0", "realm", "\"10.0.0.1\"");
    // The line breaks in this value would otherwise start a forged [auth_info_9] section in the
    // written file.
    core_config_set_string(&config, "sip", "contact", "sip:a@b\n[auth_info_9]\npasswd=x");
    core_config_set_int(&config, "sip", "sip_port", 5070);

    const auto path = sandbox_.root() / "written.ini";
    ASSERT_EQ(core_config_write_file(&config, path.c_str()), 0);
    const std::string text = readFile(path);
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
    EXPECT_EQ(text.find("0123456789abcdef"), std::string::npos) << text;
    EXPECT_EQ(text.find("passwd"), std::string::npos) << text;
    EXPECT_EQ(text.find("auth_info_9"), std::string::npos) << text;
    EXPECT_EQ(log_.count(CoreLogWarning, "key contact of section [sip]"), 1);
    EXPECT_FALSE(log_.any("s3cr3t"));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The password stays in memory, and what was written reads back.
    EXPECT_STREQ(core_config_get_string(&config, "auth_info_0", "passwd", nullptr), "s3cr3t-Pa55");
    const auto reread = core_config_new(path.c_str());
    EXPECT_STREQ(core_config_get_string(reread.get(), "auth_info_0", "username", nullptr),
                 "8613800000000");
    EXPECT_STREQ(core_config_get_string(reread.get(), "auth_info_0", "realm", nullptr),
                 "\"10.0.0.1\"");
    EXPECT_EQ(core_config_get_int(reread.get(), "sip", "sip_port", 0), 5070);
    // Reading the written file back confirms that the password was left out of the file, not
    // merely hidden.
    EXPECT_EQ(core_config_get_string(reread.get(), "auth_info_0", "passwd", nullptr), nullptr);

    EXPECT_EQ(core_config_write_file(&config, (sandbox_.root() / "no/such/dir.ini").c_str()), -1);
}

TEST(SecretTextTest, WipeZeroesTheCharactersInPlace) {
    std::string secret(64, 'p');
    // The buffer pointer is taken before wiping so the loop checks the very bytes that held the
    // secret.
    const char* storage = secret.data();
    SecretText::wipe(secret);
    EXPECT_TRUE(secret.empty());
    for (int i = 0; i < 64; ++i) ASSERT_EQ(storage[i], '\0') << i;

    SecretText text("pw");
    SecretText moved(std::move(text));
    // A moved-from SecretText holds no value, and one built from a null pointer gives a null
    // c_str.
    EXPECT_FALSE(text.has_value());
    EXPECT_EQ(moved.value(), "pw");
    EXPECT_EQ(SecretText(static_cast<const char*>(nullptr)).c_str(), nullptr);
}

}  // namespace
