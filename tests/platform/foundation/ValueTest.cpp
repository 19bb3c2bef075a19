/*
 * Tests Value, a tagged value that holds null, bool, integer, double, text, bytes, an array or a
 * dictionary. The tests cover conversions with fallbacks, strict equality, container growth, and
 * two serialized forms: a binary archive read back by unarchive, and JSON through toJson and
 * fromJson. Helpers build one sample of every kind, predict the JSON round trip (where bytes come
 * back as base64 text), and read or write 8-byte little-endian lengths at fixed offsets to damage
 * archives. Truncated, altered, deeply nested and random archives must be refused with an error
 * message, or at least not crash.
 */
#include "platform/foundation/Value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>

using platform::Value;

namespace {

// One of every kind, the edges of each, and nesting.
std::vector<Value> samples() {
    // The record mixes text and a bool, and nested holds null, numbers, text, bytes, an empty
    // array and the record, so the samples reach dictionaries inside arrays.
    Value::Dictionary record{{"payCodeStr", "3"}, {"payNameStr", "支付宝"}, {"flag", true}};
    Value::Array nested{Value(), 1, 2.5, "x", Value::Bytes{1, 2}, Value::Array{}, record};
    // Edge values include the long long limits, 1e300, the smallest denormal double, text with
    // quotes, a backslash and a newline, text holding a zero byte, empty bytes, arrays and
    // dictionaries, and a dictionary with an empty key.
    return {
        Value(),
        true,
        false,
        0,
        -1,
        std::numeric_limits<long long>::min(),
        std::numeric_limits<long long>::max(),
        1.0,
        -0.25,
        1e300,
        std::numeric_limits<double>::denorm_min(),
        "",
        "电话 with \"quotes\", \\ and \n",
        std::string("embedded\0zero", 13),
        Value::Bytes{},
        Value::Bytes{0x00, 0xFF, 0x10, 0x80},
        Value::Array{},
        nested,
        Value::Dictionary{},
        Value::Dictionary{{"", 0}, {"cells", nested}, {"record", record}},
    };
}

// What JSON can give back: bytes come back as their base64 text.
Value jsonImage(const Value& v) {
    // toJson writes bytes as a quoted base64 string, and substr(1, size - 2) strips the two
    // quotes. For example, "\"AP8=\"" becomes AP8=.
    if (v.isBytes()) {
        const auto json = Value(v).toJson();
        return Value(json.substr(1, json.size() - 2));
    }
    // Containers are rebuilt item by item so that bytes nested at any depth are mapped too.
    if (v.isArray()) {
        Value out(Value::Array{});
        for (const auto& item : *v.array()) out.append(jsonImage(item));
        return out;
    }
    if (v.isDictionary()) {
        Value out(Value::Dictionary{});
        for (const auto& [key, item] : *v.dictionary()) out.set(key, jsonImage(item));
        return out;
    }
    // Every other kind survives JSON unchanged.
    return v;
}

// Reads 8 bytes starting at at as a little-endian number: byte at + i supplies bits 8i to 8i + 7.
// The caller must ensure at + 8 is within bytes.
std::uint64_t readLength(const Value::Bytes& bytes, std::size_t at) {
    std::uint64_t n = 0;
    for (int i = 0; i < 8; ++i) n |= std::uint64_t(bytes[at + i]) << (8 * i);
    return n;
}

// The inverse of readLength; it writes the lowest byte first.
void writeLength(Value::Bytes& bytes, std::size_t at, std::uint64_t n) {
    for (int i = 0; i < 8; ++i) bytes[at + i] = static_cast<std::uint8_t>(n >> (8 * i));
}

}  // namespace

