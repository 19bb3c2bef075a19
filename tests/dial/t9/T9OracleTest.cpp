// The engine against a naive search written here: every contiguous run of every group text
// that the typed keys (or characters) spell, pinyin runs starting only at a syllable start.
#include "dial/t9/T9Engine.h"
#include "dial/t9/T9Match.h"
#include "dial/t9/T9Text.h"
#include "tests/dial/t9/T9Fixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>

namespace {

using t9test::Entry;
using Found = std::set<std::tuple<int, std::uint32_t, int, int>>;  // entry, group, first position, count

// Name parts mix Chinese characters, Latin names in both cases, digits, a blank and a non-ASCII
// letter. Blanks are stripped after joining, so a name made of one blank is empty.
const char* const kNameParts[] = {"张", "三", "李", "覃", "王", "小", "明", "Anna", "bob", "Zoe", "7", "0", " ", "é", "x"};

// Makes 0 to 12 people, each with a name of 0 to 3 parts, so empty names occur. Each person gets 1
// to 3 entries that share the name and the recordId 100 + person but each have their own number.
std::vector<Entry> randomContacts(std::mt19937& random) {
    std::vector<Entry> entries;
    const int people = std::uniform_int_distribution<int>(0, 12)(random);
    for (int person = 0; person < people; ++person) {
        std::string name;
        const int parts = std::uniform_int_distribution<int>(0, 3)(random);
        for (int i = 0; i < parts; ++i) name += kNameParts[std::uniform_int_distribution<std::size_t>(0, std::size(kNameParts) - 1)(random)];
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        const int numbers = std::uniform_int_distribution<int>(1, 3)(random);
        for (int n = 0; n < numbers; ++n) {
            std::string phone;
            const int length = std::uniform_int_distribution<int>(0, 12)(random);
            // Each digit is reduced modulo 4, so numbers use only 0 to 3 and share prefixes often;
            // a draw of 7 becomes '3'. A length of 0 gives an empty number.
            for (int i = 0; i < length; ++i) phone += static_cast<char>('0' + std::uniform_int_distribution<int>(0, 9)(random) % 4);
            entries.push_back({100 + person, name, phone});
        }
    }
    return entries;
}

// Which entries each group may report: a name is needed, and one entry per person except by phone.
bool searchable(const std::vector<T9ContactNode>& nodes, std::size_t i, std::uint32_t group) {
    // An entry with an empty name never qualifies. For the name group the number is what must be
    // present; every other group needs its own text.
    const auto& node = nodes[i];
    if (node.name.empty()) return false;
    const std::string& needed = group == T9SearchGroupName ? node.phone : node.groupText(group);
    if (needed.empty()) return false;
    // Phone hits are kept per entry. In any other group, an entry is dropped when an earlier entry
    // with the same recordId already qualifies there. For example, with Bob's 222 and 223 at
    // entries 1 and 2, only entry 1 can report by name.
    if (group == T9SearchGroupPhone) return true;
    for (std::size_t j = 0; j < i; ++j) {
        const auto& earlier = nodes[j];
        const std::string& earlierNeeded = group == T9SearchGroupName ? earlier.phone : earlier.groupText(group);
        if (earlier.recordId == node.recordId && !earlier.name.empty() && !earlierNeeded.empty()) return false;
    }
    return true;
}

// Slides a window of the typed length over each searchable group text and asks the predicate about
// every byte by its offset k. Each full match is recorded with a 1-based first position. A text of
// 5 bytes with 3 typed tries starts 0 to 2 and records positions 1 to 3.
template <typename Matches>
Found oracle(const std::vector<T9ContactNode>& nodes, const std::vector<std::uint32_t>& groups, std::size_t typed,
             Matches matches) {
    Found found;
    // No typed input gives no hits, which matches an engine that has no current level.
    if (typed == 0) return found;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        for (const auto group : groups) {
            if (!searchable(nodes, i, group)) continue;
            const std::string& text = nodes[i].groupText(group);
            for (std::size_t start = 0; start + typed <= text.size(); ++start) {
                bool all = true;
                for (std::size_t k = 0; k < typed && all; ++k) all = matches(group, k, static_cast<unsigned char>(text[start + k]));
                // start + 1 is compared with the engine's firstPosition, so these tests expect
                // that value to be 1-based.
                if (all) found.insert({nodes[i].index, group, static_cast<int>(start + 1), static_cast<int>(typed)});
            }
        }
    }
    return found;
}

// A missing list adds nothing. Each record must compare no later than the one after it under
// t9_compare_match, so the engine's order is checked as well as its contents.
void collect(Found& found, std::uint32_t group, const T9OptionalList& list) {
    if (!list) return;
    for (std::size_t i = 0; i < list->records.size(); ++i) {
        const auto& r = list->records[i];
        found.insert({r.node->index, group, r.firstPosition, r.matchedCount});
        if (i > 0) EXPECT_LE(t9_compare_match(group, &list->records[i - 1], &r), 0) << "list out of order";
    }
}

