/*
 * Owns one SQLite connection; the open flag is true only after the file opened and createDateBase
 * succeeded, and any failure closes the connection again.
 */
#include "LogicLayer/source/DB_BaseObject.h"

DB_BaseObject::~DB_BaseObject() {
    CloseDB();
}

bool DB_BaseObject::OpenDB(const std::filesystem::path& path) {
    CloseDB();
    if (!db_.open(path)) return false;
    open_ = createDateBase();
    if (!open_) db_.close();
    return open_;
}

// The base always answers false, so OpenDB succeeds only for a subclass that overrides this.
bool DB_BaseObject::createDateBase() {
    return false;
}

std::string DB_BaseObject::databasePath() const {
    return {};
}

void DB_BaseObject::CloseDB() {
    open_ = false;
    db_.close();
}
