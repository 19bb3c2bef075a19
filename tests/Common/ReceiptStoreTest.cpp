/*
 * Exercises the receipt store kept in a SQLite file in the sandbox's documents folder. Receipts
 * are inserted under increasing ids and handed out oldest first by getRecord.
 * updateRecharge_resultWithRecordID puts a receipt back in line, sendToBackOfLine renumbers it
 * behind the others, and deleteReceipWithID removes it. Each test resets the shared instance so
 * that shareInstance opens the current sandbox's file afresh. Some tests open a second store or a
 * raw SqliteDatabase on the same file to act as a new run, or to change the file's schema and
 * contents between the store's calls.
 */
#include "Common/DB_UnComfirmIAPOrderForm.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "LogicLayer/source/SqliteDatabase.h"
#include "platform/foundation/Sandbox.h"
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = DB_UnComfirmIAPOrderForm::Bytes;

// Copies the characters of a string into receipt bytes so that texts can be compared with the blob
// the store gives back.
Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Resetting in both the constructor and the destructor keeps a shared instance opened in one test
// from staying bound to another test's sandbox file.
class ReceiptStore : public ::testing::Test {
protected:
    ReceiptStore() { DB_UnComfirmIAPOrderForm::resetSharedInstance(); }
    ~ReceiptStore() override { DB_UnComfirmIAPOrderForm::resetSharedInstance(); }

    // The same path the store uses, so tests can open the file directly to simulate a restart or
    // to alter it behind the store.
    std::filesystem::path file() const {
        return platform::Sandbox::current().documents() / DB_UnComfirmIAPOrderForm::kFileName;
    }

    netphone::test::TestSandbox sandbox;
};

TEST_F(ReceiptStore, ReceiptsWaitAcrossARestartAndComeOutOldestFirst) {
    Bytes everyByte;
    // All 256 byte values plus a trailing zero, so embedded and final zero bytes must survive the
    // round trip unchanged.
    for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<std::uint8_t>(b));
    everyByte.push_back(0);
    {
        // This store closes at the end of the block, and the one opened after it on the same file
        // plays the next run; in an empty file ids start at 1.
        DB_UnComfirmIAPOrderForm store(file());
        EXPECT_EQ(store.insertReceip(everyByte, "vaso", "com.tuvo.credit10", 1, "T-1", "10001"), 1);
        EXPECT_EQ(store.insertReceip(Bytes{}, "vaso", "com.tuvo.credit20", 2, "T-2", "10001"), 2);
    }
    DB_UnComfirmIAPOrderForm store(file());
    IAPReceiptRecord record;
    ASSERT_TRUE(store.getRecord(record));
    EXPECT_EQ(record.receip, everyByte);
    EXPECT_EQ(record.record_id, "1");
    EXPECT_EQ(record.brand_id, "vaso");
    EXPECT_EQ(record.productID, "com.tuvo.credit10");
    EXPECT_EQ(record.quantity, "1");
    EXPECT_EQ(record.transactionID, "T-1");
    EXPECT_EQ(record.account_id, "10001");

    ASSERT_TRUE(store.getRecord(record));
    EXPECT_EQ(record.record_id, "2");
    EXPECT_TRUE(record.receip.empty());
    EXPECT_EQ(record.quantity, "2");

    // When nothing waits, getRecord returns false and also clears the record, so no fields from
    // the previous pick are left behind.
    EXPECT_FALSE(store.getRecord(record));  // both handed out
    EXPECT_TRUE(record.receip.empty());
    EXPECT_EQ(record.record_id, "");
    EXPECT_EQ(record.productID, "");
}

