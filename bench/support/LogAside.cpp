// The client's output kept out of a benchmark's results: whatever the process writes to its
// standard output and error on its own (the application's log, the call library's log and
// call reports, Qt's warnings, the children it forks) goes to the file named by
// $NETPHONE_BENCH_LOG, else nowhere (/dev/null), written as it would be to a terminal. The
// benchmark's own lines still reach the output and error the process was given: its results
// on std::cout, its run's context on std::cerr. Linked into a benchmark as an object, it
// takes both over before main and gives them back as the process ends.
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

int openLog() {
    const char* path = std::getenv("NETPHONE_BENCH_LOG");
    const int fd = ::open(path && *path ? path : "/dev/null", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    return fd >= 0 ? fd : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
}

// A copy of `fd` as it is now, then `fd` pointed at the log.
int keepThenSendToLog(int fd, int log) {
    const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (kept >= 0 && log >= 0) ::dup2(log, fd);
    return kept;
}

class OutputAside {
public:
    OutputAside()
        : log_(openLog()),
          results_(flushed(stdout, STDOUT_FILENO, log_), std::ios::out, 0),
          context_(flushed(stderr, STDERR_FILENO, log_), std::ios::out, 0),
          previousResults_(std::cout.rdbuf(&results_)),
          previousContext_(std::cerr.rdbuf(&context_)) {
        if (log_ >= 0) ::close(log_);
    }
    // The streams get their own buffers back before the runtime's last flush of them.
    ~OutputAside() {
        std::cout.flush();
        std::cerr.flush();
        std::cout.rdbuf(previousResults_);
        std::cerr.rdbuf(previousContext_);
    }
    OutputAside(const OutputAside&) = delete;
    OutputAside& operator=(const OutputAside&) = delete;

private:
    static int flushed(std::FILE* stream, int fd, int log) {
        std::fflush(stream);
        return keepThenSendToLog(fd, log);
    }

    int log_;
    __gnu_cxx::stdio_filebuf<char> results_;  // unbuffered, in order with the log's lines
    __gnu_cxx::stdio_filebuf<char> context_;
    std::streambuf* previousResults_;
    std::streambuf* previousContext_;
};

const OutputAside kOutputAside;

}  // namespace
