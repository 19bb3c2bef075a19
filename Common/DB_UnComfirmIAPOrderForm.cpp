/*
 * Keeps purchase receipts that are not yet confirmed in an SQLite table and serves them as a queue
 * ordered by record id. Every public operation takes the workQueue_ lock, opens the file through
 * EnsureReady, runs its statements and closes the file when its CloseAtEnd guard ends. EnsureReady
 * creates or upgrades the table and puts receipts left in submission back to waiting, once per
 * file for each store. getRecord finds and claims the oldest waiting receipt in one transaction.
 * sendToBackOfLine renumbers a receipt past every id the file has handed out. When the open sets
 * aside a damaged file, each receipt in the kept copy is logged.
 */
#include "Common/DB_UnComfirmIAPOrderForm.h"

#include "LogicLayer/source/SqliteTransaction.h"
#include "LogicLayer/source/UserFolder.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Sandbox.h"

#include <functional>

namespace {

constexpr char kDB_UnComfirmIAPOrderFormLogTag[] = "DB_UnComfirmIAPOrderForm";
constexpr char kDB_UnComfirmIAPOrderFormTable[] = "receip";

// IF NOT EXISTS makes this harmless to run at every open; a table created here already has
// account_id, so CreateTables skips the ALTER.
constexpr char kDB_UnComfirmIAPOrderFormCreateTable[] =
    "CREATE TABLE IF NOT EXISTS receip([record_id] INTEGER PRIMARY KEY ASC AUTOINCREMENT "
    "DEFAULT 1,[brand_id] VARCHAR(100),[product_id] VARCHAR(100),[quantity] INTEGER,"
    "[receip] blob,[transacton_id] VARCHAR(100),[recharge_result] INTEGER,"
    "[account_id] VARCHAR(100))";
// Files of the earlier layout have no account column; their receipts keep an empty account.
constexpr char kAddAccountColumn[] = "ALTER TABLE receip ADD COLUMN account_id VARCHAR(100)";
// A NULL record_id lets AUTOINCREMENT pick the id; recharge_result is fixed at 0, so every new
// receipt starts out waiting; ?1 to ?6 take execute's arguments in order.
constexpr char kDB_UnComfirmIAPOrderFormInsert[] =
    "INSERT INTO receip(record_id,brand_id,product_id,quantity,receip,transacton_id,"
    "recharge_result,account_id) VALUES(NULL,?1,?2,?3,?4,?5,0,?6)";
// The head of the line: only waiting rows, lowest id first, a single row.
constexpr char kOldestWaiting[] =
    "SELECT record_id,receip,brand_id,product_id,quantity,transacton_id,account_id FROM receip "
    "WHERE recharge_result = 0 ORDER BY record_id ASC LIMIT 1";
// The extra recharge_result = 0 condition makes the claim change nothing when the row is no longer
// waiting; getRecord sees this as changes() != 1.
constexpr char kClaim[] =
    "UPDATE receip SET recharge_result = 1 WHERE record_id = ?1 AND recharge_result = 0";
constexpr char kUpdate[] = "UPDATE receip SET recharge_result = ?1 WHERE record_id = ?2";
constexpr char kDelete[] = "DELETE FROM receip WHERE record_id = ?1";
// Past the highest id in use and the highest ever handed out (AUTOINCREMENT's own counter),
// so an id is never given twice, not even after the moved receipt is deleted.
constexpr char kNextRecordID[] =
    "SELECT max(ifnull((SELECT seq FROM sqlite_sequence WHERE name = 'receip'), 0),"
    " ifnull((SELECT max(record_id) FROM receip), 0)) + 1";
// Setting recharge_result to 0 puts a receipt that was handed out back to waiting under its new
// id.
constexpr char kRenumberWaiting[] =
    "UPDATE receip SET record_id = ?1, recharge_result = 0 WHERE record_id = ?2";
// Raising AUTOINCREMENT's counter to the moved id means the next insert gets a higher id and
// cannot reuse it.
constexpr char kRaiseSequence[] = "UPDATE sqlite_sequence SET seq = ?1 WHERE name = 'receip'";
constexpr char kStartSequence[] = "INSERT INTO sqlite_sequence(name, seq) VALUES('receip', ?1)";
// Reads every row of the kept copy, whatever its recharge_result.
constexpr char kWaitingInCopy[] =
    "SELECT record_id,transacton_id,product_id,account_id FROM receip ORDER BY record_id";
// Every receipt left at 1 by a run that ended during a submission goes back to 0.
constexpr char kRecover[] = "UPDATE receip SET recharge_result = 0 WHERE recharge_result = 1";

platform::Logger& orderFormLogger() {
    return platform::Logger::shared();
}

// Closes the database when an operation's body ends, however it ends.
class CloseAtEnd {
public:
    explicit CloseAtEnd(std::function<void()> close) : close_(std::move(close)) {}
    // The copy operations are deleted, so the close runs exactly once, when the single guard is
    // destroyed.
    ~CloseAtEnd() { close_(); }
    CloseAtEnd(const CloseAtEnd&) = delete;
    CloseAtEnd& operator=(const CloseAtEnd&) = delete;

private:
    std::function<void()> close_;
};

}  // namespace

