#pragma once
// Numbers written as text (stored settings, server answers): the one reading the client has of
// them, so a value reads the same wherever it is taken.
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The text without the blanks (space, tab, line ends) around it.
std::string_view withoutBlanks(std::string_view text);

// A decimal integer with an optional sign and blanks around it; nullopt for anything else
// ("", "+", "+-1", "1.0", "12abc") or a value past the 64-bit range.
std::optional<std::int64_t> integerInText(std::string_view text);

}  // namespace platform
