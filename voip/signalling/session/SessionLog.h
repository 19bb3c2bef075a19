#pragma once
// The library's log output: every line of the library log whose level is in the mask is
// written as "month:day-hour:minute:second level-message" in local time and flushed, to
// the standard error stream until a log file is set. Setting the file with the report-only
// level keeps only "report" lines (the engine's one-way-audio and loss-level texts), which
// is how the application collects them.
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// The level of session_set_log that selects the log file and report-only lines.
constexpr int kSessionLogReportOnly = 0x8000;

class SessionLog {
public:
    // The process's log output. Tests go back to the start state with reset().
    static SessionLog& shared();

    // Becomes the library log's handler.
    void install();
    // Appends to `path` from now on and keeps only report lines; when the file cannot be
    // opened, lines go to the standard output. False for an empty path.
    bool useFile(const std::string& path);
    // Ends the log file: "\n\n", flush, close (the standard output is left open); lines go
    // to the standard error stream again.
    void closeFile();
    std::string path() const;

    // Closes the file, removes the handler and restores the default mask.
    void reset();

    void write(int level, std::string_view message);

private:
    struct FileCloser {
        void operator()(std::FILE* file) const;
    };

    mutable std::mutex mutex_;
    std::unique_ptr<std::FILE, FileCloser> file_;  // null: standard error, or stdout below
    bool toStdout_ = false;
    std::string path_;
};
