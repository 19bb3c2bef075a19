#pragma once
// Base of a small local store kept in a SQLite file of its own: open the file the subclass
// names, let the subclass create (or bring up to date) its table, close.
#include "LogicLayer/source/SqliteDatabase.h"

#include <string>

class DB_Base {
public:
    DB_Base() = default;
    virtual ~DB_Base();
    DB_Base(const DB_Base&) = delete;
    DB_Base& operator=(const DB_Base&) = delete;

    // The file path; empty unless a subclass names one (and an empty path never opens).
    virtual std::string databasePath() const;
    // Creates the subclass's table; false unless a subclass says otherwise.
    virtual bool createDateBase();
    // Opens databasePath() and creates the table; the result becomes the open flag. A failure
    // leaves the connection closed.
    bool OpenDB();
    void CloseDB();
    bool isOpen() const { return open_; }

protected:
    SqliteDatabase& database() { return db_; }
    // The path the connection was opened on (empty when closed).
    const std::string& openedPath() const { return openedPath_; }

private:
    SqliteDatabase db_;
    bool open_ = false;
    std::string openedPath_;
};
