#pragma once
// The application's logger. Lines go to stderr with a time stamp, or to a sink (tests).
// Secrets never reach a line: values of password, card, receipt and Authorization keys are
// replaced with "***", both in key/value helpers and inside free text ("pwd=...",
// "\"password\":\"...\"", "Authorization: ..." to the end of its line, and the like).
// A line reads "LEVEL [tag] message" (LEVEL: DEBUG, INFO, WARN, ERROR); stderr lines start
// with the local time "YYYY-MM-DD HH:MM:SS.mmm ". One entry is one line: line breaks inside a
// message are written as "\r" and "\n".
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

class Logger {
public:
    using Sink = std::function<void(LogLevel, const std::string& line)>;

    static Logger& shared();

    void setLevel(LogLevel level);
    LogLevel level() const;
    // Replaces the output (nullptr: back to stderr) and gives the one replaced. Tests capture
    // lines with it.
    Sink setSink(Sink sink);

    void log(LogLevel level, std::string_view tag, std::string_view message);
    void debug(std::string_view tag, std::string_view m) { log(LogLevel::Debug, tag, m); }
    void info(std::string_view tag, std::string_view m) { log(LogLevel::Info, tag, m); }
    void warning(std::string_view tag, std::string_view m) { log(LogLevel::Warning, tag, m); }
    void error(std::string_view tag, std::string_view m) { log(LogLevel::Error, tag, m); }

    // True for keys whose values must never be shown, compared without case: names holding
    // pwd, psw, password, passwd, secret or cardno, and receipt, authorization and
    // proxy-authorization. Signatures ("sign") are no secrets and stay visible.
    static bool isSensitiveKey(std::string_view key);
    // "key=value", or "key=***" for a sensitive key.
    static std::string field(std::string_view key, std::string_view value);
    // The text with the values of sensitive keys and Authorization headers blanked.
    static std::string scrub(std::string_view text);

private:
    mutable std::mutex mutex_;
    LogLevel level_ = LogLevel::Info;
    Sink sink_;
};

} // namespace platform