TEST_F(ReceiptStore, APutBackReceiptIsTheNextPick) {
    auto& store = DB_UnComfirmIAPOrderForm::shareInstance();
    const auto first = store.insertReceip(bytesOf("r1"), "b", "p", 1, "t1", "u");
    const auto second = store.insertReceip(bytesOf("r2"), "b", "p", 1, "t2", "u");
    IAPReceiptRecord record;
    ASSERT_TRUE(store.getRecord(record));
    EXPECT_EQ(record.record_id, std::to_string(first));
    // Setting the result to 0 puts a handed-out receipt back in line, and since it keeps its lower
    // id it is picked again before the second one.
    EXPECT_TRUE(store.updateRecharge_resultWithRecordID(first, 0));
    ASSERT_TRUE(store.getRecord(record));
    EXPECT_EQ(record.record_id, std::to_string(first));
    ASSERT_TRUE(store.getRecord(record));
    EXPECT_EQ(record.record_id, std::to_string(second));

    EXPECT_TRUE(store.deleteReceipWithID(first));
    // Deleting a missing id still reports success, while updating a missing id (next line) reports
    // failure.
    EXPECT_TRUE(store.deleteReceipWithID(first));  // already gone: still gone
    EXPECT_FALSE(store.updateRecharge_resultWithRecordID(first, 0));  // no such receipt
    EXPECT_TRUE(store.updateRecharge_resultWithRecordID(second, 0));
    ASSERT_TRUE(store.getRecord(record));
    EXPECT_EQ(record.record_id, std::to_string(second));
    EXPECT_FALSE(store.getRecord(record));
}

// The ids the store would hand out, in order, until none waits (then all wait again).
std::vector<std::int64_t> lineOf(DB_UnComfirmIAPOrderForm& store) {
    std::vector<std::int64_t> line;
    IAPReceiptRecord record;
    while (store.getRecord(record)) line.push_back(std::stoll(record.record_id));
    // Putting every picked id back with kWaiting leaves the store as it was, so lineOf can be
    // called again and see the same order.
    for (const auto id : line) store.updateRecharge_resultWithRecordID(id, DB_UnComfirmIAPOrderForm::kWaiting);
    return line;
}

TEST_F(ReceiptStore, AReceiptSentToTheBackWaitsBehindTheOthersAcrossARestart) {
    std::int64_t movedID = 0;
    {
        DB_UnComfirmIAPOrderForm store(file());
        const auto first = store.insertReceip(bytesOf("r1"), "vaso", "p1", 1, "t1", "10001");
        store.insertReceip(bytesOf("r2"), "b", "p2", 1, "t2", "u");
        store.insertReceip(bytesOf("r3"), "b", "p3", 1, "t3", "u");
        IAPReceiptRecord record;
        ASSERT_TRUE(store.getRecord(record));
        ASSERT_EQ(record.record_id, std::to_string(first));
        // The move gives the receipt a new id above every id handed out so far, so it is picked
        // after 2 and 3; an empty optional would mean it failed.
        const auto moved = store.sendToBackOfLine(first);
        ASSERT_TRUE(moved);
        movedID = *moved;
        EXPECT_EQ(lineOf(store), (std::vector<std::int64_t>{2, 3, movedID}));
    }
    // After the fixture's reset, shareInstance opens the same file the scoped store used, so the
    // order read here is the order on disk.
    auto& store = DB_UnComfirmIAPOrderForm::shareInstance();  // a new run on the same file
    EXPECT_EQ(lineOf(store), (std::vector<std::int64_t>{2, 3, movedID}));
    // Moved, it is still the same receipt, waiting.
    ASSERT_TRUE(store.sendToBackOfLine(2));
    // With 2 and 3 moved behind it, the moved receipt comes first again and carries all the fields
    // it was inserted with.
    ASSERT_TRUE(store.sendToBackOfLine(3));
    IAPReceiptRecord record;
    ASSERT_TRUE(store.getRecord(record));
    EXPECT_EQ(record.record_id, std::to_string(movedID));
    EXPECT_EQ(record.receip, bytesOf("r1"));
    EXPECT_EQ(record.brand_id, "vaso");
    EXPECT_EQ(record.productID, "p1");
    EXPECT_EQ(record.transactionID, "t1");
    EXPECT_EQ(record.account_id, "10001");
}

