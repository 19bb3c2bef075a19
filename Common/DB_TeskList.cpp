/*
 * Every member answers as if no service list exists: queries return false, an empty path or
 * nullopt, and the update members do nothing, so nothing is read from or written to disk.
 */
#include "Common/DB_TeskList.h"

DB_TeskList& DB_TeskList::instance() {
    // The constructor is private, so this function-local static is the only instance.
    static DB_TeskList shared;
    return shared;
}

bool DB_TeskList::isTeskUser(std::string_view) const {
    return false;
}

bool DB_TeskList::isNeedUpdateTeskList() const {
    return false;
}

void DB_TeskList::updateTeskListFromServer() {}

std::optional<std::vector<std::string>> DB_TeskList::getTeskPhoneNumber() const {
    return std::nullopt;
}

std::optional<std::vector<std::string>> DB_TeskList::GetAllPhoneNumber() const {
    return std::nullopt;
}

void DB_TeskList::addTeskUserToDB(const platform::Value&) {}

void DB_TeskList::updateLatestTime() {}

void DB_TeskList::deleteAllData() {}

bool DB_TeskList::saveTeskList() {
    return false;
}

bool DB_TeskList::insertOnePhoneNumber(std::string_view) {
    return false;
}

bool DB_TeskList::queryOnePhoneNum(std::string_view) const {
    return false;
}

// The empty path matches createDateBase failing: there is no file behind this store.
std::string DB_TeskList::databasePath() const {
    return {};
}

bool DB_TeskList::createDateBase() {
    return false;
}
