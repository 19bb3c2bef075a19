/*
 * Keeps one in-memory copy of the address book per handle and writes its edits back in one batch.
 * load() fills people_ and groups_ with shared records, and savedPeople_ and savedGroups_ with
 * value copies. Edits change the shared records; additions wait, without ids, in addedPeople_ and
 * addedGroups_. save() compares records with copies to build the file's change set, then makes the
 * written state the new copies and tells the other handles in the process registry on the main run
 * loop. Writes from elsewhere wake checkForOutsideChange through a folder watch. Callbacks are
 * collected under mutex_ and run after it is released.
 */
#include "platform/addressbook/AddressBook.h"

#include "platform/addressbook/AddressBookAuthorization.h"
#include "platform/addressbook/AddressBookFile.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/foundation/FileChangeWatch.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"

#include <algorithm>

#include <sys/stat.h>

namespace platform {
namespace {

// Every live handle of the process, so that a save can tell the others.
struct HandleRegistry {
    std::mutex mutex;
    // Entries are weak, so the registry never keeps a handle alive. Expired ones are pruned on
    // every add and lookup.
    std::vector<std::weak_ptr<AddressBook>> handles;

    void add(const std::shared_ptr<AddressBook>& handle) {
        std::lock_guard lock(mutex);
        std::erase_if(handles, [](const auto& weak) { return weak.expired(); });
        handles.push_back(handle);
    }
    // It hands out weak pointers, so a handle destroyed before a posted task runs is simply
    // skipped.
    std::vector<std::weak_ptr<AddressBook>> othersThan(const AddressBook* self) {
        std::lock_guard lock(mutex);
        std::erase_if(handles, [](const auto& weak) { return weak.expired(); });
        std::vector<std::weak_ptr<AddressBook>> others;
        for (const auto& weak : handles) {
            auto handle = weak.lock();
            if (handle && handle.get() != self) others.push_back(weak);
        }
        return others;
    }
};

HandleRegistry& registry() {
    static HandleRegistry shared;
    return shared;
}

template <class Record>
void eraseMember(std::vector<std::shared_ptr<Record>>& records, const Record* record) {
    std::erase_if(records, [&](const auto& held) { return held.get() == record; });
}

} // namespace

std::filesystem::path AddressBook::filePath() {
    return Sandbox::current().library() / "AddressBook" / "AddressBook.sqlite";
}

std::string AddressBook::copyLocalizedLabel(std::string_view label) {
    return AddressBookLabels::copyLocalizedLabel(label);
}

std::shared_ptr<AddressBook> AddressBook::create() {
    auto path = filePath();
    auto file = AddressBookFile::open(path);
    if (!file) return nullptr;
    // The constructor is private, so std::make_shared cannot reach it and the handle is built with
    // new.
    std::shared_ptr<AddressBook> handle(new AddressBook(std::move(path), std::move(file)));
    {
        std::lock_guard lock(handle->mutex_);
        // ensureLoaded expects mutex_ held, so the lock is taken even though no other thread can
        // see the handle yet.
        if (!handle->ensureLoaded()) {
            // Without access nothing is read, but changes from now on still count as changes.
            handle->seenDataVersion_ = handle->file_->dataVersion();
            // A file that reports no change count counts as 0.
            handle->seenChangeCount_ = handle->file_->changeCount().value_or(0);
        }
    }
    // Only handles returned by create() join the registry; a file that cannot be opened gives
    // nullptr before this point.
    registry().add(handle);
    return handle;
}

// When stat fails here the identity stays {0, 0}. The first later look that can stat the file then
// sees a different identity and reopens it.
AddressBook::AddressBook(std::filesystem::path path, std::unique_ptr<AddressBookFile> file)
    : path_(std::move(path)), file_(std::move(file)), fileIdentity_(fileIdentityOf(path_).value_or(FileIdentity{})) {}

AddressBook::~AddressBook() = default;

bool AddressBook::ensureLoaded() const {
    // Access is checked on every call. A grant given later makes the next call load, and a revoked
    // grant hides even records already loaded.
    if (!AddressBookAuthorization::isAuthorized()) return false;
    return loaded_ || load();
}

bool AddressBook::load() const {
    // Taken before the read: a commit after this point is seen by the next look, and one
    // already in the snapshot raises no callback since its change count is known.
    seenDataVersion_ = file_->dataVersion();
    auto snapshot = file_->read();
    // A failed read returns before anything is cleared, so earlier records and loaded_ stay as
    // they were.
    if (!snapshot) return false;
    people_.clear();
    savedPeople_.clear();
    for (auto& person : snapshot->people) {
        // The value copy is taken before the record is moved into its shared pointer, so the copy
        // holds the full record.
        savedPeople_.emplace(person.recordId, person);
        people_.emplace(person.recordId, std::make_shared<Person>(std::move(person)));
    }
    groups_.clear();
    savedGroups_.clear();
    for (auto& group : snapshot->groups) {
        savedGroups_.emplace(group.recordId, group);
        groups_.emplace(group.recordId, std::make_shared<Group>(std::move(group)));
    }
    // A reload also drops any additions not yet saved.
    addedPeople_.clear();
    addedGroups_.clear();
    seenChangeCount_ = snapshot->changeCount;
    loaded_ = true;
    return true;
}

std::vector<std::shared_ptr<Person>> AddressBook::people() const {
    std::lock_guard lock(mutex_);
    if (!ensureLoaded()) return {};
    std::vector<std::shared_ptr<Person>> all;
    all.reserve(people_.size() + addedPeople_.size());
    for (const auto& [id, person] : people_) all.push_back(person);
    all.insert(all.end(), addedPeople_.begin(), addedPeople_.end());
    return all;
}

std::size_t AddressBook::personCount() const {
    std::lock_guard lock(mutex_);
    if (!ensureLoaded()) return 0;
    return people_.size() + addedPeople_.size();
}

std::shared_ptr<Person> AddressBook::personWithId(RecordId id) const {
    std::lock_guard lock(mutex_);
    if (!ensureLoaded()) return nullptr;
    // Added people are not found by id, since they have none until a save.
    auto found = people_.find(id);
    return found == people_.end() ? nullptr : found->second;
}

void AddressBook::addPerson(std::shared_ptr<Person> person) {
    if (!person) return;
    std::lock_guard lock(mutex_);
    // The result is ignored: the addition is queued even without access, and hasUnsavedChanges
    // still reports it.
    ensureLoaded();
    // Any id the caller set is overwritten. Adding the same pointer twice queues it twice.
    person->recordId = kNoRecordId;
    addedPeople_.push_back(std::move(person));
}

bool AddressBook::removePerson(const std::shared_ptr<Person>& person) {
    if (!person) return false;
    {
        std::lock_guard lock(mutex_);
        if (!ensureLoaded()) return false;
        // An unsaved addition is just dropped, since it never reached the file.
        auto added = std::find(addedPeople_.begin(), addedPeople_.end(), person);
        if (added != addedPeople_.end()) {
            addedPeople_.erase(added);
            return true;
        }
    }
    // The lock is released first because the id overload takes it again, and std::mutex is not
    // recursive.
    return removePerson(person->recordId);
}

bool AddressBook::removePerson(RecordId id) {
    std::lock_guard lock(mutex_);
    if (!ensureLoaded() || people_.erase(id) == 0) return false;
    // The id also leaves every member list, in saved and added groups alike.
    for (auto& [groupId, group] : groups_) std::erase(group->members, id);
    for (auto& group : addedGroups_) std::erase(group->members, id);
    return true;
}

std::vector<std::shared_ptr<Group>> AddressBook::groups() const {
    std::lock_guard lock(mutex_);
    if (!ensureLoaded()) return {};
    std::vector<std::shared_ptr<Group>> all;
    for (const auto& [id, group] : groups_) all.push_back(group);
    all.insert(all.end(), addedGroups_.begin(), addedGroups_.end());
    return all;
}

std::shared_ptr<Group> AddressBook::groupWithId(RecordId id) const {
    std::lock_guard lock(mutex_);
    if (!ensureLoaded()) return nullptr;
    auto found = groups_.find(id);
    return found == groups_.end() ? nullptr : found->second;
}

void AddressBook::addGroup(std::shared_ptr<Group> group) {
    if (!group) return;
    std::lock_guard lock(mutex_);
    ensureLoaded();
    group->recordId = kNoRecordId;
    addedGroups_.push_back(std::move(group));
}

bool AddressBook::removeGroup(RecordId id) {
    std::lock_guard lock(mutex_);
    // && short-circuits, so without access nothing is erased.
    return ensureLoaded() && groups_.erase(id) > 0;
}

bool AddressBook::hasUnsavedChanges() const {
    std::lock_guard lock(mutex_);
    // Without a snapshot, only queued additions count as changes.
    if (!loaded_) return !addedPeople_.empty() || !addedGroups_.empty();
    if (!addedPeople_.empty() || !addedGroups_.empty()) return true;
    // Size differences catch removals. The loops below catch edits by comparing each shared record
    // with its saved copy by value.
    if (people_.size() != savedPeople_.size() || groups_.size() != savedGroups_.size()) return true;
    for (const auto& [id, person] : people_) {
        auto saved = savedPeople_.find(id);
        if (saved == savedPeople_.end() || !(saved->second == *person)) return true;
    }
    for (const auto& [id, group] : groups_) {
        auto saved = savedGroups_.find(id);
        if (saved == savedGroups_.end() || !(saved->second == *group)) return true;
    }
    return false;
}

bool AddressBook::save() {
    std::int64_t changeCount = 0;
    {
        std::lock_guard lock(mutex_);
        if (!ensureLoaded()) return false;
        AddressBookFile::Changes changes;
        // Records with a saved copy but no current entry are the removed ones.
        for (const auto& [id, saved] : savedPeople_)
            if (!people_.contains(id)) changes.removedPeople.push_back(id);
        for (const auto& [id, person] : people_) {
            // Each record's id is reset from its map key, so an id the caller changed through the
            // shared record does not count as an edit.
            person->recordId = id;
            // at() always finds a copy: people_ gains keys only in load() and after a write, and
            // both also fill savedPeople_.
            if (!(savedPeople_.at(id) == *person)) changes.changedPeople.push_back(person.get());
        }
        for (const auto& person : addedPeople_) changes.addedPeople.push_back(person.get());
        for (const auto& [id, saved] : savedGroups_)
            if (!groups_.contains(id)) changes.removedGroups.push_back(id);
        for (const auto& [id, group] : groups_) {
            group->recordId = id;
            if (!(savedGroups_.at(id) == *group)) changes.changedGroups.push_back(group.get());
        }
        for (const auto& group : addedGroups_) changes.addedGroups.push_back(group.get());
        // With nothing to write, save succeeds without touching the file or telling other handles.
        if (changes.removedPeople.empty() && changes.changedPeople.empty() &&
            changes.addedPeople.empty() && changes.removedGroups.empty() &&
            changes.changedGroups.empty() && changes.addedGroups.empty())
            return true;

        // The added records go in by pointer. The ids the write leaves in them become their map
        // keys below.
        auto written = file_->write(changes);
        if (!written) return false;
        changeCount = *written;
        // Recording the count here means this handle's own watch, seeing its own commit, finds
        // nothing newer and runs no callbacks.
        seenChangeCount_ = changeCount;
        for (auto& person : addedPeople_) people_.emplace(person->recordId, person);
        for (auto& group : addedGroups_) groups_.emplace(group->recordId, group);
        addedPeople_.clear();
        addedGroups_.clear();
        // The saved copies are rebuilt from the records as just written, so the next comparison
        // starts from the file's state.
        savedPeople_.clear();
        for (const auto& [id, person] : people_) savedPeople_.emplace(id, *person);
        savedGroups_.clear();
        for (const auto& [id, group] : groups_) savedGroups_.emplace(id, *group);
    }
    // Other handles are told outside the lock, each by a post carrying the new count. A handle
    // whose watch has already reported that count runs nothing.
    for (auto& other : registry().othersThan(this))
        RunLoop::main().post([other, changeCount] {
            if (auto handle = other.lock()) handle->announceChange(changeCount);
        });
    return true;
}

void AddressBook::revert() {
    std::lock_guard lock(mutex_);
    // Clearing loaded_ forces ensureLoaded to read again. Without access the handle stays empty
    // and unloaded.
    loaded_ = false;
    people_.clear();
    addedPeople_.clear();
    savedPeople_.clear();
    groups_.clear();
    addedGroups_.clear();
    savedGroups_.clear();
    ensureLoaded();
}

AddressBook::CallbackId AddressBook::registerExternalChangeCallback(ChangeCallback callback) {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and only grow, so none is reused.
    const CallbackId id = nextCallbackId_++;
    // Callbacks are held by shared pointer, so a list taken for running stays valid if one is
    // unregistered meanwhile.
    callbacks_.emplace(id, std::make_shared<ChangeCallback>(std::move(callback)));
    // Each handle has at most one watch, started by its first registration.
    if (!outsideChangeWatch_) {
        // A commit writes the write-ahead log (or, without one, the journal and the file
        // itself); a checkpoint only moves committed pages, which the look then ignores.
        const std::string name = path_.filename().string();
        std::weak_ptr<AddressBook> weak = weak_from_this();
        // The watch's thread only posts; the look runs on the main run loop. The weak pointer
        // keeps a pending post from keeping the handle alive.
        outsideChangeWatch_ = FileChangeWatch::start(
            path_.parent_path(), {name, name + "-wal", name + "-journal"}, [weak] {
                RunLoop::main().post([weak] {
                    if (auto handle = weak.lock()) handle->checkForOutsideChange();
                });
            });
    }
    return id;
}

void AddressBook::unregisterExternalChangeCallback(CallbackId id) {
    std::unique_ptr<FileChangeWatch> stopped;
    {
        std::lock_guard lock(mutex_);
        callbacks_.erase(id);
        // The watch stops only when the last callback goes. Registering again then starts a fresh
        // one.
        if (callbacks_.empty()) stopped = std::move(outsideChangeWatch_);
    }
    // Ended outside the lock, as ending waits for the watch's thread.
}

std::vector<std::shared_ptr<AddressBook::ChangeCallback>> AddressBook::callbacksToRun(
    std::int64_t changeCount) {
    std::lock_guard lock(mutex_);
    // A count not above the seen one is already known. With 7 seen, an announce of 6 or 7 runs
    // nothing, while 8 runs every callback and makes 8 the seen count.
    if (callbacks_.empty() || changeCount <= seenChangeCount_) return {};
    seenChangeCount_ = changeCount;
    std::vector<std::shared_ptr<ChangeCallback>> due;
    for (const auto& [id, callback] : callbacks_) due.push_back(callback);
    return due;
}

void AddressBook::announceChange(std::int64_t changeCount) {
    // The callbacks run without the lock, so a callback may call back into the handle.
    for (const auto& callback : callbacksToRun(changeCount))
        if (*callback) (*callback)();
}

void AddressBook::checkForOutsideChange() {
    std::optional<std::int64_t> changeCount;
    bool replaced = false;
    {
        std::lock_guard lock(mutex_);
        // A file renamed over ours is another file: this connection still reads the old one.
        const auto identity = fileIdentityOf(path_);
        if (identity && *identity != fileIdentity_) {
            auto reopened = AddressBookFile::open(path_);
            // If reopening fails, the old file and identity are kept, so the next look tries
            // again.
            if (!reopened) return;
            file_ = std::move(reopened);
            fileIdentity_ = *identity;
            // -1 makes the data-version comparison below see a change, so the new file's count is
            // read.
            seenDataVersion_ = -1;
            replaced = true;
        }
        const std::int64_t dataVersion = file_->dataVersion();
        // An unchanged data version means no other connection has committed since the last look.
        if (dataVersion == seenDataVersion_) return;
        seenDataVersion_ = dataVersion;
        changeCount = file_->changeCount();
    }
    if (replaced) {
        // Its count says nothing about what this handle has seen: a new file is a change.
        announceReplacement(changeCount.value_or(0));
    } else if (changeCount) {
        announceChange(*changeCount);
    }
}

std::optional<AddressBook::FileIdentity> AddressBook::fileIdentityOf(const std::filesystem::path& path) {
    struct stat status {};
    // A missing or unreadable path gives no identity, which the look treats as no replacement.
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

void AddressBook::announceReplacement(std::int64_t changeCount) {
    std::vector<std::shared_ptr<ChangeCallback>> due;
    {
        std::lock_guard lock(mutex_);
        // The seen count is set even when it goes down, and every callback runs regardless of the
        // count.
        seenChangeCount_ = changeCount;
        for (const auto& [id, callback] : callbacks_) due.push_back(callback);
    }
    for (const auto& callback : due)
        if (*callback) (*callback)();
}

} // namespace platform