TEST_F(ReceiptStore, AMovedReceiptsIdIsNeverGivenAgain) {
    auto& store = DB_UnComfirmIAPOrderForm::shareInstance();
    const auto first = store.insertReceip(bytesOf("r1"), "b", "p", 1, "t1", "u");
    const auto second = store.insertReceip(bytesOf("r2"), "b", "p", 1, "t2", "u");
    const auto moved = store.sendToBackOfLine(first);
    ASSERT_TRUE(moved);
    // The new id is above the highest id in use, here 3 after ids 1 and 2.
    EXPECT_GT(*moved, second);
    // Accepted and deleted while it holds the highest id: a later receipt still gets a new one,
    // so an answer about the moved receipt can never act on it.
    EXPECT_TRUE(store.deleteReceipWithID(*moved));
    // The id counter keeps counting past a deleted highest row, so the new receipt cannot reuse
    // the moved receipt's id.
    const auto later = store.insertReceip(bytesOf("r3"), "b", "p", 1, "t3", "u");
    EXPECT_GT(later, *moved);
    // Moving the last in line still moves it on.
    const auto again = store.sendToBackOfLine(later);
    ASSERT_TRUE(again);
    // Moving the receipt that is already last still gives it a fresh, higher id.
    EXPECT_GT(*again, later);
    EXPECT_EQ(lineOf(store), (std::vector<std::int64_t>{second, *again}));
}

// The move renumbers the receipt, then raises the id counter: a failure between the two must
// leave neither, or a receipt would wait under an id the counter could hand out again.
TEST_F(ReceiptStore, AMoveThatFailsHalfWayLeavesTheReceiptWhereItWas) {
    auto& store = DB_UnComfirmIAPOrderForm::shareInstance();
    const auto first = store.insertReceip(bytesOf("r1"), "b", "p", 1, "t1", "u");
    const auto second = store.insertReceip(bytesOf("r2"), "b", "p", 1, "t2", "u");
    // Rewrites the stored definition of sqlite_sequence through writable_schema on a separate
    // connection; the store sees it the next time it opens the file.
    const auto setCounterSchema = [&](const std::string& sql) {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(file()));
        ASSERT_TRUE(db.execute("PRAGMA writable_schema=ON"));
        ASSERT_TRUE(db.execute("UPDATE sqlite_master SET sql = ?1 WHERE name = 'sqlite_sequence'", sql));
    };
    // The counter refuses any value past the ids in use: the renumbering succeeds, the raise
    // after it fails.
    setCounterSchema("CREATE TABLE sqlite_sequence(name,seq CHECK(seq <= " + std::to_string(second) + "))");
    // With seq capped at the second id, the move must fail, and the unchanged order shows the
    // renumbering was rolled back with it.
    EXPECT_FALSE(store.sendToBackOfLine(first));
    EXPECT_EQ(lineOf(store), (std::vector<std::int64_t>{first, second}));

    // Restoring the plain definition lets the same move succeed.
    setCounterSchema("CREATE TABLE sqlite_sequence(name,seq)");
    const auto moved = store.sendToBackOfLine(first);
    ASSERT_TRUE(moved);
    EXPECT_EQ(lineOf(store), (std::vector<std::int64_t>{second, *moved}));
}

TEST_F(ReceiptStore, SendingAnUnknownReceiptToTheBackChangesNothing) {
    auto& store = DB_UnComfirmIAPOrderForm::shareInstance();
    // On an empty file no id matches, so nothing is moved.
    EXPECT_FALSE(store.sendToBackOfLine(1)) << "an empty file";
    const auto kept = store.insertReceip(bytesOf("r"), "b", "p", 1, "t", "u");
    EXPECT_FALSE(store.sendToBackOfLine(kept + 1));
    EXPECT_EQ(lineOf(store), (std::vector<std::int64_t>{kept}));
    // The failed move used up no id: the next insert gets kept + 1.
    EXPECT_EQ(store.insertReceip(bytesOf("r2"), "b", "p", 1, "t2", "u"), kept + 1);
}

