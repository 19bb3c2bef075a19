/*
 * Places the app's data folder, with Documents, Library/Preferences and Library/Caches under it,
 * and creates them owner-only the first time a path is asked for. One Sandbox lives in the
 * process; its root comes from the environment, falling back to the account's home folder and then
 * the temp folder, and useRoot() replaces the root and makes its folders at once. root_ and the
 * once flag are read and changed under mutex_. Each accessor goes through root(), so the folders
 * exist before a path is handed out.
 */
#include "platform/foundation/Sandbox.h"

#include "platform/foundation/Logger.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The sandbox's layout below a root; the accessors and the first use's folders share it.
std::filesystem::path documentsIn(const std::filesystem::path& root) { return root / "Documents"; }
std::filesystem::path libraryIn(const std::filesystem::path& root) { return root / "Library"; }
std::filesystem::path preferencesIn(const std::filesystem::path& root) { return libraryIn(root) / "Preferences"; }
std::filesystem::path cachesIn(const std::filesystem::path& root) { return libraryIn(root) / "Caches"; }

// Unset and empty variables both give an empty path, so callers test empty() for either.
std::filesystem::path fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

// Folders are made owner-only: the sandbox holds the account's settings and secrets.
void makeFolder(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    // Walks the path one component at a time; a component that exists (EEXIST) is passed over and
    // keeps its mode. The first other failure is logged, and the rest of the path is not tried.
    for (const auto& part : folder) {
        partial /= part;
        // The 0700 mode is still reduced by the process umask.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            Logger::shared().error("Sandbox", "cannot create " + partial.string() + ": " +
                                                  std::strerror(errno));
            return;
        }
    }
}

}  // namespace

Sandbox& Sandbox::current() {
    static Sandbox sandbox(defaultRoot());
    return sandbox;
}

void Sandbox::useRoot(const std::filesystem::path& root) {
    Sandbox& sandbox = current();
    std::lock_guard lock(sandbox.mutex_);
    sandbox.root_ = root;
    // Clearing the flag makes the new root's folders get created right away.
    sandbox.foldersMade_ = false;
    sandbox.createFoldersOnce();
}

Sandbox::Sandbox(std::filesystem::path root) : root_(std::move(root)) {}

std::filesystem::path Sandbox::defaultRoot() {
    // NETPHONE_HOME is used as given; XDG_DATA_HOME only when absolute, e.g. /data gives
    // /data/netphone, and a relative one is ignored.
    if (auto home = fromEnvironment("NETPHONE_HOME"); !home.empty()) return home;
    if (auto data = fromEnvironment("XDG_DATA_HOME"); data.is_absolute()) return data / "netphone";
    auto home = fromEnvironment("HOME");
    if (home.empty()) {
        // Without HOME, the password database entry for the current user supplies the home folder.
        if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
            home = entry->pw_dir;
    }
    if (home.empty()) home = std::filesystem::temp_directory_path();
    // Example: HOME=/home/a gives /home/a/.local/share/netphone.
    return home / ".local" / "share" / "netphone";
}

void Sandbox::createFoldersOnce() const {
    if (foldersMade_) return;
    // The flag is set before the folders are made, so a failed mkdir is logged once and not
    // retried on later calls.
    foldersMade_ = true;
    for (const auto& folder : {documentsIn(root_), preferencesIn(root_), cachesIn(root_)}) makeFolder(folder);
}

std::filesystem::path Sandbox::root() const {
    std::lock_guard lock(mutex_);
    createFoldersOnce();
    return root_;
}

// Each accessor goes through root(), which takes the lock and makes the folders before the subpath
// is built.
std::filesystem::path Sandbox::documents() const { return documentsIn(root()); }
std::filesystem::path Sandbox::library() const { return libraryIn(root()); }
std::filesystem::path Sandbox::preferences() const { return preferencesIn(root()); }
std::filesystem::path Sandbox::caches() const { return cachesIn(root()); }

}  // namespace platform