DB_UnComfirmIAPOrderForm& DB_UnComfirmIAPOrderForm::shareInstance() {
    // A function-local static is created once even when several threads ask at the same time.
    static DB_UnComfirmIAPOrderForm shared;
    return shared;
}

// Clearing recoveredFile_ under the lock makes the next EnsureReady run the recovery again.
void DB_UnComfirmIAPOrderForm::resetSharedInstance() {
    DB_UnComfirmIAPOrderForm& shared = shareInstance();
    std::lock_guard<std::mutex> guard(shared.workQueue_);
    shared.CloseDataBase();
    shared.recoveredFile_.clear();
}

DB_UnComfirmIAPOrderForm::DB_UnComfirmIAPOrderForm(std::filesystem::path file)
    : fixedFile_(std::move(file)) {}

std::filesystem::path DB_UnComfirmIAPOrderForm::databasePath() const {
    if (!fixedFile_.empty()) return fixedFile_;
    return platform::Sandbox::current().documents() / kFileName;
}

bool DB_UnComfirmIAPOrderForm::OpenDataBase() {
    // open_ holds the result of the last open; EnsureReady does not reopen while it is true.
    open_ = db_.open(databasePath());
    return open_;
}

bool DB_UnComfirmIAPOrderForm::CreateTables() {
    if (!db_.execute(kDB_UnComfirmIAPOrderFormCreateTable)) return false;
    // Files with the older layout get the account column here; a failed ALTER makes EnsureReady
    // close the file and report failure.
    if (db_.tableColumns(kDB_UnComfirmIAPOrderFormTable).count("account_id") == 0 && !db_.execute(kAddAccountColumn)) {
        return false;
    }
    return true;
}

void DB_UnComfirmIAPOrderForm::CloseDataBase() {
    open_ = false;
    db_.close();
}

bool DB_UnComfirmIAPOrderForm::recoverHandedOutReceipts() {
    const std::filesystem::path file = databasePath();
    // The recovery must not run again for the same file in this run: every operation reopens the
    // file, so a second recovery would put receipts that getRecord handed out in this run back to
    // waiting and hand them out twice.
    if (recoveredFile_ == file) return true;
    if (!db_.execute(kRecover)) return false;
    if (db_.changes() > 0) {
        orderFormLogger().info(kDB_UnComfirmIAPOrderFormLogTag, std::to_string(db_.changes()) +
                                   " receipt(s) left in submission by the last run wait again");
    }
    // Recorded only after success, so a failed recovery is tried again at the next open.
    recoveredFile_ = file;
    return true;
}

