#include "dial/t9/T9Types.h"

const std::string& T9ContactNode::groupText(std::uint32_t group) const {
    static const std::string none;
    switch (group) {
    case T9SearchGroupName: return name;
    case T9SearchGroupPhone: return phone;
    case T9SearchGroupPinyin: return pinyin;
    case T9SearchGroupAcronym: return acronym;
    default: return none;
    }
}

T9ContactNode& T9ContactList::add(T9ContactNode node) {
    nodes.push_back(std::make_unique<T9ContactNode>(std::move(node)));
    return *nodes.back();
}
