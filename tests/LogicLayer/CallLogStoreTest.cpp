/*
 * Checks the per-user call log against SQLite files in a sandbox whose wall clock the fixture
 * sets, so every stored `create_at` stamp is predictable. The fixture fixes the clock, drops the
 * shared log, and counts each post of `kReloadNotification` in `reloadCount`. Most tests build a
 * `DB_CallContacts` on a user folder directly. One test drives the shared instance, whose folder
 * follows the `zqid` setting, and another reads the raw table to see how fields are stored.
 */
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/DB_CallContacts.h"
#include "LogicLayer/source/SettingKeys.h"
#include "LogicLayer/source/SqliteDatabase.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "tests/LogicLayer/LocalWallTime.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using std::chrono::hours;
using std::chrono::seconds;

using logiclayer_test::localWallTime;

class CallLogStore : public ::testing::Test {
protected:
    CallLogStore() {
        // The first record made without advancing the clock is stamped "2024-03-05 09:30:00";
        // `advance(seconds(5))` makes the next one "09:30:05".
        sandbox.clock()->setWallTime(localWallTime(2024, 3, 5, 9, 30, 0));
        DB_CallContacts::resetInstance();
        // Assigned after the reset so only posts made during the test are counted, one per create
        // call.
        reloads = platform::ScopedObserver(
            platform::NotificationCenter::defaultCenter(), DB_CallContacts::kReloadNotification,
            [this](const std::string&, const platform::Value&) { ++reloadCount; });
    }
    ~CallLogStore() override { DB_CallContacts::resetInstance(); }

    // Creates documents/<id> first, because a log on a missing folder fails instead of creating
    // it, as the missing-folder test checks.
    std::filesystem::path userFolder(const std::string& id) {
        auto folder = platform::Sandbox::current().documents() / id;
        std::filesystem::create_directories(folder);
        return folder;
    }

    void advance(std::chrono::seconds by) { sandbox.clock()->advance(by); }

    netphone::test::TestSandbox sandbox{true};
    int reloadCount = 0;
    platform::ScopedObserver reloads;
};

TEST_F(CallLogStore, RecordsSurviveARestartNewestFirst) {
    const auto folder = userFolder("10001");
    {
        // The block closes this log before the file is reopened below.
        DB_CallContacts log(folder);
        EXPECT_TRUE(log.createCallContactFromAddressString("13800138000", "北京 移动",
                                                          CallRecordDirect, "01:02", 42));
        advance(seconds(5));
        EXPECT_TRUE(log.createCallContactFromAddressString("02087654321", "广州",
                                                          CallRecordCallBack, "", -9999));
    }
    // One reload notification for each of the two creates.
    EXPECT_EQ(reloadCount, 2);
    EXPECT_TRUE(std::filesystem::exists(folder / "data.sqlite3"));

    DB_CallContacts reopened(folder);
    const auto records = reopened.getCallContact();
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 2u);
    EXPECT_EQ((*records)[0].telephone, "02087654321");
    EXPECT_EQ((*records)[0].create_at, "2024-03-05 09:30:05");
    EXPECT_EQ((*records)[0].attribution, "广州");
    // `CallRecordCallBack` is stored as "3" and `CallRecordDirect` as "4". The person id -9999
    // comes back as the text "-9999".
    EXPECT_EQ((*records)[0].calltype, "3");
    EXPECT_EQ((*records)[0].calltime, "");
    EXPECT_EQ((*records)[0].personId, "-9999");
    EXPECT_EQ((*records)[1].telephone, "13800138000");
    EXPECT_EQ((*records)[1].create_at, "2024-03-05 09:30:00");
    EXPECT_EQ((*records)[1].attribution, "北京 移动");
    EXPECT_EQ((*records)[1].calltype, "4");
    EXPECT_EQ((*records)[1].calltime, "01:02");
    EXPECT_EQ((*records)[1].personId, "42");
    EXPECT_NE((*records)[0].rowid, (*records)[1].rowid);
}

