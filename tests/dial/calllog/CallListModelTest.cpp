// The call log's rows from the store's records: grouping by contact or number, the direct and
// call-back lists, and the texts a row shows (name line, number, date, location), as one
// table of cases over a small address book.
#include "Common/ContactDataCollection.h"
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/LocalTimeStamp.h"
#include "dial/calllog/CallListDataModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "tests/support/FakeAddressBook.h"
#include "tests/support/RowNames.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using netphone::test::FakeAddressBook;
using Strings = std::vector<std::string>;

// The fixed wall time the date texts are measured from. In the cases, a record from the same day
// shows its clock time, one from the day before shows 昨天, and an older one shows month and day.
constexpr char kCallListModelTestNow[] = "2026-12-13 15:00:00";
// The constructor stores this number under "customserver_phone". A record of it with no matching
// contact is then named 客服热线, while a contact holding it keeps the contact's name.
constexpr char kServiceNumber[] = "4008001234";

// A record as the store returns it (newest first in a case's list).
CallRecord record(std::string number, int type, std::string createdAt, std::string location = {},
                  std::string talkTime = "00:10") {
    // The counter is static, so every record built in the process gets a distinct rowid starting
    // at 101, and values carry over between tests. That is why the rowid test reads rowids back
    // from its records instead of comparing literals.
    static int rowid = 100;
    // The type is stored as its decimal string, so type 4 becomes "4".
    return {std::move(number), std::move(createdAt), std::to_string(++rowid), std::move(location),
            std::to_string(type), std::move(talkTime), "0"};
}

// One entry of a row's direct or call-back list: the entry's number and how many records it
// merges.
struct Entry {
    std::string number;
    std::size_t records;
};

// The texts and both lists one row is expected to have, with the lists in their expected order.
struct Row {
    std::string nameLine;
    std::string number;
    std::string dateText;
    std::string location;
    std::vector<Entry> direct;
    std::vector<Entry> callBack;
};

// Records are given newest first, as the store returns them, and the rows are expected in this
// order.
struct ModelCase {
    const char* name;
    std::vector<CallRecord> records;
    std::vector<Row> rows;
};

class CallListModelTest : public ::testing::TestWithParam<ModelCase> {
protected:
    // Shared state is reset before each test. Each test calls ContactDataCollection::init only
    // after adding any contacts of its own, so the collection sees the whole fake address book.
    CallListModelTest() {
        PublicFunc::resetAccountCountry();
        ContactDataCollection::resetShare();
        sandbox.clock()->setWallTime(*parseLocalTimeStamp(kCallListModelTestNow));
        CommonFunc::SetLocalDataString(kServiceNumber, "customserver_phone");
        // 张三 holds two numbers.
        zhangSan = fake.add(FakeAddressBook::person("三", "张", {"13800000001", "13800000002"}));
    }
    // Resets the same shared state and drops every notification observer, so nothing registered
    // here reaches the next test.
    ~CallListModelTest() override {
        ContactDataCollection::resetShare();
        PublicFunc::resetAccountCountry();
        platform::NotificationCenter::defaultCenter().removeAllObservers();
    }

    // Turns list nodes into entries and checks that each node keeps exactly one call time and one
    // talk time per merged record.
    static std::vector<Entry> entries(const std::vector<PhoneCallListNode>& list) {
        std::vector<Entry> out;
        for (const auto& entry : list) {
            EXPECT_EQ(entry.callTimeArray.size(), entry.recordCount());
            EXPECT_EQ(entry.talkTimeArray.size(), entry.recordCount());
            out.push_back({entry.phoneNum, entry.recordCount()});
        }
        return out;
    }

    // With a manual clock, intervalSinceNow measures from the fixed time instead of the real one.
    netphone::test::TestSandbox sandbox{/*manualClock=*/true};
    FakeAddressBook fake;
    platform::RecordId zhangSan = 0;
};

// A failing ASSERT here leaves only this helper, so the caller's other checks still run.
void expectEntries(const std::vector<Entry>& actual, const std::vector<Entry>& expected, const char* list) {
    ASSERT_EQ(actual.size(), expected.size()) << list;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].number, expected[i].number) << list << " entry " << i;
        EXPECT_EQ(actual[i].records, expected[i].records) << list << " entry " << i;
    }
}

TEST_P(CallListModelTest, RowsFromTheStore) {
    const ModelCase& c = GetParam();
    ContactDataCollection::init();
    // Each record's number is looked up through recordIDOfNumber, so records of one contact's
    // different numbers land in one row.
    const CallList rows = buildCallListDataModel(c.records, recordIDOfNumber);
    ASSERT_EQ(rows.size(), c.rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const CallListNode& node = *rows[i];
        const Row& want = c.rows[i];
        // In the cases, the name line gets " (n)" when the row merges n > 1 records and no count
        // for a single record.
        EXPECT_EQ(callListNameLine(getCalledName(node.personPhoneNum, node.personId), node.recordCount()),
                  want.nameLine);
        EXPECT_EQ(node.personPhoneNum, want.number);
        // "?" stands for a stamp from which no interval text can be made, as in the
        // unreadable-stamp case.
        EXPECT_EQ(CommonFunc::intervalSinceNow(node.latestCallDate).value_or("?"), want.dateText);
        EXPECT_EQ(node.personPhoneAttribution, want.location);
        expectEntries(entries(node.directCallListArray), want.direct, "direct");
        expectEntries(entries(node.callBackCallListArray), want.callBack, "call-back");
    }
}

