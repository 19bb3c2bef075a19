// The contact document alone (member order, groups, escaping, numbers in front, first address
// of a kind, signed birthdays, the same document on a Chinese and an English device), the
// restore's reading of a contact list and its one save, and the automatic-backup rule.
#include "contacts/backup/AutoBackupRule.h"
#include "contacts/backup/ContactDocument.h"
#include "contacts/backup/ContactRestore.h"

#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookAuthorization.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "tests/support/FakeAddressBook.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using platform::AddressBookLabels;
using platform::Group;
using platform::Person;
using People = std::vector<std::shared_ptr<Person>>;
using Groups = std::vector<std::shared_ptr<Group>>;

std::shared_ptr<Person> person(platform::RecordId id, std::string first) {
    auto p = std::make_shared<Person>();
    p->recordId = id;
    p->firstName = std::move(first);
    return p;
}

std::shared_ptr<Group> group(platform::RecordId id, std::vector<platform::RecordId> members) {
    auto g = std::make_shared<Group>();
    g->recordId = id;
    g->name = "g" + std::to_string(id);
    g->members = std::move(members);
    return g;
}

// Checks how groups turn into each entry's gid list, with two people and three group layouts.
TEST(ContactDocumentTest, GroupsTable) {
    const People people = {person(1, "A"), person(2, "B")};
    struct Case {
        const char* name;
        Groups groups;
        const char* expected;
    };
    // With no groups, no entry has a gid key. With groups, each person's gid lists the ids of the
    // groups that hold it, in the order the groups are passed: person 1 is in group 7 and then
    // group 5, so it gets [7,5]. Once any group exists, even an empty one, a person in no group
    // gets [0].
    const Case cases[] = {
        {"no groups: no gid", {}, R"([{"contactid":1,"firstname":"A"},{"contactid":2,"firstname":"B"}])"},
        {"groups in group order, [0] for a person in none",
         {group(7, {1}), group(5, {2, 1})},
         R"([{"contactid":1,"gid":[7,5],"firstname":"A"},{"contactid":2,"gid":[5],"firstname":"B"}])"},
        {"a group that holds nobody still gives gid",
         {group(9, {})},
         R"([{"contactid":1,"gid":[0],"firstname":"A"},{"contactid":2,"gid":[0],"firstname":"B"}])"},
    };
    for (const Case& c : cases) EXPECT_EQ(ContactDocument::build(people, c.groups), c.expected) << c.name;
    // An empty contact list still gives a valid JSON array, not an empty string.
    EXPECT_EQ(ContactDocument::build({}, {}), "[]");
}

TEST(ContactDocumentTest, EveryMemberInOrder) {
    auto p = person(3, "三");
    p->lastName = "张";
    p->nickname = "小张";
    p->birthday = "1965-03-02";
    p->organization = "公司";
    p->department = "研发";
    p->jobTitle = "工程师";
    p->emails = {{AddressBookLabels::kHome, "a@x.cn"}, {"自定义", "b@x.cn"}};
    // An address's five fields are written last to first into one text, and the fifth field goes
    // to its own postcode key: {"街道1号","北京","北京市","中国","100000"} becomes "中国北京市北京街道1号" plus
    // postcodeHome "100000". The work address, with empty fields, gets no postcodeWork key.
    p->addresses = {{AddressBookLabels::kHome, {"街道1号", "北京", "北京市", "中国", "100000"}},
                    {AddressBookLabels::kWork, {"路2号", "上海", "", "", ""}}};
    // The keys follow the order in which each kind first appears, but within a key each later
    // number goes in front. Mobile, iPhone and the free label all fall under mobileGeneral, so A,
    // B, C come out as C, B, A, and the two work numbers as W2, W1.
    p->phones = {{AddressBookLabels::kMobile, "A"},     {AddressBookLabels::kWork, "W1"},
                 {AddressBookLabels::kIPhone, "B"},     {AddressBookLabels::kHomeFax, "HF"},
                 {"自由标签", "C"},                      {AddressBookLabels::kWork, "W2"},
                 {AddressBookLabels::kHome, "H"},       {AddressBookLabels::kWorkFax, "WF"}};
    // The birthday is sent as signed seconds since 1970, so a date before 1970 is negative. Both
    // emails, home and a custom label, go under emailGeneral in their given order. The job title
    // is written under the key "postion".
    const std::string expected =
        R"([{"contactid":3,"firstname":"三","lastname":"张","nickname":"小张","birthday":-152582400,)"
        R"("company":"公司","department":"研发","postion":"工程师","emailGeneral":["a@x.cn","b@x.cn"],)"
        R"("addressHome":"中国北京市北京街道1号","postcodeHome":"100000","addressWork":"上海路2号",)"
        R"("mobileGeneral":["C","B","A"],"phoneWork":["W2","W1"],"faxHome":["HF"],"phoneHome":["H"],"faxWork":["WF"]}])";
    EXPECT_EQ(ContactDocument::build({p}, {}), expected);
}

