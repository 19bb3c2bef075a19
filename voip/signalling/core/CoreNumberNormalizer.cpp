/*
 * Turns a dialled number into the user part of a SIP address. Text made only of digits and "
 * ()+-/" is flattened to its digits and '+' signs, and may get the account's dial prefix and have
 * a leading '+' written as "00". Any other text passes through unchanged. Every result is cut to
 * fit the caller's buffer size.
 */
#include "voip/signalling/core/CoreNumberNormalizer.h"

#include "voip/signalling/sal/CoreLog.h"

#include <algorithm>

namespace {

bool core_number_normalizer_is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_phone_number(std::string_view number) {
    return std::all_of(number.begin(), number.end(), [](char c) {
        return core_number_normalizer_is_digit(c) || c == ' ' || c == '(' || c == ')' || c == '+' || c == '-' || c == '/';
    });
}

std::string flatten(std::string_view number) {
    std::string flat;
    for (const char c : number) {
        if (core_number_normalizer_is_digit(c) || c == '+') flat.push_back(c);
    }
    return flat;
}

// bufferSize counts a terminating byte, as a C buffer does. For example, "12345678" with
// bufferSize 5 becomes "1234".
std::string cut(std::string text, std::size_t bufferSize) {
    if (bufferSize == 0) return {};
    if (text.size() > bufferSize - 1) text.resize(bufferSize - 1);
    return text;
}

}  // namespace

std::string core_normalize_number(std::string_view number, const CoreNumberRules& rules,
                                  std::size_t bufferSize) {
    if (!is_phone_number(number)) return cut(std::string(number), bufferSize);

    std::string flat = flatten(number);
    core_message("Flattened number is '%s'", flat.c_str());
    const bool hasPrefix = rules.dialPrefix && !rules.dialPrefix->empty();
    std::string result;
    // A prefix goes only before a number of at most ten characters that does not start with '+'.
    // For example, with prefix "33", "06 12 34 56 78" flattens to "0612345678" and becomes
    // "33612345678".
    if (flat.size() <= 10 && (flat.empty() || flat.front() != '+') && hasPrefix) {
        core_message("Need to prefix with %s", rules.dialPrefix->c_str());
        // A ten-digit national number loses its leading trunk digit under a prefix.
        const std::string_view rest =
            flat.size() == 10 ? std::string_view(flat).substr(1) : std::string_view(flat);
        result = *rules.dialPrefix + std::string(rest);
    } else {
        core_message("No need to add a prefix");
        result = flat;
    }
    result = cut(std::move(result), bufferSize);
    // The result is cut again after the escape, because "00" is one character longer than '+'. For
    // example, "+331" with bufferSize 5 becomes "00331" and is cut to "0033".
    if (rules.dialEscapePlus && bufferSize > 2 && !result.empty() && result.front() == '+') {
        result = cut("00" + result.substr(1), bufferSize);
    }
    return result;
}