TEST(ValueTest, ConversionsFollowNumberAndTextRules) {
    struct Case {
        Value value;
        bool asBool;
        std::int64_t asInt;
        double asDouble;
        std::string asText;
    };
    // In each row, a result equal to the fallback (-9, -9.5 or fallback) marks a case where no
    // conversion applies. Doubles truncate toward zero (2.75 gives 2, -2.75 gives -2), and ±1e300
    // clamps to the int64 limits. Text converts with a sign or surrounding whitespace, but 12abc,
    // inf and empty text fall back. Bytes and arrays fall back even for text.
    const Case cases[] = {
        {Value(), false, -9, -9.5, "fallback"},
        {true, true, 1, 1.0, "1"},
        {false, false, 0, 0.0, "0"},
        {42, true, 42, 42.0, "42"},
        {0, false, 0, 0.0, "0"},
        {2.75, true, 2, 2.75, "2.75"},
        {-2.75, true, -2, -2.75, "-2.75"},
        {1.0, true, 1, 1.0, "1"},
        {1e300, true, std::numeric_limits<std::int64_t>::max(), 1e300, "1e+300"},
        {-1e300, true, std::numeric_limits<std::int64_t>::min(), -1e300, "-1e+300"},
        {"12", true, 12, 12.0, "12"},
        {" -7\n", true, -7, -7.0, " -7\n"},
        {"+5", true, 5, 5.0, "+5"},
        {"3.75", true, 3, 3.75, "3.75"},
        {"0", false, 0, 0.0, "0"},
        {"YES", true, -9, -9.5, "YES"},
        {"false", false, -9, -9.5, "false"},
        {"12abc", false, -9, -9.5, "12abc"},
        {"inf", false, -9, -9.5, "inf"},
        {"", false, -9, -9.5, ""},
        {Value::Bytes{1}, false, -9, -9.5, "fallback"},
        {Value::Array{1}, false, -9, -9.5, "fallback"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toJson());
        // The fallback is false for flags, so a true fallback shows where it is used.
        EXPECT_EQ(c.value.asBool(false), c.asBool);
        EXPECT_EQ(c.value.asInt(-9), c.asInt);
        EXPECT_DOUBLE_EQ(c.value.asDouble(-9.5), c.asDouble);
        EXPECT_EQ(c.value.asText("fallback"), c.asText);
    }
    // With a true fallback, null and "maybe" both give true, which shows they use the fallback
    // rather than converting.
    EXPECT_TRUE(Value().asBool(true));
    EXPECT_TRUE(Value("maybe").asBool(true));
    // NaN has no integer value, so asInt returns the fallback.
    EXPECT_EQ(Value(std::numeric_limits<double>::quiet_NaN()).asInt(-3), -3);
}