TEST(ContactDocumentTest, TextsAreEscapedNotDropped) {
    auto p = person(4, "O'Brien (x)");
    p->lastName = "a\"b\\c";
    p->nickname = "line\nbreak & % + = / ? # [ ] ; : , ! * $";
    p->phones = {{AddressBookLabels::kMobile, "+86 138-0000 0000"}};
    const std::string document = ContactDocument::build({p}, {});
    // The document is parsed back and values are compared, not raw text, so quotes, backslashes
    // and punctuation must survive the round trip unchanged.
    const auto parsed = platform::Value::fromJson(document);
    ASSERT_TRUE(parsed && parsed->isArray()) << document;
    const platform::Value& entry = (*parsed->array())[0];
    EXPECT_EQ(entry["firstname"].asText(), "O'Brien (x)");
    EXPECT_EQ(entry["lastname"].asText(), "a\"b\\c");
    EXPECT_EQ(entry["nickname"].asText(), "line\nbreak & % + = / ? # [ ] ; : , ! * $");
    EXPECT_EQ((*entry["mobileGeneral"].array())[0].asText(), "+86 138-0000 0000");
    // A line break inside a name must be written as an escape, so the document holds no raw
    // newline.
    EXPECT_EQ(document.find('\n'), std::string::npos) << "a raw line break inside a JSON string";
}

// The address labelled other is dropped. Only the first work address is kept, with its postcode
// "1". Neither the second work address nor the home address that follows it appears.
TEST(ContactDocumentTest, OnlyTheFirstAddressOfAKindAndNoneAfterIt) {
    auto p = person(5, "A");
    p->addresses = {{AddressBookLabels::kOther, {"其他", "", "", "", ""}},
                    {AddressBookLabels::kWork, {"W1", "", "", "", "1"}},
                    {AddressBookLabels::kWork, {"W2", "", "", "", "2"}},
                    {AddressBookLabels::kHome, {"H", "", "", "", ""}}};
    EXPECT_EQ(ContactDocument::build({p}, {}),
              R"([{"contactid":5,"firstname":"A","addressWork":"W1","postcodeWork":"1"}])");
}

TEST(ContactDocumentTest, ChineseAndEnglishDevicesSendTheSameDocument) {
    netphone::test::FakeAddressBook fake;
    auto p = person(6, "A");
    p->phones = {{AddressBookLabels::kWork, "1"}, {AddressBookLabels::kHome, "2"}, {AddressBookLabels::kMobile, "3"}};
    p->addresses = {{AddressBookLabels::kHome, {"H", "", "", "", ""}}};
    // Switching the fake book's language between the two builds shows the keys come from the label
    // constants, not from localised label text.
    fake.setLanguage(AddressBookLabels::Language::Chinese);
    const std::string chinese = ContactDocument::build({p}, {});
    fake.setLanguage(AddressBookLabels::Language::English);
    EXPECT_EQ(ContactDocument::build({p}, {}), chinese);
    // Work phone "1" lands under phoneWork and the home address under addressHome, whatever the
    // device language.
    EXPECT_NE(chinese.find("\"phoneWork\":[\"1\"]"), std::string::npos) << chinese;
    EXPECT_NE(chinese.find("\"addressHome\":\"H\""), std::string::npos) << chinese;
}

