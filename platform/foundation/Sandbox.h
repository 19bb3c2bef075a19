#pragma once
// The application's private file area: one root with Documents/ and Library/.
// Root: $NETPHONE_HOME, else $XDG_DATA_HOME/netphone, else ~/.local/share/netphone. The
// folders are made when the root is first asked for, so a program that points the sandbox
// elsewhere (useRoot) before using it makes nothing in the default root.
#include <filesystem>
#include <mutex>

namespace platform {

class Sandbox {
public:
    static Sandbox& current();
    // Tests point the sandbox at a folder of their own; the folders are created.
    static void useRoot(const std::filesystem::path& root);

    std::filesystem::path root() const;
    std::filesystem::path documents() const;    // root/Documents
    std::filesystem::path library() const;      // root/Library
    std::filesystem::path preferences() const;  // root/Library/Preferences
    std::filesystem::path caches() const;       // root/Library/Caches

private:
    explicit Sandbox(std::filesystem::path root);
    static std::filesystem::path defaultRoot();
    // Called with mutex_ held.
    void createFoldersOnce() const;

    mutable std::mutex mutex_;
    std::filesystem::path root_;
    mutable bool foldersMade_ = false;
};

} // namespace platform
