#include "LogicLayer/source/ServerAnswerResult.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace server_answer {

namespace {

std::string_view withoutBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<std::int64_t> integerInText(std::string_view text) {
    text = withoutBlanks(text);
    // from_chars takes a minus but no plus: a plus goes first, and a digit must follow it.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> wholeNumber(double number) {
    // 2^63 itself is past the range; every double below it in magnitude converts exactly.
    constexpr double kBound = 9223372036854775808.0;
    if (!std::isfinite(number) || std::trunc(number) != number || number >= kBound || number < -kBound)
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

}  // namespace

std::optional<std::int64_t> resultOf(const platform::Value& reply) {
    const platform::Value& result = reply["result"];
    switch (result.kind()) {
        case platform::Value::Kind::Integer: return result.asInt();
        case platform::Value::Kind::Double: return wholeNumber(result.asDouble());
        case platform::Value::Kind::Text: return integerInText(*result.text());
        default: return std::nullopt;
    }
}

bool accepted(const platform::Value& reply) { return resultOf(reply) == 0; }

}  // namespace server_answer
