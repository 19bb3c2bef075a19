/*
 * Turns the logged-in id into a folder under the sandbox's documents folder. isValidUserId gates
 * every path, pathForUser only joins, and ensureForUser creates the folder under a process-wide
 * mutex. The current id is read from the settings store on each call, so after a new login the
 * next call follows the new id.
 */
#include "LogicLayer/source/UserFolder.h"

#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/Sandbox.h"

#include <mutex>
#include <system_error>

namespace {

constexpr std::size_t kMaxUserIdLength = 64;
constexpr char kUserFolderLogTag[] = "UserFolder";

// The one lock every creation of a per-user folder takes (the original's
// "ZQID_Dictionary_Synch").
std::mutex& folderCreationLock() {
    static std::mutex lock;
    return lock;
}

bool isNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-';
}

}  // namespace

bool UserFolder::isValidUserId(std::string_view userId) {
    // Checked byte by byte, so any non-ASCII byte fails, as does an id over 64 bytes.
    if (userId.empty() || userId.size() > kMaxUserIdLength) return false;
    for (char c : userId) {
        if (!isNameCharacter(c)) return false;
    }
    return true;
}

std::optional<std::filesystem::path> UserFolder::pathForUser(std::string_view userId) {
    if (!isValidUserId(userId)) return std::nullopt;
    return platform::Sandbox::current().documents() / std::string(userId);
}

std::optional<std::filesystem::path> UserFolder::ensureForUser(std::string_view userId) {
    auto path = pathForUser(userId);
    if (!path) {
        // An empty id means nobody is logged in, so only a non-empty invalid id is logged.
        if (!userId.empty()) {
            platform::Logger::shared().warning(kUserFolderLogTag, "user id is no plain folder name; no folder");
        }
        return std::nullopt;
    }
    std::lock_guard<std::mutex> guard(folderCreationLock());
    std::error_code error;
    // The check and the creation sit together under the lock, so two callers do not both find the
    // folder missing.
    if (!std::filesystem::exists(*path, error)) {
        std::filesystem::create_directories(*path, error);
        if (error) {
            platform::Logger::shared().warning(kUserFolderLogTag,
                                               "cannot create user folder: " + error.message());
        }
    }
    return path;
}

std::optional<std::filesystem::path> UserFolder::ensureForCurrentUser() {
    return ensureForUser(currentUserId());
}

std::string UserFolder::currentUserId() {
    // A missing setting reads as the empty id, which ensureForUser turns into nullopt without a
    // warning.
    return CommonFunc::GetLocalDataString(setting_key::zqid).value_or(std::string());
}