namespace {

constexpr char kCountInCopy[] = "SELECT count(*) FROM receip";

// Reading stopped at a damaged page after `read` receipts: the count of the rows, which needs
// no more than the table's pages of pointers, says how many wait and how many of them could
// not be read, rather than pass the read ones for all that wait.
void reportUnreadReceiptsIn(SqliteDatabase& kept, const std::filesystem::path& copy, int read) {
    SqliteStatement counting = kept.prepare(kCountInCopy);
    if (counting.valid() && counting.step() == SqliteStatement::StepResult::Row) {
        const std::int64_t counted = counting.columnInt(0);
        // Taking the larger value keeps the unreadable count from going negative: with 5 read, a
        // count of 3 gives 5 waiting and 0 unreadable, and a count of 8 gives 8 and 3.
        const std::int64_t total = counted < read ? read : counted;
        orderFormLogger().error(kDB_UnComfirmIAPOrderFormLogTag,
                                std::to_string(total) + " receipt(s) wait in " + copy.string() + ", " +
                                    std::to_string(total - read) + " of them cannot be read; they stay in that copy");
        return;
    }
    // The count failed as well, so only a lower bound can be reported.
    orderFormLogger().error(kDB_UnComfirmIAPOrderFormLogTag,
                            "at least " + std::to_string(read) + " receipt(s) wait in " + copy.string() +
                                ", how many more cannot be read; they stay in that copy");
}

// Receipts of a damaged store are paid for and not yet credited: the log names each one that
// the kept copy still shows, so that none is lost without a word.
void reportReceiptsKeptIn(const std::filesystem::path& copy) {
    SqliteDatabase kept;
    SqliteStatement waiting;
    // A failed open leaves waiting unprepared; that case and a failed prepare both end in the one
    // log line below.
    if (kept.openReadOnly(copy)) waiting = kept.prepare(kWaitingInCopy);
    if (!waiting.valid()) {
        orderFormLogger().error(kDB_UnComfirmIAPOrderFormLogTag, "the receipts waiting in " + copy.string() +
                                    " cannot be read (" + kept.lastErrorMessage() +
                                    "); they stay in that copy");
        return;
    }
    int count = 0;
    bool stopped = false;
    for (;;) {
        const SqliteStatement::StepResult step = waiting.step();
        if (step != SqliteStatement::StepResult::Row) {
            // Done is the normal end of the rows; any other result means reading failed partway.
            stopped = step != SqliteStatement::StepResult::Done;
            if (stopped)
                orderFormLogger().error(kDB_UnComfirmIAPOrderFormLogTag, "reading the receipts in " + copy.string() +
                                            " stopped: " + kept.lastErrorMessage());
            break;
        }
        ++count;
        orderFormLogger().error(kDB_UnComfirmIAPOrderFormLogTag, "receipt waiting in " + copy.string() + ": record " +
                                    std::to_string(waiting.columnInt(0)) + ", transaction " +
                                    waiting.columnText(1) + ", product " + waiting.columnText(2) +
                                    ", account " + waiting.columnText(3));
    }
    if (stopped) {
        reportUnreadReceiptsIn(kept, copy, count);
        return;
    }
    orderFormLogger().error(kDB_UnComfirmIAPOrderFormLogTag, std::to_string(count) + " receipt(s) wait in " + copy.string());
}

}  // namespace

bool DB_UnComfirmIAPOrderForm::EnsureReady() {
    if (open_) return true;
    if (!OpenDataBase()) {
        orderFormLogger().warning(kDB_UnComfirmIAPOrderFormLogTag, "cannot open the receipt store");
        return false;
    }
    // A non-empty damagedCopy names the copy kept of a damaged file; its receipts are logged
    // before the table is created in the file now open.
    if (!db_.damagedCopy().empty()) reportReceiptsKeptIn(db_.damagedCopy());
    // Closing on either failure leaves open_ false, so the next operation tries the whole
    // preparation again.
    if (!CreateTables() || !recoverHandedOutReceipts()) {
        orderFormLogger().warning(kDB_UnComfirmIAPOrderFormLogTag, "cannot prepare the receipt table: " + db_.lastErrorMessage());
        CloseDataBase();
        return false;
    }
    return true;
}

std::int64_t DB_UnComfirmIAPOrderForm::insertReceip(const Bytes& receipt,
                                                    std::string_view brandID,
                                                    std::string_view productID, int quantity,
                                                    std::string_view transactionID,
                                                    const std::optional<std::string>& accountID) {
    // The account is resolved before the lock is taken; nullopt falls back to the user id in use
    // now.
    const std::string account = accountID ? *accountID : UserFolder::currentUserId();
    std::lock_guard<std::mutex> guard(workQueue_);
    if (!EnsureReady()) return -1;
    // The guard is made only after EnsureReady succeeds; on failure EnsureReady has already closed
    // the file or never opened it.
    CloseAtEnd closer([this] { CloseDataBase(); });
    if (!db_.execute(kDB_UnComfirmIAPOrderFormInsert, brandID, productID, quantity, receipt, transactionID, account)) {
        orderFormLogger().warning(kDB_UnComfirmIAPOrderFormLogTag, "insert failed: " + db_.lastErrorMessage());
        return -1;
    }
    return db_.lastInsertRowId();
}

bool DB_UnComfirmIAPOrderForm::getRecord(IAPReceiptRecord& record) {
    // The record is emptied first, so every false return below leaves it empty.
    record = IAPReceiptRecord();
    std::lock_guard<std::mutex> guard(workQueue_);
    if (!EnsureReady()) return false;
    CloseAtEnd closer([this] { CloseDataBase(); });

    // Reading and claiming share one transaction, so two stores on the same file cannot claim the
    // same row.
    SqliteTransaction transaction(db_);
    if (!transaction.began()) return false;
    SqliteStatement oldest = db_.prepare(kOldestWaiting);
    // No row means no receipt is waiting, or the read failed.
    if (oldest.step() != SqliteStatement::StepResult::Row) return false;
    const std::int64_t recordID = oldest.columnInt(0);
    IAPReceiptRecord found;
    found.record_id = std::to_string(recordID);
    found.receip = oldest.columnBlob(1);
    found.brand_id = oldest.columnText(2);
    found.productID = oldest.columnText(3);
    found.quantity = std::to_string(oldest.columnInt(4));
    found.transactionID = oldest.columnText(5);
    found.account_id = oldest.columnText(6);
    // The finished SELECT is released before the write and the commit.
    oldest = SqliteStatement();

    if (!db_.execute(kClaim, recordID) || db_.changes() != 1 || !transaction.commit()) {
        orderFormLogger().warning(kDB_UnComfirmIAPOrderFormLogTag, "cannot mark the receipt as in submission");
        return false;
    }
    // The caller's record is filled only after the claim is committed.
    record = std::move(found);
    return true;
}

