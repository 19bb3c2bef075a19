#pragma once
// Contact search for the screens: the dial pad types digits (reloadAllContacts, pushOneKey...),
// the contacts list types text (reloadAllContactsForSearchOnly, searchTextOnly). Results are
// one hit per entry, in the order acronym, pinyin, name, phone.
//
// A load may run on any thread while keys come from the main thread: the new engine is built
// aside and swapped in under the same lock that key operations and result walks hold, so no
// key operation ever meets a half-built or freed engine. A load asked for while one runs is
// remembered and runs once after it; each finished load is told on the main run loop. A load
// keeps what it works on alive, so the search may be released while a load runs.
#include "dial/t9/T9ContactRecord.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class T9SearchEngine {
public:
    using Results = std::shared_ptr<const std::vector<T9ContactRecord>>;

    T9SearchEngine();
    ~T9SearchEngine();
    T9SearchEngine(const T9SearchEngine&) = delete;
    T9SearchEngine& operator=(const T9SearchEngine&) = delete;

    // Build the search from the shared contact store, for digits or for text. Runs on the
    // calling thread.
    void reloadAllContacts();
    void reloadAllContactsForSearchOnly();
    // The search is ending (the application quits): a running load stops at its next entry
    // and leaves the search as it was, and no later load starts.
    void cancelLoads();

    // Digit mode: key 0-9, or any other value for a key that matches nothing ("*"). A key
    // typed while a load runs refuses every key until resetKey, so a half-typed number is
    // never searched partially.
    void pushOneKey(std::int32_t key);
    void popOneKey();
    void resetKey();
    // The hits of the keys typed; nullptr when no key is held or nothing matches. The array
    // stays valid for its holder after later keys.
    Results getSearchResult();

    // Text mode.
    void pushOneChar(unsigned char character);
    // The hits of a whole text (a Chinese text is searched as its pinyin); nullptr for an
    // empty text or no hit.
    Results searchTextOnly(std::string_view text);

    bool bIniting() const;
    bool bInitSuccess() const;
    bool bTryToUseButNoInitSuccess() const;

    // Called on the main run loop after each load, e.g. to type the keys again.
    void setLoadFinishedHandler(std::function<void()> handler);

private:
    struct State;
    std::shared_ptr<State> state_;
};
