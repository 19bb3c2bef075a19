/*
 * Keeps one T9 engine behind a shared State and builds replacements from the contact store. load
 * copies the store into a head-led list, feeds it to the digit or text loader, and swaps the
 * finished engine in under the mutex. Key and character operations also run under that mutex and
 * drop the cached result array. getSearchResult and searchTextOnly walk the current level's match
 * lists through walk, which reports each entry once in step order and caches the array. A load
 * asked for while another runs is kept in pendingLoad and replayed by the running load's loop.
 */
#include "dial/t9/T9SearchEngine.h"

#include "Common/ContactDataCollection.h"
#include "dial/t9/T9Diagnostics.h"
#include "dial/t9/T9Engine.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/pinyin/Pinyin.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <optional>

namespace {

// Deleter for EngineHandle: an engine goes through t9_engine_clear whenever a handle is reset,
// swapped out or destroyed.
struct EngineClear {
    void operator()(T9Engine* engine) const { t9_engine_clear(engine); }
};
using EngineHandle = std::unique_ptr<T9Engine, EngineClear>;

// Chooses the loader: Digits for t9_load_contacts, Text for t9_load_contacts_text.
enum class LoadMode { Digits, Text };

// A load copies the store's entries from a list built for it and sorts through base lists it
// then drops: about a megabyte per thousand contacts freed in small pieces between the
// engine's own, which the allocator keeps unless asked to give their pages back. Only the
// first load of an engine asks: a reload reuses what the load before it freed, and pages
// handed back would only be faulted in again (that doubled a reload's time).
void releaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// The entries of the shared store behind a head node, as the loaders take them; nullopt
// when `cancelled` turns true on the way.
std::optional<T9ContactList> contactList(const std::atomic<bool>& cancelled) {
    T9ContactList list = T9ContactList::withHead();
    const auto store = ContactDataCollection::share();
    // Without a store the result is the head node alone, not nullopt, so the load goes on rather
    // than stopping as on cancellation.
    if (!store) return list;
    const auto content = store->content();
    const std::size_t n = content->personIDArray.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Checked once per entry, so cancelLoads stops a long copy within one entry's work.
        if (cancelled.load(std::memory_order_relaxed)) return std::nullopt;
        // atol reads the leading decimal digits of the id; an id with none becomes 0.
        const auto recordId = static_cast<std::int32_t>(std::atol(content->personIDArray[i].c_str()));
        // The entry's index is its position i in the store; a name or number missing from a
        // shorter array becomes empty text, which never matches.
        list.add(T9ContactNode::entry(static_cast<std::int32_t>(i), recordId,
                                      i < content->nameArray.size() ? content->nameArray[i] : std::string(),
                                      i < content->telephoneArray.size() ? content->telephoneArray[i] : std::string()));
    }
    return list;
}

struct WalkStep {
    std::uint32_t group;
    const char* diagnostic;
};

} // namespace

struct T9SearchEngine::State {
    std::mutex mutex;  // guards every member below but the flags
    EngineHandle engine;
    bool instanceCreated = false;  // a load has begun: key operations count from now on
    Results arrayResult;
    // Only the last mode asked for during a load is kept: two reloads asked meanwhile run as one,
    // in the later mode.
    std::optional<LoadMode> pendingLoad;
    std::shared_ptr<std::function<void()>> loadFinished;

    std::atomic<bool> bIniting{false};
    std::atomic<bool> bInitSuccess{false};
    // Set when a key arrives while no loaded engine is ready; keyOperation then refuses keys until
    // resetKeyLocked clears it.
    std::atomic<bool> bTryToUseButNoInitSuccess{false};
    std::atomic<bool> loadedOnce{false};
    std::atomic<bool> cancelled{false};  // no load runs any more: the search is ending

    void load(LoadMode mode, std::shared_ptr<State> self);
    bool beginLoad(LoadMode mode);
    Results walk(const T9OptionalList* const* lists, const WalkStep* steps, std::size_t count);
    // A digit-mode key operation under the rules of a load: refused during one and after it
    // until resetKey.
    void keyOperation(const std::function<void(T9Engine*)>& operation);
    void resetKeyLocked();
    void pushCharLocked(unsigned char character);
};

// Returns true when the caller now owns the load, false when one already runs, whose loop then
// replays this mode; the flags and cache are reset under the mutex so no key operation sees them
// half set.
bool T9SearchEngine::State::beginLoad(LoadMode mode) {
    std::lock_guard lock(mutex);
    if (bIniting) {
        // Dropped, a contact change made during a load would leave the engine on the old list.
        pendingLoad = mode;
        return false;
    }
    bInitSuccess = false;
    bIniting = true;
    bTryToUseButNoInitSuccess = false;
    arrayResult.reset();
    instanceCreated = true;
    return true;
}

