#pragma once
// One SQLite connection (RAII). Statements are prepared with placeholders and take their
// values through bind; the statement texts themselves are constants of the calling store.
#include "LogicLayer/source/SqliteStatement.h"

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

struct sqlite3;

class SqliteDatabase {
public:
    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Opens (creating when missing) the database file. False, with the handle closed, when
    // the file cannot be opened; the folder is never created here. A file SQLite reports
    // damaged is moved aside as "<file>.corrupt-<time>" (logged, see damagedCopy()) and a
    // fresh database is made in its place.
    bool open(const std::filesystem::path& file);
    // Opens an existing file for reading only, as it is (no check, nothing created).
    bool openReadOnly(const std::filesystem::path& file);
    // Where the last open() moved a damaged file; empty when it found none.
    const std::filesystem::path& damagedCopy() const { return damagedCopy_; }
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // An invalid statement when the text cannot be prepared (lastError tells why).
    SqliteStatement prepare(std::string_view sql);

    // Prepares the statement, binds the values to ?1, ?2, ... and steps it to its end.
    template <typename... Values>
    bool execute(std::string_view sql, const Values&... values) {
        SqliteStatement statement = prepare(sql);
        if (!statement.valid()) return false;
        int index = 0;
        const bool bound = (statement.bind(++index, values) && ...);
        (void)index;
        return bound && statement.runToEnd();
    }

    // Column names of a table (empty when it does not exist or cannot be read).
    std::set<std::string> tableColumns(std::string_view table);
    bool tableExists(std::string_view table);

    std::int64_t lastInsertRowId() const;
    int changes() const;
    int lastErrorCode() const;
    std::string lastErrorMessage() const;

private:
    bool openHandle(const std::filesystem::path& file, int flags);

    sqlite3* db_ = nullptr;
    std::filesystem::path damagedCopy_;
};