// The transaction id is not unique: the same one inserted twice yields two rows with increasing
// ids.
TEST_F(ReceiptStore, TheSameTransactionTwiceGivesTwoRows) {
    auto& store = DB_UnComfirmIAPOrderForm::shareInstance();
    const auto a = store.insertReceip(bytesOf("r"), "b", "p", 1, "same", "u");
    const auto b = store.insertReceip(bytesOf("r"), "b", "p", 1, "same", "u");
    EXPECT_GT(a, 0);
    EXPECT_GT(b, a);
}

TEST_F(ReceiptStore, ReceiptsLeftInSubmissionWaitAgainAfterARestart) {
    {
        DB_UnComfirmIAPOrderForm before(file());
        before.insertReceip(bytesOf("r1"), "b", "p", 1, "t1", "u");
        before.insertReceip(bytesOf("r2"), "b", "p", 1, "t2", "u");
        IAPReceiptRecord picked;
        ASSERT_TRUE(before.getRecord(picked));
        ASSERT_TRUE(before.getRecord(picked));
        // Both receipts are marked as handed out, so a third pick finds nothing.
        EXPECT_FALSE(before.getRecord(picked));
    }  // the process ends during both submissions
    {
        SqliteDatabase raw;  // the marks are on disk
        ASSERT_TRUE(raw.open(file()));
        SqliteStatement count =
            raw.prepare("SELECT count(*) FROM receip WHERE recharge_result = 1");
        ASSERT_EQ(count.step(), SqliteStatement::StepResult::Row);
        EXPECT_EQ(count.columnInt(0), 2);
    }
    // A store opening the file clears the marks left by the earlier run, so both receipts wait
    // again, oldest first.
    auto& after = DB_UnComfirmIAPOrderForm::shareInstance();
    IAPReceiptRecord record;
    ASSERT_TRUE(after.getRecord(record));
    EXPECT_EQ(record.receip, bytesOf("r1"));
    ASSERT_TRUE(after.getRecord(record));
    EXPECT_EQ(record.receip, bytesOf("r2"));
    // Within one run a handed-out receipt stays handed out.
    EXPECT_FALSE(after.getRecord(record));
}

TEST_F(ReceiptStore, HostileTextsRoundTripAndChangeNothingElse) {
    auto& store = DB_UnComfirmIAPOrderForm::shareInstance();
    const auto keep = store.insertReceip(bytesOf("keep"), "b", "p", 1, "t", "u");
    const std::vector<std::string> hostile = {
        "it's", "100%", "a\nb", "充值卡", "1; DROP TABLE receip", "'); DELETE FROM receip; --",
    };
    for (const std::string& text : hostile) {
        // Each text is stored as a value: every insert succeeds with an id above keep, and no text
        // alters the table.
        EXPECT_GT(store.insertReceip(bytesOf(text), text, text, 1, text, text), keep) << text;
    }
    IAPReceiptRecord record;
    // The row inserted before the texts is still there and still first.
    ASSERT_TRUE(store.getRecord(record));
    EXPECT_EQ(record.record_id, std::to_string(keep));
    for (const std::string& text : hostile) {
        ASSERT_TRUE(store.getRecord(record)) << text;
        EXPECT_EQ(record.receip, bytesOf(text));
        EXPECT_EQ(record.brand_id, text);
        EXPECT_EQ(record.productID, text);
        EXPECT_EQ(record.transactionID, text);
        EXPECT_EQ(record.account_id, text);
    }
    EXPECT_FALSE(store.getRecord(record));
}

TEST_F(ReceiptStore, TheAccountDefaultsToTheUserLoggedInAtPurchase) {
    CommonFunc::SetLocalDataString("10001", setting_key::zqid);
    auto& store = DB_UnComfirmIAPOrderForm::shareInstance();
    // Called without an account, the insert takes the account from the zqid setting as it is at
    // insert time.
    store.insertReceip(bytesOf("r"), "vaso", "p", 1, "t");
    // Changing the setting afterwards must not change the account stored with the receipt.
    CommonFunc::SetLocalDataString("20002", setting_key::zqid);  // account switch before upload
    IAPReceiptRecord record;
    ASSERT_TRUE(store.getRecord(record));
    EXPECT_EQ(record.account_id, "10001");
    EXPECT_EQ(record.brand_id, "vaso");
}

