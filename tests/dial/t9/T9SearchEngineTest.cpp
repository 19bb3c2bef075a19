// The search as the screens use it, fed from the address book through the contact store.
#include "dial/t9/T9SearchEngine.h"
#include "dial/t9/T9Types.h"

#include "Common/ContactDataCollection.h"
#include "Common/PublicFunc.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/FakeAddressBook.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using netphone::test::FakeAddressBook;

// Compared field by field with the defaulted ==, so the group, every string and the range must all
// agree.
struct T9SearchEngineTestHit {
    int recordId;
    std::uint32_t group;
    std::string name, value, pinyinOfAcronym;
    T9Range range;
    bool operator==(const T9SearchEngineTestHit&) const = default;
};

// Lets gtest print the hits of a failed comparison.
std::ostream& operator<<(std::ostream& out, const T9SearchEngineTestHit& h) {
    return out << "{" << h.recordId << ", group " << h.group << ", " << h.name << ", " << h.value << ", "
               << h.pinyinOfAcronym << ", (" << h.range.location << ", " << h.range.length << ")}";
}

// A null result gives an empty vector, so "no results" compares equal to an empty expected list.
std::vector<T9SearchEngineTestHit> t9SearchEngineTestHitsOf(const T9SearchEngine::Results& results) {
    std::vector<T9SearchEngineTestHit> hits;
    if (!results) return hits;
    for (const auto& r : *results)
        hits.push_back({r.abRecordID(), r.searchGroup(), r.strName(), r.strValue(), r.strPinyinOfAcronym(), r.rangeMatch()});
    return hits;
}

class T9SearchEngineTest : public ::testing::Test {
protected:
    // Resets the account country and the shared store, and sorts by the zh_CN locale. The
    // destructor undoes this and removes observers, so no test sees another test's store.
    T9SearchEngineTest() {
        PublicFunc::resetAccountCountry();
        ContactDataCollection::resetShare();
        ContactDataCollection::setSortLocale("zh_CN");
    }
    ~T9SearchEngineTest() override {
        ContactDataCollection::resetShare();
        ContactDataCollection::setSortLocale("");
        platform::NotificationCenter::defaultCenter().removeAllObservers();
    }
    // The store built from what the fake address book holds now.
    void buildStore() { ContactDataCollection::init(); }
    // Keys add to those already held, so tests call resetKey before typing a new sequence.
    T9SearchEngine::Results typeKeys(T9SearchEngine& search, std::initializer_list<int> keys) {
        for (const int key : keys) search.pushOneKey(key);
        return search.getSearchResult();
    }

    netphone::test::TestSandbox sandbox{/*manualClock=*/true};
    FakeAddressBook fake;
};

TEST_F(T9SearchEngineTest, DigitSearchReportsEachEntryOnceInItsBestGroup) {
    const auto anna = fake.add(fake.person("Anna", "", {"13800138000"}));
    const auto li = fake.add(fake.person("", "Li", {"139 0013 9000"}));
    const auto bob = fake.add(fake.person("Bob", "", {"222", "223"}));
    buildStore();
    T9SearchEngine search;
    search.reloadAllContacts();
    ASSERT_TRUE(search.bInitSuccess());

    EXPECT_EQ(search.getSearchResult(), nullptr) << "no key yet";
    // Key 2 finds Anna and Bob by their one-letter acronyms at location 0. Bob's 222 entry is
    // already reported by name, so only his 223 entry is found by number.
    EXPECT_EQ(t9SearchEngineTestHitsOf(typeKeys(search, {2})),
              (std::vector<T9SearchEngineTestHit>{{anna, 4, "Anna", "A", "Anna", {0, 1}},
                                {bob, 4, "Bob", "B", "Bob", {0, 1}},
                                // Bob's second number is another entry: found by its number
                                {bob, 2, "Bob", "223", "223", {0, 1}}}));
    search.resetKey();
    // Two keys go past the one-letter acronyms, so only Bob's two numbers match "22".
    EXPECT_EQ(t9SearchEngineTestHitsOf(typeKeys(search, {2, 2})),
              (std::vector<T9SearchEngineTestHit>{{bob, 2, "Bob", "222", "222", {0, 2}}, {bob, 2, "Bob", "223", "223", {0, 2}}}));
    search.resetKey();
    // Li's name has no 9: found by the matched digits of the number (blanks removed).
    EXPECT_EQ(t9SearchEngineTestHitsOf(typeKeys(search, {9, 0, 0})), (std::vector<T9SearchEngineTestHit>{{li, 2, "Li", "13900139000", "13900139000", {2, 3}}}));
    search.popOneKey();
    search.pushOneKey(5);
    // "905" matches nothing, and that gives null rather than an empty list.
    EXPECT_EQ(search.getSearchResult(), nullptr) << "keys that match nothing";
}

TEST_F(T9SearchEngineTest, ALongNameIsFoundByItsFirstCharacters) {
    std::string longName;
    for (int i = 0; i < 10 * 1024; ++i) longName += "Bo";  // 20 KB
    const auto bob = fake.add(fake.person(longName, "", {"222"}));
    buildStore();
    T9SearchEngine search;
    search.reloadAllContacts();
    ASSERT_TRUE(search.bInitSuccess());
    const auto hits = t9SearchEngineTestHitsOf(typeKeys(search, {2, 6, 2, 6}));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].recordId, bob);
    // The 20480-byte name comes back cut to kT9IndexedNameChars, and the first four characters are
    // matched.
    EXPECT_EQ(hits[0].name.size(), kT9IndexedNameChars);
    EXPECT_EQ(hits[0].range, (T9Range{0, 4}));
}

