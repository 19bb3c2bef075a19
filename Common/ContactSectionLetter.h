#pragma once
// The section a contact's name is listed under: "A" to "Z", or "#".
#include <string>
#include <string_view>

class ContactSectionLetter {
public:
    static constexpr char kOther[] = "#";

    // A Latin letter stands for itself (upper-cased); a digit or a blank gives "#"; ten
    // surnames whose common reading is not the surname's (覃 Q, 曾 Z, 解 X, 仇 Q, 朴 P, 查 Z,
    // 能 N, 乐 Y, 单 S, 区 O) have their letter fixed; any other first character gives the
    // initial of its pinyin, or "#" outside the unified ideographs. Empty name: "#".
    static std::string of(std::string_view name);

    ContactSectionLetter() = delete;
};
