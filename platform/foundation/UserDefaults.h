#pragma once
// Persistent key -> Value store (the platform's user defaults). Thread-safe. Every
// synchronize() replaces the file atomically (write temp, fsync, rename). A file that cannot
// be read back is moved aside as "<file>.corrupt-<time>" and reported, never silently emptied.
// A file that exists but cannot be read at all (status Unreadable) is never overwritten:
// synchronize() fails until reload() can read it. Temporary files left by a write that a
// killed process never finished are removed when the store starts; a failing write is logged
// once until its reason changes.
#include "platform/foundation/FailureLogOnce.h"
#include "platform/foundation/Value.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class UserDefaults {
public:
    enum class LoadStatus { New, Loaded, CorruptSetAside, Unreadable };

    // The application's store: Sandbox().preferences() / "standard.defaults".
    static UserDefaults& standard();
    // Reloads standard() from the current sandbox (tests call it after Sandbox::useRoot).
    static void resetStandard();

    explicit UserDefaults(std::filesystem::path file);

    LoadStatus loadStatus() const;
    // Where a corrupt file was moved, when loadStatus() is CorruptSetAside.
    std::filesystem::path setAsidePath() const;

    Value objectForKey(const std::string& key) const;  // null when absent
    // A null value removes the entry.
    void setObject(const std::string& key, const Value& value);
    void removeObject(const std::string& key);
    std::vector<std::string> keys() const;

    // Writes the store to disk; false (and the previous file kept) on any failure.
    bool synchronize();

    // Re-reads the file, dropping unsynchronised changes.
    void reload();

    const std::filesystem::path& file() const { return file_; }

private:
    void loadLocked();
    void removeLeftoversLocked();

    // Taken for the whole of a write, so that snapshots reach the disk in the order taken.
    std::mutex writeMutex_;
    bool keepFile_ = false;  // the file on disk could not be read: do not replace it
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    Value::Dictionary entries_;
    LoadStatus status_ = LoadStatus::New;
    std::filesystem::path setAside_;
    FailureLogOnce writeFailure_;
};

} // namespace platform