// In ContactCalledOnTwoNumbers, three records on 张三's two numbers form one row with count 3. The
// row takes its number, date and location from the newest record. Type 4 records go to the direct
// list, one entry per number in newest-first order. The type 3 record goes to call-back. The cases
// also put types 1 and 0 with the call-backs.
const ModelCase kCases[] = {
    {"DirectAndCallBackToOneUnknownNumber",
     {record("13900001111", 4, "2026-12-13 14:30:00", "北京"), record("13900001111", 3, "2026-12-12 09:00:00", "北京")},
     {{"13900001111 (2)", "13900001111", "14:30", "北京", {{"13900001111", 1}}, {{"13900001111", 1}}}}},
    {"ContactCalledOnTwoNumbers",
     {record("13800000002", 4, "2026-12-13 10:05:00", "上海"), record("13800000001", 4, "2026-12-12 20:00:00", "广州"),
      record("13800000002", 3, "2026-12-01 08:00:00", "上海")},
     {{"张三 (3)", "13800000002", "10:05", "上海", {{"13800000002", 1}, {"13800000001", 1}}, {{"13800000002", 1}}}}},
    {"SingleRecordHasNoCount",
     {record("02088886666", 3, "2026-11-30 08:00:00", "广州")},
     {{"02088886666", "02088886666", "11月30日", "广州", {}, {{"02088886666", 1}}}}},
    {"NotPlacedRecordListsWithCallBacks",
     {record("13900002222", 1, "2026-12-12 23:59:00"), record("13900002222", 4, "2026-12-12 22:00:00")},
     {{"13900002222 (2)", "13900002222", "昨天", "", {{"13900002222", 1}}, {{"13900002222", 1}}}}},
    {"CustomerServiceWithoutContact",
     {record(kServiceNumber, 4, "2026-12-13 11:00:00")},
     {{"客服热线", kServiceNumber, "11:00", "", {{kServiceNumber, 1}}, {}}}},
    {"NumbersWithoutContactKeepRowsOfTheirOwnNewestFirst",
     {record("13900003333", 4, "2026-12-13 12:00:00"), record("13800000001", 3, "2026-12-13 11:00:00"),
      record("13900004444", 4, "2026-12-13 10:00:00"), record("13900003333", 4, "2026-12-13 09:00:00"),
      record("13800000001", 3, "2026-12-13 08:00:00")},
     {{"13900003333 (2)", "13900003333", "12:00", "", {{"13900003333", 2}}, {}},
      {"张三 (2)", "13800000001", "11:00", "", {}, {{"13800000001", 2}}},
      {"13900004444", "13900004444", "10:00", "", {{"13900004444", 1}}, {}}}},
    {"UnreadableStampAndTypeStillListed",
     {record("13900005555", 0, "yesterday")},
     {{"13900005555", "13900005555", "?", "", {}, {{"13900005555", 1}}}}},
};

// The fourth argument names each generated test from its case.
INSTANTIATE_TEST_SUITE_P(Cases, CallListModelTest, ::testing::ValuesIn(kCases),
                         netphone::test::RowName{});

TEST_F(CallListModelTest, CustomerServiceNumberOfAContactShowsTheContact) {
    fake.add(FakeAddressBook::person("服务", "客户", {kServiceNumber}));
    ContactDataCollection::init();
    const CallList rows = buildCallListDataModel({record(kServiceNumber, 4, "2026-12-13 11:00:00")}, recordIDOfNumber);
    ASSERT_EQ(rows.size(), 1u);
    // Only a contact match is expected to give a non-negative personId.
    EXPECT_GE(rows[0]->personId, 0);
    EXPECT_EQ(getCalledName(kServiceNumber, rows[0]->personId), "客户服务");
}

// Grouping is fixed when the model is built. A contact change shows only after init and a new
// build.
TEST_F(CallListModelTest, NumberAddedToAContactMovesUnderItAtTheNextBuild) {
    ContactDataCollection::init();
    const std::vector<CallRecord> records = {record("13800000001", 4, "2026-12-13 14:00:00"),
                                             record("13900006666", 3, "2026-12-13 13:00:00")};
    EXPECT_EQ(buildCallListDataModel(records, recordIDOfNumber).size(), 2u);

    // 张三 now holds the number too.
    ASSERT_TRUE(fake.remove(zhangSan));
    // The contact is removed and added again, now holding the third number as well.
    fake.add(FakeAddressBook::person("三", "张", {"13800000001", "13800000002", "13900006666"}));
    ContactDataCollection::init();
    const CallList rebuilt = buildCallListDataModel(records, recordIDOfNumber);
    // Both records now belong to 张三: one direct on his first number and one call-back on the added
    // number, so there is one row with count 2.
    ASSERT_EQ(rebuilt.size(), 1u);
    EXPECT_EQ(callListNameLine(getCalledName(rebuilt[0]->personPhoneNum, rebuilt[0]->personId), rebuilt[0]->recordCount()),
              "张三 (2)");
    expectEntries(entries(rebuilt[0]->directCallListArray), {{"13800000001", 1}}, "direct");
    expectEntries(entries(rebuilt[0]->callBackCallListArray), {{"13900006666", 1}}, "call-back");
}

TEST_F(CallListModelTest, EveryRowIdOfAGroupDirectFirst) {
    ContactDataCollection::init();
    const std::vector<CallRecord> records = {record("13800000001", 3, "2026-12-13 14:00:00"),
                                             record("13800000002", 4, "2026-12-13 13:00:00"),
                                             record("13800000001", 4, "2026-12-13 12:00:00")};
    const CallList rows = buildCallListDataModel(records, recordIDOfNumber);
    ASSERT_EQ(rows.size(), 1u);
    // Direct entries come first, and within them the newer number's rowid comes first (records[1],
    // then records[2]). The call-back record records[0] comes last, although it is the newest.
    EXPECT_EQ(rows[0]->allRowIds(), (Strings{records[1].rowid, records[2].rowid, records[0].rowid}));
}

}  // namespace
