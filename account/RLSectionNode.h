#pragma once
// One section of the login or registration table.
#include "account/RLRowNode.h"

#include <vector>

struct RLSectionNode {
    std::vector<RLRowNode> children;
};
