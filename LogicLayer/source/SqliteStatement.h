#pragma once
// One prepared SQLite statement. Outside values only ever reach SQL through bind(), never by
// pasting them into the statement text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3_stmt;

class SqliteStatement {
public:
    using Bytes = std::vector<std::uint8_t>;
    enum class StepResult { Row, Done, Error };

    SqliteStatement() = default;
    explicit SqliteStatement(sqlite3_stmt* statement) : statement_(statement) {}
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // False when preparing failed; every other call then fails too.
    bool valid() const { return statement_ != nullptr; }

    // Parameters count from 1, as in SQLite. Texts are bound as UTF-8, copied.
    bool bind(int index, std::string_view text);
    bool bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    bool bind(int index, const char* text) { return bind(index, std::string_view(text ? text : "")); }
    bool bind(int index, std::int64_t value);
    bool bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    // Bytes go in as a blob of exactly their size (an empty blob, not NULL, for no bytes).
    bool bind(int index, const Bytes& bytes);
    bool bind(int index, std::nullptr_t);

    StepResult step();
    // Steps until the statement is done; false on the first error or when it returns rows.
    bool runToEnd();

    int columnCount() const;
    bool columnIsNull(int column) const;
    // Column readers of the current row. NULL reads as the empty text, 0 and no bytes.
    std::string columnText(int column) const;
    std::int64_t columnInt(int column) const;
    Bytes columnBlob(int column) const;
    std::string columnName(int column) const;

private:
    sqlite3_stmt* statement_ = nullptr;
};
