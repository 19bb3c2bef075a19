/*
 * Stores people, their labelled phone, e-mail and address values, and groups with ordered members
 * in one SQLite file, and converts between those tables and in-memory records. open prepares a
 * handle, setting aside a damaged file and reopening it, then turns on foreign keys and creates
 * the schema. read loads every table inside one transaction into a Snapshot. write applies a
 * Changes set inside one immediate write transaction that rolls back on any early return, so a
 * write that fails at any step leaves the file as it was. The meta table's change_count rises by
 * one with each successful write and is carried in every snapshot.
 */
#include "platform/addressbook/AddressBookFile.h"

#include "platform/foundation/DamagedDatabase.h"
#include "platform/foundation/Logger.h"

#include <sqlite3.h>

#include <algorithm>
#include <system_error>
#include <unordered_map>

namespace platform {
namespace {

// Stored in person_value.property. The numbers are part of the file format, so changing them would
// misread rows already saved.
enum Property { kPhone = 0, kEmail = 1, kAddress = 2 };

// A null handle only comes from sqlite3_open_v2 failing to allocate one, so there is no handle to
// ask for a message.
void logError(const std::string& what, sqlite3* db) {
    Logger::shared().error("addressbook", what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// Run in order inside one transaction by createTables. Every statement is IF NOT EXISTS or OR
// IGNORE, so running it against an existing file changes nothing and keeps its change_count.
constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL)",
    "INSERT OR IGNORE INTO meta (key, value) VALUES ('change_count', 0)",
    "CREATE TABLE IF NOT EXISTS person (id INTEGER PRIMARY KEY AUTOINCREMENT, first_name TEXT,"
    " last_name TEXT, first_phonetic TEXT, last_phonetic TEXT, nickname TEXT, organization TEXT,"
    " department TEXT, job_title TEXT, birthday TEXT, image BLOB, thumbnail BLOB)",
    "CREATE TABLE IF NOT EXISTS person_value (person_id INTEGER NOT NULL REFERENCES person(id)"
    " ON DELETE CASCADE, property INTEGER NOT NULL, position INTEGER NOT NULL, label TEXT NOT NULL,"
    " value TEXT, street TEXT, city TEXT, state TEXT, country TEXT, zip TEXT)",
    "CREATE INDEX IF NOT EXISTS person_value_person ON person_value (person_id)",
    "CREATE TABLE IF NOT EXISTS address_group (id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " name TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS group_member (group_id INTEGER NOT NULL REFERENCES"
    " address_group(id) ON DELETE CASCADE, person_id INTEGER NOT NULL REFERENCES person(id)"
    " ON DELETE CASCADE, position INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS group_member_group ON group_member (group_id)",
    "CREATE INDEX IF NOT EXISTS group_member_person ON group_member (person_id)",
};

// A prepared statement, finalised when it goes out of scope.
struct Statement {
    // On a failed prepare, handle stays null. run and nextRow then report failure and return no
    // rows, which callers detect by testing handle.
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &handle, nullptr) != SQLITE_OK) {
            logError("cannot prepare a statement", db);
            handle = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(handle); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // An engaged optional binds its text, even an empty one; nullopt binds SQL NULL, which
    // optionalText later reads back as nullopt.
    void text(int index, const std::optional<std::string>& value) {
        if (value)
            sqlite3_bind_text(handle, index, value->data(), static_cast<int>(value->size()),
                              SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(handle, index);
    }
    void text(int index, const std::string& value) { text(index, std::optional<std::string>(value)); }
    // An empty vector is stored as NULL, and columnBlob turns NULL back into an empty vector, so
    // "no image" survives a round trip.
    void blob(int index, const std::vector<std::uint8_t>& bytes) {
        if (bytes.empty())
            sqlite3_bind_null(handle, index);
        else
            sqlite3_bind_blob(handle, index, bytes.data(), static_cast<int>(bytes.size()),
                              SQLITE_TRANSIENT);
    }
    void integer(int index, std::int64_t value) { sqlite3_bind_int64(handle, index, value); }
    // One step of a statement that returns no rows, reset for the next use.
    bool run() {
        if (!handle) return false;
        const int result = sqlite3_step(handle);
        sqlite3_reset(handle);
        sqlite3_clear_bindings(handle);
        return result == SQLITE_DONE;
    }
    // Unlike run, this does not reset the statement; the destructor finalises it after the last
    // row.
    bool nextRow() { return handle && sqlite3_step(handle) == SQLITE_ROW; }
    std::optional<std::string> optionalText(int column) const {
        if (sqlite3_column_type(handle, column) == SQLITE_NULL) return std::nullopt;
        return columnText(column);
    }
    // Reads the byte length separately, so text containing NUL bytes is kept whole; NULL becomes
    // an empty string.
    std::string columnText(int column) const {
        const auto* text = sqlite3_column_text(handle, column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(sqlite3_column_bytes(handle, column)))
                    : std::string();
    }
    std::vector<std::uint8_t> columnBlob(int column) const {
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(handle, column));
        return bytes ? std::vector<std::uint8_t>(bytes, bytes + sqlite3_column_bytes(handle, column))
                     : std::vector<std::uint8_t>();
    }
    std::int64_t columnInt(int column) const { return sqlite3_column_int64(handle, column); }

    sqlite3_stmt* handle = nullptr;
};

// Parameter numbers 1 to 11 match both the INSERT in writePerson and the UPDATE in updatePerson;
// the UPDATE adds ?12 for the id.
void bindPersonFields(Statement& statement, const Person& person) {
    statement.text(1, person.firstName);
    statement.text(2, person.lastName);
    statement.text(3, person.firstNamePhonetic);
    statement.text(4, person.lastNamePhonetic);
    statement.text(5, person.nickname);
    statement.text(6, person.organization);
    statement.text(7, person.department);
    statement.text(8, person.jobTitle);
    statement.text(9, person.birthday);
    statement.blob(10, person.imageData);
    statement.blob(11, person.thumbnailData);
}

// Column indexes follow the SELECT in read: column 0 is id, then the same field order as
// bindPersonFields.
Person readPersonRow(const Statement& row) {
    Person person;
    person.recordId = static_cast<RecordId>(row.columnInt(0));
    person.firstName = row.optionalText(1);
    person.lastName = row.optionalText(2);
    person.firstNamePhonetic = row.optionalText(3);
    person.lastNamePhonetic = row.optionalText(4);
    person.nickname = row.optionalText(5);
    person.organization = row.optionalText(6);
    person.department = row.optionalText(7);
    person.jobTitle = row.optionalText(8);
    person.birthday = row.optionalText(9);
    person.imageData = row.columnBlob(10);
    person.thumbnailData = row.columnBlob(11);
    return person;
}

// Expects a row from read's person_value query. Phone and e-mail take their value from column 3,
// addresses take columns 4 to 8. Rows are appended in query order, which sorts by property then
// position, so each list keeps its saved order. An unknown property number is ignored.
void addValueRow(Person& person, const Statement& row) {
    const std::string label = row.columnText(2);
    switch (row.columnInt(1)) {
    case kPhone: person.phones.push_back({label, row.columnText(3)}); break;
    case kEmail: person.emails.push_back({label, row.columnText(3)}); break;
    case kAddress:
        person.addresses.push_back({label, PostalAddress{row.columnText(4), row.columnText(5),
                                                         row.columnText(6), row.columnText(7),
                                                         row.columnText(8)}});
        break;
    default: break;
    }
}

// A write transaction that rolls back unless committed.
class WriteTransaction {
public:
    // IMMEDIATE takes the write lock at BEGIN, so waiting for another writer happens here under
    // the busy timeout rather than at a later statement.
    explicit WriteTransaction(sqlite3* db) : db_(db) {
        begun_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Any early return from the owner rolls back everything written so far.
    ~WriteTransaction() {
        if (begun_ && !committed_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    bool begun() const { return begun_; }
    // A failed COMMIT leaves committed_ false, so the destructor still issues ROLLBACK.
    bool commit() {
        committed_ = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        return committed_;
    }

private:
    sqlite3* db_;
    bool begun_ = false;
    bool committed_ = false;
};

} // namespace

namespace {

// FULLMUTEX opens the connection in serialized mode. sqlite3_open_v2 can hand back a handle even
// on failure, so it is closed here; closing null does nothing.
sqlite3* openHandle(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        logError("cannot open " + path.string(), db);
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

}  // namespace

// The directory error is deliberately caught in error rather than thrown. If the folder cannot be
// made, opening the file fails next and returns nullptr.
std::unique_ptr<AddressBookFile> AddressBookFile::open(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    sqlite3* db = openHandle(path);
    if (db == nullptr) return nullptr;
    // When damage reports a reason, the handle is closed and the file is passed to
    // DamagedDatabase::setAside before a fresh handle opens the same path.
    if (const auto why = DamagedDatabase::damage(db)) {
        sqlite3_close(db);
        if (!DamagedDatabase::setAside("addressbook", path, *why)) return nullptr;
        db = openHandle(path);
        if (db == nullptr) return nullptr;
    }
    std::unique_ptr<AddressBookFile> file(new AddressBookFile(db));
    // Other connections may hold the write lock. Busy calls wait up to 5000 ms before failing.
    sqlite3_busy_timeout(db, 5000);
    // foreign_keys is per connection and off by default. Without it the ON DELETE CASCADE clauses
    // would not remove a person's values and memberships.
    if (!file->execute("PRAGMA foreign_keys = ON") || !file->createTables()) return nullptr;
    return file;
}

AddressBookFile::~AddressBookFile() { sqlite3_close(db_); }

bool AddressBookFile::execute(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    Logger::shared().error("addressbook",
                           std::string(sql) + " failed: " + (message ? message : ""));
    sqlite3_free(message);
    return false;
}

// The journal_mode result is not checked, so a file that cannot switch to WAL still opens.
bool AddressBookFile::createTables() {
    // Readers of the seed tool's writes keep reading while it writes.
    execute("PRAGMA journal_mode = WAL");
    WriteTransaction transaction(db_);
    if (!transaction.begun()) return false;
    for (const char* sql : kSchema)
        if (!execute(sql)) return false;
    return transaction.commit();
}

// One deferred transaction around all the SELECTs makes people, values, groups, members and the
// counter come from the same committed state. ok becomes false if any statement failed to prepare,
// or if the counter row is missing.
std::optional<AddressBookFile::Snapshot> AddressBookFile::read() {
    if (!execute("BEGIN")) return std::nullopt;
    Snapshot snapshot;
    bool ok = true;
    {
        Statement people(db_,
                         "SELECT id, first_name, last_name, first_phonetic, last_phonetic, nickname,"
                         " organization, department, job_title, birthday, image, thumbnail"
                         " FROM person ORDER BY id");
        while (people.nextRow()) snapshot.people.push_back(readPersonRow(people));
        // A null handle means the prepare failed and the loop read nothing, not that the table is
        // empty.
        ok = ok && people.handle;

        // Maps record id to index in snapshot.people, so each value row finds its person in
        // constant time. Values of ids not present are skipped.
        std::unordered_map<RecordId, std::size_t> position;
        for (std::size_t i = 0; i < snapshot.people.size(); ++i)
            position.emplace(snapshot.people[i].recordId, i);
        Statement values(db_,
                         "SELECT person_id, property, label, value, street, city, state, country,"
                         " zip FROM person_value ORDER BY person_id, property, position");
        while (values.nextRow()) {
            auto found = position.find(static_cast<RecordId>(values.columnInt(0)));
            if (found != position.end()) addValueRow(snapshot.people[found->second], values);
        }
        ok = ok && values.handle;

        Statement groups(db_, "SELECT id, name FROM address_group ORDER BY id");
        while (groups.nextRow())
            snapshot.groups.push_back(
                {static_cast<RecordId>(groups.columnInt(0)), groups.columnText(1), {}});
        ok = ok && groups.handle;
        Statement members(db_, "SELECT group_id, person_id FROM group_member"
                               " ORDER BY group_id, position");
        while (members.nextRow()) {
            const auto groupId = static_cast<RecordId>(members.columnInt(0));
            // groups is filled in ascending id order, which lower_bound needs. For example, with
            // ids 2, 5, 9 and groupId 5, it finds index 1; a member row for a missing group 6 is
            // dropped.
            auto group = std::lower_bound(
                snapshot.groups.begin(), snapshot.groups.end(), groupId,
                [](const Group& g, RecordId id) { return g.recordId < id; });
            if (group != snapshot.groups.end() && group->recordId == groupId)
                group->members.push_back(static_cast<RecordId>(members.columnInt(1)));
        }
        ok = ok && members.handle;
        // Read inside the same transaction, so the count belongs to exactly the data above.
        const auto count = changeCount();
        ok = ok && count.has_value();
        snapshot.changeCount = count.value_or(0);
    }
    // Placed after the inner scope, so every statement is finalised before the read transaction
    // ends.
    execute("COMMIT");
    if (!ok) return std::nullopt;
    return snapshot;
}

// Steps run in a fixed order: removals, changed people, added people, changed groups, added
// groups, then the counter. Any failure returns at once and the transaction's destructor rolls
// everything back.
std::optional<std::int64_t> AddressBookFile::write(const Changes& changes) {
    WriteTransaction transaction(db_);
    if (!transaction.begun()) return std::nullopt;
    for (RecordId id : changes.removedPeople)
        if (!removeRecord("DELETE FROM person WHERE id = ?1", id)) return std::nullopt;
    for (RecordId id : changes.removedGroups)
        if (!removeRecord("DELETE FROM address_group WHERE id = ?1", id)) return std::nullopt;
    for (const Person* person : changes.changedPeople)
        if (!updatePerson(*person)) return std::nullopt;
    // New ids are held here and copied into the records only after COMMIT succeeds. A rolled-back
    // write therefore leaves added records at kNoRecordId.
    std::vector<std::optional<RecordId>> personIds(changes.addedPeople.size());
    for (std::size_t i = 0; i < changes.addedPeople.size(); ++i)
        if (!writePerson(*changes.addedPeople[i], personIds[i])) return std::nullopt;
    for (const Group* group : changes.changedGroups)
        if (!updateGroup(*group)) return std::nullopt;
    std::vector<std::optional<RecordId>> groupIds(changes.addedGroups.size());
    for (std::size_t i = 0; i < changes.addedGroups.size(); ++i)
        if (!writeGroup(*changes.addedGroups[i], groupIds[i])) return std::nullopt;
    if (!execute("UPDATE meta SET value = value + 1 WHERE key = 'change_count'"))
        return std::nullopt;
    // Read before COMMIT but after the increment. For example, a counter at 4 yields 5, the value
    // this save produced.
    const auto count = changeCount();
    if (!count || !transaction.commit()) return std::nullopt;
    for (std::size_t i = 0; i < personIds.size(); ++i) changes.addedPeople[i]->recordId = *personIds[i];
    for (std::size_t i = 0; i < groupIds.size(); ++i) changes.addedGroups[i]->recordId = *groupIds[i];
    return count;
}

// Removing an id that no longer exists changes no rows and still counts as success. Cascades
// delete the dependent person_value and group_member rows.
bool AddressBookFile::removeRecord(const char* sql, RecordId id) {
    Statement statement(db_, sql);
    statement.integer(1, id);
    return statement.run();
}

bool AddressBookFile::writePerson(const Person& person, std::optional<RecordId>& assignedId) {
    Statement insert(db_,
                     "INSERT INTO person (first_name, last_name, first_phonetic, last_phonetic,"
                     " nickname, organization, department, job_title, birthday, image, thumbnail)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    bindPersonFields(insert, person);
    if (!insert.run()) return false;
    // last_insert_rowid belongs to this connection, so another connection's inserts cannot change
    // it. AUTOINCREMENT keeps ids from being reused after deletion.
    assignedId = static_cast<RecordId>(sqlite3_last_insert_rowid(db_));
    return writeValues(*assignedId, person);
}

bool AddressBookFile::updatePerson(const Person& person) {
    Statement update(db_,
                     "UPDATE person SET first_name = ?1, last_name = ?2, first_phonetic = ?3,"
                     " last_phonetic = ?4, nickname = ?5, organization = ?6, department = ?7,"
                     " job_title = ?8, birthday = ?9, image = ?10, thumbnail = ?11 WHERE id = ?12");
    bindPersonFields(update, person);
    update.integer(12, person.recordId);
    if (!update.run()) return false;
    // Another handle may have removed the person meanwhile: then there is nothing to update.
    if (sqlite3_changes(db_) == 0) return true;
    // Values are replaced wholesale: every old row for the person is deleted and the current lists
    // are written again with fresh positions.
    Statement clear(db_, "DELETE FROM person_value WHERE person_id = ?1");
    clear.integer(1, person.recordId);
    return clear.run() && writeValues(person.recordId, person);
}

// Positions count from 0 within each property. For example, two phones and one e-mail give (phone,
// 0), (phone, 1) and (email, 0).
bool AddressBookFile::writeValues(RecordId id, const Person& person) {
    Statement insert(db_,
                     "INSERT INTO person_value (person_id, property, position, label, value,"
                     " street, city, state, country, zip)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    auto textValues = [&](Property property, const auto& values) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            insert.integer(1, id);
            insert.integer(2, property);
            insert.integer(3, static_cast<std::int64_t>(i));
            insert.text(4, values[i].label);
            insert.text(5, values[i].value);
            if (!insert.run()) return false;
        }
        return true;
    };
    // Each lambda instance reuses the single insert statement; run clears its bindings after every
    // row.
    if (!textValues(kPhone, person.phones) || !textValues(kEmail, person.emails)) return false;
    for (std::size_t i = 0; i < person.addresses.size(); ++i) {
        const auto& [label, address] = person.addresses[i];
        insert.integer(1, id);
        insert.integer(2, kAddress);
        insert.integer(3, static_cast<std::int64_t>(i));
        insert.text(4, label);
        // Parameter 5 is left unbound for addresses, so their value column is NULL; addValueRow
        // reads addresses only from the street to zip columns.
        insert.text(6, address.street);
        insert.text(7, address.city);
        insert.text(8, address.state);
        insert.text(9, address.country);
        insert.text(10, address.zip);
        if (!insert.run()) return false;
    }
    return true;
}

bool AddressBookFile::writeGroup(const Group& group, std::optional<RecordId>& assignedId) {
    Statement insert(db_, "INSERT INTO address_group (name) VALUES (?1)");
    insert.text(1, group.name);
    if (!insert.run()) return false;
    assignedId = static_cast<RecordId>(sqlite3_last_insert_rowid(db_));
    return writeMembers(*assignedId, group);
}

bool AddressBookFile::updateGroup(const Group& group) {
    Statement update(db_, "UPDATE address_group SET name = ?1 WHERE id = ?2");
    update.text(1, group.name);
    update.integer(2, group.recordId);
    if (!update.run()) return false;
    // Zero changed rows means the group is gone, so its members are not rewritten.
    if (sqlite3_changes(db_) == 0) return true;
    Statement clear(db_, "DELETE FROM group_member WHERE group_id = ?1");
    clear.integer(1, group.recordId);
    return clear.run() && writeMembers(group.recordId, group);
}

bool AddressBookFile::writeMembers(RecordId groupId, const Group& group) {
    // Only people that exist in the file can be members; others are left out.
    Statement insert(db_, "INSERT INTO group_member (group_id, person_id, position)"
                          " SELECT ?1, id, ?3 FROM person WHERE id = ?2");
    for (std::size_t i = 0; i < group.members.size(); ++i) {
        insert.integer(1, groupId);
        insert.integer(2, group.members[i]);
        insert.integer(3, static_cast<std::int64_t>(i));
        if (!insert.run()) return false;
    }
    return true;
}

std::int64_t AddressBookFile::dataVersion() {
    Statement statement(db_, "PRAGMA data_version");
    return statement.nextRow() ? statement.columnInt(0) : -1;
}

std::optional<std::int64_t> AddressBookFile::changeCount() {
    Statement statement(db_, "SELECT value FROM meta WHERE key = 'change_count'");
    // nullopt when the meta row is missing or the statement failed to prepare.
    if (!statement.nextRow()) return std::nullopt;
    return statement.columnInt(0);
}

} // namespace platform
