/*
 * Keeps every engine in a process-wide registry and answers the engine calls. A load empties the
 * engine, copies the list's entries and builds sorted per-group base lists. From these it builds
 * either one first-key level per digit (digit mode) or a text base (text mode). Each push extends
 * every group's list of the level below and sorts it. Levels sit in fixed arrays indexed by
 * keyCount, which key and text pushes share, so a pop or reset clears both kinds.
 */
#include "dial/t9/T9Engine.h"

#include "dial/t9/T9Diagnostics.h"
#include "dial/t9/T9Match.h"

#include <atomic>
#include <list>
#include <mutex>
#include <new>
#include <unordered_set>

namespace {

// Every engine of the process. Made on the first t9_engine_new and never destroyed: a search
// engine held in a process-wide object may be cleared at exit after every static made later
// than it is gone, the registry included if it were an ordinary static. The engines left in
// it stay reachable through the pointer until the process ends.
struct Registry {
    std::mutex mutex;
    // Engines are handed out as raw pointers into these; the list owns them until t9_engine_clear
    // erases one.
    std::list<std::unique_ptr<T9Engine>> engines;
};
// Null until the first t9_engine_new; every other call reads it and fails or returns while it is
// null.
std::atomic<Registry*> registryPointer{nullptr};

Registry* registry() { return registryPointer.load(std::memory_order_acquire); }

Registry* makeRegistry() {
    static std::once_flag once;
    // call_once makes the registry exactly once even when several threads create their first
    // engine together; the release store pairs with the acquire load in registry().
    std::call_once(once, [] {
        registryPointer.store(new Registry, std::memory_order_release);  // NOLINT: lives as long as the process
    });
    return registry();
}

constexpr std::array<std::uint32_t, 4> kKeyGroups{T9SearchGroupName, T9SearchGroupPhone, T9SearchGroupPinyin,
                                                  T9SearchGroupAcronym};

void empty(T9Engine& engine) {
    // Swapping with a default-made engine drops entries, levels and keyCount together; the old
    // contents are destroyed with fresh on return.
    T9Engine fresh;
    std::swap(engine, fresh);
}

void copyEntries(T9Engine& engine, const T9ContactList& list) {
    // Index 0 is the list's head node and holds no entry; null slots are skipped.
    for (std::size_t i = 1; i < list.nodes.size(); ++i) {
        if (!list.nodes[i]) continue;
        engine.contacts.add(*list.nodes[i]);
    }
}

struct BaseLists {
    std::array<T9MatchList, 4> lists;
    T9MatchList& of(std::uint32_t group) { return lists[group - 1]; }
};

// Which entries each group can find: an entry without a name is never found; the name, pinyin
// and acronym lists take one entry per person.
BaseLists baseLists(const T9Engine& engine) {
    BaseLists base;
    std::array<std::unordered_set<std::int32_t>, 4> personsTaken;
    for (const auto& node : engine.contacts.nodes) {
        if (node->name.empty()) continue;
        for (const auto group : kKeyGroups) {
            const bool perEntry = group == T9SearchGroupPhone;
            // The name group takes an entry only when it has a phone; every other group needs its
            // own text.
            const std::string& needed = group == T9SearchGroupName ? node->phone : node->groupText(group);
            if (needed.empty()) continue;
            // A person's later entries are dropped from every group but phone: a person with two
            // numbers gives two phone records and one record in each other list, from the first
            // entry with that text.
            if (!perEntry && !personsTaken[group - 1].insert(node->recordId).second) continue;
            auto& list = base.of(group);
            SortedContactDetailInfo record;
            record.sequence = list.count();
            record.group = group;
            record.node = node.get();
            list.group = group;
            list.records.push_back(record);
        }
    }
    for (const auto group : kKeyGroups) {
        // Each group keeps at most one record per entry, so a count above the entry count breaks
        // an invariant; it is logged and building goes on.
        if (base.of(group).count() > engine.contacts.count()) t9::diagnostic("WHY TOO MUCH?");
        t9_sort_match_list(group, &base.of(group));
    }
    return base;
}

void buildFirstKeyLevels(T9Engine& engine, BaseLists& base) {
    for (int digit = 0; digit < kT9DigitCount; ++digit) {
        T9KeyLevel& level = engine.firstKeyLevels[digit];
        level.depth = digit;
        level.key = digit;
        for (const auto group : kKeyGroups) {
            T9MatchList list;
            list.group = group;
            t9_extend_by_key(group, digit, &base.of(group), &list);
            t9_sort_match_list(group, &list);
            // Ten levels of up to every entry stay for the engine's life: without the growth slack.
            list.records.shrink_to_fit();
            // Assigned even when empty, so every first-key level holds a list for each group,
            // unlike pushed levels, which hold none when nothing matched.
            level.list(group) = std::move(list);
        }
    }
}

void buildTextBase(T9Engine& engine, BaseLists& base) {
    for (const auto group : T9TextLevel::kGroups) {
        T9MatchList list;
        list.group = group;
        for (const auto& record : base.of(group).records) {
            if (record.node->groupText(group).empty()) continue;
            SortedContactDetailInfo copy = record;
            copy.sequence = list.count();
            list.records.push_back(copy);
        }
        t9_sort_match_list(group, &list);
        engine.textBase.list(group) = std::move(list);
    }
}

enum class Mode { Digits, Text };

int load(T9Engine* engine, const T9ContactList* list, Mode mode) {
    if (!engine || !list || !registry()) return -1;
    try {
        empty(*engine);
        copyEntries(*engine, *list);
        if (engine->contacts.nodes.empty()) return 0;
        BaseLists base = baseLists(*engine);
        // A load builds only its own mode's start: after a digit load the text base stays empty,
        // and after a text load the first-key levels do, so pushes of the other mode find nothing.
        if (mode == Mode::Digits) buildFirstKeyLevels(*engine, base);
        else buildTextBase(*engine, base);
        return 0;
    } catch (const std::bad_alloc&) {
        empty(*engine);
        return -1;
    }
}

// A list extended and sorted, or absent when nothing matched.
template <typename Extend>
T9OptionalList extended(std::uint32_t group, const T9OptionalList& source, Extend extend) {
    if (!source) return std::nullopt;
    T9MatchList list;
    list.group = group;
    extend(&*source, &list);
    if (list.records.empty()) return std::nullopt;
    t9_sort_match_list(group, &list);
    return list;
}

bool usable(const T9Engine* engine) { return engine && registry(); }

} // namespace