TEST_F(CallLogStore, HostileTextsRoundTripAndChangeNothingElse) {
    DB_CallContacts log(userFolder("10001"));
    ASSERT_TRUE(log.createCallContactFromAddressString("10086", "plain", CallRecordDirect, "1", 1));
    const std::vector<std::string> hostile = {
        "O'Brien's \"phone\"", "100% sure", "line one\nline two", "上海 电信",
        "1; DROP TABLE call_list", "'); DELETE FROM call_list; --", "%27%ZZ%",
    };
    for (const std::string& text : hostile) {
        // One second between inserts gives each row a distinct, later stamp, so newest-first order
        // is fixed.
        advance(seconds(1));
        ASSERT_TRUE(log.createCallContactFromAddressString(text, text, CallRecordDirect, text, 7))
            << text;
    }
    const auto records = log.getCallContact();
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), hostile.size() + 1);
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        // Newest first: `hostile[0]` is at index 6, `hostile[6]` at 0, and the first insert
        // "10086" is last at index 7.
        const CallRecord& record = (*records)[hostile.size() - 1 - i];
        EXPECT_EQ(record.telephone, hostile[i]);
        EXPECT_EQ(record.attribution, hostile[i]);
        EXPECT_EQ(record.calltime, hostile[i]);
    }
    EXPECT_EQ(records->back().telephone, "10086");

    // A row id that is no number deletes nothing and breaks nothing.
    EXPECT_TRUE(log.delCallContactFromID("1 OR 1=1"));
    EXPECT_TRUE(log.delCallContactFromID("1; DROP TABLE call_list"));
    EXPECT_EQ(log.getCallContact()->size(), hostile.size() + 1);
}

TEST_F(CallLogStore, NotPlacedCallsAreUnreadUntilMarked) {
    DB_CallContacts log(userFolder("10001"));
    // Returns false when no row needs marking, both here on an empty log and after the marking
    // below.
    EXPECT_FALSE(log.updateCallListData());  // nothing to mark
    log.createCallContactFromAddressString("1", "", CallRecordNotPlaced, "", 0);
    log.createCallContactFromAddressString("2", "", CallRecordDirect, "", 0);
    log.createCallContactFromAddressString("3", "", CallRecordCallBack, "", 0);
    log.createCallContactFromAddressString("4", "", CallRecordNotPlaced, "", 0);
    // Only the two `CallRecordNotPlaced` calls count as unanswered.
    EXPECT_EQ(log.unanswerNumber(), 2);
    EXPECT_TRUE(log.updateCallListData());
    EXPECT_EQ(log.unanswerNumber(), 0);
    EXPECT_FALSE(log.updateCallListData());
    EXPECT_EQ(log.getCallContact()->size(), 4u);
}

TEST_F(CallLogStore, DeletesOneOrAll) {
    DB_CallContacts log(userFolder("10001"));
    EXPECT_EQ(log.getCallContact()->size(), 0u);  // empty list, not nothing
    log.createCallContactFromAddressString("1", "", CallRecordDirect, "", 0);
    // The one-second gap puts "2" ahead of "1", so index 0 below deletes "2".
    advance(seconds(1));
    log.createCallContactFromAddressString("2", "", CallRecordDirect, "", 0);
    const auto records = log.getCallContact();
    ASSERT_EQ(records->size(), 2u);

    EXPECT_TRUE(log.delCallContactFromID((*records)[0].rowid));
    // Deleting a row id that never existed still reports success.
    EXPECT_TRUE(log.delCallContactFromID(std::int64_t{987654}));  // never existed
    const auto left = log.getCallContact();
    ASSERT_EQ(left->size(), 1u);
    EXPECT_EQ((*left)[0].telephone, "1");

    EXPECT_TRUE(log.delAllCallList());
    EXPECT_EQ(log.getCallContact()->size(), 0u);
}

TEST_F(CallLogStore, SortsByCalendarAcrossTheYearEnd) {
    DB_CallContacts log(userFolder("10001"));
    // Each stamp is taken from the clock at create time, so setting the clock after the log was
    // built still changes what is stored.
    sandbox.clock()->setWallTime(localWallTime(2023, 12, 31, 23, 59, 50));
    log.createCallContactFromAddressString("old", "", CallRecordDirect, "", 0);
    sandbox.clock()->setWallTime(localWallTime(2024, 1, 1, 0, 0, 5));
    log.createCallContactFromAddressString("new", "", CallRecordDirect, "", 0);
    // Two calls in the same second come back newest insert first.
    log.createCallContactFromAddressString("newer", "", CallRecordDirect, "", 0);
    const auto records = log.getCallContact();
    ASSERT_EQ(records->size(), 3u);
    EXPECT_EQ((*records)[0].telephone, "newer");
    EXPECT_EQ((*records)[1].telephone, "new");
    EXPECT_EQ((*records)[2].telephone, "old");
    EXPECT_EQ((*records)[2].create_at, "2023-12-31 23:59:50");
}

