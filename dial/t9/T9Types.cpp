/*
 * Builds search entries from raw names and numbers and keeps them in node lists whose node
 * addresses never change.
 */
#include "dial/t9/T9Types.h"

#include "dial/t9/T9Text.h"
#include "platform/kits/pinyin/Pinyin.h"

#include <algorithm>

namespace {
std::string withoutBlanks(std::string text) {
    // Only the ASCII space is removed; tabs and other blanks stay.
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

// The first `characters` UTF-8 characters (a continuation byte never starts one).
std::string prefixOfCharacters(std::string text, std::size_t characters) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes are skipped so the cut falls before a lead byte: with characters 2,
        // "abc" is cut at byte 2 to "ab"; a shorter text is returned whole.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (seen++ == characters) {
            text.resize(i);
            break;
        }
    }
    return text;
}
} // namespace

const std::string& T9ContactNode::groupText(std::uint32_t group) const {
    // A static empty string keeps the returned reference valid for unknown groups.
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
    // Each node is held on the heap, so match records pointing at it stay valid while the vector
    // grows.
    nodes.push_back(std::make_unique<T9ContactNode>(std::move(node)));
    return *nodes.back();
}

T9ContactNode T9ContactNode::entry(std::int32_t index, std::int32_t recordId, std::string name, std::string phone) {
    T9ContactNode node;
    node.index = index;
    node.recordId = recordId;
    // Blanks go first, so the 64-character limit counts only non-blank characters; pinyin, acronym
    // and sort keys all come from this cut name.
    node.name = prefixOfCharacters(withoutBlanks(std::move(name)), kT9IndexedNameChars);
    node.phone = withoutBlanks(std::move(phone));
    if (node.phone.size() > kT9IndexedPhoneBytes) node.phone.resize(kT9IndexedPhoneBytes);
    node.pinyin = platform::Pinyin::pinyinOf(node.name);
    node.acronym = platform::Pinyin::acronymOf(node.pinyin);
    node.nameKey = t9_text_sort_key(node.name);
    node.phoneKey = t9_phone_sort_key(node.phone);
    node.pinyinKey = t9_text_sort_key(node.pinyin);
    node.acronymKey = t9_text_sort_key(node.acronym);
    return node;
}

T9ContactList T9ContactList::withHead() {
    T9ContactList list;
    // The head's name and phone stay empty, so it never matches.
    T9ContactNode head;
    head.index = 888888;
    head.recordId = 888888;
    list.add(std::move(head));
    return list;
}