// Skips position 0, the head node from withHead. Each node keeps the index that nodeOf gave it,
// one less than its list position.
std::vector<T9ContactNode> nodesOf(const T9ContactList& list) {
    std::vector<T9ContactNode> nodes;
    for (std::size_t i = 1; i < list.nodes.size(); ++i) {
        T9ContactNode node = *list.nodes[i];
        nodes.push_back(node);
    }
    return nodes;
}

TEST(T9OracleTest, DigitSearchFindsWhatANaiveScanFinds) {
    // The fixed seed makes a failure repeat exactly, and the message names the round and step.
    std::mt19937 random(5120);
    for (int round = 0; round < 300; ++round) {
        const T9ContactList list = t9test::listOf(randomContacts(random));
        const auto nodes = nodesOf(list);
        T9Engine* engine = t9_engine_new();
        ASSERT_EQ(t9_load_contacts(engine, &list), 0);
        std::vector<int> keys;  // the typed keys held, as the engine holds them
        for (int step = 0; step < 25; ++step) {
            // Of 20 outcomes, 3 pop a key, 1 resets, 1 pushes the invalid key -1, and 15 push a
            // digit from 0 to 9.
            const int action = std::uniform_int_distribution<int>(0, 19)(random);
            if (action < 3) {
                t9_pop_key(engine);
                if (!keys.empty()) keys.pop_back();
            } else if (action == 3) {
                t9_reset_keys(engine);
                keys.clear();
            } else {
                const int key = action == 4 ? -1 : std::uniform_int_distribution<int>(0, 9)(random);
                t9_push_key(engine, key);
                // The model keeps at most 16 keys, so further pushes leave it unchanged, and the
                // test expects the engine to agree.
                if (keys.size() < 16) keys.push_back(key);
            }
            // While any held key is outside 0 to 9, nothing may match until that key is popped or
            // the keys are reset.
            const bool dead = std::any_of(keys.begin(), keys.end(), [](int k) { return k < 0 || k > 9; });
            const Found expected = dead ? Found{} : oracle(nodes, {1, 2, 3, 4}, keys.size(), [&](std::uint32_t group, std::size_t k, unsigned char byte) {
                // In the pinyin group the first key must match an uppercase byte, so hits begin
                // only where a syllable starts.
                if (k == 0 && group == T9SearchGroupPinyin) return t9_key_matches_upper(keys[k], byte) == 0;
                return t9_key_matches_char(keys[k], byte) == 0;
            });
            Found actual;
            // No current level means no hits. That must agree with an empty expectation, for
            // example after a reset.
            if (const T9KeyLevel* level = t9_current_level(engine)) {
                for (const std::uint32_t group : {1u, 2u, 3u, 4u}) collect(actual, group, level->list(group));
            }
            ASSERT_EQ(actual, expected) << "round " << round << " step " << step;
        }
        ASSERT_EQ(t9_engine_clear(engine), 0);
    }
}

// Same scheme for typed characters: name group 1 is not searched, and there is no pop, so the
// typed text only grows until a reset.
TEST(T9OracleTest, TextSearchFindsWhatANaiveScanFinds) {
    std::mt19937 random(5121);
    const char typable[] = "aAbzZs0123nNgh";
    for (int round = 0; round < 300; ++round) {
        const T9ContactList list = t9test::listOf(randomContacts(random));
        const auto nodes = nodesOf(list);
        T9Engine* engine = t9_engine_new();
        ASSERT_EQ(t9_load_contacts_text(engine, &list), 0);
        std::string typed;
        for (int step = 0; step < 12; ++step) {
            if (std::uniform_int_distribution<int>(0, 5)(random) == 0) {
                t9_reset_keys(engine);
                typed.clear();
            }
            // sizeof counts the terminating NUL: 15 bytes give indices 0 to 13, so the NUL is
            // never typed.
            const char c = typable[std::uniform_int_distribution<std::size_t>(0, sizeof typable - 2)(random)];
            t9_push_char(engine, static_cast<unsigned char>(c));
            if (typed.size() < 16) typed += c;
            auto fold = [](unsigned char b) { return static_cast<unsigned char>(std::tolower(b)); };
            // Only ASCII bytes match, ignoring case. Against "ZhangSan", typing "s" hits at 'S'
            // (first position 6), but the lowercase 'a' never starts a pinyin hit.
            const Found expected = oracle(nodes, {2, 3, 4}, typed.size(), [&](std::uint32_t group, std::size_t k, unsigned char byte) {
                if (k == 0 && group == T9SearchGroupPinyin && !(byte >= 'A' && byte <= 'Z')) return false;
                return byte < 0x80 && fold(byte) == fold(static_cast<unsigned char>(typed[k]));
            });
            Found actual;
            if (const T9TextLevel* level = t9_current_text_level(engine)) {
                for (const std::uint32_t group : {2u, 3u, 4u}) collect(actual, group, level->list(group));
            }
            ASSERT_EQ(actual, expected) << "round " << round << " typed " << typed;
        }
        ASSERT_EQ(t9_engine_clear(engine), 0);
    }
}

} // namespace
