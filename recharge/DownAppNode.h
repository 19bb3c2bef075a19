#pragma once
// One row of the earn-credit list: title (a chosen row is recognised by it), description,
// icon name (unused, always empty) and kind (chooses the icon).
#include <string>

struct DownAppNode {
    std::string appNameStr;
    std::string appDescriptStr;
    std::string iconImageNameStr;
    std::string downTypeStr;
};
