/*
 * Keeps one user's call log in the SQLite table call_list. Every public operation takes mutex_,
 * then ensureOpenLocked resolves the file (fixed, or the logged-in user's folder for instance())
 * and reopens the connection whenever that file differs from the open one. Any SQL failure logs
 * the database error and closes the connection, so the next operation opens the file afresh.
 * Inserts also post kReloadNotification after the lock is released.
 */
#include "LogicLayer/source/DB_CallContacts.h"

#include "LogicLayer/source/LocalTimeStamp.h"
#include "LogicLayer/source/StoredTextCoding.h"
#include "LogicLayer/source/UserFolder.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

constexpr char kDB_CallContactsLogTag[] = "DB_CallContacts";

// Columns are stored loosely typed; the read query returns them as text, so numbers come back as
// decimal text.
constexpr char kCreateTable[] =
    "CREATE TABLE IF NOT EXISTS call_list([rowid] integer PRIMARY KEY ASC AUTOINCREMENT "
    "DEFAULT 1,[telephone] varchar(50),[create_at] varchar(25),[attribution] vachar(50),"
    "[calltype] integer,[calltime] vachar(50),[call_IsRead] varchar(10),[personId] integer)";
constexpr char kInsert[] =
    "INSERT INTO call_list(telephone,create_at,attribution,calltype,calltime,call_IsRead,"
    "personId) VALUES(?1,?2,?3,?4,?5,?6,?7)";
// Stamps sort as text in time order, so create_at DESC is newest first; rowid DESC orders records
// stamped within the same second by insert order.
constexpr char kSelectAll[] =
    "SELECT telephone,create_at,rowid,attribution,calltype,calltime,personId FROM call_list "
    "ORDER BY create_at DESC, rowid DESC";
constexpr char kDeleteOne[] = "DELETE FROM call_list WHERE rowid = ?1";
constexpr char kDeleteAll[] = "DELETE FROM call_list";
// Only 'NO' rows change, so the changes() count afterwards is the number of records newly marked
// read.
constexpr char kMarkAllRead[] = "UPDATE call_list SET call_IsRead = 'YES' WHERE call_IsRead = 'NO'";
constexpr char kCountUnread[] = "SELECT count(*) FROM call_list WHERE call_IsRead = 'NO'";

platform::Logger& logger() {
    return platform::Logger::shared();
}

}  // namespace

DB_CallContacts::DB_CallContacts(const std::filesystem::path& userFolder)
    : followsCurrentUser_(false) {
    // An empty folder leaves fixedPath_ empty, which makes ensureOpenLocked fail for every
    // operation.
    if (!userFolder.empty()) fixedPath_ = userFolder / kFileName;
    logger().debug(kDB_CallContactsLogTag, "userDataBasePath = " + userFolder.string());
    logger().debug(kDB_CallContactsLogTag, "strPath = " + fixedPath_.string());
}

DB_CallContacts::DB_CallContacts(FollowCurrentUser) : followsCurrentUser_(true) {}

DB_CallContacts::~DB_CallContacts() = default;

DB_CallContacts& DB_CallContacts::instance() {
    // Function-local static: built once on first use, following the logged-in user rather than a
    // fixed folder.
    static DB_CallContacts shared{FollowCurrentUser{}};
    return shared;
}

void DB_CallContacts::resetInstance() {
    DB_CallContacts& shared = instance();
    std::lock_guard<std::mutex> guard(shared.mutex_);
    shared.CloseDB();
    // Clearing openPath_ as well makes the next ensureOpenLocked reopen even if the current user's
    // path is unchanged.
    shared.openPath_.clear();
}

std::filesystem::path DB_CallContacts::strPath() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return resolvePathLocked();
}

std::filesystem::path DB_CallContacts::resolvePathLocked() const {
    if (!followsCurrentUser_) return fixedPath_;
    // Resolved again at every call, so after an account switch the new user's file is chosen; no
    // folder gives an empty path.
    auto folder = UserFolder::ensureForCurrentUser();
    return folder ? *folder / kFileName : std::filesystem::path();
}

std::string DB_CallContacts::databasePath() const {
    return strPath().string();
}

bool DB_CallContacts::createDateBase() {
    if (database().execute(kCreateTable)) return true;
    logger().warning(kDB_CallContactsLogTag, "createDBCallList fail");
    return false;
}

