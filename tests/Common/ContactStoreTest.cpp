/*
 * Checks the contact store that ContactDataCollection builds from a fake address book: the
 * parallel entry arrays, the number-to-record map, the letter sections, the way numbers are
 * normalised by the account country, and the rebuilds and notices that follow changes made through
 * other handles. The fixture clears the shared state before and after each test: the account
 * country, the shared store, all notification observers, and the sort locale, which is set to
 * zh_CN. Posted work runs only when a test calls tick, and time moves only through the manual
 * clock, so each test chooses when polls and rebuilds happen.
 */
#include "Common/ContactDataCollection.h"
#include "Common/ContactSectionLetter.h"
#include "Common/PublicFunc.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/FakeAddressBook.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using Strings = std::vector<std::string>;
using netphone::test::FakeAddressBook;

class ContactStoreTest : public ::testing::Test {
protected:
    ContactStoreTest() {
        PublicFunc::resetAccountCountry();
        ContactDataCollection::resetShare();
        ContactDataCollection::setSortLocale("zh_CN");
        platform::NotificationCenter::defaultCenter().removeAllObservers();
    }
    ~ContactStoreTest() override {
        ContactDataCollection::resetShare();
        ContactDataCollection::setSortLocale("");
        PublicFunc::resetAccountCountry();
        platform::NotificationCenter::defaultCenter().removeAllObservers();
    }
    // Advances the manual clock only when a duration is given, then runs what is pending on the
    // main run loop; a zero tick runs posted work without letting any timed poll come due.
    void tick(std::chrono::milliseconds by = std::chrono::milliseconds(0)) {
        if (by.count() > 0) sandbox.clock()->advance(by);
        platform::RunLoop::main().runPending();
    }
    // The store keeps record ids as decimal strings, so expected ids are built the same way.
    static std::string id(platform::RecordId recordId) { return std::to_string(recordId); }

    netphone::test::TestSandbox sandbox{/*manualClock=*/true};
    FakeAddressBook fake;
};

// Latin initials give their capital letter, and anything else outside Chinese gives "#": accents,
// digits, a leading space, emoji, the empty name and bytes that are not UTF-8. A Chinese name
// gives the initial of its reading, and surnames follow a table, so 覃 files under Q and not T.
TEST(ContactSectionLetterTest, Letters) {
    const std::pair<const char*, const char*> cases[] = {
        {"alice", "A"}, {"Zoe", "Z"}, {"7up", "#"}, {" x", "#"}, {"Émile", "#"}, {"(x)", "#"},
        {"张三", "Z"}, {"李", "L"},
        {"覃", "Q"}, {"单", "S"},  // ICU reads tan and dan: the surname table decides
        {"区", "O"}, {"曾", "Z"}, {"解", "X"}, {"仇", "Q"}, {"朴", "P"}, {"查", "Z"},
        {"能", "N"}, {"乐", "Y"},
        {"😀 smile", "#"}, {"", "#"}, {"\xe9\xbf\xa6", "#"},  // U+9FA6: no reading
        {"\xff", "#"},  // not UTF-8
    };
    for (const auto& [name, letter] : cases) EXPECT_EQ(ContactSectionLetter::of(name), letter) << name;
}

// Each number gives one entry in the three parallel arrays, and a person without numbers gives one
// entry with an empty number; a nameless person is listed by their number.
TEST_F(ContactStoreTest, EntriesAndSectionsOfSmallBooks) {
    platform::Person nobody;  // neither name nor number
    const auto ids = fake.add({
        fake.person("Alice", "", {"138 0013 8000", "(139)-0013-8000"}),
        fake.person("Bob", ""),
        fake.person("", "", {"13700137000"}),
        nobody,
    });
    const auto store = ContactDataCollection::init();
    const auto c = store->content();
    // Spaces, dashes and brackets are stripped: "138 0013 8000" becomes "13800138000" and
    // "(139)-0013-8000" becomes "13900138000".
    EXPECT_EQ(c->telephoneArray, (Strings{"13800138000", "13900138000", "", "13700137000", ""}));
    EXPECT_EQ(c->nameArray, (Strings{"Alice", "Alice", "Bob", "13700137000", ""}));
    EXPECT_EQ(c->personIDArray, (Strings{id(ids[0]), id(ids[0]), id(ids[1]), id(ids[2]), id(ids[3])}));
    EXPECT_EQ(c->telephoneDic.size(), 3u);  // none for the people without numbers
    EXPECT_EQ(c->telephoneDic.at("13900138000"), id(ids[0]));
    // na lists only letters that have names, with "#" after the letters.
    EXPECT_EQ(c->na, (Strings{"A", "B", "#"}));  // "#" last
    EXPECT_EQ(c->nma.at("A"), Strings{"Alice"});  // once, though she has two numbers
    EXPECT_EQ(c->personIDNma.at("A"), Strings{id(ids[0])});
    EXPECT_EQ(c->nma.at("B"), Strings{"Bob"});
    EXPECT_EQ(c->nma.at("#"), Strings{"13700137000"});
    EXPECT_EQ(c->personIDNma.at("#"), Strings{id(ids[2])});
    // nma holds a list for each letter and one for "#", empty lists included, which makes 27 keys.
    EXPECT_EQ(c->nma.size(), 27u);
    EXPECT_TRUE(c->nma.at("Q").empty());
    EXPECT_EQ(store->addressBook()->personCount(), 4u);
    EXPECT_EQ(ContactDataCollection::share(), store);
}

