/*
 * Keeps a dictionary of Values in memory and writes it to one archived file only when synchronize
 * is called; setObject and removeObject touch memory alone. Two mutexes work together: mutex_
 * guards the entries, the path and the load state, while writeMutex_ is held across a whole write,
 * reload or reset. Wherever both are taken, writeMutex_ comes first, which keeps those paths from
 * deadlocking. loadLocked decides the load status and whether the file on disk may later be
 * replaced.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Sandbox.h"

namespace platform {

namespace {

constexpr const char* kStandardFile = "standard.defaults";

}  // namespace

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults(Sandbox::current().preferences() / kStandardFile);
    return defaults;
}

void UserDefaults::resetStandard() {
    // The same object is re-pointed, so references that callers keep stay valid.
    UserDefaults& defaults = standard();
    // Taking writeMutex_ first means no synchronize can sit between its snapshot and its disk
    // write while the path and entries change here.
    std::lock_guard writing(defaults.writeMutex_);
    std::lock_guard lock(defaults.mutex_);
    defaults.file_ = Sandbox::current().preferences() / kStandardFile;
    defaults.writeFailure_.clear();
    defaults.removeLeftoversLocked();
    defaults.loadLocked();
}

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    std::lock_guard lock(mutex_);
    removeLeftoversLocked();
    loadLocked();
}

void UserDefaults::removeLeftoversLocked() {
    if (const int removed = AtomicFile::removeLeftovers(file_); removed > 0) {
        Logger::shared().info("UserDefaults", "removed " + std::to_string(removed) +
                                                  " unfinished write(s) of " + file_.string());
    }
}

void UserDefaults::loadLocked() {
    entries_.clear();
    setAside_.clear();
    keepFile_ = false;
    AtomicFile::Bytes bytes;
    std::string error;
    switch (AtomicFile::read(file_, bytes, error)) {
        // A missing file gives New and a failed read gives Unreadable with the file kept. A file
        // that reads but does not decode to a dictionary is moved aside as CorruptSetAside, or
        // becomes Unreadable and is kept when the move fails.
        case AtomicFile::ReadResult::Missing: status_ = LoadStatus::New; return;
        case AtomicFile::ReadResult::Failed:
            status_ = LoadStatus::Unreadable;
            keepFile_ = true;
            Logger::shared().error("UserDefaults", error + "; keeping it, changes stay in memory");
            return;
        case AtomicFile::ReadResult::Ok: break;
    }
    auto value = Value::unarchive(bytes, &error);
    if (value && value->isDictionary()) {
        entries_ = std::move(*value->dictionary());
        status_ = LoadStatus::Loaded;
        return;
    }
    // An archive that decodes to, say, an array leaves no unarchive error, so the reason is filled
    // in here.
    if (value) error = "the stored value is no dictionary";
    std::string moveError;
    if (auto aside = AtomicFile::setAside(file_, moveError)) {
        status_ = LoadStatus::CorruptSetAside;
        setAside_ = *aside;
        Logger::shared().error("UserDefaults", file_.string() + " is damaged (" + error +
                                                   "); moved to " + aside->string() +
                                                   ", starting with empty settings");
    } else {
        status_ = LoadStatus::Unreadable;
        keepFile_ = true;
        Logger::shared().error("UserDefaults", file_.string() + " is damaged (" + error + ") and " +
                                                   moveError + "; keeping it");
    }
}

UserDefaults::LoadStatus UserDefaults::loadStatus() const {
    std::lock_guard lock(mutex_);
    return status_;
}

std::filesystem::path UserDefaults::setAsidePath() const {
    std::lock_guard lock(mutex_);
    return setAside_;
}

Value UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    return it == entries_.end() ? Value() : it->second;
}

void UserDefaults::setObject(const std::string& key, const Value& value) {
    std::lock_guard lock(mutex_);
    if (value.isNull())
        entries_.erase(key);
    else
        entries_[key] = value;
}

void UserDefaults::removeObject(const std::string& key) {
    std::lock_guard lock(mutex_);
    entries_.erase(key);
}

std::vector<std::string> UserDefaults::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const auto& entry : entries_) names.push_back(entry.first);
    return names;
}

bool UserDefaults::synchronize() {
    std::lock_guard writing(writeMutex_);
    AtomicFile::Bytes bytes;
    std::filesystem::path file;
    {
        // The entries and path are copied under mutex_ and the archive is written after mutex_ is
        // released, so readers and setters are not held up by disk I/O while writeMutex_ stays
        // held.
        std::lock_guard lock(mutex_);
        if (keepFile_) {
            writeFailure_.report("UserDefaults", "not replacing unreadable " + file_.string());
            return false;
        }
        bytes = Value(entries_).archive();
        file = file_;
    }
    std::string error;
    if (!AtomicFile::write(file, bytes, 0600, error)) {
        // Outside mutex_, writeFailure_ is reached only while writeMutex_ is held, as it is in
        // resetStandard too.
        writeFailure_.report("UserDefaults", error);
        return false;
    }
    writeFailure_.clear();
    return true;
}

void UserDefaults::reload() {
    // Waits for any synchronize in progress, so the file re-read is the one that write produced.
    std::lock_guard writing(writeMutex_);
    std::lock_guard lock(mutex_);
    loadLocked();
}

}  // namespace platform
