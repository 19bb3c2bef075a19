#pragma once
// The records of the T9 contact search: entries, match records, match lists, levels and the
// engine that holds them. Texts are UTF-8; an empty text counts as absent and never matches.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum T9SearchGroup : std::uint32_t {
    T9SearchGroupName = 1,
    T9SearchGroupPhone = 2,
    T9SearchGroupPinyin = 3,
    T9SearchGroupAcronym = 4,
};

inline constexpr int kT9MaxLevels = 16;
inline constexpr int kT9MaxPositions = 16;  // bytes one record matches at most
inline constexpr int kT9DigitCount = 10;
// The search indexes this much of each name (characters) and number (bytes): a name is found
// by its first characters, and an entry's share of the index cost stays bounded whatever
// the address book holds.
inline constexpr std::size_t kT9IndexedNameChars = 64;
inline constexpr std::size_t kT9IndexedPhoneBytes = 64;

// One entry: one phone number of one person.
struct T9ContactNode {
    std::int32_t index = 0;
    std::int32_t recordId = 0;
    std::string name;
    std::string phone;
    std::string pinyin;   // each syllable starts with an upper-case letter
    std::string acronym;  // the upper-case letters of the pinyin
    double nameKey = 0;
    double phoneKey = 0;
    double pinyinKey = 0;
    double acronymKey = 0;

    // The text a record of the group is matched in; empty for an unknown group.
    const std::string& groupText(std::uint32_t group) const;

    // An entry as the search loads it: blanks removed from name and phone, the pinyin and
    // acronym of the name, the four sort keys.
    static T9ContactNode entry(std::int32_t index, std::int32_t recordId, std::string name, std::string phone);
};

// Entries in loading order. A list handed to a loader starts with a head node that is not an
// entry; the engine's own list holds entries only. Nodes never move once added.
struct T9ContactList {
    std::vector<std::unique_ptr<T9ContactNode>> nodes;

    // An empty list to hand to a loader: only the head node.
    static T9ContactList withHead();

    std::uint32_t count() const { return static_cast<std::uint32_t>(nodes.size()); }
    T9ContactNode& add(T9ContactNode node);
};

struct SortedContactDetailInfo {
    std::uint32_t sequence = 0;
    std::uint32_t group = 0;
    const T9ContactNode* node = nullptr;  // a node of the same engine
    std::int32_t matchedCount = 0;
    // 1-based byte position of the first matched byte. A record matches a run of bytes (each
    // key after the first extends it by the next byte), so the k-th matched byte sits at
    // firstPosition + k: one number serves where a position per key took 64 bytes a record,
    // and the dial tab keeps tens of thousands of records for its first keys.
    std::int32_t firstPosition = 0;

    std::int32_t position(std::int32_t k) const { return firstPosition + k; }
};

struct T9MatchList {
    std::uint32_t group = 0;
    std::vector<SortedContactDetailInfo> records;

    std::uint32_t count() const { return static_cast<std::uint32_t>(records.size()); }
};
using T9OptionalList = std::optional<T9MatchList>;

// Digit mode: lists in the order name, phone, pinyin, acronym.
struct T9KeyLevel {
    std::int32_t depth = 0;
    std::int32_t key = 0;
    std::array<T9OptionalList, 4> lists;

    T9OptionalList& list(std::uint32_t group) { return lists[group - 1]; }
    const T9OptionalList& list(std::uint32_t group) const { return lists[group - 1]; }
};

// Text mode: lists in the order phone, pinyin, acronym.
struct T9TextLevel {
    std::int32_t depth = 0;
    std::array<T9OptionalList, 3> lists;

    static constexpr std::array<std::uint32_t, 3> kGroups{T9SearchGroupPhone, T9SearchGroupPinyin,
                                                          T9SearchGroupAcronym};
    T9OptionalList& list(std::uint32_t group) { return lists[group - 2]; }
    const T9OptionalList& list(std::uint32_t group) const { return lists[group - 2]; }
};

struct T9Engine {
    T9ContactList contacts;
    std::array<T9KeyLevel, kT9DigitCount> firstKeyLevels;
    int keyCount = 0;  // levels held, shared by both modes
    std::array<T9KeyLevel, kT9MaxLevels> keyLevels;
    std::array<T9TextLevel, kT9MaxLevels> textLevels;
    T9TextLevel textBase;
};