TEST_F(T9SearchEngineTest, ACancelledSearchBuildsNothingMore) {
    fake.add(fake.person("Anna", "", {"13800138000"}));
    buildStore();
    T9SearchEngine search;
    search.reloadAllContacts();
    ASSERT_TRUE(search.bInitSuccess());
    ASSERT_EQ(typeKeys(search, {2})->size(), 1u);
    search.resetKey();
    // After cancelLoads, neither kind of reload starts a load. Two rounds show that a repeated
    // call changes nothing either.
    search.cancelLoads();
    for (int round = 0; round < 2; ++round) {
        search.reloadAllContacts();
        search.reloadAllContactsForSearchOnly();
        EXPECT_FALSE(search.bIniting());
        // The search built before stays as it was.
        ASSERT_NE(typeKeys(search, {2}), nullptr);
        search.resetKey();
    }
}

TEST_F(T9SearchEngineTest, TheResultStaysWithItsHolderAcrossKeys) {
    fake.add(fake.person("Anna", "", {"13800138000"}));
    buildStore();
    T9SearchEngine search;
    search.reloadAllContacts();
    const auto first = typeKeys(search, {2});
    // The same result object is returned while the key level stays the same. After another key a
    // new one comes, and the caller's handle still reads the old one.
    EXPECT_EQ(search.getSearchResult(), first) << "cached until the level changes";
    search.pushOneKey(6);
    const auto second = search.getSearchResult();
    ASSERT_NE(second, first);
    ASSERT_EQ(first->size(), 1u);
    EXPECT_EQ(first->at(0).strName(), "Anna");
}

TEST_F(T9SearchEngineTest, TextSearchByPinyin) {
    const auto zhang = fake.add(fake.person("三", "张", {"18612345678"}));
    fake.add(fake.person("Anna", "", {"13800138000"}));
    buildStore();
    T9SearchEngine search;
    search.reloadAllContactsForSearchOnly();
    // The name joins the last and first names. The acronym matches at 0 for 2, and "张" matches the
    // 5 letters of its pinyin syllable. "1234" is found at index 3 of the number.
    EXPECT_EQ(t9SearchEngineTestHitsOf(search.searchTextOnly("zs")),
              (std::vector<T9SearchEngineTestHit>{{zhang, 4, "张三", "ZS", "ZhangSan", {0, 2}}}));
    EXPECT_EQ(t9SearchEngineTestHitsOf(search.searchTextOnly("张")),
              (std::vector<T9SearchEngineTestHit>{{zhang, 3, "张三", "ZhangSan", "ZhangSan", {0, 5}}}));
    EXPECT_EQ(t9SearchEngineTestHitsOf(search.searchTextOnly("1234")),
              (std::vector<T9SearchEngineTestHit>{{zhang, 2, "张三", "18612345678", "18612345678", {3, 4}}}));
    EXPECT_EQ(search.searchTextOnly(""), nullptr);
    EXPECT_EQ(search.searchTextOnly("qq"), nullptr);
}

TEST_F(T9SearchEngineTest, NothingBeforeTheFirstLoadAndWithoutAStore) {
    T9SearchEngine search;
    search.pushOneKey(2);
    // Before any load a key is ignored completely, so the flag for use during a load stays false.
    EXPECT_FALSE(search.bTryToUseButNoInitSuccess()) << "no engine yet: the key is not even noted";
    EXPECT_EQ(search.getSearchResult(), nullptr);
    EXPECT_EQ(search.searchTextOnly("a"), nullptr);
    search.reloadAllContacts();  // no store built: an empty search
    // A load with no store built still succeeds, but nothing can ever be found.
    EXPECT_TRUE(search.bInitSuccess());
    EXPECT_EQ(typeKeys(search, {2}), nullptr);
}

TEST_F(T9SearchEngineTest, EachLoadIsToldOnTheMainLoop) {
    fake.add(fake.person("Anna", "", {"2"}));
    buildStore();
    T9SearchEngine search;
    int told = 0;
    search.setLoadFinishedHandler([&] { ++told; });
    search.reloadAllContacts();
    // The handler is posted to the main run loop, so it runs only when pending work runs, once per
    // load.
    EXPECT_EQ(told, 0) << "not inside the load";
    platform::RunLoop::main().runPending();
    EXPECT_EQ(told, 1);
}

TEST_F(T9SearchEngineTest, ANewContactIsFoundAfterTheStoreRebuildsAndTheSearchReloads) {
    fake.add(fake.person("Anna", "", {"2"}));
    buildStore();
    T9SearchEngine search;
    search.reloadAllContacts();
    EXPECT_EQ(t9SearchEngineTestHitsOf(typeKeys(search, {5, 4})).size(), 0u);
    const auto li = fake.add(fake.person("", "Li", {"3"}));
    // Both steps are needed: the store must be rebuilt from the address book, and then the search
    // reloads from the store.
    ContactDataCollection::share()->reload();
    search.reloadAllContacts();
    search.resetKey();
    const auto hits = t9SearchEngineTestHitsOf(typeKeys(search, {5, 4}));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].recordId, li);
}

// A search held process-wide (as a screen kept for the whole run holds it) is made before any
// engine exists and so outlives every static made after it; its engine is cleared at exit.
// Run in a fresh process so that process's first engine is made after the search.
TEST_F(T9SearchEngineTest, ASearchHeldForTheWholeProcessEndsCleanlyAtExit) {
    // The "threadsafe" style re-runs the test binary, so the block runs in a fresh process. The
    // static is made on first entry, before any engine exists, and std::exit runs static
    // destructors. The empty pattern accepts any output, so only the exit code is checked.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static T9SearchEngine heldForTheRun;
            fake.add(fake.person("Anna", "", {"2"}));
            buildStore();
            heldForTheRun.reloadAllContacts();
            heldForTheRun.pushOneKey(2);
            (void)heldForTheRun.getSearchResult();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
