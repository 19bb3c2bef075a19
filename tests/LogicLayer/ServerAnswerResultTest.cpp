// The result of a server's answer, read one way for every answer of the client: an integer
// and a text holding one read alike; anything else is no result, so never a success.
#include "LogicLayer/source/ServerAnswerResult.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(ServerAnswerResult, ReadsAnIntegerOrATextHoldingOneAndNothingElse) {
    struct Case {
        const char* json;
        std::optional<std::int64_t> result;
    };
    const Case table[] = {
        {R"({"result":0})", 0},
        {R"({"result":"0"})", 0},
        {R"({"result":1})", 1},
        {R"({"result":"1"})", 1},
        {R"({"result":-4})", -4},
        {R"({"result":"-4"})", -4},
        {R"({"result":"+0"})", 0},
        {R"({"result":" 0"})", 0},
        {R"({"result":"0\n"})", 0},
        {R"({"result":0.0})", 0},    // a JSON number without a fraction is that integer
        {R"({"result":-1.0})", -1},
        {R"({"result":"abc"})", std::nullopt},
        {R"({"reason":"没有结果"})", std::nullopt},
        {R"({"result":null})", std::nullopt},
        {R"({"result":0.5})", std::nullopt},  // not truncated to a success
        {R"({"result":-0.5})", std::nullopt},
        {R"({"result":1e300})", std::nullopt},
        {R"({"result":"0.0"})", std::nullopt},
        {R"({"result":"0abc"})", std::nullopt},
        {R"({"result":"0x0"})", std::nullopt},
        {R"({"result":"1 2"})", std::nullopt},
        {R"({"result":"- 1"})", std::nullopt},
        {R"({"result":"+-1"})", std::nullopt},
        {R"({"result":""})", std::nullopt},
        {R"({"result":"  "})", std::nullopt},
        {R"({"result":"99999999999999999999"})", std::nullopt},
        {R"({"result":false})", std::nullopt},
        {R"({"result":true})", std::nullopt},
        {R"({"result":[0]})", std::nullopt},
        {R"({"result":{"result":0}})", std::nullopt},
        {R"([0])", std::nullopt},
        {R"("0")", std::nullopt},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.json);
        const auto reply = platform::Value::fromJson(c.json);
        ASSERT_TRUE(reply);
        EXPECT_EQ(server_answer::resultOf(*reply), c.result);
        EXPECT_EQ(server_answer::accepted(*reply), c.result == 0);
    }
}

TEST(ServerAnswerResult, TheIntegerRangeReadsWhole) {
    const auto reply = platform::Value::fromJson(R"({"a":"-9223372036854775808","b":9223372036854775807})");
    ASSERT_TRUE(reply);
    platform::Value a{platform::Value::Dictionary{{"result", (*reply)["a"]}}};
    platform::Value b{platform::Value::Dictionary{{"result", (*reply)["b"]}}};
    EXPECT_EQ(server_answer::resultOf(a), INT64_MIN);
    EXPECT_EQ(server_answer::resultOf(b), INT64_MAX);
    // 2^63 as a JSON number is past the range, not clamped to its end.
    platform::Value past{platform::Value::Dictionary{{"result", 9223372036854775808.0}}};
    EXPECT_EQ(server_answer::resultOf(past), std::nullopt);
}

}  // namespace
