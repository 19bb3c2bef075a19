/*
 * Stores system messages in a SQLite table of their own, through one per-process instance guarded
 * by a recursive mutex. Each public call takes the mutex and opens the file on demand, reopening
 * it when the documents path has changed. On any SQL failure the call logs and closes the
 * connection, so the next call reopens it. Opening runs CreateTables, which creates the table,
 * accepts it as it is, or migrates an older layout. Inserts skip server ids already stored and
 * trim the oldest rows; text and title are escaped when stored and unescaped when read.
 */
#include "Common/DB_SystemMessage.h"

#include "LogicLayer/source/SqliteTransaction.h"
#include "LogicLayer/source/StoredTextCoding.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Sandbox.h"

#include <array>
#include <set>

namespace {

constexpr char kDB_SystemMessageLogTag[] = "DB_SystemMessage";
constexpr char kDB_SystemMessageTable[] = "message";
constexpr char kOldTable[] = "message_old_layout";

// msg_IsRead holds the text 'NO' or 'YES', and msg_Type 1 marks a system message (see
// kSelectSystem).
constexpr char kDB_SystemMessageCreateTable[] =
    "CREATE TABLE IF NOT EXISTS message([msg_id] integer PRIMARY KEY ASC AUTOINCREMENT "
    "DEFAULT 1,[msg_text] varchar(1000),[msg_time] varchar(25),[msg_IsRead] varchar(10),"
    "[msg_title] varchar(1000),[msg_msgId] integer,[msg_Type] integer)";

// The columns of the current layout, in table order.
constexpr std::array<const char*, 7> kColumns = {"msg_id",    "msg_text",  "msg_time",
                                                 "msg_IsRead", "msg_title", "msg_msgId",
                                                 "msg_Type"};

constexpr char kSelectAll[] =
    "SELECT msg_id,msg_text,msg_time,msg_IsRead,msg_title,msg_msgId,msg_Type FROM message "
    "ORDER BY msg_id DESC";
constexpr char kSelectSystem[] =
    "SELECT msg_id,msg_text,msg_time,msg_IsRead,msg_title,msg_msgId,msg_Type FROM message "
    "WHERE msg_Type = 1 ORDER BY msg_id ASC";
// ?1 is the server's message id; any row returned means the message is already stored.
constexpr char kFindServerId[] = "SELECT 1 FROM message WHERE msg_msgId = ?1 LIMIT 1";
constexpr char kCount[] = "SELECT count(*) FROM message";
// Deletes the ?1 rows with the smallest local ids, which are the oldest inserted.
constexpr char kDeleteOldest[] =
    "DELETE FROM message WHERE msg_id IN (SELECT msg_id FROM message ORDER BY msg_id ASC "
    "LIMIT ?1)";
// A new row always starts unread ('NO'); msg_id comes from AUTOINCREMENT.
constexpr char kDB_SystemMessageInsert[] =
    "INSERT INTO message(msg_text,msg_time,msg_IsRead,msg_title,msg_msgId,msg_Type) "
    "VALUES(?1,?2,'NO',?3,?4,?5)";
constexpr char kCountUnread[] = "SELECT count(*) FROM message WHERE msg_IsRead = 'NO'";
constexpr char kMarkRead[] = "UPDATE message SET msg_IsRead = 'YES' WHERE msg_id = ?1";
constexpr char kDeleteOne[] = "DELETE FROM message WHERE msg_id = ?1";
constexpr char kDeleteAll[] = "DELETE FROM message";

platform::Logger& systemMessageLogger() {
    return platform::Logger::shared();
}

}  // namespace

DB_SystemMessage& DB_SystemMessage::instance() {
    static DB_SystemMessage shared;
    return shared;
}

// Only closes the connection; the next call reopens it through ensureOpenLocked.
void DB_SystemMessage::resetInstance() {
    DB_SystemMessage& shared = instance();
    std::lock_guard<std::recursive_mutex> guard(shared.mutex_);
    shared.CloseDB();
}

// A non-empty file fixes the path; an empty one makes the path follow the current sandbox's
// documents folder.
DB_SystemMessage::DB_SystemMessage(std::filesystem::path file) : fixedFile_(std::move(file)) {}

DB_SystemMessage::~DB_SystemMessage() = default;

std::string DB_SystemMessage::databasePath() const {
    if (!fixedFile_.empty()) return fixedFile_.string();
    return (platform::Sandbox::current().documents() / kFileName).string();
}

bool DB_SystemMessage::createDateBase() {
    return CreateTables();
}