std::optional<std::int64_t> DB_UnComfirmIAPOrderForm::recordIDForTransaction(std::string_view transactionID) {
    std::lock_guard<std::mutex> guard(workQueue_);
    if (!EnsureReady()) return std::nullopt;
    CloseAtEnd closer([this] { CloseDataBase(); });
    SqliteStatement lookup =
        db_.prepare("SELECT record_id FROM receip WHERE transacton_id = ? ORDER BY record_id LIMIT 1");
    if (!lookup.valid() || !lookup.bind(1, std::string(transactionID))) return std::nullopt;
    if (lookup.step() != SqliteStatement::StepResult::Row) return std::nullopt;
    return lookup.columnInt(0);
}

bool DB_UnComfirmIAPOrderForm::deleteReceipWithID(std::int64_t recordID) {
    std::lock_guard<std::mutex> guard(workQueue_);
    if (!EnsureReady()) return false;
    CloseAtEnd closer([this] { CloseDataBase(); });
    // Success does not depend on a row being removed: a missing id still returns true.
    if (db_.execute(kDelete, recordID)) return true;
    orderFormLogger().warning(kDB_UnComfirmIAPOrderFormLogTag, "delete failed: " + db_.lastErrorMessage());
    return false;
}

bool DB_UnComfirmIAPOrderForm::updateRecharge_resultWithRecordID(std::int64_t recordID,
                                                                 int value) {
    std::lock_guard<std::mutex> guard(workQueue_);
    if (!EnsureReady()) return false;
    CloseAtEnd closer([this] { CloseDataBase(); });
    // The helper expects the caller to hold the lock and to have the file open.
    return private_updateRecharge_resultWithRecordID(recordID, value);
}

bool DB_UnComfirmIAPOrderForm::private_updateRecharge_resultWithRecordID(std::int64_t recordID,
                                                                         int value) {
    if (!db_.execute(kUpdate, value, recordID)) {
        orderFormLogger().warning(kDB_UnComfirmIAPOrderFormLogTag, "update failed: " + db_.lastErrorMessage());
        return false;
    }
    // False when the statement ran but no row has that id.
    return db_.changes() == 1;
}

std::optional<std::int64_t> DB_UnComfirmIAPOrderForm::sendToBackOfLine(std::int64_t recordID) {
    std::lock_guard<std::mutex> guard(workQueue_);
    if (!EnsureReady()) return std::nullopt;
    CloseAtEnd closer([this] { CloseDataBase(); });

    // Logs with the receipt id and the last SQLite error, then yields nullopt for the
    // std::optional return.
    const auto failed = [&] {
        orderFormLogger().warning(kDB_UnComfirmIAPOrderFormLogTag, "cannot move receipt " + std::to_string(recordID) +
                                                                       " back in line: " + db_.lastErrorMessage());
        return std::nullopt;
    };
    SqliteTransaction transaction(db_);
    if (!transaction.began()) return failed();
    SqliteStatement next = db_.prepare(kNextRecordID);
    if (next.step() != SqliteStatement::StepResult::Row) return failed();
    // Example: with seq 9 in sqlite_sequence and a highest record_id of 7, the moved receipt gets
    // id 10.
    const std::int64_t movedID = next.columnInt(0);
    next = SqliteStatement();

    if (!db_.execute(kRenumberWaiting, movedID, recordID)) return failed();
    // Nothing is committed, and no warning is logged, because a missing receipt is not an error.
    if (db_.changes() != 1) return std::nullopt;  // no such receipt: nothing to move
    // With seq raised to 10 in the example, the next insert gets 11.
    if (!db_.execute(kRaiseSequence, movedID)) return failed();
    // Zero changes means sqlite_sequence has no row for receip yet, so one is inserted with the
    // moved id.
    if (db_.changes() == 0 && !db_.execute(kStartSequence, movedID)) return failed();
    if (!transaction.commit()) return failed();
    return movedID;
}