T9Engine* t9_engine_new() {
    Registry* r = makeRegistry();
    if (!r) return nullptr;
    try {
        std::lock_guard lock(r->mutex);
        r->engines.push_back(std::make_unique<T9Engine>());
        return r->engines.back().get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int t9_engine_clear(T9Engine* engine) {
    Registry* r = registry();
    if (!engine || !r) return -1;
    // Declared before the lock, so the erased engine is destroyed only after the mutex is
    // released.
    std::unique_ptr<T9Engine> freed;
    std::lock_guard lock(r->mutex);
    if (r->engines.empty()) return -2;
    for (auto it = r->engines.begin(); it != r->engines.end(); ++it) {
        if (it->get() != engine) continue;
        freed = std::move(*it);
        r->engines.erase(it);
        return 0;
    }
    return -3;
}

int t9_load_contacts(T9Engine* engine, const T9ContactList* list) { return load(engine, list, Mode::Digits); }
int t9_load_contacts_text(T9Engine* engine, const T9ContactList* list) { return load(engine, list, Mode::Text); }

void t9_push_key(T9Engine* engine, int key) {
    if (!usable(engine) || engine->keyCount >= kT9MaxLevels) return;
    const int n = engine->keyCount;
    T9KeyLevel& level = engine->keyLevels[n];
    // The slot is emptied and counted before the key is checked, so a bad key or a failed
    // extension still takes a level and one pop undoes it; keys after a bad one extend an empty
    // level and find nothing.
    level = T9KeyLevel{};
    engine->keyCount = n + 1;
    if (key < 0 || key > 9) return;
    try {
        if (n == 0) {
            level = engine->firstKeyLevels[key];
            return;
        }
        level.depth = n;
        level.key = key;
        for (const auto group : kKeyGroups) {
            level.list(group) = extended(group, engine->keyLevels[n - 1].list(group),
                                         [&](const T9MatchList* s, T9MatchList* t) { t9_extend_by_key(group, key, s, t); });
        }
    } catch (const std::bad_alloc&) {
        level = T9KeyLevel{};
    }
}

void t9_pop_key(T9Engine* engine) {
    if (!usable(engine) || engine->keyCount == 0) return;
    --engine->keyCount;
    // The counter is shared by both modes, so the key slot and the text slot at the top are both
    // cleared.
    engine->keyLevels[engine->keyCount] = T9KeyLevel{};
    engine->textLevels[engine->keyCount] = T9TextLevel{};
}

void t9_reset_keys(T9Engine* engine) {
    if (!usable(engine)) return;
    for (int i = 0; i < kT9MaxLevels; ++i) {
        engine->keyLevels[i] = T9KeyLevel{};
        engine->textLevels[i] = T9TextLevel{};
    }
    engine->keyCount = 0;
}

void t9_push_char(T9Engine* engine, unsigned char character) {
    if (!usable(engine) || engine->keyCount >= kT9MaxLevels) return;
    const int n = engine->keyCount;
    const T9TextLevel& previous = n == 0 ? engine->textBase : engine->textLevels[n - 1];
    T9TextLevel& level = engine->textLevels[n];
    level = T9TextLevel{};
    level.depth = n;
    engine->keyCount = n + 1;
    try {
        for (const auto group : T9TextLevel::kGroups) {
            level.list(group) = extended(group, previous.list(group), [&](const T9MatchList* s, T9MatchList* t) {
                t9_extend_by_char(group, character, s, t);
            });
        }
    } catch (const std::bad_alloc&) {
        level = T9TextLevel{};
        level.depth = n;
    }
}

const T9KeyLevel* t9_current_level(const T9Engine* engine) {
    if (!usable(engine) || engine->keyCount < 1) return nullptr;
    // A pointer into the engine's own array: a later pop, reset or load changes what it shows.
    return &engine->keyLevels[engine->keyCount - 1];
}

const T9TextLevel* t9_current_text_level(const T9Engine* engine) {
    if (!usable(engine) || engine->keyCount < 1) return nullptr;
    return &engine->textLevels[engine->keyCount - 1];
}

std::uint32_t t9_contact_count(const T9Engine* engine) {
    // Reports 0 until a key or character is pushed, even with entries loaded.
    if (!usable(engine) || engine->keyCount == 0) return 0;
    return engine->contacts.count();
}