bool DB_SystemMessage::CreateTables() {
    // The mutex is recursive because OpenDB calls this while a public method already holds it.
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    SqliteDatabase& db = database();
    if (db.tableExists(kDB_SystemMessageTable)) {
        const std::set<std::string> present = db.tableColumns(kDB_SystemMessageTable);
        bool complete = true;
        // A table with all seven columns, extra columns or not, is used as it is.
        for (const char* column : kColumns) complete = complete && present.count(column) > 0;
        if (complete) return true;
        if (migrateOldLayoutLocked()) return true;
        systemMessageLogger().warning(kDB_SystemMessageLogTag, "cannot bring the message table up to date: " +
                                      db.lastErrorMessage());
        db.close();
        return false;
    }
    if (db.execute(kDB_SystemMessageCreateTable)) return true;
    systemMessageLogger().warning(kDB_SystemMessageLogTag, "create table failed: " + db.lastErrorMessage());
    db.close();
    return false;
}

// An older client's table lacks some of the columns. It is rebuilt in the current layout
// with every row copied across (in its order, with its local id when it had one); messages
// without a type were system messages and become type 1, messages without a read flag count
// as read. All or nothing: a failure leaves the old table as it was.
bool DB_SystemMessage::migrateOldLayoutLocked() {
    SqliteDatabase& db = database();
    // shared lists, in table order, the current columns the old table has; only those columns are
    // copied.
    const std::set<std::string> present = db.tableColumns(kDB_SystemMessageTable);
    std::string shared;
    for (const char* column : kColumns) {
        if (present.count(column) == 0) continue;
        if (!shared.empty()) shared += ",";
        shared += column;
    }
    systemMessageLogger().info(kDB_SystemMessageLogTag, "migrating the message table of an older layout");

    SqliteTransaction transaction(db);
    if (!transaction.began()) return false;
    if (!db.execute(std::string("ALTER TABLE ") + kDB_SystemMessageTable + " RENAME TO " + kOldTable)) return false;
    if (!db.execute(kDB_SystemMessageCreateTable)) return false;
    if (!shared.empty()) {
        // Column names come from our own list above, never from outside.
        const std::string copy = std::string("INSERT INTO message(") + shared + ") SELECT " +
                                 shared + " FROM " + kOldTable + " ORDER BY rowid ASC";
        if (!db.execute(copy)) return false;
    }
    // Runs only when the column was missing, so every copied row has NULL in it.
    if (present.count("msg_Type") == 0 &&
        !db.execute("UPDATE message SET msg_Type = 1 WHERE msg_Type IS NULL")) {
        return false;
    }
    if (present.count("msg_IsRead") == 0 &&
        !db.execute("UPDATE message SET msg_IsRead = 'YES' WHERE msg_IsRead IS NULL")) {
        return false;
    }
    if (!db.execute(std::string("DROP TABLE ") + kOldTable)) return false;
    return transaction.commit();
}

bool DB_SystemMessage::CloseDataBase() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    CloseDB();
    return true;
}

bool DB_SystemMessage::ensureOpenLocked() {
    // The shared store follows the sandbox it is used in, so a reopened sandbox gets its file.
    if (isOpen() && openedPath() == databasePath()) return true;
    return OpenDB();
}

// Reads the error message before CloseDB drops the connection it comes from.
void DB_SystemMessage::closeAfterFailureLocked(std::string_view what) {
    systemMessageLogger().warning(kDB_SystemMessageLogTag, std::string(what) + " failed: " + database().lastErrorMessage());
    CloseDB();
}

// Returns false only for a bind or step error; found is written only on success.
bool DB_SystemMessage::queryMsgIdLocked(std::string_view msgId, bool& found) {
    SqliteStatement statement = database().prepare(kFindServerId);
    if (!statement.bind(1, msgId)) return false;
    const auto step = statement.step();
    if (step == SqliteStatement::StepResult::Error) return false;
    found = step == SqliteStatement::StepResult::Row;
    return true;
}

