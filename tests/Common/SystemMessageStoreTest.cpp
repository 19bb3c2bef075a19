/*
 * Checks the system-message store against a real SQLite file in a throwaway sandbox, mostly
 * through the shared instance and once through a second instance opened on the same path. The
 * fixture drops the shared instance before and after every test, so each test's first `instance()`
 * call builds a new store. Some tests open the file directly with `SqliteDatabase` to plant an old
 * table layout or a failing trigger, then check that the store keeps its rows intact.
 */
#include "Common/DB_SystemMessage.h"
#include "LogicLayer/source/SqliteDatabase.h"
#include "platform/foundation/Sandbox.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <filesystem>
#include <vector>

namespace {

class SystemMessageStore : public ::testing::Test {
protected:
    // The sandbox member is built before this body runs and destroyed after the destructor body,
    // so both resets happen while the sandbox's documents folder is still current.
    SystemMessageStore() { DB_SystemMessage::resetInstance(); }
    ~SystemMessageStore() override { DB_SystemMessage::resetInstance(); }

    // The store's file sits in the current sandbox's documents folder under `kFileName`; tests use
    // this path to check the file exists, open it raw, or block it.
    std::filesystem::path file() const {
        return platform::Sandbox::current().documents() / DB_SystemMessage::kFileName;
    }

    // Keeps only the server ids and their order, so an order check reads as one vector comparison.
    static std::vector<std::string> serverIds(const std::vector<SystemMessageRecord>& messages) {
        std::vector<std::string> ids;
        for (const auto& message : messages) ids.push_back(message.msg_msgId);
        return ids;
    }

    netphone::test::TestSandbox sandbox;
};

TEST_F(SystemMessageStore, MessagesSurviveARestart) {
    DB_SystemMessage& store = DB_SystemMessage::instance();
    EXPECT_EQ(store.getAllData()->size(), 0u);  // an empty list, not nothing
    EXPECT_TRUE(store.insertData("正文一", "2024-01-02 03:04:05", "标题一", "101", "1"));
    EXPECT_TRUE(store.insertData("body two", "2024-01-02 03:04:06", "title two", "102", "1"));
    EXPECT_TRUE(std::filesystem::exists(file()));

    // Dropping the shared instance and building a separate store on the same path means every
    // value below has to come back from disk.
    DB_SystemMessage::resetInstance();  // as after a restart
    DB_SystemMessage reopened(file());
    const auto all = reopened.getAllData();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2u);
    // `getAllData` lists rows by local id, highest first, so the second insert ("102") is at index
    // 0.
    EXPECT_EQ((*all)[0].msg_msgId, "102");  // newest local id first
    EXPECT_EQ((*all)[0].msg_text, "body two");
    EXPECT_EQ((*all)[0].msg_title, "title two");
    EXPECT_EQ((*all)[0].msg_time, "2024-01-02 03:04:06");
    // `insertData` takes no read flag, and every new row starts as "NO".
    EXPECT_EQ((*all)[0].msg_IsRead, "NO");
    EXPECT_EQ((*all)[0].msg_msgType, "1");
    EXPECT_EQ((*all)[1].msg_text, "正文一");
    EXPECT_EQ((*all)[1].msg_title, "标题一");

    const auto system = reopened.getAllSystemMessageData();
    ASSERT_TRUE(system);
    // `getAllSystemMessageData` lists the same rows oldest first: "101", then "102".
    EXPECT_EQ(serverIds(*system), (std::vector<std::string>{"101", "102"}));  // table order
}

TEST_F(SystemMessageStore, DuplicateServerIdsAreRefused) {
    DB_SystemMessage& store = DB_SystemMessage::instance();
    EXPECT_TRUE(store.insertData("a", "t", "A", "7", "1"));
    EXPECT_TRUE(store.queryMsgId("7"));
    // Server ids are compared as numbers, so "007" finds the row stored as "7".
    EXPECT_TRUE(store.queryMsgId("007"));  // the same number
    EXPECT_FALSE(store.queryMsgId("8"));
    // A refused duplicate leaves the first row's text "a" untouched, as the size-1 check below
    // confirms.
    EXPECT_FALSE(store.insertData("changed", "t2", "B", "7", "1"));
    EXPECT_FALSE(store.insertData("changed", "t2", "B", "007", "1"));
    const auto all = store.getAllData();
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ((*all)[0].msg_text, "a");
}