TEST(ContactDocumentTest, BirthdaySecondsTable) {
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"1970-01-01", 0},          {"1970-01-02", 86400},       {"1965-03-02", -152582400},
        {"1969-12-31", -86400},     {"2000-02-29", 951782400},   {"2001-02-29", std::nullopt},
        {"1965-3-2", std::nullopt}, {"1965-03-02x", std::nullopt}, {"", std::nullopt},
    };
    // One day is 86400 seconds, and the leap day of 2000 is accepted while 2001-02-29 is refused.
    // Unpadded month or day, trailing characters and empty text also give no value.
    for (const auto& [text, seconds] : cases) {
        EXPECT_EQ(ContactDocument::birthdaySeconds(text), seconds) << text;
        // Every readable date turns back into exactly the same text, so the two functions are
        // inverses on this table.
        if (seconds) EXPECT_EQ(ContactDocument::birthdayText(*seconds), text);
    }
    auto p = person(8, "A");
    // A birthday that cannot be read is left out of the entry rather than failing the build.
    p->birthday = "not a date";
    EXPECT_EQ(ContactDocument::build({p}, {}), R"([{"contactid":8,"firstname":"A"}])");
}

// --- Restore -----------------------------------------------------------------------------

TEST(ContactRestoreTest, ContactListEntriesAndWrongTypesAreSkipped) {
    // The non-object entries (1, "x", null) are skipped, and the empty object still yields a
    // person, so two people come back. A wrong-typed member is ignored: lastname 7, the number 5
    // in mobileGeneral, and phoneHome given as text.
    const auto list = platform::Value::fromJson(
        R"([1,"x",null,{"firstname":"A","lastname":7,"mobileGeneral":["3","2",5],"phoneHome":"notalist",)"
        R"("faxWork":["9"],"birthday":-152582400,"postion":"工程师","addressWork":"W","postcodeWork":"1",)"
        R"("addressHome":"H","emailGeneral":["e@x"]},{}])");
    ASSERT_TRUE(list);
    const auto people = ContactRestore::peopleFromList(*list);
    ASSERT_EQ(people.size(), 2u);
    const Person& a = people[0];
    EXPECT_EQ(a.firstName, "A");
    EXPECT_FALSE(a.lastName);
    EXPECT_EQ(a.jobTitle, "工程师");
    EXPECT_EQ(a.birthday, "1965-03-02");
    using Phone = platform::LabeledValue<std::string>;
    // Numbers keep their list order on the way back, unlike the reversed order when building. The
    // faxWork entry becomes a work-fax phone.
    EXPECT_EQ(a.phones, (std::vector<Phone>{{AddressBookLabels::kMobile, "3"},
                                            {AddressBookLabels::kMobile, "2"},
                                            {AddressBookLabels::kWorkFax, "9"}}));
    ASSERT_EQ(a.addresses.size(), 2u);
    // The home address comes first even though addressWork precedes addressHome in the JSON. The
    // work address takes its street and postcode from addressWork and postcodeWork.
    EXPECT_EQ(a.addresses[0].label, AddressBookLabels::kHome);
    EXPECT_EQ(a.addresses[1].value.street, "W");
    EXPECT_EQ(a.addresses[1].value.zip, "1");
    // Emails read from emailGeneral are labelled work.
    EXPECT_EQ(a.emails, (std::vector<Phone>{{AddressBookLabels::kWork, "e@x"}}));
    EXPECT_EQ(people[1], Person{});
    // A value that is not an array gives no people at all.
    EXPECT_TRUE(ContactRestore::peopleFromList(platform::Value("x")).empty());
}

class ContactRestoreBookTest : public ::testing::Test {
protected:
    std::vector<std::string> firstNames() {
        std::vector<std::string> names;
        // Each call reads through a fresh AddressBook, so it sees what was saved rather than the
        // book under test. A missing first name shows as "".
        for (const auto& p : platform::AddressBook::create()->people()) names.push_back(p->firstName.value_or(""));
        return names;
    }

