// Loads on a background thread while the main thread types, as the dial tab does.
#include "dial/t9/T9SearchEngine.h"

#include "Common/ContactDataCollection.h"
#include "Common/PublicFunc.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/FakeAddressBook.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using netphone::test::FakeAddressBook;

constexpr int kPeople = 1000;

class T9SearchThreadsTest : public ::testing::Test {
protected:
    T9SearchThreadsTest() {
        PublicFunc::resetAccountCountry();
        ContactDataCollection::resetShare();
        ContactDataCollection::setSortLocale("zh_CN");
        std::vector<platform::Person> people;
        for (int i = 0; i < kPeople; ++i)
            people.push_back(fake.person("三" + std::to_string(i), "张", {"1380013" + std::to_string(1000 + i)}));
        fake.add(people);
        ContactDataCollection::init();
    }
    ~T9SearchThreadsTest() override {
        ContactDataCollection::resetShare();
        ContactDataCollection::setSortLocale("");
        platform::NotificationCenter::defaultCenter().removeAllObservers();
    }
    // Waits until the search is loading; false when the load was over before it was seen (a
    // busy machine can run the whole load before this thread looks).
    static bool waitUntilLoading(const T9SearchEngine& search, const std::atomic<bool>& loadOver) {
        while (!search.bIniting()) {
            if (loadOver) return search.bIniting();
            std::this_thread::yield();
        }
        return true;
    }
    // Loads the search's contacts on a thread of its own; `over` says when that load returned.
    static std::thread loadOnAThread(T9SearchEngine& search, std::atomic<bool>& over) {
        return std::thread([&search, &over] {
            search.reloadAllContacts();
            over = true;
        });
    }

    netphone::test::TestSandbox sandbox;
    FakeAddressBook fake;
};

TEST_F(T9SearchThreadsTest, KeysAndResultsDuringRepeatedBackgroundLoads) {
    T9SearchEngine search;
    search.reloadAllContacts();
    std::atomic<bool> done{false};
    std::thread loader([&] {
        for (int i = 0; i < 8; ++i) search.reloadAllContacts();
        done = true;
    });
    std::size_t seen = 0;
    while (!done) {
        search.resetKey();
        for (const int key : {9, 4, 2}) search.pushOneKey(key);
        if (const auto results = search.getSearchResult()) {
            seen += results->size();
            for (const auto& hit : *results) ASSERT_EQ(hit.strPinyinOfAcronym().rfind("Zha", 0), 0u);
        }
        search.popOneKey();
    }
    loader.join();
    search.resetKey();
    EXPECT_EQ(search.getSearchResult(), nullptr);
    for (const int key : {9, 4, 2}) search.pushOneKey(key);
    ASSERT_NE(search.getSearchResult(), nullptr);
    EXPECT_EQ(search.getSearchResult()->size(), static_cast<std::size_t>(kPeople));
    (void)seen;
}

TEST_F(T9SearchThreadsTest, KeysTypedDuringALoadAreRefusedUntilReset) {
    // A key must come while the load runs: tried again when the load was over first.
    std::unique_ptr<T9SearchEngine> engine;
    for (int attempt = 0; attempt < 20; ++attempt) {
        engine = std::make_unique<T9SearchEngine>();
        std::atomic<bool> over{false};
        std::thread loader = loadOnAThread(*engine, over);
        if (waitUntilLoading(*engine, over)) engine->pushOneKey(9);
        loader.join();
        if (engine->bTryToUseButNoInitSuccess()) break;
    }
    T9SearchEngine& search = *engine;
    ASSERT_TRUE(search.bTryToUseButNoInitSuccess()) << "no key ever came during a load";
    search.pushOneKey(9);
    search.pushOneKey(4);
    EXPECT_EQ(search.getSearchResult(), nullptr) << "a half-typed number is never searched";
    search.resetKey();
    search.pushOneKey(9);
    ASSERT_NE(search.getSearchResult(), nullptr);
    EXPECT_EQ(search.getSearchResult()->size(), static_cast<std::size_t>(kPeople));
}

TEST_F(T9SearchThreadsTest, ALoadAskedForDuringALoadRunsAfterIt) {
    bool deferredOnce = false;
    for (int attempt = 0; attempt < 20 && !deferredOnce; ++attempt) {
        // The store's new content is made before the load starts and swapped in during it: a
        // change made by reading the address book again could outlast a load (it did under the
        // thread checker), and the second load would then never come during the first.
        const auto store = ContactDataCollection::share();
        const std::int32_t added = 900000 + attempt;
        auto ids = store->personIDArray();
        auto names = store->nameArray();
        auto phones = store->telephoneArray();
        ids.push_back(std::to_string(added));
        names.push_back("Wu");
        phones.push_back("999" + std::to_string(attempt));

        T9SearchEngine search;
        std::atomic<bool> over{false};
        std::thread loader = loadOnAThread(search, over);
        if (!waitUntilLoading(search, over)) {
            loader.join();
            continue;
        }
        store->setPersonIDArray(ids);
        store->setNameArray(names);
        store->setTelephoneArray(phones);
        search.reloadAllContacts();  // during the first load: remembered, not dropped
        deferredOnce = search.bIniting();
        loader.join();
        search.resetKey();
        for (const int key : {9, 8}) search.pushOneKey(key);  // "Wu"
        const auto results = search.getSearchResult();
        ASSERT_NE(results, nullptr);
        EXPECT_TRUE(std::any_of(results->begin(), results->end(), [&](const T9ContactRecord& r) { return r.abRecordID() == added; }));
        store->reload();  // back to the address book's people
    }
    EXPECT_TRUE(deferredOnce) << "the second load never came during the first";
}

TEST_F(T9SearchThreadsTest, ReleasingTheSearchDuringALoadIsSafe) {
    auto search = std::make_unique<T9SearchEngine>();
    T9SearchEngine* raw = search.get();
    std::atomic<bool> started{false};
    std::thread loader([raw, &started] {
        started = true;
        raw->reloadAllContacts();
    });
    // The loader thread has entered the load once bIniting is set; only then release.
    while (!started || !raw->bIniting()) std::this_thread::yield();
    search.reset();
    loader.join();
}

} // namespace
