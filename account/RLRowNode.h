#pragma once
// One row of the login or registration table: a label ("账号", "密码"), a placeholder, or the
// country text.
#include <optional>
#include <string>

struct RLRowNode {
    std::optional<std::string> rowName;
};
