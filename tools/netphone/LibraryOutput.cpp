/*
 * Sends the process's standard output and error into a pipe, and runs a reader thread that copies
 * them to the log file and, when set, to the saved terminal error. The console's own streams
 * bypass the pipe: FdLines holds each line and writes it whole to the saved terminal descriptors
 * and the log file. The destructor restores the terminal descriptors, wakes the reader through an
 * eventfd and joins it before it closes anything.
 */
#include "tools/netphone/LibraryOutput.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <vector>

namespace {

void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            // Any error other than an interrupt drops the rest of the data.
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

// A stream buffer that writes what it holds to each of its descriptors on a flush (a line
// ended with std::endl), in one write each: a line never splits among the library's.
class LibraryOutput::FdLines : public std::streambuf {
public:
    explicit FdLines(std::vector<int> fds) : fds_(std::move(fds)) {}
    // Text held without a final flush is written on destruction, so its descriptors must still be
    // open then.
    ~FdLines() override { sync(); }

private:
    // With no put area set, every character comes here or to xsputn and is held until sync.
    int overflow(int c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            held_ += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        held_.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int sync() override {
        for (int fd : fds_) writeAll(fd, held_.data(), held_.size());
        held_.clear();
        return 0;
    }

    std::vector<int> fds_;
    std::string held_;
};

// Output is copied to the terminal when asked or when no log path is given, since the library's
// output would otherwise reach no file.
LibraryOutput::LibraryOutput(const std::string& logPath, bool alsoOnTerminal)
    : copyToTerminal_(alsoOnTerminal || logPath.empty()) {
    if (!logPath.empty()) {
        logFd_ = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (logFd_ < 0) error_ = "cannot open the log file " + logPath + ": " + std::strerror(errno);
    }
    int ends[2] = {-1, -1};
    if (error_.empty() && ::pipe2(ends, O_CLOEXEC) != 0)
        error_ = std::string("cannot make a pipe: ") + std::strerror(errno);
    if (error_.empty()) {
        stopReading_ = ::eventfd(0, EFD_CLOEXEC);
        if (stopReading_ < 0) {
            error_ = std::string("cannot make an eventfd: ") + std::strerror(errno);
            ::close(ends[0]);
            ::close(ends[1]);
        }
    }
    // On any failure the process's descriptors stay as they were, and both streams write through
    // std::cout's and std::cerr's buffers.
    if (!error_.empty()) {
        closeIfOpen(logFd_);
        console_ = std::make_unique<std::ostream>(std::cout.rdbuf());
        errors_ = std::make_unique<std::ostream>(std::cerr.rdbuf());
        return;
    }
    // What is already buffered is flushed first, so it reaches the terminal rather than the pipe.
    std::cout.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    // The terminal descriptors are copied to numbers of 3 or more, closed on exec, before standard
    // output and error are replaced.
    terminalOut_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    terminalErr_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(ends[1], STDOUT_FILENO);
    ::dup2(ends[1], STDERR_FILENO);
    ::close(ends[1]);
    // Only the read end is kept; the extra write end was closed, leaving descriptors 1 and 2 as
    // the process's writers.
    pipeRead_ = ends[0];

    std::vector<int> consoleFds{terminalOut_};
    if (logFd_ >= 0) consoleFds.push_back(logFd_);
    consoleLines_ = std::make_unique<FdLines>(consoleFds);
    // Error lines go to the terminal's standard error and, when there is a log file, to the log
    // file too.
    errorLines_ = std::make_unique<FdLines>(consoleFds.size() > 1
                                                ? std::vector<int>{terminalErr_, logFd_}
                                                : std::vector<int>{terminalErr_});
    console_ = std::make_unique<std::ostream>(consoleLines_.get());
    errors_ = std::make_unique<std::ostream>(errorLines_.get());
    // The thread starts last, once every descriptor it reads or writes is set.
    reader_ = std::thread([this] { copyLibraryOutput(); });
}

LibraryOutput::~LibraryOutput() {
    console_->flush();
    errors_->flush();
    if (reader_.joinable()) {
        std::cout.flush();
        std::fflush(stdout);
        std::fflush(stderr);
        // The terminal back in its places; whatever the library still holds open on the pipe
        // is not waited for: the reader copies what has been written and ends.
        ::dup2(terminalOut_, STDOUT_FILENO);
        ::dup2(terminalErr_, STDERR_FILENO);
        const std::uint64_t stop = 1;
        // An eventfd takes an 8-byte counter; writing 1 makes it readable and wakes the reader's
        // poll.
        writeAll(stopReading_, reinterpret_cast<const char*>(&stop), sizeof stop);
        reader_.join();
    }
    // Streams go before their buffers, and the buffers, which write what they still hold, go
    // before the descriptors are closed.
    console_.reset();
    errors_.reset();
    consoleLines_.reset();
    errorLines_.reset();
    closeIfOpen(pipeRead_);
    closeIfOpen(stopReading_);
    closeIfOpen(terminalOut_);
    closeIfOpen(terminalErr_);
    closeIfOpen(logFd_);
}

void LibraryOutput::copyLibraryOutput() {
    char buffer[4096];
    for (;;) {
        pollfd watched[2] = {{pipeRead_, POLLIN, 0}, {stopReading_, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The stop signal is checked before reading, so once it is set the pipe is drained without
        // blocking and the thread ends.
        if (watched[1].revents != 0) {
            copyWhatIsThere();
            return;
        }
        const ssize_t got = ::read(pipeRead_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // Zero means every writing end is closed; any other error ends the copying too.
        if (got <= 0) return;
        copy(buffer, static_cast<std::size_t>(got));
    }
}

// Once the pipe is non-blocking, a read of an empty pipe fails instead of waiting, which ends the
// loop.
void LibraryOutput::copyWhatIsThere() {
    ::fcntl(pipeRead_, F_SETFL, ::fcntl(pipeRead_, F_GETFL) | O_NONBLOCK);
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(pipeRead_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        copy(buffer, static_cast<std::size_t>(got));
    }
}

void LibraryOutput::copy(const char* data, std::size_t size) {
    if (logFd_ >= 0) writeAll(logFd_, data, size);
    if (copyToTerminal_) writeAll(terminalErr_, data, size);
}
