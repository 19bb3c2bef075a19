/*
 * Owns one SQLite connection and its open flag. OpenDB opens the path the subclass names and keeps
 * the connection only when the subclass's table setup succeeds.
 */
#include "Common/DB_Base.h"

DB_Base::~DB_Base() {
    CloseDB();
}

std::string DB_Base::databasePath() const {
    return {};
}

bool DB_Base::createDateBase() {
    return false;
}

bool DB_Base::OpenDB() {
    // Closing first lets OpenDB serve to reopen on a different path.
    CloseDB();
    const std::string path = databasePath();
    if (path.empty() || !db_.open(path)) return false;
    open_ = createDateBase();
    if (open_) {
        openedPath_ = path;
    } else {
        db_.close();
    }
    return open_;
}

void DB_Base::CloseDB() {
    open_ = false;
    openedPath_.clear();
    db_.close();
}