    // Members are built in declaration order, so the sandbox exists before the fake address book.
    netphone::test::TestSandbox sandbox_{true};
    netphone::test::FakeAddressBook fake_;
};

TEST_F(ContactRestoreBookTest, ReplacesEveryoneInOneSave) {
    fake_.add({fake_.person("Old1", ""), fake_.person("Old2", "")});
    auto book = platform::AddressBook::create();
    Person a;
    a.firstName = "New";
    // The old people are removed and the one new person is added, and the restore reports
    // Restored.
    EXPECT_EQ(ContactRestore::replaceAll(*book, {a}), ContactRestore::Outcome::Restored);
    EXPECT_EQ(firstNames(), std::vector<std::string>{"New"});
}

TEST_F(ContactRestoreBookTest, NothingToRestoreAndAFailedSaveLeaveTheBookWhole) {
    fake_.add({fake_.person("Old1", ""), fake_.person("Old2", "")});
    auto book = platform::AddressBook::create();
    // An empty list reports NothingToRestore and touches neither old person.
    EXPECT_EQ(ContactRestore::replaceAll(*book, {}), ContactRestore::Outcome::NothingToRestore);
    EXPECT_EQ(firstNames(), (std::vector<std::string>{"Old1", "Old2"}));

    book = platform::AddressBook::create();
    book->people();  // read while access is granted
    fake_.setStatus(platform::AddressBookAuthorization::Denied);
    Person a;
    a.firstName = "New";
    // Access is denied after the read, so the save is refused and reports SaveFailed.
    EXPECT_EQ(ContactRestore::replaceAll(*book, {a}), ContactRestore::Outcome::SaveFailed);
    // Access is granted again so that firstNames can read the book. Both old people still being
    // there shows the deletions were not saved on their own.
    fake_.setStatus(platform::AddressBookAuthorization::Authorized);
    EXPECT_EQ(firstNames(), (std::vector<std::string>{"Old1", "Old2"}));
}

// --- Automatic backup rule -----------------------------------------------------------------

TEST(AutoBackupRuleTest, DueTable) {
    using namespace std::chrono;
    const auto last = sys_days{2026y / 3 / 1} + hours{8} + minutes{30};
    const std::string stored = auto_backup::storedTimeText(last);
    // The stored text holds the date, the 24-hour time and a "+0000" offset.
    EXPECT_EQ(stored, "2026-03-01 08:30:00 +0000");
    struct Case {
        const char* name;
        int network;
        bool enabled;
        std::optional<std::string> time;
        platform::Clock::WallTime now;
        bool due;
    };
    // A backup is due only on network 1 with the flag on. Network 2 and network 0 are never due,
    // nor is the flag off. With network 1 and the flag on, a missing stored time is due. A stored
    // time is due from 15 days on: 14 days 23 hours is not, 15 days is. Stored text that cannot be
    // read is treated as no time and so is due: a word, an impossible date, or text without the
    // offset.
    const Case cases[] = {
        {"no stored time", 1, true, std::nullopt, last, true},
        {"14 days 23 h", 1, true, stored, last + days{14} + hours{23}, false},
        {"15 days", 1, true, stored, last + days{15}, true},
        {"40 days", 1, true, stored, last + days{40}, true},
        {"cellular", 2, true, std::nullopt, last, false},
        {"no network", 0, true, std::nullopt, last, false},
        {"flag off", 1, false, std::nullopt, last, false},
        {"garbled time", 1, true, std::string("yesterday"), last, true},
        {"impossible date", 1, true, std::string("2026-02-30 08:30:00 +0000"), last, true},
        {"12-hour display text", 1, true, std::string("2026-03-01 08:30:00"), last, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(auto_backup::isDue(c.network, c.enabled, c.time, c.now), c.due) << c.name;
    // Parsing the stored text gives back the exact time point that was formatted.
    EXPECT_EQ(auto_backup::parseStoredTime(stored), last);
}

}  // namespace
