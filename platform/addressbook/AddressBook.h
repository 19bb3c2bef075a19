#pragma once
// A handle on the device address book (<sandbox>/Library/AddressBook/AddressBook.sqlite).
// A handle reads a snapshot when it is created; its people and groups are shared records the
// caller may change in place, add or remove, and all changes stay in the handle until save()
// writes them in one transaction, or revert() drops them and reads the file again.
// Without address-book access (AddressBookAuthorization) a handle shows no people and saves
// nothing.
//
// Change callbacks: after a save, every other handle's callbacks run once on the main run
// loop. A change by another process (the seed tool) or connection is noticed by a watch on
// the file's folder, kept while a callback is registered: its thread sleeps until the file is
// written, then has the main run loop look at the file's change count, so nothing wakes while
// the address book stays as it is. The handle's own saves do not call its own callbacks.
//
// Every operation may be called from any thread; a record itself is edited by one thread at a
// time (the screens' main thread).
#include "platform/addressbook/AddressBookRecords.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace platform {

class AddressBookFile;
class FileChangeWatch;

class AddressBook : public std::enable_shared_from_this<AddressBook> {
public:
    using ChangeCallback = std::function<void()>;
    using CallbackId = std::uint64_t;

    // A new handle on the sandbox's address book; nullptr when the file cannot be opened.
    static std::shared_ptr<AddressBook> create();
    static std::filesystem::path filePath();
    // The label as this address book shows it (AddressBookLabels::copyLocalizedLabel).
    static std::string copyLocalizedLabel(std::string_view label);

    ~AddressBook();
    AddressBook(const AddressBook&) = delete;
    AddressBook& operator=(const AddressBook&) = delete;

    // All people in ascending record-id order; people added and not yet saved come last.
    std::vector<std::shared_ptr<Person>> people() const;
    std::size_t personCount() const;
    std::shared_ptr<Person> personWithId(RecordId id) const;
    // The person joins the handle; its id is assigned by the next successful save.
    void addPerson(std::shared_ptr<Person> person);
    // Removes the person (also from the handle's groups); false when the handle lacks it.
    bool removePerson(const std::shared_ptr<Person>& person);
    bool removePerson(RecordId id);

    std::vector<std::shared_ptr<Group>> groups() const;
    std::shared_ptr<Group> groupWithId(RecordId id) const;
    void addGroup(std::shared_ptr<Group> group);
    bool removeGroup(RecordId id);

    bool hasUnsavedChanges() const;
    // Writes every change in one transaction; false (nothing written, the changes kept in the
    // handle) without access or when the file refuses the write.
    bool save();
    // Drops the unsaved changes and reads the file again.
    void revert();

    CallbackId registerExternalChangeCallback(ChangeCallback callback);
    void unregisterExternalChangeCallback(CallbackId id);

private:
    AddressBook(std::filesystem::path path, std::unique_ptr<AddressBookFile> file);
    bool ensureLoaded() const;  // mutex_ held; false without access
    bool load() const;          // mutex_ held
    void announceChange(std::int64_t changeCount);
    void checkForOutsideChange();
    void announceReplacement(std::int64_t changeCount);
    // Which file the path names: a file renamed over it has another.
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    static std::optional<FileIdentity> fileIdentityOf(const std::filesystem::path& path);
    std::vector<std::shared_ptr<ChangeCallback>> callbacksToRun(std::int64_t changeCount);

    mutable std::mutex mutex_;
    const std::filesystem::path path_;
    std::unique_ptr<AddressBookFile> file_;
    FileIdentity fileIdentity_;  // of the file file_ has open
    mutable bool loaded_ = false;
    // The handle's records and, for telling what changed, the records as last read or saved.
    mutable std::map<RecordId, std::shared_ptr<Person>> people_;
    mutable std::vector<std::shared_ptr<Person>> addedPeople_;
    mutable std::map<RecordId, Person> savedPeople_;
    mutable std::map<RecordId, std::shared_ptr<Group>> groups_;
    mutable std::vector<std::shared_ptr<Group>> addedGroups_;
    mutable std::map<RecordId, Group> savedGroups_;
    // The file's change count this handle has seen (read, saved or announced) and the
    // connection's data_version when it last looked.
    mutable std::int64_t seenChangeCount_ = 0;
    mutable std::int64_t seenDataVersion_ = -1;

    std::map<CallbackId, std::shared_ptr<ChangeCallback>> callbacks_;
    CallbackId nextCallbackId_ = 1;
    std::unique_ptr<FileChangeWatch> outsideChangeWatch_;
};

} // namespace platform