TEST_F(ReceiptStore, AFileOfTheEarlierLayoutGetsTheAccountColumn) {
    {
        SqliteDatabase old;
        ASSERT_TRUE(old.open(file()));
        // Builds the earlier table layout, which has no account_id column, with one waiting row.
        ASSERT_TRUE(old.execute(
            "CREATE TABLE receip([record_id] INTEGER PRIMARY KEY ASC AUTOINCREMENT DEFAULT 1,"
            "[brand_id] VARCHAR(100),[product_id] VARCHAR(100),[quantity] INTEGER,[receip] blob,"
            "[transacton_id] VARCHAR(100),[recharge_result] INTEGER)"));
        ASSERT_TRUE(old.execute(
            "INSERT INTO receip(brand_id,product_id,quantity,receip,transacton_id,"
            "recharge_result) VALUES('b','p',1,?1,'t',0)",
            bytesOf("old receipt")));
    }
    // Opening the file adds the account column, so the old row reads back with an empty account.
    auto& store = DB_UnComfirmIAPOrderForm::shareInstance();
    IAPReceiptRecord record;
    ASSERT_TRUE(store.getRecord(record));
    EXPECT_EQ(record.receip, bytesOf("old receipt"));
    EXPECT_EQ(record.account_id, "");
    // Ids continue after the old row, so the next insert gets 2.
    EXPECT_EQ(store.insertReceip(bytesOf("new"), "b", "p", 1, "t2", "u"), 2);
}

TEST_F(ReceiptStore, AnUnopenableFileGivesTheFailureValues) {
    // A directory in place of the file makes every open fail, so each call returns its failure
    // value.
    std::filesystem::create_directories(file());
    auto& store = DB_UnComfirmIAPOrderForm::shareInstance();
    EXPECT_EQ(store.insertReceip(bytesOf("r"), "b", "p", 1, "t", "u"), -1);
    IAPReceiptRecord record;
    // Marked stale to show that a failed getRecord still clears the record.
    record.record_id = "stale";
    EXPECT_FALSE(store.getRecord(record));
    EXPECT_EQ(record.record_id, "");
    EXPECT_FALSE(store.updateRecharge_resultWithRecordID(1, 0));
    EXPECT_FALSE(store.sendToBackOfLine(1));
    EXPECT_FALSE(store.deleteReceipWithID(1));
}

TEST_F(ReceiptStore, AFailedInsertGivesMinusOne) {
    auto& store = DB_UnComfirmIAPOrderForm::shareInstance();
    ASSERT_EQ(store.insertReceip(bytesOf("r"), "b", "p", 1, "t", "u"), 1);
    {
        SqliteDatabase raw;
        ASSERT_TRUE(raw.open(file()));
        // The trigger aborts every later insert, standing in for a failed write.
        ASSERT_TRUE(raw.execute("CREATE TRIGGER no_more BEFORE INSERT ON receip BEGIN "
                                "SELECT RAISE(ABORT, 'disk full'); END"));
    }
    EXPECT_EQ(store.insertReceip(bytesOf("r2"), "b", "p", 1, "t", "u"), -1);
    IAPReceiptRecord record;
    ASSERT_TRUE(store.getRecord(record));
    EXPECT_EQ(record.receip, bytesOf("r"));
    // The aborted insert left no row: only the first receipt waits.
    EXPECT_FALSE(store.getRecord(record));
}

TEST_F(ReceiptStore, NoConnectionStaysOpenBetweenOperations) {
    auto& store = DB_UnComfirmIAPOrderForm::shareInstance();
    for (int i = 0; i < 5; ++i) store.insertReceip(bytesOf("r"), "b", "p", 1, "t", "u");
    IAPReceiptRecord record;
    store.getRecord(record);
    // With no connection of the store open, the file can be removed and made anew.
    std::filesystem::remove(file());
    // A new file starts the ids again at 1.
    EXPECT_EQ(store.insertReceip(bytesOf("fresh"), "b", "p", 1, "t", "u"), 1);
}

}  // namespace
