#pragma once
// The outcome every answer of the operator's servers carries in "result": 0 for done, any
// other value for a refusal or an outcome of the answer's own (1 "unchanged", 1 "already
// checked in", -1 "balance too low"). Servers write it as a JSON integer or as a text holding
// one, and every answer of the client reads it here, so "0" and 0 never mean two things.
#include "platform/foundation/Value.h"

#include <cstdint>
#include <optional>

namespace server_answer {

// The answer's result: a JSON integer, a JSON number without a fraction (0.0 is 0), or a text
// holding a decimal integer with an optional sign, blanks around it allowed (" 0" is 0).
// None for an answer without one: no "result", null, true or false, a fraction, a number
// past the integer range, or any other text ("0.0", "0x0", "abc", "").
std::optional<std::int64_t> resultOf(const platform::Value& reply);

// The answer's result is 0.
bool accepted(const platform::Value& reply);

}  // namespace server_answer
