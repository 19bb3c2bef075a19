#include "tests/dial/t9/T9Fixtures.h"

#include "dial/t9/T9Text.h"
#include "platform/kits/pinyin/Pinyin.h"

namespace t9test {

T9ContactNode nodeOf(int index, const Entry& entry) {
    T9ContactNode node;
    node.index = index;
    node.recordId = entry.recordId;
    node.name = entry.name;
    node.phone = entry.phone;
    node.pinyin = platform::Pinyin::pinyinOf(entry.name);
    node.acronym = platform::Pinyin::acronymOf(node.pinyin);
    node.nameKey = t9_text_sort_key(node.name);
    node.phoneKey = t9_phone_sort_key(node.phone);
    node.pinyinKey = t9_text_sort_key(node.pinyin);
    node.acronymKey = t9_text_sort_key(node.acronym);
    return node;
}

T9ContactList listOf(const std::vector<Entry>& entries) {
    T9ContactList list;
    T9ContactNode head;
    head.index = head.recordId = 888888;
    list.add(head);
    for (std::size_t i = 0; i < entries.size(); ++i) list.add(nodeOf(static_cast<int>(i), entries[i]));
    return list;
}

} // namespace t9test