// person(first, last) is filed as last name then first name, so ("四", "赵") is listed as 赵四.
TEST_F(ContactStoreTest, SectionsSortedWithIdsFollowingTheirNames) {
    const auto ids = fake.add({fake.person("bob", ""), fake.person("Alice", ""),
                               fake.person("alice", ""), fake.person("四", "赵"),
                               fake.person("三", "张")});
    const auto c = ContactDataCollection::init()->content();
    EXPECT_EQ(c->na, (Strings{"A", "B", "Z"}));
    // Equal names but for case keep their order of entry.
    EXPECT_EQ(c->nma.at("A"), (Strings{"Alice", "alice"}));
    EXPECT_EQ(c->personIDNma.at("A"), (Strings{id(ids[1]), id(ids[2])}));
    // Under zh_CN, 张 (zhang) sorts before 赵 (zhao), and personIDNma keeps each id beside its name.
    EXPECT_EQ(c->nma.at("Z"), (Strings{"张三", "赵四"}));
    EXPECT_EQ(c->personIDNma.at("Z"), (Strings{id(ids[4]), id(ids[3])}));
}

// A denied book is checked on its second pass; it holds a person, yet it must yield the same empty
// containers and misses as a book with nobody in it.
TEST_F(ContactStoreTest, EmptyAndDeniedBooksGiveEmptyContainers) {
    for (bool denied : {false, true}) {
        if (denied) {
            fake.add(fake.person("Hidden", "", {"13800138000"}));
            fake.setStatus(platform::AddressBookAuthorization::Denied);
        }
        const auto store = ContactDataCollection::init();
        const auto c = store->content();
        EXPECT_TRUE(c->telephoneArray.empty() && c->nameArray.empty() && c->personIDArray.empty());
        EXPECT_TRUE(c->telephoneDic.empty());
        EXPECT_TRUE(c->na.empty());
        for (const auto& [letter, names] : c->nma) EXPECT_TRUE(names.empty()) << letter;
        EXPECT_EQ(store->GetContactName("13800138000"), "");
        EXPECT_EQ(store->getRecordID("13800138000"), ContactDataCollection::kNoRecord);
        EXPECT_EQ(store->getRecordIDOfDic("13800138000"), ContactDataCollection::kNoRecord);
    }
}

// "+86 138-0013-8000" normalises to the same key as "13800138000", so two people share one number.
TEST_F(ContactStoreTest, LookupsOfASharedNumber) {
    const auto ids = fake.add({fake.person("First", "", {"+86 138-0013-8000"}),
                               fake.person("Second", "", {"13800138000"}),
                               fake.person("Silent", "")});
    const auto store = ContactDataCollection::init();
    // The map is written in entry order, so the later person overwrites the earlier one, while
    // getRecordID scans the arrays and stops at the first match.
    EXPECT_EQ(store->getRecordIDOfDic("13800138000"), ids[1]);  // the last one written
    EXPECT_EQ(store->getRecordID("13800138000"), ids[0]);       // the first entry
    EXPECT_EQ(store->GetContactName("13800138000"), "First");
    EXPECT_EQ(store->getRecordIDOfDic(std::nullopt), ContactDataCollection::kNoRecord);
    EXPECT_EQ(store->getRecordIDOfDic("999"), ContactDataCollection::kNoRecord);
    // The empty number of a person without numbers is no number.
    EXPECT_EQ(store->GetContactName(""), "");
    EXPECT_EQ(store->getRecordID(""), ContactDataCollection::kNoRecord);
    EXPECT_EQ(store->getContactTeskUserStatus(ids[0]), ContactDataCollection::kNotTeskUser);
    EXPECT_EQ(store->getContactTeskUserStatus(424242), ContactDataCollection::kNotTeskUser);
}

