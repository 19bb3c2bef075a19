#pragma once
// The address book's SQLite file: its tables, a consistent read of everything, and one
// transaction that writes a handle's changes. Every outside value goes through bound
// parameters of prepared statements. A change counter in the file rises with each save, so
// handles tell a real change from their own reads.
#include "platform/addressbook/AddressBookRecords.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace platform {

class AddressBookFile {
public:
    struct Snapshot {
        std::vector<Person> people;  // ascending record id
        std::vector<Group> groups;   // ascending record id
        std::int64_t changeCount = 0;
    };

    // What one save writes. Added records get their ids only when the transaction commits.
    struct Changes {
        std::vector<Person*> addedPeople;
        std::vector<const Person*> changedPeople;
        std::vector<RecordId> removedPeople;
        std::vector<Group*> addedGroups;
        std::vector<const Group*> changedGroups;
        std::vector<RecordId> removedGroups;
    };

    // Opens (creating folder, file and tables when missing); nullptr when that fails.
    static std::unique_ptr<AddressBookFile> open(const std::filesystem::path& path);
    ~AddressBookFile();
    AddressBookFile(const AddressBookFile&) = delete;
    AddressBookFile& operator=(const AddressBookFile&) = delete;

    std::optional<Snapshot> read();
    // The new change count, or nullopt when nothing was written (rolled back). Ids of added
    // records are set on success only.
    std::optional<std::int64_t> write(const Changes& changes);
    // SQLite's data_version of this connection: it changes when another connection commits.
    std::int64_t dataVersion();
    std::optional<std::int64_t> changeCount();

private:
    explicit AddressBookFile(sqlite3* db) : db_(db) {}
    bool execute(const char* sql);
    bool createTables();
    bool writePerson(const Person& person, std::optional<RecordId>& assignedId);
    bool updatePerson(const Person& person);
    bool writeValues(RecordId id, const Person& person);
    bool writeGroup(const Group& group, std::optional<RecordId>& assignedId);
    bool updateGroup(const Group& group);
    bool writeMembers(RecordId groupId, const Group& group);
    bool removeRecord(const char* sql, RecordId id);

    sqlite3* db_;
};

} // namespace platform
