/*
 * Formats and routes log lines to one replaceable handler, filtered by a bit mask of levels. The
 * handler and mask live in a lazily built singleton. The mask is atomic and is read without
 * locking. The handler is a shared pointer copied under the mutex and called outside it. All the
 * printf-style entry points check the mask before formatting, then pass through write.
 */
#include "voip/signalling/sal/CoreLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct LogState {
    std::mutex mutex;
    // The handler is held by shared pointer so that a write already running keeps its handler
    // alive while setHandler replaces it.
    std::shared_ptr<const CoreLog::Handler> handler;
    std::atomic<int> mask{CoreLog::kDefaultMask};
};

LogState& state() {
    static LogState instance;
    return instance;
}

std::string format_line(const char* format, va_list args) {
    va_list copy;
    // The sizing pass consumes its va_list, so it runs on a copy and the original stays usable for
    // the second pass.
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A zero length, or a negative one from a bad format, gives an empty line.
    if (length <= 0) return {};
    // One extra byte for vsnprintf's terminator, which is then left out of the string. For "ab%d"
    // with 7, length is 3 and the buffer is 4.
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

void write_formatted(int level, const char* format, va_list args) {
    // The check comes first, so lines at disabled levels are never formatted.
    if (!CoreLog::enabled(level)) return;
    CoreLog::write(level, format_line(format, args));
}

} // namespace

void CoreLog::setHandler(Handler handler) {
    // An empty function is stored as null, so write skips the call rather than invoking an empty
    // std::function.
    auto shared = handler ? std::make_shared<const Handler>(std::move(handler)) : nullptr;
    std::lock_guard lock(state().mutex);
    state().handler = std::move(shared);
}

void CoreLog::setMask(int mask) { state().mask = mask; }

int CoreLog::mask() { return state().mask; }

// True when any bit of the level is in the mask. With the default mask, 4 passes and 2 does not.
bool CoreLog::enabled(int level) { return (state().mask.load() & level) != 0; }

void CoreLog::write(int level, std::string_view text) {
    if (!enabled(level)) return;
    std::shared_ptr<const Handler> handler;
    {
        std::lock_guard lock(state().mutex);
        handler = state().handler;
    }
    // The handler runs outside the lock, so a handler may itself log or call setHandler without
    // deadlocking.
    if (handler) (*handler)(level, std::string(text));
}

void CoreLog::writef(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_formatted(level, format, args);
    va_end(args);
}

void CoreLog::reset() {
    setHandler(nullptr);
    setMask(kDefaultMask);
}

std::string_view core_log_level_name(int level) {
    // Only exact single-level values have names. A combined value such as 6 gives "unknown".
    switch (level) {
        case CoreLogDebug:
            return "debug";
        case CoreLogMessage:
            return "message";
        case CoreLogWarning:
            return "warning";
        case CoreLogError:
            return "error";
        case CoreLogFatal:
            return "fatal";
        case CoreLogReport:
            return "report";
        default:
            return "unknown";
    }
}

std::string core_log_line(int level, std::string_view text, const std::tm& stamp) {
    char prefix[64];
    // Fields are unpadded and the month is shifted from tm's 0-based value. 5 March 09:07:03 gives
    // "3:5-9:7:3 ".
    std::snprintf(prefix, sizeof prefix, "%d:%d-%d:%d:%d ", stamp.tm_mon + 1, stamp.tm_mday,
                  stamp.tm_hour, stamp.tm_min, stamp.tm_sec);
    std::string line = prefix;
    line += core_log_level_name(level);
    line += '-';
    line += text;
    line += '\n';
    return line;
}

void core_message(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_formatted(CoreLogMessage, format, args);
    va_end(args);
}

void core_warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_formatted(CoreLogWarning, format, args);
    va_end(args);
}

void core_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_formatted(CoreLogError, format, args);
    va_end(args);
}

void core_fatal(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_formatted(CoreLogFatal, format, args);
    va_end(args);
}
