#pragma once
// Credentials and keys, kept apart from the defaults in a file of mode 0600
// (Sandbox().library() / "secrets"). Thread-safe; every write is flushed atomically and
// leaves the file at mode 0600. A damaged file is moved aside as "<file>.corrupt-<time>";
// one that cannot be read at all is never overwritten (writes fail until it can be).
#include "platform/foundation/FailureLogOnce.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <map>

namespace platform {

class SecretStore {
public:
    static SecretStore& shared();
    static void resetShared();  // reloads from the current sandbox

    explicit SecretStore(std::filesystem::path file);

    std::optional<std::string> get(const std::string& name) const;
    // Returns false when the file could not be written (the value is kept in memory).
    bool set(const std::string& name, const std::string& secret);
    bool remove(const std::string& name);

private:
    void loadLocked();
    bool writeLocked();
    void removeLeftoversLocked();
    bool keepFile_ = false;
    FailureLogOnce writeFailure_;
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    std::map<std::string, std::string> secrets_;
};

} // namespace platform
