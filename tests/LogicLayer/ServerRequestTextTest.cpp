// The text forms of server requests: URL escaping and the biz JSON writer.
#include "LogicLayer/source/BizJsonWriter.h"
#include "LogicLayer/source/UrlTextEscaping.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

// Each pair is raw text and its expected escape. Unreserved characters and the ASCII apostrophe
// pass unchanged. Every other byte becomes %XX with uppercase hex, including '%', NUL and bytes
// that are not UTF-8.
TEST(UrlTextEscaping, EscapesEverythingButUnreservedCharactersAndTheApostrophe) {
    const std::pair<std::string, std::string> table[] = {
        {"iPhone 4 (CDMA)", "iPhone%204%20%28CDMA%29"},
        {"AZaz09-._~'", "AZaz09-._~'"},
        {":/?#[]@!$&()*+,;=", "%3A%2F%3F%23%5B%5D%40%21%24%26%28%29%2A%2B%2C%3B%3D"},
        {"’", "%E2%80%99"},  // the typographic quote goes, the ASCII apostrophe stays
        {"100%", "100%25"},
        {"中", "%E4%B8%AD"},
        {"\"<>\\^`{|}\n", "%22%3C%3E%5C%5E%60%7B%7C%7D%0A"},
        {"", ""},
        {std::string("a\0b", 3), "a%00b"},
        {"\xff", "%FF"},  // not UTF-8: escaped byte by byte, nothing lost
    };
    // The input is streamed into the failure message so a failing row names itself.
    for (const auto& [text, escaped] : table) EXPECT_EQ(url_text::percentEscape(text), escaped) << text;
}

// Valid %XX sequences, in upper or lower case, are kept as they are. Raw reserved characters and
// broken sequences are escaped: in "%zz%4" neither '%' starts a valid pair, so both become %25.
TEST(UrlTextEscaping, AlreadyEscapedTextPassesButRawSyntaxDoesNot) {
    const std::pair<std::string, std::string> table[] = {
        {"%E5%BE%88%E5%A5%BD%20ok", "%E5%BE%88%E5%A5%BD%20ok"},
        {"%e5%be", "%e5%be"},
        {"a&b=c#d", "a%26b%3Dc%23d"},
        {"100%", "100%25"},
        {"%zz%4", "%25zz%254"},
        {"好", "%E5%A5%BD"},
    };
    for (const auto& [text, escaped] : table)
        EXPECT_EQ(url_text::percentEscapeUnlessEscaped(text), escaped) << text;
}

// Members come out in construction order and then in add order, not sorted: "z" stays before "a".
TEST(BizJsonWriter, KeepsMemberOrderAndQuotesEveryText) {
    const std::string text = BizJsonWriter{{"z", "他说\"好\""}, {"a", 1}, {"m", true}, {"n", nullptr}}
                                 .add("last", "x\\y")
                                 .text();
    // Quotes and backslashes are escaped, the Chinese text stays raw UTF-8, and true and nullptr
    // are written as JSON literals.
    EXPECT_EQ(text, R"({"z":"他说\"好\"","a":1,"m":true,"n":null,"last":"x\\y"})");
    // Parsing the text back gives the original string, with its escaped quotes restored.
    const auto parsed = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(parsed["z"], "他说\"好\"");
}

TEST(BizJsonWriter, InvalidUtf8IsReplacedNotThrown) {
    // The 0xFF byte is not valid UTF-8. The writer must still return text and not throw.
    const std::string text = BizJsonWriter{{"bad", std::string("a\xff" "b")}}.text();
    // The output must still be well-formed JSON.
    EXPECT_TRUE(nlohmann::json::accept(text)) << text;
}

} // namespace
