#pragma once
// Tells of writes to named files of one folder without looking at them again and again: a
// thread of its own sleeps in the kernel (inotify) until one of the files is written, created,
// moved into place or removed, then calls back once for the batch of events it read. While
// nothing is written the thread does not wake at all.
//
// The callback runs on the watch's thread; hand its work to a run loop from there.
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace platform {

class FileChangeWatch {
public:
    using Callback = std::function<void()>;

    // Watches the files `names` of `folder` (which must exist); nullptr, with the reason
    // logged, when the kernel gives no watch (for one, when the user's inotify instances are
    // used up).
    static std::unique_ptr<FileChangeWatch> start(const std::filesystem::path& folder,
                                                  std::set<std::string> names, Callback changed);

    // Ends the watch: waits for a callback under way, so do not destroy a watch from its own
    // callback nor while holding a lock the callback takes.
    ~FileChangeWatch();
    FileChangeWatch(const FileChangeWatch&) = delete;
    FileChangeWatch& operator=(const FileChangeWatch&) = delete;

private:
    FileChangeWatch(int inotify, int stopEvent, std::set<std::string> names, Callback changed);
    void waitForChanges();
    // Reads every queued event; true if one of them concerns a watched file.
    bool readEvents();

    int inotify_;
    int stopEvent_;
    std::set<std::string> names_;
    Callback changed_;
    std::thread thread_;
};

}  // namespace platform