TEST_F(CallLogStore, AMissingFolderGivesTheFailureValuesAndStillAnnounces) {
    // The folder is never created, so every call fails.
    DB_CallContacts missing(platform::Sandbox::current().documents() / "nobody-here");
    EXPECT_FALSE(missing.createCallContactFromAddressString("1", "", CallRecordNotPlaced, "", 0));
    // A failed create still posts the reload notification.
    EXPECT_EQ(reloadCount, 1);
    EXPECT_FALSE(missing.getCallContact());
    EXPECT_FALSE(missing.delCallContactFromID("1"));
    EXPECT_FALSE(missing.delAllCallList());
    EXPECT_FALSE(missing.updateCallListData());
    EXPECT_EQ(missing.unanswerNumber(), 0);
    EXPECT_FALSE(std::filesystem::exists(platform::Sandbox::current().documents() / "nobody-here"));

    // An empty folder path fails the same way.
    DB_CallContacts nobody{std::filesystem::path()};
    EXPECT_FALSE(nobody.getCallContact());
}

TEST_F(CallLogStore, AFileThatIsNoDatabaseIsKeptAsideAndTheLogStartsAfresh) {
    const auto folder = userFolder("10001");
    // 4096 bytes of 'x' are not a SQLite file; the log moves them aside and starts a new file.
    const std::string junk(4096, 'x');
    {
        std::ofstream out(folder / "data.sqlite3", std::ios::binary);
        out << junk;
    }
    DB_CallContacts log(folder);
    EXPECT_TRUE(log.createCallContactFromAddressString("1", "", CallRecordDirect, "", 0));
    const auto calls = log.getCallContact();
    ASSERT_TRUE(calls);
    EXPECT_EQ(calls->size(), 1u);
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("data.sqlite3.corrupt-", 0) == 0) kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    std::ifstream in(kept[0], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk);
}

TEST_F(CallLogStore, TheSharedStoreFollowsTheLoggedInUser) {
    DB_CallContacts& shared = DB_CallContacts::instance();
    // With no `zqid` set, the shared log has no folder and returns failure.
    EXPECT_FALSE(shared.getCallContact());  // nobody logged in

    CommonFunc::SetLocalDataString("10001", setting_key::zqid);
    EXPECT_TRUE(shared.createCallContactFromAddressString("first", "", CallRecordNotPlaced, "", 0));
    CommonFunc::SetLocalDataString("20002", setting_key::zqid);
    // After switching to "20002", the unanswered call from "10001" no longer counts, because the
    // shared log reads the new user's file.
    EXPECT_EQ(shared.unanswerNumber(), 0);
    EXPECT_TRUE(shared.createCallContactFromAddressString("second", "", CallRecordDirect, "", 0));

    const auto documents = platform::Sandbox::current().documents();
    // Each user's folder holds only that user's row.
    const auto first = DB_CallContacts(documents / "10001").getCallContact();
    const auto second = DB_CallContacts(documents / "20002").getCallContact();
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->size(), 1u);
    ASSERT_EQ(second->size(), 1u);
    EXPECT_EQ((*first)[0].telephone, "first");
    EXPECT_EQ((*second)[0].telephone, "second");

    // A server-supplied id that is no plain name gets no log, anywhere.
    CommonFunc::SetLocalDataString("../escape", setting_key::zqid);
    EXPECT_FALSE(shared.createCallContactFromAddressString("x", "", CallRecordDirect, "", 0));
    // The refused id also creates nothing outside the documents folder.
    EXPECT_FALSE(std::filesystem::exists(platform::Sandbox::current().root() / "escape"));
}

TEST_F(CallLogStore, StoresTheLocationEscapedInTheFile) {
    const auto folder = userFolder("10001");
    DB_CallContacts log(folder);
    // A `CallRecordDirect` call is stored as already read.
    log.createCallContactFromAddressString("1", "it's", CallRecordDirect, "", 0);
    SqliteDatabase raw;
    ASSERT_TRUE(raw.open(folder / "data.sqlite3"));
    SqliteStatement statement = raw.prepare("SELECT attribution, call_IsRead FROM call_list");
    ASSERT_EQ(statement.step(), SqliteStatement::StepResult::Row);
    // The raw column holds the location percent-encoded, while `getCallContact` returns it
    // decoded.
    EXPECT_EQ(statement.columnText(0), "it%27s");
    EXPECT_EQ(statement.columnText(1), "YES");
}

}  // namespace