TEST(ValueTest, EqualityComparesKindAndContent) {
    struct Case {
        Value a, b;
        bool equal;
    };
    // Equality is strict on kind, so 1 differs from 1.0 and true differs from 1. Arrays compare in
    // order, and dictionaries built in different orders compare equal.
    const Case cases[] = {
        {Value(), Value(), true},
        {1, 1.0, false},  // an integer and a double are different kinds
        {true, 1, false},
        {"1", 1, false},
        {"abc", "abc", true},
        {Value::Bytes{1, 2}, Value::Bytes{1, 2}, true},
        {Value::Bytes{1, 2}, Value::Array{1, 2}, false},
        {Value::Array{1, 2}, Value::Array{2, 1}, false},
        {Value::Dictionary{{"a", 1}, {"b", 2}}, Value::Dictionary{{"b", 2}, {"a", 1}}, true},
        {Value::Dictionary{{"a", 1}}, Value::Dictionary{{"a", 1.0}}, false},
        {Value::Array{Value::Dictionary{{"a", Value::Array{}}}},
         Value::Array{Value::Dictionary{{"a", Value::Array{}}}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.toJson() + " vs " + c.b.toJson());
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

// set and append turn a null value into a dictionary or an array. On any other kind they return
// false and leave the value unchanged. Indexing a missing key, or indexing an array by key, gives
// null.
TEST(ValueTest, ContainersGrowFromNullAndRefuseOtherKinds) {
    Value dict;
    EXPECT_TRUE(dict.set("a", 1));
    EXPECT_TRUE(dict.set("b", "two"));
    EXPECT_TRUE(dict.isDictionary());
    EXPECT_EQ(dict.size(), 2u);
    EXPECT_EQ(dict["b"], Value("two"));
    EXPECT_TRUE(dict["missing"].isNull());
    EXPECT_TRUE(dict.contains("a"));
    EXPECT_FALSE(dict.append(3));

    Value list;
    EXPECT_TRUE(list.append(1));
    EXPECT_TRUE(list.append(Value()));
    EXPECT_EQ(list.size(), 2u);
    EXPECT_FALSE(list.set("a", 1));
    EXPECT_TRUE(list["a"].isNull());

    Value number(5);
    EXPECT_FALSE(number.set("a", 1));
    EXPECT_FALSE(number.append(1));
    EXPECT_EQ(number, Value(5));
    EXPECT_EQ(number.size(), 0u);
    EXPECT_EQ(Value(Value::Bytes{1, 2, 3}).size(), 3u);
}

// The archive must keep the kind exactly. JSON is compared against jsonImage in both compact and
// pretty form, since bytes come back as text.
TEST(ValueTest, EveryKindRoundTripsThroughArchiveAndJson) {
    for (const auto& v : samples()) {
        SCOPED_TRACE(v.toJson());
        std::string error;
        auto back = Value::unarchive(v.archive(), &error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(*back, v);
        EXPECT_EQ(back->kind(), v.kind());

        for (bool pretty : {false, true}) {
            auto parsed = Value::fromJson(v.toJson(pretty), &error);
            ASSERT_TRUE(parsed) << error;
            EXPECT_EQ(*parsed, jsonImage(v));
        }
    }
}

// 1 is an integer, while 1.0 and 1e2 are doubles. The int64 minimum still fits as an integer, but
// 2^64 - 1 does not, so it comes back as a double.
TEST(ValueTest, JsonKeepsIntegersApartFromDoublesAndWritesBytesAsBase64) {
    EXPECT_TRUE(Value::fromJson("1")->isInteger());
    EXPECT_TRUE(Value::fromJson("1.0")->isDouble());
    EXPECT_TRUE(Value::fromJson("1e2")->isDouble());
    EXPECT_EQ(*Value::fromJson("-9223372036854775808"), Value(std::numeric_limits<long long>::min()));
    EXPECT_EQ(*Value::fromJson("18446744073709551615"), Value(18446744073709551615.0));
    EXPECT_EQ(Value(Value::Bytes{0x00, 0xFF}).toJson(), "\"AP8=\"");
    EXPECT_EQ(Value(Value::Bytes{'a', 'b', 'c', 'd'}).toJson(), "\"YWJjZA==\"");
    // Keys come out in sorted order (b was given first, a is written first), and null is written
    // as null.
    EXPECT_EQ(Value(Value::Dictionary{{"b", 1}, {"a", Value()}}).toJson(), R"({"a":null,"b":1})");
}

TEST(ValueTest, InvalidJsonGivesAnErrorNotAValue) {
    // The inputs include a trailing comma, a missing colon, a cut-off literal, two top-level
    // values, invalid UTF-8, single quotes, an unterminated string, and 100000 levels of nesting,
    // both unclosed and closed.
    const std::string bad[] = {
        "", "{", "[1,]", "{\"a\" 1}", "nul", "1 2", "\"\xff\xfe\"", "{'a':1}", "\"abc",
        std::string(100000, '['),
        std::string(100000, '[') + std::string(100000, ']'),
    };
    for (const auto& text : bad) {
        SCOPED_TRACE(text.substr(0, 20));
        std::string error;
        EXPECT_FALSE(Value::fromJson(text, &error));
        EXPECT_FALSE(error.empty());
    }
    // 200 levels parse, so the nesting limit lies above 200 and at or below 100000.
    EXPECT_TRUE(Value::fromJson(std::string(200, '[') + std::string(200, ']')));
}

// A lone 0xE9 byte in a value, and 0xFF as a key, must not make toJson throw. The value comes back
// as the UTF-8 replacement character EF BF BD.
TEST(ValueTest, TextThatIsNotUtf8StillWritesValidJson) {
    const Value v(Value::Dictionary{{"name", "caf\xe9"}, {"\xff", 1}});
    std::string json;
    ASSERT_NO_THROW(json = v.toJson());
    auto back = Value::fromJson(json);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["name"].asText(), "caf\xef\xbf\xbd");
}

TEST(ValueTest, EveryTruncatedArchiveIsRefused) {
    const Value v(Value::Dictionary{{"list", samples()}, {"name", "x"}});
    const auto bytes = v.archive();
    // Every prefix shorter than the full archive, including zero bytes, must be refused with a
    // reason.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        std::string error;
        EXPECT_FALSE(Value::unarchive(bytes.data(), n, &error)) << n;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(Value::unarchive(nullptr, 0));
}

TEST(ValueTest, DamagedArchivesAreRefusedWithAReason) {
    // Layout: magic (4), version (1), tag, then the value's own fields.
    const Value::Bytes text = Value("abc").archive();
    const Value::Bytes list = Value(Value::Array{1, 2}).archive();
    const Value::Bytes dict = Value(Value::Dictionary{{"a", 1}, {"b", 2}}).archive();
    // b is taken by value, so each case edits its own copy of the archive.
    auto changed = [](Value::Bytes b, auto edit) {
        edit(b);
        return b;
    };
    struct Case {
        const char* name;
        Value::Bytes bytes;
    };
    const Case cases[] = {
        {"bad magic", changed(text, [](auto& b) { b[0] = 'X'; })},
        {"bad version", changed(text, [](auto& b) { b[4] = 99; })},
        {"unknown kind", changed(text, [](auto& b) { b[5] = 42; })},
        {"bad flag", changed(Value(true).archive(), [](auto& b) { b[6] = 2; })},
        {"length one past the end",
         changed(text, [&](auto& b) { writeLength(b, 6, readLength(b, 6) + 1); })},
        {"huge length", changed(text, [](auto& b) { writeLength(b, 6, ~0ull); })},
        {"huge count", changed(list, [](auto& b) { writeLength(b, 6, 1ull << 62); })},
        {"huge key length", changed(dict, [](auto& b) { writeLength(b, 14, ~0ull - 3); })},
        {"repeated key", changed(dict, [](auto& b) { b[40] = 'a'; })},
        {"trailing data", changed(text, [](auto& b) { b.push_back(0); })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(Value::unarchive(c.bytes, &error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(ValueTest, DeeplyNestedArchiveIsRefusedWithoutExhaustingTheStack) {
    Value::Bytes bytes = Value().archive();
    bytes.pop_back();  // drop the null tag; nest arrays of one element instead
    // Each level is an Array tag followed by an 8-byte little-endian count of 1, giving 100000
    // nested arrays.
    for (int i = 0; i < 100000; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(Value::Kind::Array));
        for (int k = 0; k < 8; ++k) bytes.push_back(k == 0 ? 1 : 0);
    }
    bytes.push_back(0);
    std::string error;
    EXPECT_FALSE(Value::unarchive(bytes, &error));
    EXPECT_FALSE(error.empty());
}

TEST(ValueTest, RandomAndMutatedArchivesNeverCrash) {
    // A fixed seed makes every run, and any failure, repeat exactly.
    std::mt19937 random(20240611);
    const auto valid = Value(Value::Dictionary{{"list", samples()}}).archive();
    // Every single-byte change of a valid archive.
    for (std::size_t at = 0; at < valid.size(); ++at) {
        // At every position, flip the lowest bit, the highest bit, or all eight bits.
        for (std::uint8_t change : {0x01, 0x80, 0xFF}) {
            auto bytes = valid;
            bytes[at] ^= change;
            (void)Value::unarchive(bytes);
        }
    }
    // Random bodies behind a valid header, so decoding gets past the magic.
    for (int round = 0; round < 20000; ++round) {
        // The first 5 bytes are the valid magic and version; each random byte after them is below
        // 12.
        Value::Bytes bytes(valid.begin(), valid.begin() + 5);
        const int n = random() % 64;
        for (int i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(random() % 12));
        (void)Value::unarchive(bytes);
    }
}
