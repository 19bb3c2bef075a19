#pragma once
// How a dialled number becomes the user part of a SIP address: a number written with
// blanks, brackets, dashes and slashes is flattened to its digits and '+' signs, and an
// account may put a dial prefix in front of short numbers or write a leading '+' as "00".
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct CoreNumberRules {
    std::optional<std::string> dialPrefix;  // none or empty: no prefix
    bool dialEscapePlus = false;
};

// The normalised number, cut to bufferSize - 1 characters as the caller's buffer holds
// (bufferSize 0 gives the empty text). A number holding anything but digits and
// " ()+-/" is kept as it is.
std::string core_normalize_number(std::string_view number, const CoreNumberRules& rules,
                                  std::size_t bufferSize);
