#pragma once
// The voice-over-IP library's log: lines with a level (1 debug, 2 message, 4 warning,
// 8 error, 16 fatal, 64 report) go to one handler when their level is in the mask. The
// session glue installs the handler that writes the log file; tests install one that
// captures lines. Nothing is written until a handler is set.
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

enum CoreLogLevel : int {
    CoreLogDebug = 1,
    CoreLogMessage = 2,
    CoreLogWarning = 4,
    CoreLogError = 8,
    CoreLogFatal = 16,
    CoreLogReport = 64,
};

class CoreLog {
public:
    using Handler = std::function<void(int level, const std::string& text)>;

    static constexpr int kDefaultMask = CoreLogWarning | CoreLogError | CoreLogFatal;

    // Replaces the handler; an empty one drops every line.
    static void setHandler(Handler handler);
    static void setMask(int mask);
    static int mask();
    static bool enabled(int level);
    static void write(int level, std::string_view text);
    static void writef(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Back to the start state (no handler, default mask); for tests.
    static void reset();
};

// A level's name as the log file shows it ("warning"); "unknown" for anything else.
std::string_view core_log_level_name(int level);
// One log file line, "M:D-h:m:s level-text" and a newline, stamped with the time given.
std::string core_log_line(int level, std::string_view text, const std::tm& stamp);

void core_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void core_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void core_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void core_fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
