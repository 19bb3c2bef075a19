/*
 * Tests for the T9 dial search: an engine loaded with contact entries takes digit keys one at a
 * time and holds a level of matches per search group, each match being an entry index with the
 * 1-based positions it matched. Each engine is owned by a unique_ptr whose deleter calls
 * t9_engine_clear, so every case starts from a fresh engine and releases it on exit. Key sequences
 * pass through a helper that turns two sentinel values into pops and resets, and match lists are
 * flattened into comparable (index, positions) pairs. Further tests cover the key-to-character
 * map, numeric sort keys, record ordering and sorting, and how much of a long entry is indexed.
 */
#include "dial/t9/T9Engine.h"
#include "dial/t9/T9Match.h"
#include "dial/t9/T9Text.h"
#include "LogicLayer/source/Utf8Text.h"
#include "tests/dial/t9/T9Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

namespace {

using t9test::Entry;
using t9test::listOf;

// Sentinels for the key helper; both lie below -1, which the cases push as the star key, so none
// of them can be mistaken for a real key.
constexpr int kPop = -100;
constexpr int kReset = -101;

// One matched record as the tests write it: entry index and 1-based positions.
using T9EngineTestHit = std::pair<int, std::vector<int>>;
using Hits = std::vector<T9EngineTestHit>;

// Lets unique_ptr release an engine through the library's own teardown instead of delete.
struct EngineDeleter {
    void operator()(T9Engine* e) const { t9_engine_clear(e); }
};
using Engine = std::unique_ptr<T9Engine, EngineDeleter>;

// Builds a fresh engine and loads the entries; a failed load is reported as a test failure, but
// the engine is still returned.
Engine loaded(const std::vector<Entry>& entries) {
    Engine engine(t9_engine_new());
    const T9ContactList list = listOf(entries);
    EXPECT_EQ(t9_load_contacts(engine.get(), &list), 0);
    return engine;
}

// Each value is a push unless it is one of the two sentinels; order matters, as a pop removes the
// latest pushed key.
void type(T9Engine* engine, const std::vector<int>& keys) {
    for (const int key : keys) {
        if (key == kPop) t9_pop_key(engine);
        else if (key == kReset) t9_reset_keys(engine);
        else t9_push_key(engine, key);
    }
}

// An absent list and an empty one both yield no hits, so a group with no record compares equal to
// an empty expectation.
Hits t9EngineTestHitsOf(const T9OptionalList& list) {
    Hits hits;
    if (!list) return hits;
    for (const auto& record : list->records) {
        std::vector<int> positions;
        for (int k = 0; k < record.matchedCount; ++k) positions.push_back(record.position(k));
        hits.emplace_back(record.node->index, positions);
    }
    return hits;
}

// Inclusive range: run(1, 16) gives the sixteen positions 1 through 16.
std::vector<int> run(int from, int to) {
    std::vector<int> positions;
    for (int p = from; p <= to; ++p) positions.push_back(p);
    return positions;
}

struct KeyCase {
    const char* what;
    std::vector<Entry> contacts;
    std::vector<int> keys;
    // Maps each group to its expected hits in the exact order the engine keeps them.
    std::map<T9SearchGroup, Hits> expected;  // groups not named: no record
};

// For "Anna" and key 2, the name group matches at position 1 (A) and at position 4 (a). With
// nineteen 2s and sixteen keys, the phone matches start at 1 through 4, since 19 - 16 + 1 = 4.
TEST(T9EngineTest, LevelsAfterKeys) {
    const Entry anna{1, "Anna", "13800138000"};
    const Entry zhangSan{2, "张三", "10086"};
    const Entry li{3, "Li", "13800138000"};
    const std::vector<Entry> bob{{7, "Bob", "222"}, {7, "Bob", "223"}};
    const Entry twos{4, "A", std::string(19, '2')};
    const KeyCase cases[] = {
        {"Anna, key 2", {anna}, {2},
         {{T9SearchGroupName, {{0, {1}}, {0, {4}}}}, {T9SearchGroupPinyin, {{0, {1}}}},
          {T9SearchGroupAcronym, {{0, {1}}}}}},
        {"ZhangSan, key 7 starts at the S only", {zhangSan}, {7},
         {{T9SearchGroupPinyin, {{0, {6}}}}, {T9SearchGroupAcronym, {{0, {2}}}}}},
        {"ZhangSan, key 4 starts no syllable", {zhangSan}, {4}, {}},
        {"ZhangSan, 7 then 4", {zhangSan}, {7, 4}, {}},
        {"ZhangSan, 9-4-2", {zhangSan}, {9, 4, 2}, {{T9SearchGroupPinyin, {{0, {1, 2, 3}}}}}},
        {"digits 3-8-0", {li}, {3, 8, 0}, {{T9SearchGroupPhone, {{0, {2, 3, 4}}, {0, {7, 8, 9}}}}}},
        {"digits 0-0", {li}, {0, 0}, {{T9SearchGroupPhone, {{0, {4, 5}}, {0, {9, 10}}, {0, {10, 11}}}}}},
        {"two numbers of one person", bob, {2},
         {{T9SearchGroupName, {{0, {1}}, {0, {3}}}},  // only the first entry; B and b
          {T9SearchGroupPhone, {{0, {1}}, {1, {1}}, {0, {2}}, {1, {2}}, {0, {3}}}},
          {T9SearchGroupPinyin, {{0, {1}}}}, {T9SearchGroupAcronym, {{0, {1}}}}}},
        {"two numbers, keys 2-2", bob, {2, 2}, {{T9SearchGroupPhone, {{0, {1, 2}}, {1, {1, 2}}, {0, {2, 3}}}}}},
        {"star after 1 is empty", {{5, "Al", "100"}}, {1, -1}, {}},
        {"popping the star brings 1 back", {{5, "Al", "100"}}, {1, -1, kPop}, {{T9SearchGroupPhone, {{0, {1}}}}}},
        {"a key beyond 9 is empty too", {{5, "Al", "100"}}, {1, 10, 0}, {}},
        {"sixteen keys, a seventeenth ignored", {twos}, std::vector<int>(17, 2),
         {{T9SearchGroupPhone, {{0, run(1, 16)}, {0, run(2, 17)}, {0, run(3, 18)}, {0, run(4, 19)}}}}},
        {"a pop after the ignored key removes the sixteenth", {twos}, [] {
             // Seventeen pushes, the last of them ignored, then one pop leave fifteen keys, so
             // five windows fit in nineteen digits.
             auto keys = std::vector<int>(17, 2);
             keys.push_back(kPop);
             return keys;
         }(),
         {{T9SearchGroupPhone, {{0, run(1, 15)}, {0, run(2, 16)}, {0, run(3, 17)}, {0, run(4, 18)}, {0, run(5, 19)}}}}},
        {"reset, then a key", {anna}, {5, 5, kReset, 2},
         {{T9SearchGroupName, {{0, {1}}, {0, {4}}}}, {T9SearchGroupPinyin, {{0, {1}}}},
          {T9SearchGroupAcronym, {{0, {1}}}}}},
        {"a Chinese name never matches as a name", {{9, "李四", "555"}}, {5},
         {{T9SearchGroupPinyin, {{0, {1}}}}, {T9SearchGroupAcronym, {{0, {1}}}}, {T9SearchGroupPhone, {{0, {1}}, {0, {2}}, {0, {3}}}}}},
        {"an entry without a name is never found", {{9, "", "555"}}, {5}, {}},
        {"an empty store", {}, {2}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new engine per case keeps keys and levels from leaking between cases.
        const Engine engine = loaded(c.contacts);
        type(engine.get(), c.keys);
        const T9KeyLevel* level = t9_current_level(engine.get());
        ASSERT_NE(level, nullptr);
        // Every group is checked, so a group missing from the expectations must hold no record.
        for (const auto group : {T9SearchGroupName, T9SearchGroupPhone, T9SearchGroupPinyin, T9SearchGroupAcronym}) {
            const auto it = c.expected.find(group);
            EXPECT_EQ(t9EngineTestHitsOf(level->list(group)), it == c.expected.end() ? Hits{} : it->second) << "group " << group;
        }
    }
}

TEST(T9EngineTest, NoLevelBeforeAKeyAndAfterPoppingAll) {
    const Engine engine = loaded({{1, "Anna", "2"}});
    EXPECT_EQ(t9_current_level(engine.get()), nullptr);
    // The count follows the current level, so it is zero until a key is pushed.
    EXPECT_EQ(t9_contact_count(engine.get()), 0u);  // no level held
    t9_push_key(engine.get(), 2);
    EXPECT_EQ(t9_contact_count(engine.get()), 1u);
    t9_pop_key(engine.get());
    // The second pop finds no key; it must leave the engine with no level rather than fail.
    t9_pop_key(engine.get());  // nothing left to pop
    EXPECT_EQ(t9_current_level(engine.get()), nullptr);
    EXPECT_EQ(t9_current_level(nullptr), nullptr);
    t9_push_key(nullptr, 2);  // harmless
}

// Three rounds of push and pop must give the same pinyin match each time, so levels rebuilt after
// pops agree with the first ones.
TEST(T9EngineTest, FirstKeyLevelsStayBuiltAfterPops) {
    const Engine engine = loaded({{1, "Anna", "2"}});
    for (int round = 0; round < 3; ++round) {
        type(engine.get(), {2, 6, 6});
        ASSERT_NE(t9_current_level(engine.get()), nullptr);
        EXPECT_EQ(t9EngineTestHitsOf(t9_current_level(engine.get())->list(T9SearchGroupPinyin)), (Hits{{0, {1, 2, 3}}}));
        type(engine.get(), {kPop, kPop, kPop});
    }
}

// Return codes: -1 for a null engine, -3 for an engine not registered while another is, and -2
// once the registry is empty.
TEST(T9EngineTest, ClearResults) {
    EXPECT_EQ(t9_engine_clear(nullptr), -1);
    T9Engine outsider;
    T9Engine* engine = t9_engine_new();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(t9_engine_clear(&outsider), -3);
    EXPECT_EQ(t9_engine_clear(engine), 0);
    EXPECT_EQ(t9_engine_clear(&outsider), -2);  // no engine left in the registry
    EXPECT_EQ(t9_load_contacts(nullptr, nullptr), -1);
    const T9ContactList list = listOf({});
    EXPECT_EQ(t9_load_contacts(nullptr, &list), -1);
}

TEST(T9EngineTest, LoadingAgainEmptiesTheEngine) {
    const Engine engine = loaded({{1, "Anna", "2"}});
    t9_push_key(engine.get(), 2);
    const T9ContactList list = listOf({{2, "Bert", "3"}});
    ASSERT_EQ(t9_load_contacts(engine.get(), &list), 0);
    EXPECT_EQ(t9_current_level(engine.get()), nullptr);
    t9_push_key(engine.get(), 2);
    EXPECT_EQ(t9EngineTestHitsOf(t9_current_level(engine.get())->list(T9SearchGroupName)), (Hits{{0, {1}}}));
    // The record id 2 shows that the match comes from Bert, the newly loaded entry, and not from
    // the old Anna entry.
    EXPECT_EQ(t9_current_level(engine.get())->list(T9SearchGroupName)->records[0].node->recordId, 2);
}

TEST(T9TextTest, KeyMap) {
    EXPECT_EQ(t9_key_matches_char(2, 'a'), 0);
    EXPECT_EQ(t9_key_matches_char(2, 'C'), 0);
    EXPECT_EQ(t9_key_matches_char(2, '2'), 0);
    EXPECT_EQ(t9_key_matches_char(2, 'd'), -1);
    EXPECT_EQ(t9_key_matches_char(7, 's'), 0);
    EXPECT_EQ(t9_key_matches_char(9, 'z'), 0);
    EXPECT_EQ(t9_key_matches_char(1, '1'), 0);
    EXPECT_EQ(t9_key_matches_char(1, 'a'), -1);
    EXPECT_EQ(t9_key_matches_char(0, '0'), 0);
    EXPECT_EQ(t9_key_matches_char(0, ' '), -1);
    EXPECT_EQ(t9_key_matches_char(-1, '*'), -1);
    EXPECT_EQ(t9_key_matches_char(10, 'a'), -1);
    // A byte outside ASCII, such as a UTF-8 lead byte, matches no key.
    EXPECT_EQ(t9_key_matches_char(2, 0xC3), -1);
    // The upper variant accepts capital letters and digits but not lowercase.
    EXPECT_EQ(t9_key_matches_upper(2, 'a'), -1);
    EXPECT_EQ(t9_key_matches_upper(2, 'A'), 0);
    EXPECT_EQ(t9_key_matches_upper(2, '2'), 0);
}

// Text sort keys read ten base-36 positions, the first being the most significant: "b" is digit 1
// times 36^9, and anything past the text counts as 0.
TEST(T9TextTest, SortKeys) {
    EXPECT_EQ(t9_text_sort_key(""), 0);
    EXPECT_EQ(t9_text_sort_key("a"), 0);  // a is digit 0, the rest past the end
    EXPECT_EQ(t9_text_sort_key("b"), 1.0 * 36 * 36 * 36 * 36 * 36 * 36 * 36 * 36 * 36);
    EXPECT_EQ(t9_text_sort_key("B"), t9_text_sort_key("b"));
    EXPECT_EQ(t9_text_sort_key("0"), t9_text_sort_key("z"));  // both digit 25
    EXPECT_LT(t9_text_sort_key("za"), t9_text_sort_key("0b"));
    EXPECT_EQ(t9_text_sort_key("0a"), t9_text_sort_key("za"));
    EXPECT_GT(t9_text_sort_key("-"), t9_text_sort_key("9"));  // other bytes are 36
    EXPECT_EQ(t9_text_sort_key("abcdefghijX"), t9_text_sort_key("abcdefghijY"));  // ten positions
    // Phone sort keys read eleven base-10 positions: "1" gives 1 x 10^10, while "+1" puts 1 in the
    // second position, giving 10^9.
    EXPECT_EQ(t9_phone_sort_key("1"), 1e10);
    EXPECT_EQ(t9_phone_sort_key("+1"), 1e9);  // "+" is 0
    EXPECT_EQ(t9_phone_sort_key("a"), 9e10);  // above "9"
    EXPECT_EQ(t9_phone_sort_key("\xe5"), 0);  // read signed: below "0"
    EXPECT_EQ(t9_phone_sort_key("123456789012"), t9_phone_sort_key("123456789019"));  // eleven positions
}

TEST(T9TextTest, TextOrder) {
    EXPECT_EQ(t9_compare_text("", ""), 0);
    EXPECT_EQ(t9_compare_text("", "a"), -1);
    EXPECT_EQ(t9_compare_text("a", ""), 1);
    EXPECT_EQ(t9_compare_text("Abc", "abc"), 0);
    EXPECT_EQ(t9_compare_text("ab", "abc"), -1);
    EXPECT_EQ(t9_compare_text("0a", "za"), -1);
    EXPECT_EQ(t9_compare_text("\xe5", "a"), -1);  // multi-byte characters order first
}

// Ordering applies first position first, then the sort key, then the text, and for the phone group
// the phone number last; an unknown group compares equal.
TEST(T9MatchTest, OrderOfRecords) {
    auto node = [](int i, std::string name, std::string phone) { return t9test::nodeOf(i, {i, name, phone}); };
    const T9ContactNode za = node(0, "za", "1"), zb = node(1, "0b", "1"), oa = node(2, "0a", "1"), zaa = node(3, "za", "2");
    // Builds a record that points into a node defined above, so those nodes must outlive the
    // cases.
    auto rec = [](const T9ContactNode& n, int count, int first) {
        SortedContactDetailInfo r;
        r.node = &n;
        r.matchedCount = count;
        r.firstPosition = first;
        return r;
    };
    const struct {
        const char* what;
        std::uint32_t group;
        SortedContactDetailInfo a, b;
        int expected;
    } cases[] = {
        {"za before 0b by the sort key", T9SearchGroupName, rec(za, 0, 0), rec(zb, 0, 0), -1},
        {"0a before za by the text", T9SearchGroupName, rec(oa, 0, 0), rec(za, 0, 0), -1},
        {"first position decides first", T9SearchGroupName, rec(zb, 1, 1), rec(za, 1, 2), -1},
        {"equal names: phone group by phone", T9SearchGroupPhone, rec(za, 0, 0), rec(zaa, 0, 0), -1},
        {"equal in every step", T9SearchGroupName, rec(za, 0, 0), rec(zaa, 0, 0), 0},
        {"unknown group", 7, rec(za, 0, 0), rec(zb, 0, 0), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(t9_compare_match(c.group, &c.a, &c.b), c.expected) << c.what;
        // Swapping the operands must flip the sign, which keeps the comparison consistent for
        // sorting.
        if (c.expected != 0) EXPECT_EQ(t9_compare_match(c.group, &c.b, &c.a), -c.expected) << c.what;
    }
    // A null record compares equal rather than being ordered.
    EXPECT_EQ(t9_compare_match(T9SearchGroupName, nullptr, &cases[0].a), 0);
}

TEST(T9MatchTest, SortOrdersEveryLength) {
    std::vector<T9ContactNode> nodes;
    // Multiplying by 7, which shares no factor with 26, spreads the first letters so that the
    // input arrives out of order.
    for (int i = 0; i < 40; ++i) nodes.push_back(t9test::nodeOf(i, {i, std::string(1, static_cast<char>('a' + (i * 7) % 26)) + "x", "1"}));
    // Lengths 0 through 40 exercise empty, single-record and every longer list the sort may handle
    // differently.
    for (std::size_t length = 0; length <= nodes.size(); ++length) {
        T9MatchList list;
        for (std::size_t i = 0; i < length; ++i) {
            SortedContactDetailInfo r;
            r.node = &nodes[i];
            list.records.push_back(r);
        }
        t9_sort_match_list(T9SearchGroupName, &list);
        for (std::size_t i = 1; i < list.records.size(); ++i)
            EXPECT_LE(t9_compare_match(T9SearchGroupName, &list.records[i - 1], &list.records[i]), 0) << length;
    }
}

} // namespace

namespace {

// Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10.
std::size_t characterCount(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// Huge names and numbers must be cut to fixed bounds while keeping their starts and staying valid
// UTF-8.
TEST(T9ContactNodeTest, AnEntryIndexesABoundedPrefixOfItsTexts) {
    struct Case {
        const char* what;
        std::string name;
        std::string phone;
        std::string namePrefix;  // what the index must still start with
    };
    const Case cases[] = {
        {"200 KB of letters", repeated("Ab", 100 * 1024), "138", "AbAbAb"},
        {"200 KB of Chinese", repeated("\xe5\xbc\xa0", 70 * 1024), "138", "\xe5\xbc\xa0\xe5\xbc\xa0"},
        {"20 KB mixed", repeated("Li \xe6\x9d\x8e", 4 * 1024), "138", "Li\xe6\x9d\x8eLi"},
        {"200 KB number", "Bob", repeated("1", 200 * 1024), "Bob"},
        {"short", "Anna", "13800138000", "Anna"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const T9ContactNode node = T9ContactNode::entry(0, 1, c.name, c.phone);
        EXPECT_LE(characterCount(node.name), kT9IndexedNameChars);
        EXPECT_EQ(node.name.rfind(c.namePrefix, 0), 0u);
        // A cut in the middle of a multi-byte character, such as one of the three bytes of 张,
        // would make the name invalid.
        EXPECT_TRUE(Utf8Text::isValid(node.name));  // never cut inside a character
        EXPECT_LE(node.phone.size(), kT9IndexedPhoneBytes);
        // The phone is cut by bytes, not characters, so it equals its leading kT9IndexedPhoneBytes
        // bytes.
        EXPECT_EQ(node.phone, c.phone.substr(0, kT9IndexedPhoneBytes));
        // The readings follow the bounded name: a few letters per character at most.
        EXPECT_LE(node.pinyin.size(), 8 * kT9IndexedNameChars);
        EXPECT_LE(node.acronym.size(), kT9IndexedNameChars);
    }
}

}  // namespace
