/*
 * Each transaction that began ends in one COMMIT or ROLLBACK, tracked by active_.
 */
#include "LogicLayer/source/SqliteTransaction.h"

SqliteTransaction::SqliteTransaction(SqliteDatabase& db) : db_(db) {
    active_ = db_.execute("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    rollback();
}

bool SqliteTransaction::commit() {
    if (!active_) return false;
    // Cleared before COMMIT so the destructor never ends the transaction a second time; a failed
    // COMMIT is rolled back here instead.
    active_ = false;
    if (db_.execute("COMMIT")) return true;
    db_.execute("ROLLBACK");
    return false;
}

void SqliteTransaction::rollback() {
    if (!active_) return;
    active_ = false;
    db_.execute("ROLLBACK");
}