// For a +1 account, local numbers gain "00" and the country digits ("5550100" becomes
// "0015550100"), a leading "+" becomes "00", and a number already in 00 form is kept. A +86
// account leaves each of them as written.
TEST_F(ContactStoreTest, InternationalFormFollowsTheAccountCountry) {
    struct Case {
        const char* code;
        const char* number;
        const char* form;
    };
    const Case cases[] = {
        {"+1", "5550100", "0015550100"},
        {"+1", "+15550100", "0015550100"},
        {"+1", "008613800138000", "008613800138000"},
        {"+1", "+8613800138000", "008613800138000"},
        {"+86", "5550100", "5550100"},
        {"+86", "+15550100", "+15550100"},
        {"+86", "008613800138000", "008613800138000"},
    };
    for (const auto& c : cases) {
        PublicFunc::SetAccountCountryCodeAndName(std::string(c.code), std::string("x"));
        EXPECT_EQ(ContactDataCollection::removeCharacter(c.number), c.form) << c.code << " " << c.number;
    }
}

// The map key is the international form ("555-0100" becomes "0015550100"), so a raw local number
// misses in getRecordID. GetContactName still finds it, so it must normalise its query itself.
TEST_F(ContactStoreTest, NonChinaAccountKeysTheMapByInternationalForm) {
    PublicFunc::SetAccountCountryCodeAndName(std::string("+1"), std::string("美国"));
    const auto local = fake.add(fake.person("Local", "", {"555-0100"}));
    const auto store = ContactDataCollection::init();
    EXPECT_EQ(store->getRecordIDOfDic("0015550100"), local);
    EXPECT_EQ(store->getRecordID("0015550100"), local);
    EXPECT_EQ(store->getRecordID("5550100"), ContactDataCollection::kNoRecord);
    EXPECT_EQ(store->GetContactName("5550100"), "Local");
}

TEST_F(ContactStoreTest, AChangeThroughAnotherHandleRebuildsAndNotifiesOnce) {
    fake.add(fake.person("Alice", "", {"1"}));
    const auto store = ContactDataCollection::init();
    int notices = 0;
    // The observer reads the shared store's size at the moment of the notice: 2 after Bob is added
    // and 1 after he is removed, which shows the rebuild finishes before observers are told.
    std::vector<std::size_t> entriesAtNotice;  // the store is rebuilt before the notice
    platform::ScopedObserver observer(platform::NotificationCenter::defaultCenter(),
                                      ContactDataCollection::kReloadNotification,
                                      [&](const std::string&, const platform::Value&) {
                                          ++notices;
                                          entriesAtNotice.push_back(
                                              ContactDataCollection::share()->nameArray().size());
                                      });
    const auto bob = fake.add(fake.person("Bob", "", {"2"}));
    tick();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(store->getRecordIDOfDic("2"), bob);
    // The one-second poll finds the book unchanged and sends no second notice.
    tick(std::chrono::seconds(1));  // the poll sees nothing new
    EXPECT_EQ(notices, 1);

    ASSERT_TRUE(fake.remove(bob));
    tick();
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(store->getRecordIDOfDic("2"), ContactDataCollection::kNoRecord);

    // After disableChange, neither the change event nor the poll rebuilds the store, and canReload
    // reports false.
    store->disableChange();
    fake.add(fake.person("Carol", "", {"3"}));
    tick();
    tick(std::chrono::seconds(1));
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(store->getRecordIDOfDic("3"), ContactDataCollection::kNoRecord);
    EXPECT_FALSE(store->canReload());
    EXPECT_EQ(entriesAtNotice, (std::vector<std::size_t>{2, 1}));
}

// init runs on a worker while the main loop is pumped until it returns; the test name says it
// waits on a registration done on the main thread.
TEST_F(ContactStoreTest, InitOffTheMainThreadWaitsForTheRegistration) {
    fake.add(fake.person("Alice", "", {"1"}));
    std::shared_ptr<ContactDataCollection> store;
    std::atomic<bool> done{false};
    std::thread startUp([&] {
        store = ContactDataCollection::init();
        done = true;
    });
    // A change while the start-up build may be running is not lost.
    const auto bob = fake.add(fake.person("Bob", "", {"2"}));
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return done.load(); }));
    startUp.join();
    // The one-second tick lets the poll see Bob, and the zero tick runs the rebuild that the poll
    // posted.
    tick(std::chrono::seconds(1));
    tick();
    EXPECT_EQ(store->getRecordIDOfDic("2"), bob);
    EXPECT_EQ(ContactDataCollection::share(), store);
}

// Each init replaces the shared store; reloading an older store rebuilds it from the current book
// and makes it the shared one again.
TEST_F(ContactStoreTest, ReloadMakesTheStoreSharedAgain) {
    const auto first = ContactDataCollection::init();
    const auto second = ContactDataCollection::init();
    EXPECT_EQ(ContactDataCollection::share(), second);
    fake.add(fake.person("Alice", "", {"1"}));
    first->reload();
    EXPECT_EQ(ContactDataCollection::share(), first);
    EXPECT_EQ(first->nameArray(), Strings{"Alice"});
}

} // namespace