TEST_F(SystemMessageStore, UnreadUntilMarkedAndDeletes) {
    DB_SystemMessage& store = DB_SystemMessage::instance();
    store.insertData("a", "t", "A", "1", "1");
    store.insertData("b", "t", "B", "2", "1");
    store.insertData("c", "t", "C", "3", "2");
    // `unreadMessage` counts rows of every type: the two type-1 rows plus the type-2 row give 3.
    EXPECT_EQ(store.unreadMessage(), 3);
    const auto all = store.getAllData();
    // `all` is newest first (ids 3, 2, 1), so this marks server id 3 as read.
    EXPECT_TRUE(store.updateData((*all)[0].msg_id));
    EXPECT_EQ(store.unreadMessage(), 2);
    EXPECT_EQ(store.getAllData()->front().msg_IsRead, "YES");

    // Only type 1 counts as a system message.
    EXPECT_EQ(serverIds(*store.getAllSystemMessageData()), (std::vector<std::string>{"1", "2"}));

    // `all` was fetched before the update and still lists 3, 2, 1, so index 1 deletes server id 2
    // and leaves 3 and 1.
    EXPECT_TRUE(store.deleteData((*all)[1].msg_id));
    EXPECT_EQ(serverIds(*store.getAllData()), (std::vector<std::string>{"3", "1"}));
    EXPECT_TRUE(store.deleteAllData());
    EXPECT_EQ(store.getAllData()->size(), 0u);
    EXPECT_EQ(store.unreadMessage(), 0);
}

TEST_F(SystemMessageStore, HostileTextsRoundTripAndChangeNothingElse) {
    DB_SystemMessage& store = DB_SystemMessage::instance();
    ASSERT_TRUE(store.insertData("keep me", "t", "keep", "1", "1"));
    const std::vector<std::string> hostile = {
        "it's \"quoted\"",        "50% off %d %s %@", "first line\nsecond line\r\n", "系统公告：充值优惠",
        "1; DROP TABLE message", "'); DELETE FROM message; --", "%E4%B8%AD",
    };
    // The pre-increment gives server ids 101 through 107, one per hostile text.
    int serverId = 100;
    for (const std::string& text : hostile) {
        ASSERT_TRUE(store.insertData(text, text, text, std::to_string(++serverId), "1")) << text;
    }
    // The server id is a text the server chose; it goes in as a value, never as SQL.
    ASSERT_TRUE(store.insertData("x", "t", "x", "1; DROP TABLE message", "1"));
    EXPECT_TRUE(store.queryMsgId("1; DROP TABLE message"));
    EXPECT_FALSE(store.insertData("x", "t", "x", "1; DROP TABLE message", "1"));
    // A local id that is no number matches no row but still reports success, and `deleteData`
    // behaves the same way.
    EXPECT_TRUE(store.updateData("1 OR 1=1"));  // matches no row
    EXPECT_TRUE(store.deleteData("1 OR 1=1"));

    const auto all = store.getAllData();
    ASSERT_TRUE(all);
    // Seven hostile rows plus "keep me" and the injection-id row make 9.
    ASSERT_EQ(all->size(), hostile.size() + 2);
    EXPECT_EQ(all->front().msg_msgId, "1; DROP TABLE message");
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        // Rows come back newest first, so `hostile[i]` sits at index 7 - i: `hostile[0]` at 7 and
        // `hostile[6]` at 1. Index 0 is the last insert and index 8 is "keep me".
        const SystemMessageRecord& message = (*all)[hostile.size() - i];
        EXPECT_EQ(message.msg_text, hostile[i]);
        EXPECT_EQ(message.msg_title, hostile[i]);
        EXPECT_EQ(message.msg_time, hostile[i]);
        EXPECT_EQ(message.msg_IsRead, "NO");
    }
    EXPECT_EQ(all->back().msg_text, "keep me");
    // No row was marked read, so all 9 count as unread.
    EXPECT_EQ(store.unreadMessage(), static_cast<int>(hostile.size() + 2));
}

