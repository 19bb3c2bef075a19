#pragma once
// Builds the JSON object text that a common-interface POST carries as "biz_str", members in
// the order they are added, every text properly quoted and escaped.
#include "platform/foundation/Value.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class BizJsonWriter {
public:
    BizJsonWriter() = default;
    BizJsonWriter(std::initializer_list<std::pair<std::string, platform::Value>> members);

    // Texts, numbers, flags, null, and nested arrays and dictionaries.
    BizJsonWriter& add(std::string key, platform::Value value);
    // One line of JSON; invalid UTF-8 in a text is replaced, never thrown.
    std::string text() const;

private:
    std::vector<std::pair<std::string, platform::Value>> members_;
};
