/*
 * Runs a program directly through posix_spawnp with its standard output on a pipe and its standard
 * input on /dev/null, reads the pipe until end of file, then waits for the child. Fd and
 * SpawnActions release the pipe ends and the spawn actions on every return path.
 */
#include "voip/signalling/core/CommandCapture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "voip/signalling/sal/CoreLog.h"

extern char** environ;

namespace {

// Cap on the kept output. Bytes past it are still read, so the child never blocks on a full pipe.
constexpr std::size_t kOutputMax = 4095;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

bool run_command_capture(const std::vector<std::string>& argv, std::string& output,
                         int* exitStatus) {
    output.clear();
    if (argv.empty() || argv[0].empty()) return false;
    int fds[2];
    // O_CLOEXEC keeps both pipe ends out of the child. Only the dup2 copy on its standard output
    // survives exec.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        core_error("run_command_capture: pipe failed: %s", std::strerror(errno));
        return false;
    }
    Fd readEnd(fds[0]);
    Fd writeEnd(fds[1]);

    SpawnActions actions;
    posix_spawn_file_actions_adddup2(actions.get(), writeEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    const int err = posix_spawnp(&pid, args[0], actions.get(), nullptr, args.data(), environ);
    // The parent's write end must close before reading. While it is open, read would never see end
    // of file, and the loop would block after the child exits.
    writeEnd.reset();
    if (err != 0) {
        core_error("Could not start %s: %s", argv[0].c_str(), std::strerror(err));
        return false;
    }

    char buffer[1024];
    bool overflow = false;
    for (;;) {
        const ssize_t n = read(readEnd.get(), buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // With 4000 bytes kept and a 1024-byte read, room is 95. So 95 bytes are appended,
        // overflow is set, and later reads keep nothing.
        const std::size_t room = kOutputMax - output.size();
        const std::size_t kept = std::min(room, static_cast<std::size_t>(n));
        output.append(buffer, kept);
        if (kept < static_cast<std::size_t>(n)) overflow = true;
    }
    if (overflow)
        core_warning("Output of %s is longer than %zu bytes; the rest is dropped.", argv[0].c_str(),
                     kOutputMax);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal reports -1 rather than an exit code.
    if (exitStatus) *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}