void T9SearchEngine::State::load(LoadMode mode, std::shared_ptr<State> self) {
    if (cancelled || !beginLoad(mode)) return;
    // Each pass builds one engine; a request recorded during the pass makes the loop build again
    // in its mode, and only the last engine built ends with bInitSuccess set.
    for (bool again = true; again;) {
        EngineHandle fresh(t9_engine_new());
        if (fresh) {
            const std::optional<T9ContactList> list = contactList(cancelled);
            // Cancelled mid-copy: the engine in place stays, the pending request is dropped and
            // bIniting cleared; bInitSuccess stays false as beginLoad left it, and no handler is
            // posted.
            if (!list) {
                std::lock_guard lock(mutex);
                pendingLoad.reset();
                bIniting = false;
                return;
            }
            if (mode == LoadMode::Digits) t9_load_contacts(fresh.get(), &*list);
            else t9_load_contacts_text(fresh.get(), &*list);
        }
        // The lock is taken after fresh exists, so at the end of the pass it is released first and
        // the replaced engine is freed outside the mutex, not stalling key operations.
        std::lock_guard lock(mutex);
        std::swap(engine, fresh);  // the old engine is freed with `fresh` below, after the swap
        arrayResult.reset();
        // An intermediate engine installed here keeps bInitSuccess false, so keys stay refused
        // until the replayed load finishes.
        again = pendingLoad.has_value();
        if (again) {
            mode = *pendingLoad;
            pendingLoad.reset();
            continue;
        }
        bInitSuccess = true;
        bIniting = false;
    }
    if (!loadedOnce.exchange(true)) releaseFreedMemory();
    // The posted task holds only a weak pointer and the load drops its own share, so a search
    // released before the main loop runs leaves the task nothing to call.
    std::weak_ptr<State> weak = self;
    self.reset();
    platform::RunLoop::main().post([weak] {
        const auto state = weak.lock();
        if (!state) return;
        // Copied under the mutex and called after it is released, so the handler may call locking
        // members such as pushOneKey without deadlocking; it is the handler set when the task
        // runs.
        std::shared_ptr<std::function<void()>> handler;
        {
            std::lock_guard lock(state->mutex);
            handler = state->loadFinished;
        }
        if (handler && *handler) (*handler)();
    });
}

T9SearchEngine::Results T9SearchEngine::State::walk(const T9OptionalList* const* lists, const WalkStep* steps,
                                                    std::size_t count) {
    const std::uint32_t entries = t9_contact_count(engine.get());
    // One flag per entry index, with one slot more because the check below accepts an index equal
    // to the count; the first step listing an entry reports it and later steps skip it.
    std::vector<bool> reported(entries + 1, false);
    auto result = std::make_shared<std::vector<T9ContactRecord>>();
    for (std::size_t s = 0; s < count; ++s) {
        if (!*lists[s]) continue;
        const std::uint32_t group = steps[s].group;
        for (const auto& record : (*lists[s])->records) {
            const T9ContactNode* node = record.node;
            if (!node) continue;
            if (node->index < 0 || static_cast<std::uint32_t>(node->index) > entries) {
                t9::diagnostic(std::string(steps[s].diagnostic) + " " + std::to_string(node->index) + " " +
                               std::to_string(entries));
                continue;
            }
            if (reported[node->index]) continue;
            const bool byPinyin = group == T9SearchGroupPinyin || group == T9SearchGroupAcronym;
            // For the name and phone groups the value reported is the phone; for pinyin and
            // acronym it is the group's own text, with the pinyin as third text.
            const std::string& value = group == T9SearchGroupAcronym ? node->acronym
                                       : group == T9SearchGroupPinyin ? node->pinyin
                                                                      : node->phone;
            if (node->name.empty() || value.empty()) continue;
            const std::string& pinyinOfAcronym = byPinyin ? node->pinyin : node->phone;
            // firstPosition is 1-based: firstPosition 3 with matchedCount 2 gives the 0-based
            // range {2, 2}, bytes 2 and 3 of the value.
            const T9Range range{static_cast<std::uint32_t>(record.firstPosition - 1),
                                static_cast<std::uint32_t>(record.matchedCount)};
            // The first field is the record's position in the results: 0, 1, 2 in reporting order.
            result->emplace_back(static_cast<std::int32_t>(result->size()), node->recordId, group, node->name, value,
                                 pinyinOfAcronym, range);
            reported[node->index] = true;
        }
    }
    // Cached until a key operation or reset drops it; a holder of the returned pointer keeps its
    // array after that.
    arrayResult = std::move(result);
    return arrayResult;
}

// Caller holds the mutex. The refusal flag is cleared even before any engine is ready; the keys
// and cache only after a successful load.
void T9SearchEngine::State::resetKeyLocked() {
    bTryToUseButNoInitSuccess = false;
    if (!bInitSuccess) return;
    t9_reset_keys(engine.get());
    arrayResult.reset();
}

// Ignored until a load has succeeded; unlike key operations it neither sets the refusal flag nor
// drops the cached results.
void T9SearchEngine::State::pushCharLocked(unsigned char character) {
    if (engine && bInitSuccess) t9_push_char(engine.get(), character);
}

T9SearchEngine::T9SearchEngine() : state_(std::make_shared<State>()) {}
T9SearchEngine::~T9SearchEngine() = default;

void T9SearchEngine::cancelLoads() {
    state_->cancelled = true;
}