bool DB_CallContacts::ensureOpenLocked() {
    const std::filesystem::path path = resolvePathLocked();
    // Reuses the connection only when it is open on exactly the resolved file; a different path
    // (another user) closes and reopens.
    if (isOpen() && path == openPath_) return true;
    CloseDB();
    openPath_.clear();
    if (path.empty() || !OpenDB(path)) return false;
    openPath_ = path;
    return true;
}

// Closing and forgetting openPath_ forces a fresh open at the next operation instead of reusing a
// connection in an error state.
void DB_CallContacts::closeAfterFailureLocked(std::string_view what) {
    logger().warning(kDB_CallContactsLogTag, std::string(what) + ", err = " + database().lastErrorMessage());
    CloseDB();
    openPath_.clear();
}

bool DB_CallContacts::createCallContactFromAddressString(std::string_view telephone,
                                                         std::string_view attribution,
                                                         int callType, std::string_view callTime,
                                                         int personId) {
    bool stored = false;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Taken under the lock, so two inserts from different threads get stamps in the order they
        // are stored.
        const std::string createdAt = localTimeStampNow();
        if (callType == CallRecordNotPlaced) logger().debug(kDB_CallContactsLogTag, "CALL_TYPE_MISS");
        // Only a call that was not placed counts as unread; every other type is stored already
        // read, so unanswerNumber counts only those.
        const char* isRead = callType == CallRecordNotPlaced ? "NO" : "YES";
        if (ensureOpenLocked()) {
            // Only the location is escaped; getCallContact removes the escapes from that column
            // alone.
            stored = database().execute(kInsert, telephone, createdAt,
                                        escapeStoredText(attribution), callType, callTime,
                                        isRead, personId);
            if (!stored) closeAfterFailureLocked("createCallContactFromAddressString insertUser failed");
        }
    }
    // Outside the lock: observers usually read the log again at once.
    platform::NotificationCenter::defaultCenter().post(kReloadNotification);
    return stored;
}

std::optional<std::vector<CallRecord>> DB_CallContacts::getCallContact() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!ensureOpenLocked()) return std::nullopt;
    // A statement that fails to prepare is treated like any other failure: the connection is
    // closed and the whole read is nullopt.
    SqliteStatement statement = database().prepare(kSelectAll);
    if (!statement.valid()) {
        closeAfterFailureLocked("getCallContact");
        return std::nullopt;
    }
    std::vector<CallRecord> records;
    for (;;) {
        const auto step = statement.step();
        if (step == SqliteStatement::StepResult::Done) break;
        // A step error mid-read drops the rows gathered so far and answers nullopt rather than a
        // partial log.
        if (step == SqliteStatement::StepResult::Error) {
            closeAfterFailureLocked("getCallContact");
            return std::nullopt;
        }
        CallRecord record;
        record.telephone = statement.columnText(0);
        record.create_at = statement.columnText(1);
        // The integer key is read as text; delCallContactFromID(std::string_view) accepts that
        // text back.
        record.rowid = statement.columnText(2);
        record.attribution = unescapeStoredText(statement.columnText(3));
        record.calltype = statement.columnText(4);
        record.calltime = statement.columnText(5);
        record.personId = statement.columnText(6);
        records.push_back(std::move(record));
    }
    return records;
}

bool DB_CallContacts::delCallContactFromID(std::string_view rowid) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Bound as text: a number text matches its row, anything else matches none.
    return executeLocked("delCallContactFromID", kDeleteOne, rowid);
}

bool DB_CallContacts::delCallContactFromID(std::int64_t rowid) {
    std::lock_guard<std::mutex> guard(mutex_);
    return executeLocked("delCallContactFromID", kDeleteOne, rowid);
}

bool DB_CallContacts::delAllCallList() {
    std::lock_guard<std::mutex> guard(mutex_);
    return executeLocked("delAllCallList", kDeleteAll);
}

bool DB_CallContacts::updateCallListData() {
    std::lock_guard<std::mutex> guard(mutex_);
    // The statement can succeed and change nothing; with no unread rows this answers false.
    return executeLocked("UPDATE error", kMarkAllRead) && database().changes() > 0;
}

int DB_CallContacts::unanswerNumber() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!ensureOpenLocked()) return 0;
    SqliteStatement statement = database().prepare(kCountUnread);
    // A prepare failure also lands here, since an invalid statement yields no row; the count query
    // always yields one row when it works.
    if (statement.step() != SqliteStatement::StepResult::Row) {
        closeAfterFailureLocked("unanswerNumber");
        return 0;
    }
    return static_cast<int>(statement.columnInt(0));
}
