#pragma once
// A write transaction that rolls back unless committed, so a store that must change several
// rows together (trim and insert, pick and mark) never leaves half of it behind.
#include "LogicLayer/source/SqliteDatabase.h"

class SqliteTransaction {
public:
    // BEGIN IMMEDIATE: takes the write lock at once, so two connections cannot both read the
    // same row as free and then both claim it.
    explicit SqliteTransaction(SqliteDatabase& db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    bool began() const { return active_; }
    bool commit();
    void rollback();

private:
    SqliteDatabase& db_;
    bool active_ = false;
};
