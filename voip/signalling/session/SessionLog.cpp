/*
 * Routes the library log to one output: install makes write the CoreLog handler, useFile and
 * closeFile switch the destination under mutex_, and write stamps each line with the local
 * wall-clock time and flushes it. The destination is the open file if there is one, else the
 * standard output after a failed open, else the standard error stream.
 */
#include "voip/signalling/session/SessionLog.h"

#include "platform/foundation/Clock.h"
#include "voip/signalling/sal/CoreLog.h"

void SessionLog::FileCloser::operator()(std::FILE* file) const {
    if (file) std::fclose(file);
}

SessionLog& SessionLog::shared() {
    static SessionLog log;
    return log;
}

void SessionLog::install() {
    CoreLog::setHandler([this](int level, const std::string& text) { write(level, text); });
}

bool SessionLog::useFile(const std::string& path) {
    if (path.empty()) return false;
    {
        std::lock_guard lock(mutex_);
        file_.reset(std::fopen(path.c_str(), "a+"));
        // A failed open still returns true and still sets the report mask; lines then go to the
        // standard output until closeFile.
        toStdout_ = !file_;
        path_ = path;
    }
    CoreLog::setMask(CoreLogReport);
    return true;
}

void SessionLog::closeFile() {
    std::lock_guard lock(mutex_);
    if (file_) {
        std::fputs("\n\n", file_.get());
        std::fflush(file_.get());
        file_.reset();
    }
    toStdout_ = false;
}

std::string SessionLog::path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

void SessionLog::reset() {
    CoreLog::reset();
    closeFile();
    std::lock_guard lock(mutex_);
    path_.clear();
}

void SessionLog::write(int level, std::string_view message) {
    const std::time_t now =
        std::chrono::system_clock::to_time_t(platform::Clock::shared()->wallNow());
    std::tm local{};
    localtime_r(&now, &local);
    const std::string line = core_log_line(level, message, local);

    // The time and text are built before locking; the lock keeps closeFile from closing the file
    // during a write and keeps lines from different threads whole.
    std::lock_guard lock(mutex_);
    std::FILE* out = file_ ? file_.get() : (toStdout_ ? stdout : stderr);
    std::fwrite(line.data(), 1, line.size(), out);
    std::fflush(out);
}
