#pragma once
// Keeps what the library writes apart from what the console tells its user. The library
// writes on the process's standard output and error (its log lines, the session log, the raw
// block of each call report); while this lives those lead into a pipe whose reader appends
// them to the log file, and to the terminal's standard error too when asked or when there is
// no log file. The console's own lines go to the terminal's standard output through
// console(), and into the log file as well, where they place the library's lines among them.
// The library may keep a writing end of that pipe open for good (a log file opened as
// /dev/stderr or /dev/stdout), so the pipe's end is never waited for: at the end the reader is
// told to stop, copies what the pipe already holds and ends.
#include <memory>
#include <ostream>
#include <string>
#include <thread>

class LibraryOutput {
public:
    // An empty path: the library's output goes to the terminal's standard error.
    LibraryOutput(const std::string& logPath, bool alsoOnTerminal);
    ~LibraryOutput();
    LibraryOutput(const LibraryOutput&) = delete;
    LibraryOutput& operator=(const LibraryOutput&) = delete;

    // False when the log file or the pipe could not be made (error() says why): nothing was
    // moved then.
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    std::ostream& console() { return *console_; }
    std::ostream& errors() { return *errors_; }

private:
    class FdLines;
    void copyLibraryOutput();
    // Copies what the pipe holds now, without waiting for more.
    void copyWhatIsThere();
    void copy(const char* data, std::size_t size);

    std::string error_;
    int logFd_ = -1;
    int terminalOut_ = -1;
    int terminalErr_ = -1;
    int pipeRead_ = -1;
    int stopReading_ = -1;  // an eventfd: readable once the reader is to stop
    bool copyToTerminal_ = false;
    std::unique_ptr<FdLines> consoleLines_;
    std::unique_ptr<FdLines> errorLines_;
    std::unique_ptr<std::ostream> console_;
    std::unique_ptr<std::ostream> errors_;
    std::thread reader_;
};
