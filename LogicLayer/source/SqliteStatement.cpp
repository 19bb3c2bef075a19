/*
 * Owns one sqlite3_stmt and finalizes it when destroyed or overwritten. A move hands the pointer
 * over and leaves the source invalid, so only one object ever finalizes it. Every method checks
 * the pointer first, so an invalid statement fails its binds and steps and reads as empty columns.
 * Binds pass SQLITE_TRANSIENT, so SQLite copies the data and the caller's buffers need not outlive
 * the call.
 */
#include "LogicLayer/source/SqliteStatement.h"

#include <sqlite3.h>

#include <utility>

SqliteStatement::~SqliteStatement() {
    if (statement_) sqlite3_finalize(statement_);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    // Self-move is a no-op; without this check the statement would be finalized and then kept.
    if (this != &other) {
        if (statement_) sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

bool SqliteStatement::bind(int index, std::string_view text) {
    if (!statement_) return false;
    // A non-null pointer even for the empty text, so the value is '' and not NULL.
    static const char empty = '\0';
    const char* data = text.empty() ? &empty : text.data();
    return sqlite3_bind_text64(statement_, index, data, text.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8) == SQLITE_OK;
}

bool SqliteStatement::bind(int index, std::int64_t value) {
    if (!statement_) return false;
    return sqlite3_bind_int64(statement_, index, value) == SQLITE_OK;
}

bool SqliteStatement::bind(int index, const Bytes& bytes) {
    if (!statement_) return false;
    if (bytes.empty()) return sqlite3_bind_zeroblob(statement_, index, 0) == SQLITE_OK;
    return sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT) ==
           SQLITE_OK;
}

bool SqliteStatement::bind(int index, std::nullptr_t) {
    if (!statement_) return false;
    return sqlite3_bind_null(statement_, index) == SQLITE_OK;
}

SqliteStatement::StepResult SqliteStatement::step() {
    if (!statement_) return StepResult::Error;
    // SQLITE_BUSY, constraint failures and every other code collapse into Error; the database's
    // lastErrorCode tells them apart.
    switch (sqlite3_step(statement_)) {
        case SQLITE_ROW:
            return StepResult::Row;
        case SQLITE_DONE:
            return StepResult::Done;
        default:
            return StepResult::Error;
    }
}

bool SqliteStatement::runToEnd() {
    return step() == StepResult::Done;
}

int SqliteStatement::columnCount() const {
    return statement_ ? sqlite3_column_count(statement_) : 0;
}

bool SqliteStatement::columnIsNull(int column) const {
    return !statement_ || sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::string SqliteStatement::columnText(int column) const {
    if (!statement_) return {};
    // The text pointer is fetched before its size, the order SQLite needs for the byte count to
    // match the converted text.
    const unsigned char* text = sqlite3_column_text(statement_, column);
    if (!text) return {};
    // Copying by byte count keeps embedded NUL bytes, which a plain C-string copy would cut off.
    const int size = sqlite3_column_bytes(statement_, column);
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

std::int64_t SqliteStatement::columnInt(int column) const {
    return statement_ ? sqlite3_column_int64(statement_, column) : 0;
}

SqliteStatement::Bytes SqliteStatement::columnBlob(int column) const {
    if (!statement_) return {};
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    // An empty blob may come back as a null pointer, so both checks end in no bytes.
    if (!data || size <= 0) return {};
    const auto* begin = static_cast<const std::uint8_t*>(data);
    return Bytes(begin, begin + size);
}

std::string SqliteStatement::columnName(int column) const {
    if (!statement_) return {};
    const char* name = sqlite3_column_name(statement_, column);
    return name ? name : "";
}