// The duplicate check, count, trim and insert run in one transaction, so the id check and the row
// limit hold together. With N = kMaxMessages and N rows stored, N - (N - 1) = 1 oldest row is
// deleted and the insert brings the count back to N.
bool DB_SystemMessage::insertData(std::string_view text, std::string_view time,
                                  std::string_view title, std::string_view msgId,
                                  std::string_view msgType) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!ensureOpenLocked()) return false;
    SqliteDatabase& db = database();

    SqliteTransaction transaction(db);
    if (!transaction.began()) {
        closeAfterFailureLocked("insertData begin");
        return false;
    }
    bool alreadyStored = false;
    if (!queryMsgIdLocked(msgId, alreadyStored)) {
        closeAfterFailureLocked("insertData lookup");
        return false;
    }
    // A duplicate returns false with the connection left open; nothing has been written.
    if (alreadyStored) return false;

    SqliteStatement count = db.prepare(kCount);
    if (count.step() != SqliteStatement::StepResult::Row) {
        closeAfterFailureLocked("insertData count");
        return false;
    }
    const std::int64_t stored = count.columnInt(0);
    // Releases the count statement before the delete and the insert run.
    count = SqliteStatement();
    if (stored >= kMaxMessages && !db.execute(kDeleteOldest, stored - (kMaxMessages - 1))) {
        closeAfterFailureLocked("insertData trim");
        return false;
    }
    // Text and title are stored escaped and readMessagesLocked unescapes them; time, id and type
    // are bound as given.
    if (!db.execute(kDB_SystemMessageInsert, escapeStoredText(text), time, escapeStoredText(title), msgId,
                    msgType) ||
        !transaction.commit()) {
        // Reached when the insert or the commit fails; the rollback also undoes the trim.
        transaction.rollback();
        closeAfterFailureLocked("insertData");
        return false;
    }
    return true;
}

// Reads the seven columns in the SELECT's order; every value, ids and type included, is read as
// text.
std::optional<std::vector<SystemMessageRecord>> DB_SystemMessage::readMessagesLocked(
    const char* sql) {
    if (!ensureOpenLocked()) return std::nullopt;
    SqliteStatement statement = database().prepare(sql);
    if (!statement.valid()) {
        closeAfterFailureLocked("read messages");
        return std::nullopt;
    }
    std::vector<SystemMessageRecord> messages;
    for (;;) {
        const auto step = statement.step();
        if (step == SqliteStatement::StepResult::Done) break;
        if (step == SqliteStatement::StepResult::Error) {
            // The statement is released before the connection is closed.
            statement = SqliteStatement();
            closeAfterFailureLocked("read messages");
            return std::nullopt;
        }
        SystemMessageRecord record;
        record.msg_id = statement.columnText(0);
        record.msg_text = unescapeStoredText(statement.columnText(1));
        record.msg_time = statement.columnText(2);
        record.msg_IsRead = statement.columnText(3);
        record.msg_title = unescapeStoredText(statement.columnText(4));
        record.msg_msgId = statement.columnText(5);
        record.msg_msgType = statement.columnText(6);
        messages.push_back(std::move(record));
    }
    return messages;
}

// Every message, newest first by local id.
std::optional<std::vector<SystemMessageRecord>> DB_SystemMessage::getAllData() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return readMessagesLocked(kSelectAll);
}

// Type 1 messages only, oldest first.
std::optional<std::vector<SystemMessageRecord>> DB_SystemMessage::getAllSystemMessageData() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return readMessagesLocked(kSelectSystem);
}

// 0 both when nothing is unread and when the query fails; a failure also closes the connection.
int DB_SystemMessage::unreadMessage() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!ensureOpenLocked()) return 0;
    SqliteStatement statement = database().prepare(kCountUnread);
    if (statement.step() != SqliteStatement::StepResult::Row) {
        statement = SqliteStatement();
        closeAfterFailureLocked("unreadMessage");
        return 0;
    }
    return static_cast<int>(statement.columnInt(0));
}

// localId is a row's msg_id; an id that matches no row still counts as success.
bool DB_SystemMessage::updateData(std::string_view localId) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!ensureOpenLocked()) return false;
    if (database().execute(kMarkRead, localId)) return true;
    closeAfterFailureLocked("updateData");
    return false;
}

bool DB_SystemMessage::deleteData(std::string_view localId) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!ensureOpenLocked()) return false;
    if (database().execute(kDeleteOne, localId)) return true;
    closeAfterFailureLocked("deleteData");
    return false;
}

bool DB_SystemMessage::deleteAllData() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!ensureOpenLocked()) return false;
    if (database().execute(kDeleteAll)) return true;
    closeAfterFailureLocked("deleteAllData");
    return false;
}

// false both when the id is not stored and on a failure; a failure also closes the connection.
bool DB_SystemMessage::queryMsgId(std::string_view msgId) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    if (!ensureOpenLocked()) return false;
    bool found = false;
    if (queryMsgIdLocked(msgId, found)) return found;
    closeAfterFailureLocked("queryMsgId");
    return false;
}