TEST_F(SystemMessageStore, KeepsTheNewest22) {
    DB_SystemMessage& store = DB_SystemMessage::instance();
    for (int id = 1; id <= 21; ++id) {
        ASSERT_TRUE(store.insertData("m", "t", "m", std::to_string(id), "1"));
    }
    ASSERT_TRUE(store.insertData("m", "t", "m", "22", "1"));  // the 22nd deletes none
    EXPECT_EQ(store.getAllData()->size(), 22u);
    // Each insert past 22 removes the oldest row, so the count stays at 22 after every one.
    for (int id = 23; id <= 30; ++id) {
        ASSERT_TRUE(store.insertData("m", "t", "m", std::to_string(id), "1"));
        EXPECT_EQ(store.getAllData()->size(), 22u);
    }
    const auto system = store.getAllSystemMessageData();
    ASSERT_EQ(system->size(), 22u);
    // After 30 inserts, ids 1 to 8 are gone and the oldest left is 30 - 22 + 1 = 9.
    EXPECT_EQ(system->front().msg_msgId, "9");
    EXPECT_EQ(system->back().msg_msgId, "30");
}

TEST_F(SystemMessageStore, AnOlderLayoutIsMigratedWithoutLosingRows) {
    {
        // The block closes this connection before the store opens the file.
        SqliteDatabase old;
        ASSERT_TRUE(old.open(file()));
        // Four columns only, with no title, server id or type; the store is expected to widen this
        // to seven columns on first use.
        ASSERT_TRUE(old.execute(
            "CREATE TABLE message([msg_id] integer PRIMARY KEY ASC AUTOINCREMENT DEFAULT 1,"
            "[msg_text] varchar(1000),[msg_time] varchar(25),[msg_IsRead] varchar(10))"));
        ASSERT_TRUE(old.execute("INSERT INTO message(msg_text,msg_time,msg_IsRead) VALUES(?1,?2,?3)",
                                "old%20one", "2013-01-01 10:00:00", "YES"));
        ASSERT_TRUE(old.execute("INSERT INTO message(msg_text,msg_time,msg_IsRead) VALUES(?1,?2,?3)",
                                "old%20two", "2013-01-02 10:00:00", "NO"));
    }
    DB_SystemMessage& store = DB_SystemMessage::instance();
    const auto all = store.getAllData();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 2u);
    // Text stored percent-encoded in the old rows ("old%20two") comes back decoded.
    EXPECT_EQ((*all)[0].msg_text, "old two");
    EXPECT_EQ((*all)[0].msg_IsRead, "NO");
    EXPECT_EQ((*all)[1].msg_text, "old one");
    EXPECT_EQ((*all)[1].msg_time, "2013-01-01 10:00:00");
    // Old rows have no stored type, yet both are listed as system messages.
    EXPECT_EQ(store.getAllSystemMessageData()->size(), 2u);
    // Only "old two" was stored with "NO".
    EXPECT_EQ(store.unreadMessage(), 1);

    EXPECT_TRUE(store.insertData("new", "t", "title", "5", "1"));
    EXPECT_EQ(store.getAllData()->front().msg_title, "title");
    EXPECT_EQ(store.getAllData()->size(), 3u);

    SqliteDatabase check;
    ASSERT_TRUE(check.open(file()));
    EXPECT_EQ(check.tableColumns("message").size(), 7u);
    // The migration leaves no "message_old_layout" table in the file.
    EXPECT_FALSE(check.tableExists("message_old_layout"));
}

