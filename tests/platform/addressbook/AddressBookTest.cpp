#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookAuthorization.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/FakeAddressBook.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>

namespace {

using platform::AddressBook;
using platform::AddressBookAuthorization;
using platform::AddressBookLabels;
using platform::Person;
using platform::RecordId;

class AddressBookTest : public ::testing::Test {
protected:
    netphone::test::TestSandbox sandbox{/*manualClock=*/true};
    netphone::test::FakeAddressBook fake;

    std::shared_ptr<AddressBook> open() {
        auto book = AddressBook::create();
        EXPECT_TRUE(book);
        return book;
    }
    void tick(std::chrono::milliseconds by = std::chrono::milliseconds(0)) {
        if (by.count() > 0) sandbox.clock()->advance(by);
        platform::RunLoop::main().runPending();
    }
    // Runs SQL on the file through a connection of its own, as another program would.
    static void sql(const std::string& statement) {
        ASSERT_TRUE(AddressBook::create());  // the file and its tables exist
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(AddressBook::filePath().c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    // A change as the seed tool makes it: the change count rises in the writer's transaction.
    static void outsideChange() { sql("UPDATE meta SET value = value + 1 WHERE key = 'change_count'"); }
    // Runs the main loop until the condition holds; the file watch's looks come through it.
    static bool runUntil(const std::function<bool()>& condition) {
        return platform::RunLoop::main().runUntil(condition);
    }
};

struct FieldCase {
    const char* field;
    std::function<void(Person&)> set;
};

TEST_F(AddressBookTest, EveryFieldSurvivesSaveAndReopen) {
    const FieldCase cases[] = {
        {"first name", [](Person& p) { p.firstName = "三"; }},
        {"last name", [](Person& p) { p.lastName = "张"; }},
        {"first phonetic", [](Person& p) { p.firstNamePhonetic = "san"; }},
        {"last phonetic", [](Person& p) { p.lastNamePhonetic = "zhang"; }},
        {"empty text is not no text", [](Person& p) { p.firstName = ""; }},
        {"nickname", [](Person& p) { p.nickname = "Bob"; }},
        {"organisation", [](Person& p) { p.organization = "ACME; \"Ltd\"\n"; }},
        {"department", [](Person& p) { p.department = "R&D"; }},
        {"job title", [](Person& p) { p.jobTitle = "Engineer"; }},
        {"birthday", [](Person& p) { p.birthday = "1990-05-17"; }},
        {"e-mails", [](Person& p) {
             p.emails = {{AddressBookLabels::kWork, "a@b.cn"}, {"私人", "c@d.cn"}};
         }},
        {"addresses", [](Person& p) {
             p.addresses = {{AddressBookLabels::kHome, {"长安街1号", "北京", "北京", "中国", "100000"}},
                            {AddressBookLabels::kWork, {"1 Main St", "", "CA", "", ""}}};
         }},
        {"phones in order, fixed and free labels", [](Person& p) {
             p.phones = {{AddressBookLabels::kMobile, "138 0013 8000"},
                         {AddressBookLabels::kHomeFax, "+86-10-1234"},
                         {"船上", "12345"},
                         {AddressBookLabels::kMobile, "138 0013 8000"}};
         }},
        {"image and thumbnail", [](Person& p) {
             p.imageData = {0x89, 'P', 'N', 'G', 0, 1, 2};
             p.thumbnailData = {0, 0xff};
         }},
    };
    for (const auto& c : cases) {
        Person original;
        c.set(original);
        auto person = std::make_shared<Person>(original);
        auto book = open();
        book->addPerson(person);
        ASSERT_TRUE(book->save()) << c.field;
        ASSERT_NE(person->recordId, platform::kNoRecordId) << c.field;
        original.recordId = person->recordId;

        auto reopened = open()->personWithId(person->recordId);
        ASSERT_TRUE(reopened) << c.field;
        EXPECT_EQ(*reopened, original) << c.field;
        Person blank;
        blank.recordId = person->recordId;
        EXPECT_NE(*reopened, blank) << c.field << " was not set";
    }
}

TEST_F(AddressBookTest, ChangedRecordsAreWrittenAndUnsavedOnesAreNot) {
    auto book = open();
    auto alice = std::make_shared<Person>(fake.person("Alice", "", {"111"}));
    book->addPerson(alice);
    ASSERT_TRUE(book->save());
    EXPECT_FALSE(book->hasUnsavedChanges());

    alice->phones.push_back({AddressBookLabels::kWork, "222"});
    alice->organization = "Org";
    EXPECT_TRUE(book->hasUnsavedChanges());
    EXPECT_EQ(open()->personWithId(alice->recordId)->phones.size(), 1u);
    ASSERT_TRUE(book->save());
    auto reread = open()->personWithId(alice->recordId);
    EXPECT_EQ(reread->phones.size(), 2u);
    EXPECT_EQ(reread->organization, "Org");

    alice->firstName = "Changed";
    book->revert();
    EXPECT_FALSE(book->hasUnsavedChanges());
    EXPECT_EQ(book->personWithId(alice->recordId)->firstName, "Alice");
}

TEST_F(AddressBookTest, IdsAreAscendingStableAndNeverReused) {
    const auto ids = fake.add({fake.person("A", ""), fake.person("B", ""), fake.person("C", "")});
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_LT(ids[0], ids[1]);
    EXPECT_LT(ids[1], ids[2]);

    ASSERT_TRUE(fake.remove(ids[2]));  // the highest: its id must not come back
    ASSERT_TRUE(fake.remove(ids[1]));
    const RecordId later = fake.add(fake.person("D", ""));
    EXPECT_GT(later, ids[2]);

    auto book = open();
    std::vector<RecordId> seen;
    for (const auto& person : book->people()) seen.push_back(person->recordId);
    EXPECT_EQ(seen, (std::vector<RecordId>{ids[0], later}));
    EXPECT_EQ(book->personWithId(ids[0])->firstName, "A");
    EXPECT_EQ(book->personWithId(ids[1]), nullptr);
}

TEST_F(AddressBookTest, AFailedSaveWritesNothingAndKeepsTheChanges) {
    sql("CREATE TRIGGER refuse BEFORE INSERT ON person_value WHEN NEW.value = 'boom'"
        " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const RecordId kept = fake.add(fake.person("Kept", "", {"1"}));
    auto book = open();
    book->personWithId(kept)->firstName = "Renamed";
    book->addPerson(std::make_shared<Person>(fake.person("Good", "", {"2"})));
    book->addPerson(std::make_shared<Person>(fake.person("Bad", "", {"boom"})));

    EXPECT_FALSE(book->save());
    EXPECT_TRUE(book->hasUnsavedChanges());
    auto other = open();
    ASSERT_EQ(other->personCount(), 1u);
    EXPECT_EQ(other->personWithId(kept)->firstName, "Kept");

    sql("DROP TRIGGER refuse");
    EXPECT_TRUE(book->save());
    other->revert();
    EXPECT_EQ(other->personCount(), 3u);
}

TEST_F(AddressBookTest, GroupsKeepTheirMembersAndLoseRemovedPeople) {
    const auto ids = fake.add({fake.person("A", ""), fake.person("B", "")});
    auto book = open();
    auto friends = std::make_shared<platform::Group>();
    friends->name = "朋友";
    friends->members = {ids[1], ids[0], 4242};  // an id nobody has is left out
    book->addGroup(friends);
    ASSERT_TRUE(book->save());
    ASSERT_NE(friends->recordId, platform::kNoRecordId);

    auto reread = open()->groupWithId(friends->recordId);
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->name, "朋友");
    EXPECT_EQ(reread->members, (std::vector<RecordId>{ids[1], ids[0]}));

    ASSERT_TRUE(fake.remove(ids[1]));
    EXPECT_EQ(open()->groupWithId(friends->recordId)->members, std::vector<RecordId>{ids[0]});
    ASSERT_TRUE(book->removeGroup(friends->recordId));
    ASSERT_TRUE(book->save());
    EXPECT_TRUE(open()->groups().empty());
}

TEST_F(AddressBookTest, ASaveCallsEveryOtherHandleOnceAndNotItself) {
    auto saver = open();
    auto second = open();
    auto third = open();
    auto silent = open();  // no callback registered
    int saverCalls = 0, secondCalls = 0, thirdCalls = 0;
    saver->registerExternalChangeCallback([&] { ++saverCalls; });
    second->registerExternalChangeCallback([&] { ++secondCalls; });
    const auto thirdId = third->registerExternalChangeCallback([&] { ++thirdCalls; });

    saver->addPerson(std::make_shared<Person>(fake.person("New", "")));
    ASSERT_TRUE(saver->save());
    EXPECT_EQ(secondCalls, 0);  // not before the main loop runs
    tick();
    EXPECT_EQ(saverCalls, 0);
    EXPECT_EQ(secondCalls, 1);
    EXPECT_EQ(thirdCalls, 1);
    // Every handle's file watch sees that write as well, and its look at the file finds a
    // change already told. A later outside change, once every handle has heard of it, shows
    // that no look called anyone twice.
    outsideChange();
    ASSERT_TRUE(runUntil([&] { return saverCalls == 1 && secondCalls == 2 && thirdCalls == 2; }));

    third->unregisterExternalChangeCallback(thirdId);
    ASSERT_TRUE(saver->save());  // nothing changed: no write, no callback
    second->addPerson(std::make_shared<Person>(fake.person("Other", "")));
    ASSERT_TRUE(second->save());
    tick();
    EXPECT_EQ(saverCalls, 2);
    EXPECT_EQ(secondCalls, 2);
    EXPECT_EQ(thirdCalls, 2);
    outsideChange();
    ASSERT_TRUE(runUntil([&] { return saverCalls == 3 && secondCalls == 3; }));
    EXPECT_EQ(thirdCalls, 2);
}

// Another program's write reaches the callback through the file's watch: the manual clock
// never moves, and nothing waits on it.
TEST_F(AddressBookTest, AWriteByAnotherConnectionReachesTheCallbackWithoutAPoll) {
    auto book = open();
    int calls = 0;
    book->registerExternalChangeCallback([&] { ++calls; });
    EXPECT_FALSE(platform::RunLoop::main().nextTimerDeadline().has_value());
    sql("INSERT INTO person (first_name) VALUES ('Outside');"
        "UPDATE meta SET value = value + 1 WHERE key = 'change_count'");
    ASSERT_TRUE(runUntil([&] { return calls == 1; }));
    outsideChange();  // the watch goes on after the first change
    ASSERT_TRUE(runUntil([&] { return calls == 2; }));
    EXPECT_FALSE(platform::RunLoop::main().nextTimerDeadline().has_value());
    // The handle keeps its snapshot until it reverts.
    EXPECT_EQ(book->personCount(), 0u);
    book->revert();
    EXPECT_EQ(book->personCount(), 1u);
}

// A program that writes a whole new file and renames it over the address book, as editors and
// sync tools do: the watch hears the file moved in, and the handle reads the new file.
TEST_F(AddressBookTest, ANewFileRenamedOverTheAddressBookReachesTheCallback) {
    // Written outside the folder and before the watch starts, so that the rename is the only
    // event the watch can hear.
    const std::filesystem::path incoming = sandbox.root() / "incoming.sqlite3";
    sql("PRAGMA wal_checkpoint(TRUNCATE); VACUUM INTO '" + incoming.string() + "'");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(incoming.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db,
                               "INSERT INTO person (first_name) VALUES ('Renamed');"
                               "UPDATE meta SET value = value + 1 WHERE key = 'change_count'",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    auto book = open();
    int calls = 0;
    book->registerExternalChangeCallback([&] { ++calls; });
    std::filesystem::rename(incoming, AddressBook::filePath());
    ASSERT_TRUE(runUntil([&] { return calls == 1; }));
    book->revert();
    ASSERT_EQ(book->personCount(), 1u);
    EXPECT_EQ(book->people().front()->firstName, "Renamed");
    outsideChange();  // the new file is watched and read as the old one was
    ASSERT_TRUE(runUntil([&] { return calls == 2; }));
}

TEST_F(AddressBookTest, WithoutAccessNoPeopleAndNoSave) {
    fake.add(fake.person("Hidden", "", {"1"}));
    for (auto status : {AddressBookAuthorization::NotDetermined, AddressBookAuthorization::Restricted,
                        AddressBookAuthorization::Denied}) {
        fake.setStatus(status);
        auto book = open();
        EXPECT_TRUE(book->people().empty()) << status;
        EXPECT_EQ(book->personCount(), 0u);
        book->addPerson(std::make_shared<Person>(fake.person("New", "")));
        EXPECT_FALSE(book->save()) << status;
    }
    fake.setStatus(AddressBookAuthorization::Authorized);
    EXPECT_EQ(open()->personCount(), 1u);
}

// A handle opened before access was granted reads nothing but still hears of later changes,
// and of none before it was opened.
TEST_F(AddressBookTest, WithoutAccessAHandleCountsOnlyLaterChanges) {
    fake.add(fake.person("Before", ""));
    fake.setStatus(AddressBookAuthorization::Denied);
    auto book = open();
    int calls = 0;
    book->registerExternalChangeCallback([&] { ++calls; });
    tick();
    EXPECT_EQ(calls, 0);
    fake.add(fake.person("After", ""));
    tick();
    EXPECT_EQ(calls, 1);
    // Once a later outside change is told, the watch's look at the first has called nobody again.
    outsideChange();
    ASSERT_TRUE(runUntil([&] { return calls == 2; }));
}

TEST_F(AddressBookTest, RequestAccessAsksOnceAndAnswersOnTheMainLoop) {
    struct Case {
        bool userGrants;
        AddressBookAuthorization::Status after;
    };
    for (const Case c : {Case{true, AddressBookAuthorization::Authorized},
                         Case{false, AddressBookAuthorization::Denied}}) {
        netphone::test::FakeAddressBook user;
        user.answerAccessRequestWith(c.userGrants);
        std::optional<bool> answer;
        AddressBookAuthorization::requestAccess([&](bool granted) { answer = granted; });
        EXPECT_FALSE(answer.has_value());
        tick();
        EXPECT_EQ(answer, c.userGrants);
        EXPECT_EQ(AddressBookAuthorization::status(), c.after);
        // Once decided, the user is not asked again.
        AddressBookAuthorization::requestAccess([&](bool granted) { answer = granted; });
        tick();
        EXPECT_EQ(user.accessQuestionsAsked(), 1);
        EXPECT_EQ(answer, c.userGrants);
    }
}

TEST_F(AddressBookTest, LocalisedLabels) {
    struct Case {
        const char* label;
        const char* chinese;
        const char* english;
    };
    const Case cases[] = {
        {AddressBookLabels::kMobile, "移动电话", "mobile"},
        {AddressBookLabels::kIPhone, "iPhone", "iPhone"},
        {AddressBookLabels::kHome, "住宅", "home"},
        {AddressBookLabels::kWork, "工作", "work"},
        {AddressBookLabels::kMain, "主要", "main"},
        {AddressBookLabels::kHomeFax, "住宅传真", "home fax"},
        {AddressBookLabels::kWorkFax, "工作传真", "work fax"},
        {AddressBookLabels::kPager, "传呼", "pager"},
        {AddressBookLabels::kOther, "其他", "other"},
        {"船上", "船上", "船上"},
        {"", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AddressBook::copyLocalizedLabel(c.label), c.chinese);
    fake.setLanguage(AddressBookLabels::Language::English);
    for (const auto& c : cases) EXPECT_EQ(AddressBook::copyLocalizedLabel(c.label), c.english);
}

} // namespace
