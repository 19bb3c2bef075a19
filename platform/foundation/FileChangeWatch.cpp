/*
 * Creates a non-blocking inotify instance on one folder and an eventfd used only for stopping,
 * then runs a thread that polls both. Each wakeup drains every queued event and calls the callback
 * once if any event names a watched file or the queue overflowed. The destructor writes to the
 * eventfd to end the loop, joins the thread and then closes both descriptors.
 */
#include "platform/foundation/FileChangeWatch.h"

#include "platform/foundation/Logger.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {
namespace {

// Writes and whole-file replacements; not closes, which every reader's connection causes.
constexpr std::uint32_t kWatchedEvents =
    IN_MODIFY | IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM;

void logFailure(const std::filesystem::path& folder, const char* what) {
    Logger::shared().error("filewatch", "cannot watch " + folder.string() + ": " + what +
                                            " failed: " + std::strerror(errno));
}

} // namespace

std::unique_ptr<FileChangeWatch> FileChangeWatch::start(const std::filesystem::path& folder,
                                                         std::set<std::string> names,
                                                         Callback changed) {
    // Each failing step closes whatever was already opened, so a nullptr return leaves no
    // descriptor open.
    const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify < 0) {
        logFailure(folder, "inotify_init1");
        return nullptr;
    }
    if (::inotify_add_watch(inotify, folder.c_str(), kWatchedEvents | IN_ONLYDIR) < 0) {
        logFailure(folder, "inotify_add_watch");
        ::close(inotify);
        return nullptr;
    }
    const int stopEvent = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (stopEvent < 0) {
        logFailure(folder, "eventfd");
        ::close(inotify);
        return nullptr;
    }
    return std::unique_ptr<FileChangeWatch>(
        new FileChangeWatch(inotify, stopEvent, std::move(names), std::move(changed)));
}

FileChangeWatch::FileChangeWatch(int inotify, int stopEvent, std::set<std::string> names,
                                 Callback changed)
    : inotify_(inotify), stopEvent_(stopEvent), names_(std::move(names)),
      changed_(std::move(changed)) {
    // The thread starts in the constructor body, after every member it reads has been initialised.
    thread_ = std::thread([this] { waitForChanges(); });
}

FileChangeWatch::~FileChangeWatch() {
    const std::uint64_t one = 1;
    // A nonzero counter makes the eventfd readable, which wakes poll() in waitForChanges(); the
    // thread then returns and join() can finish.
    [[maybe_unused]] const ssize_t written = ::write(stopEvent_, &one, sizeof one);
    thread_.join();
    ::close(stopEvent_);
    ::close(inotify_);
}

void FileChangeWatch::waitForChanges() {
    for (;;) {
        pollfd watched[] = {{inotify_, POLLIN, 0}, {stopEvent_, POLLIN, 0}};
        // A timeout of -1 sleeps until a file event or the stop signal arrives. An interrupted
        // poll simply polls again, but any other error ends the thread and no further callbacks
        // come.
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            Logger::shared().error("filewatch", std::string("poll failed: ") + std::strerror(errno));
            return;
        }
        // Stop is checked before file events, so events still pending at shutdown are dropped
        // without a callback.
        if (watched[1].revents != 0) return;
        if (readEvents() && changed_) changed_();
    }
}

bool FileChangeWatch::readEvents() {
    alignas(inotify_event) char buffer[4096];
    bool concernsUs = false;
    for (;;) {
        const ssize_t length = ::read(inotify_, buffer, sizeof buffer);
        if (length <= 0) return concernsUs;  // EAGAIN: the queue is read
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            // An overflowed queue lost events that may have been ours.
            if ((event->mask & IN_Q_OVERFLOW) != 0) concernsUs = true;
            // len is 0 for events on the folder itself. Otherwise the name is null-padded to len
            // bytes, so it compares as a C string.
            if (event->len > 0 && names_.contains(event->name)) concernsUs = true;
            // Events vary in size: a header plus len name bytes. A 16-byte header with len 16
            // moves the offset on by 32.
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

} // namespace platform