TEST_F(SystemMessageStore, AnSqlErrorNeverDropsTheTable) {
    DB_SystemMessage& store = DB_SystemMessage::instance();
    ASSERT_TRUE(store.insertData("precious", "t", "p", "1", "1"));
    {
        // Every later insert now fails with SQLite's generic error.
        SqliteDatabase raw;
        ASSERT_TRUE(raw.open(file()));
        ASSERT_TRUE(raw.execute(
            "CREATE TRIGGER break_inserts BEFORE INSERT ON message BEGIN "
            "INSERT INTO missing_table VALUES(1); END"));
    }
    // Twenty-nine failed inserts go well past the 22-row limit, and still none of them trims
    // "precious".
    for (int id = 2; id <= 30; ++id) {
        EXPECT_FALSE(store.insertData("x", "t", "x", std::to_string(id), "1"));
    }
    const auto all = store.getAllData();
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 1u);
    EXPECT_EQ((*all)[0].msg_text, "precious");
}

TEST_F(SystemMessageStore, AFailedInsertRemovesNothingToMakeRoom) {
    DB_SystemMessage& store = DB_SystemMessage::instance();
    // Fills the store to exactly its 22-row limit before inserts start failing.
    for (int id = 1; id <= 22; ++id) store.insertData("m", "t", "m", std::to_string(id), "1");
    {
        SqliteDatabase raw;
        ASSERT_TRUE(raw.open(file()));
        ASSERT_TRUE(raw.execute(
            "CREATE TRIGGER break_inserts BEFORE INSERT ON message BEGIN "
            "SELECT RAISE(ABORT, 'refused'); END"));
    }
    // The trigger aborts the 23rd insert, and the check below shows the oldest row ("1") was not
    // trimmed to make room for it.
    EXPECT_FALSE(store.insertData("m", "t", "m", "23", "1"));
    const auto system = store.getAllSystemMessageData();
    ASSERT_EQ(system->size(), 22u);
    EXPECT_EQ(system->front().msg_msgId, "1");
}

TEST_F(SystemMessageStore, AnUnopenableFileGivesTheFailureValues) {
    // A directory at the store's path keeps SQLite from opening it, so each call below must return
    // its failure value: false, an empty result, or 0.
    std::filesystem::create_directories(file());  // a folder where the file should be
    DB_SystemMessage& store = DB_SystemMessage::instance();
    EXPECT_FALSE(store.insertData("a", "t", "A", "1", "1"));
    EXPECT_FALSE(store.getAllData());
    EXPECT_FALSE(store.getAllSystemMessageData());
    EXPECT_EQ(store.unreadMessage(), 0);
    EXPECT_FALSE(store.updateData("1"));
    EXPECT_FALSE(store.deleteData("1"));
    EXPECT_FALSE(store.deleteAllData());
    EXPECT_FALSE(store.queryMsgId("1"));
}

TEST_F(SystemMessageStore, AFileThatIsNoDatabaseIsKeptAsideAndTheStoreStartsAfresh) {
    // 2048 bytes of 'j' are not a SQLite file.
    const std::string junk(2048, 'j');
    {
        std::ofstream out(file(), std::ios::binary);
        out << junk;
    }
    DB_SystemMessage& store = DB_SystemMessage::instance();
    EXPECT_TRUE(store.insertData("a", "t", "A", "1", "1"));
    ASSERT_TRUE(store.getAllData());
    EXPECT_EQ(store.getAllData()->size(), 1u);
    std::vector<std::filesystem::path> kept;
    // `rfind(prefix, 0) == 0` is a starts-with test, so any suffix after ".corrupt-" matches.
    for (const auto& entry : std::filesystem::directory_iterator(file().parent_path()))
        if (entry.path().filename().string().rfind(std::string(DB_SystemMessage::kFileName) + ".corrupt-", 0) == 0)
            kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    std::ifstream in(kept[0], std::ios::binary);
    // The kept-aside copy must hold the original bytes unchanged.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), junk);
}

}  // namespace
