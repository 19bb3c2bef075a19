#pragma once
// Names for the rows of parameterised tests. Without one, GoogleTest names a row by its index
// and CTest adds the row's bytes, which change from build to build; GoogleTest takes only
// letters, digits and '_' in a name, and aborts the listing on a name it refuses.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace netphone::test {

// `text` as a test name: each run of other characters (spaces, punctuation, Chinese text)
// becomes one '_', none at either end; a minus sign before a number becomes "minus", so that -1
// and 1 stay apart, and an empty quoted text ("") "empty". Left empty when nothing usable
// remains, so that GoogleTest reports the row rather than a made-up name that may collide.
inline std::string testNameFrom(std::string_view text) {
    const auto isWordChar = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_';
    };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    std::string name;
    bool gap = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const bool minusSign = c == '-' && at + 1 < text.size() && isDigit(text[at + 1]) &&
                               (at == 0 || !isWordChar(text[at - 1]));
        const bool emptyQuote = c == '"' && at + 1 < text.size() && text[at + 1] == '"';
        if (!isWordChar(c) && !minusSign && !emptyQuote) {
            gap = true;
            continue;
        }
        if (gap && !name.empty()) name += '_';
        gap = false;
        if (minusSign) {
            name += "minus";
        } else if (emptyQuote) {
            name += "empty";
            gap = true;
            ++at;
        } else {
            name += c;
        }
    }
    return name;
}

// The fourth argument of INSTANTIATE_TEST_SUITE_P for rows with a `name` member.
struct RowName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return testNameFrom(info.param.name);
    }
};

// The fourth argument for rows whose PrintTo already says what sets each row apart.
struct PrintedName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& info) const {
        return testNameFrom(::testing::PrintToString(info.param));
    }
};

}  // namespace netphone::test
