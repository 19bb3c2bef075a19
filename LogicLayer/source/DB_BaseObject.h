#pragma once
// Base of a store kept in a SQLite file given by path: opens the file, lets the subclass
// create its table, closes. The open flag is set only when both worked.
#include "LogicLayer/source/SqliteDatabase.h"

#include <filesystem>
#include <string>

class DB_BaseObject {
public:
    DB_BaseObject() = default;
    virtual ~DB_BaseObject();
    DB_BaseObject(const DB_BaseObject&) = delete;
    DB_BaseObject& operator=(const DB_BaseObject&) = delete;

    // Opens the database at the path and creates the table; false (and closed) when either
    // fails.
    bool OpenDB(const std::filesystem::path& path);
    // Creates the subclass's table; the base has none.
    virtual bool createDateBase();
    virtual std::string databasePath() const;
    void CloseDB();
    bool isOpen() const { return open_; }

protected:
    SqliteDatabase& database() { return db_; }

private:
    SqliteDatabase db_;
    bool open_ = false;
};
