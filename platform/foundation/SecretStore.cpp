/*
 * Keeps named secret strings in memory and mirrors every change to one archived dictionary file
 * with owner-only permissions. Construction and resetShared first clear leftovers of interrupted
 * writes and then load. set and remove change the map and at once rewrite the whole file while
 * still holding the same mutex, so the file follows the order of the calls. A file that could not
 * be read sets keepFile_; after that, writes return false but the in-memory map still changes.
 */
#include "platform/foundation/SecretStore.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Value.h"

#include <sys/stat.h>

namespace platform {

namespace {

// Read and write for the owner only (octal 0600); load compares it with st_mode & 0777, so a file
// found at 0644 is narrowed.
constexpr mode_t kOwnerOnly = 0600;

std::filesystem::path sharedFile() { return Sandbox::current().library() / "secrets"; }

}  // namespace

SecretStore& SecretStore::shared() {
    static SecretStore store(sharedFile());
    return store;
}

// Re-points the one shared store at the current sandbox's file and reloads it in place, so
// references returned by shared() stay valid.
void SecretStore::resetShared() {
    SecretStore& store = shared();
    std::lock_guard lock(store.mutex_);
    store.file_ = sharedFile();
    store.writeFailure_.clear();
    store.removeLeftoversLocked();
    store.loadLocked();
}

SecretStore::SecretStore(std::filesystem::path file) : file_(std::move(file)) {
    std::lock_guard lock(mutex_);
    removeLeftoversLocked();
    loadLocked();
}

void SecretStore::removeLeftoversLocked() {
    if (const int removed = AtomicFile::removeLeftovers(file_); removed > 0) {
        Logger::shared().info("SecretStore", "removed " + std::to_string(removed) +
                                                 " unfinished write(s) of " + file_.string());
    }
}

void SecretStore::loadLocked() {
    secrets_.clear();
    keepFile_ = false;
    AtomicFile::Bytes bytes;
    std::string error;
    switch (AtomicFile::read(file_, bytes, error)) {
        case AtomicFile::ReadResult::Missing: return;
        case AtomicFile::ReadResult::Failed:
            keepFile_ = true;
            Logger::shared().error("SecretStore", error + "; keeping it");
            return;
        case AtomicFile::ReadResult::Ok: break;
    }
    // A file made by hand or an older build may be readable by others: close it at once.
    struct stat info {};
    if (::stat(file_.c_str(), &info) == 0 && (info.st_mode & 0777) != kOwnerOnly)
        ::chmod(file_.c_str(), kOwnerOnly);

    // Entries that are not text are skipped, so a dictionary holding a number under some name
    // loads without that name.
    auto value = Value::unarchive(bytes, &error);
    const auto* entries = value ? value->dictionary() : nullptr;
    if (entries) {
        for (const auto& [name, secret] : *entries)
            if (secret.isText()) secrets_[name] = *secret.text();
        return;
    }
    // Reached when the bytes are no archive or the archived value is not a dictionary.
    std::string moveError;
    if (auto aside = AtomicFile::setAside(file_, moveError)) {
        Logger::shared().error("SecretStore", file_.string() + " is damaged; moved to " +
                                                  aside->string());
    } else {
        keepFile_ = true;
        Logger::shared().error("SecretStore", file_.string() + " is damaged and " + moveError);
    }
}

std::optional<std::string> SecretStore::get(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = secrets_.find(name);
    if (it == secrets_.end()) return std::nullopt;
    return it->second;
}

bool SecretStore::set(const std::string& name, const std::string& secret) {
    std::lock_guard lock(mutex_);
    secrets_[name] = secret;
    return writeLocked();
}

bool SecretStore::remove(const std::string& name) {
    std::lock_guard lock(mutex_);
    secrets_.erase(name);
    return writeLocked();
}

bool SecretStore::writeLocked() {
    if (keepFile_) {
        writeFailure_.report("SecretStore", "not replacing unreadable " + file_.string());
        return false;
    }
    // The whole map is rewritten each time; removing the last name writes an empty dictionary
    // rather than deleting the file.
    Value::Dictionary entries;
    for (const auto& [name, secret] : secrets_) entries.emplace(name, Value(secret));
    std::string error;
    if (!AtomicFile::write(file_, Value(std::move(entries)).archive(), kOwnerOnly, error)) {
        writeFailure_.report("SecretStore", error);
        return false;
    }
    writeFailure_.clear();
    return true;
}

}  // namespace platform
