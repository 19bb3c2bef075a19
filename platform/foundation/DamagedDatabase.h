#pragma once
// A SQLite store that SQLite itself reports damaged when it is opened (no database at all,
// malformed pages) is moved aside as "<file>.corrupt-<time>" with the journal files beside
// it, kept, never deleted, and the log says which file and why; the store then starts afresh.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace platform {

class DamagedDatabase {
public:
    // Why SQLite finds the open database damaged; nullopt when it reads well (or fails for
    // another reason: busy, no permission, out of memory, which are no damage).
    static std::optional<std::string> damage(sqlite3* db);
    // Moves the file and its "-wal", "-shm" and "-journal" files aside and logs it under
    // `tag`; the kept copy, or nullopt (logged too) when it cannot be moved.
    static std::optional<std::filesystem::path> setAside(std::string_view tag,
                                                         const std::filesystem::path& file,
                                                         const std::string& why);

    DamagedDatabase() = delete;
};

}  // namespace platform
