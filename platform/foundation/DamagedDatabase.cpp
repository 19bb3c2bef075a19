/*
 * Decides whether an open SQLite connection reports damage by running an integrity check that
 * stops at the first problem. A damaged file and its journal files are moved aside through
 * AtomicFile under a timestamped name. Only the corruption and not-a-database result codes count
 * as damage; any other error gives no verdict, so callers treat it as an ordinary failure. Both
 * outcomes of setAside are logged under the caller's tag.
 */
#include "platform/foundation/DamagedDatabase.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Logger.h"

#include <sqlite3.h>

#include <cstdio>

namespace platform {

namespace {

bool isDamageCode(int code) {
    // Extended result codes keep the primary code in their low byte, so every extended variant of
    // these two codes also counts.
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

constexpr const char* kSidecars[] = {"-wal", "-shm", "-journal"};

}  // namespace

std::optional<std::string> DamagedDatabase::damage(sqlite3* db) {
    if (db == nullptr) return std::nullopt;
    sqlite3_stmt* statement = nullptr;
    // One problem is enough to call the file damaged; the check reads every page once.
    const int prepared = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr);
    if (prepared != SQLITE_OK) {
        sqlite3_finalize(statement);
        // Preparing can already fail on a file that is no database, so both the connection's
        // extended code and the returned code are tested.
        if (isDamageCode(sqlite3_extended_errcode(db)) || isDamageCode(prepared))
            return std::string(sqlite3_errmsg(db));
        return std::nullopt;
    }
    std::optional<std::string> found;
    const int stepped = sqlite3_step(statement);
    if (stepped == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // quick_check answers with the single row "ok" when the file is sound; any other text
        // becomes the reason.
        const std::string verdict = text ? text : "";
        if (verdict != "ok") found = verdict;
    } else if (isDamageCode(stepped) || isDamageCode(sqlite3_extended_errcode(db))) {
        found = std::string(sqlite3_errmsg(db));
    }
    sqlite3_finalize(statement);
    return found;
}

std::optional<std::filesystem::path> DamagedDatabase::setAside(std::string_view tag,
                                                               const std::filesystem::path& file,
                                                               const std::string& why) {
    std::string error;
    auto kept = AtomicFile::setAside(file, error);
    if (!kept) {
        Logger::shared().error(tag, file.string() + " is damaged (" + why + ") and " + error +
                                        "; it stays in place and the store is not used");
        return std::nullopt;
    }
    // The journal files belong to the damaged content: they follow it, so that the fresh
    // store does not replay them and the kept copy stays whole.
    for (const char* suffix : kSidecars) {
        const std::filesystem::path sidecar = file.string() + suffix;
        std::error_code ec;
        // Each sidecar that exists takes the kept name plus its own suffix, for example
        // "<kept>-wal", so it stays paired with its database.
        if (std::filesystem::exists(sidecar, ec))
            std::rename(sidecar.c_str(), (kept->string() + suffix).c_str());
    }
    Logger::shared().error(tag, file.string() + " is damaged (" + why + "); moved to " +
                                    kept->string() + ", starting a fresh store");
    return kept;
}

}  // namespace platform