// The load holds its own share of the state, so releasing the search meanwhile is safe.
void T9SearchEngine::reloadAllContacts() {
    const auto state = state_;
    state->load(LoadMode::Digits, state);
}
void T9SearchEngine::reloadAllContactsForSearchOnly() {
    const auto state = state_;
    state->load(LoadMode::Text, state);
}

// Before the first load keys are ignored without trace. A key during a load sets the flag, and
// every later key is refused until resetKey: typing 2 during a load, then 3 after it, searches
// neither.
void T9SearchEngine::State::keyOperation(const std::function<void(T9Engine*)>& operation) {
    std::lock_guard lock(mutex);
    if (!instanceCreated) return;
    if (!bInitSuccess) {
        bTryToUseButNoInitSuccess = true;
        return;
    }
    if (bTryToUseButNoInitSuccess) return;
    operation(engine.get());
    arrayResult.reset();
}

void T9SearchEngine::pushOneKey(std::int32_t key) {
    state_->keyOperation([key](T9Engine* engine) { t9_push_key(engine, key); });
}

void T9SearchEngine::popOneKey() { state_->keyOperation(t9_pop_key); }

void T9SearchEngine::resetKey() {
    std::lock_guard lock(state_->mutex);
    if (!state_->instanceCreated) return;
    state_->resetKeyLocked();
}

T9SearchEngine::Results T9SearchEngine::getSearchResult() {
    std::lock_guard lock(state_->mutex);
    if (!state_->engine || !state_->bInitSuccess) return nullptr;
    // A cached array means no key changed since the last walk, so it is handed out again.
    if (state_->arrayResult) return state_->arrayResult;
    const T9KeyLevel* level = t9_current_level(state_->engine.get());
    if (!level) return nullptr;
    std::uint32_t hits = 0;
    for (const auto& list : level->lists) hits += list ? list->count() : 0;
    if (hits == 0) return nullptr;
    // The order here decides which group reports an entry found by several: acronym before pinyin,
    // name, phone. lists and steps are parallel, and the count passed to walk must match both.
    const T9OptionalList* lists[] = {&level->list(T9SearchGroupAcronym), &level->list(T9SearchGroupPinyin),
                                     &level->list(T9SearchGroupName), &level->list(T9SearchGroupPhone)};
    static constexpr WalkStep steps[] = {
        {T9SearchGroupAcronym, "acronymSorted WHY nIndex > nRealContactCount?"},
        {T9SearchGroupPinyin, "pinyinSorted WHY nIndex > nRealContactCount 2?"},
        {T9SearchGroupName, "nameSorted WHY nIndex > nRealContactCount?"},
        {T9SearchGroupPhone, "phoneSorted WHY nIndex > nRealContactCount 2?"},
    };
    return state_->walk(lists, steps, 4);
}

void T9SearchEngine::pushOneChar(unsigned char character) {
    std::lock_guard lock(state_->mutex);
    state_->pushCharLocked(character);
}

T9SearchEngine::Results T9SearchEngine::searchTextOnly(std::string_view text) {
    std::lock_guard lock(state_->mutex);
    if (!state_->engine || !state_->bInitSuccess || text.empty()) return nullptr;
    // The query is the pinyin of the text, so a Chinese text and its pinyin search alike; an empty
    // conversion gives nullptr.
    const std::string query = platform::Pinyin::pinyinOf(text);
    if (query.empty()) return nullptr;
    // Starting from reset keys makes each call search the whole text afresh; it also clears the
    // digit mode's refusal flag.
    state_->resetKeyLocked();
    for (const char byte : query) state_->pushCharLocked(static_cast<unsigned char>(byte));
    const T9TextLevel* level = t9_current_text_level(state_->engine.get());
    if (!level) return nullptr;
    std::uint32_t hits = 0;
    for (const auto& list : level->lists) hits += list ? list->count() : 0;
    if (hits == 0) return nullptr;
    // Text levels have no name list, so three groups are walked, acronym first.
    const T9OptionalList* lists[] = {&level->list(T9SearchGroupAcronym), &level->list(T9SearchGroupPinyin),
                                     &level->list(T9SearchGroupPhone)};
    static constexpr WalkStep steps[] = {
        {T9SearchGroupAcronym, "acronymSorted WHY nIndex > nRealContactCount?"},
        {T9SearchGroupPinyin, "pinyinSorted WHY nIndex > nRealContactCount?"},
        {T9SearchGroupPhone, "phoneSorted WHY nIndex > nRealContactCount?"},
    };
    return state_->walk(lists, steps, 3);
}

bool T9SearchEngine::bIniting() const { return state_->bIniting; }
bool T9SearchEngine::bInitSuccess() const { return state_->bInitSuccess; }
bool T9SearchEngine::bTryToUseButNoInitSuccess() const { return state_->bTryToUseButNoInitSuccess; }

// Replaced under the mutex; a finish task posted earlier calls whichever handler is set when it
// runs.
void T9SearchEngine::setLoadFinishedHandler(std::function<void()> handler) {
    std::lock_guard lock(state_->mutex);
    state_->loadFinished = std::make_shared<std::function<void()>>(std::move(handler));
}
