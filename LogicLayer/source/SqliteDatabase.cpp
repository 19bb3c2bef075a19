/*
 * Wraps one sqlite3 handle. openHandle is the single place a handle is made and configured, and
 * open() adds the damage check and the schema probe on top. Every query goes through prepare(),
 * which hands back a SqliteStatement owning the prepared statement. A closed database yields
 * invalid statements, zero counters and a fixed error, so callers can check results instead of the
 * handle.
 */
#include "LogicLayer/source/SqliteDatabase.h"

#include "platform/foundation/DamagedDatabase.h"

#include <sqlite3.h>

namespace {
// Several connections may share one file (the call log); a writer waits this long for another
// connection's lock instead of failing at once.
constexpr int kBusyTimeoutMs = 5000;
// Tag under which a damaged file is set aside.
constexpr char kSqliteDatabaseLogTag[] = "database";
}  // namespace

SqliteDatabase::~SqliteDatabase() {
    close();
}

bool SqliteDatabase::openHandle(const std::filesystem::path& file, int flags) {
    // Any earlier handle is released first, so reopening never leaks one.
    close();
    if (file.empty()) return false;
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite may hand back a handle even when opening fails; it must still be closed.
        if (handle) sqlite3_close(handle);
        return false;
    }
    db_ = handle;
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // With extended codes off, lastErrorCode reports primary result codes such as SQLITE_BUSY.
    sqlite3_extended_result_codes(db_, 0);
    return true;
}

bool SqliteDatabase::open(const std::filesystem::path& file) {
    // Cleared first so damagedCopy() describes only this open.
    damagedCopy_.clear();
    if (!openHandle(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) return false;
    if (const auto why = platform::DamagedDatabase::damage(db_)) {
        close();
        // The damaged file is moved away before reopening, so the second open creates a fresh,
        // empty database at the same path. When the file cannot be moved, open fails with the
        // handle closed.
        auto kept = platform::DamagedDatabase::setAside(kSqliteDatabaseLogTag, file, *why);
        if (!kept) return false;
        damagedCopy_ = std::move(*kept);
        if (!openHandle(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) return false;
    }
    // SQLite opens lazily; reading the schema proves the file is a usable database.
    SqliteStatement probe = prepare("SELECT count(*) FROM sqlite_master");
    if (!probe.valid() || probe.step() != SqliteStatement::StepResult::Row) {
        close();
        return false;
    }
    return true;
}

bool SqliteDatabase::openReadOnly(const std::filesystem::path& file) {
    return openHandle(file, SQLITE_OPEN_READONLY);
}

void SqliteDatabase::close() {
    if (db_) {
        // close_v2 defers the real close until statements still alive are finalized.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

SqliteStatement SqliteDatabase::prepare(std::string_view sql) {
    if (!db_) return SqliteStatement();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        if (statement) sqlite3_finalize(statement);
        return SqliteStatement();
    }
    return SqliteStatement(statement);
}

std::set<std::string> SqliteDatabase::tableColumns(std::string_view table) {
    std::set<std::string> columns;
    SqliteStatement statement = prepare("SELECT name FROM pragma_table_info(?1)");
    if (!statement.bind(1, table)) return columns;
    while (statement.step() == SqliteStatement::StepResult::Row) {
        columns.insert(statement.columnText(0));
    }
    return columns;
}

bool SqliteDatabase::tableExists(std::string_view table) {
    SqliteStatement statement =
        prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
    return statement.bind(1, table) && statement.step() == SqliteStatement::StepResult::Row;
}

std::int64_t SqliteDatabase::lastInsertRowId() const {
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

int SqliteDatabase::changes() const {
    return db_ ? sqlite3_changes(db_) : 0;
}

int SqliteDatabase::lastErrorCode() const {
    // A closed database reports SQLITE_CANTOPEN and, below, a fixed message.
    return db_ ? sqlite3_errcode(db_) : SQLITE_CANTOPEN;
}

std::string SqliteDatabase::lastErrorMessage() const {
    return db_ ? sqlite3_errmsg(db_) : "database not open";
}
