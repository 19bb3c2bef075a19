/*
 * Reads an answer's "result" as a 64-bit integer, whichever JSON kind the server used, and counts
 * an answer as accepted only when that integer is 0.
 */
#include "LogicLayer/source/ServerAnswerResult.h"

#include "platform/foundation/NumberText.h"

#include <cmath>
#include <string_view>

namespace server_answer {

namespace {

// Takes only a finite double without a fraction that lies inside the int64 range: 3.0 gives 3,
// while 2.5, NaN and 1e19 give none.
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
        case platform::Value::Kind::Text: return platform::integerInText(*result.text());
        // Every other kind, a missing "result" included, gives none.
        default: return std::nullopt;
    }
}

// An optional equals 0 only when it holds 0, so an answer without a readable result is never
// accepted.
bool accepted(const platform::Value& reply) { return resultOf(reply) == 0; }

}  // namespace server_answer
