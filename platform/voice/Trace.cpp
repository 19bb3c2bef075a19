/*
 * Keeps one process-wide trace state, made on first use, and routes each message that passes the
 * level filter to an optional file and an optional callback. The filter is atomic and read without
 * a lock. The file has its own mutex, and the callback sits behind a shared mutex, so several
 * threads can call it at once while setCallback waits for them. add and addv format into a fixed
 * buffer, while addText passes text through unchanged. All three end in deliver, which writes the
 * file line first and then calls the callback.
 */
#include "platform/voice/Trace.h"

#include "platform/voice/VoiceTypes.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <shared_mutex>

namespace voice {
namespace {

struct TraceState {
    std::atomic<unsigned> filter{kTraceDefault};
    std::mutex fileMutex;
    std::FILE* file = nullptr;
    std::shared_mutex callbackMutex;
    TraceCallback* callback = nullptr;
};

TraceState& state() {
    static TraceState s;
    return s;
}

// Set only while this thread runs the callback. A trace made from inside Print still reaches the
// file but skips the callback, so it neither recurses nor takes the shared lock twice on one
// thread.
thread_local bool tInsideCallback = false;

// Any level other than the named constants prints as TRACE.
const char* levelName(unsigned level) {
    switch (level) {
        case kTraceStateInfo:
            return "STATEINFO";
        case kTraceWarning:
            return "WARNING";
        case kTraceError:
            return "ERROR";
        case kTraceCritical:
            return "CRITICAL";
        case kTraceApiCall:
            return "APICALL";
        case kTraceModuleCall:
            return "MODULECALL";
        case kTraceMemory:
            return "MEMORY";
        case kTraceTimer:
            return "TIMER";
        case kTraceStream:
            return "STREAM";
        case kTraceDebug:
            return "DEBUG";
        case kTraceInfo:
            return "INFO";
        case kTraceTerseInfo:
            return "TERSEINFO";
        default:
            return "TRACE";
    }
}

void deliver(unsigned level, int module, int id, const std::string& text) {
    TraceState& s = state();
    {
        std::lock_guard lock(s.fileMutex);
        if (s.file != nullptr) {
            // The file line reads (hh:mm:ss:mmm) LEVEL module M id I: text, in local wall-clock
            // time. The milliseconds are the epoch count modulo 1000, so an epoch count ending in
            // 123456 ms shows 456.
            auto now = std::chrono::system_clock::now();
            std::time_t t = std::chrono::system_clock::to_time_t(now);
            std::tm tm{};
            localtime_r(&t, &tm);
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch())
                          .count() %
                      1000;
            std::fprintf(s.file, "(%02d:%02d:%02d:%03d) %-10s module %d id %d: %s\n", tm.tm_hour,
                         tm.tm_min, tm.tm_sec, static_cast<int>(ms), levelName(level), module, id,
                         text.c_str());
            // Flushed after every line, so the file holds everything traced so far even if the
            // process stops abruptly.
            std::fflush(s.file);
        }
    }
    if (tInsideCallback) {
        return;
    }
    std::shared_lock lock(s.callbackMutex);
    if (s.callback != nullptr) {
        tInsideCallback = true;
        s.callback->Print(static_cast<int>(level), text.c_str(), static_cast<int>(text.size()));
        tInsideCallback = false;
    }
}

}  // namespace

void Trace::setFilter(unsigned filter) { state().filter.store(filter); }

unsigned Trace::filter() { return state().filter.load(); }

int Trace::setFile(const char* path, bool addFileCounter) {
    TraceState& s = state();
    std::lock_guard lock(s.fileMutex);
    // Any open file is closed first, so a null or empty path leaves tracing with no file and still
    // returns 0.
    if (s.file != nullptr) {
        std::fclose(s.file);
        s.file = nullptr;
    }
    if (path == nullptr || path[0] == '\0') {
        return 0;
    }
    std::string name = path;
    // The counter is a fixed suffix: voice.log becomes voice.log_1.
    if (addFileCounter) {
        name += "_1";
    }
    // Append mode keeps earlier traces in an existing file. The whole swap runs under fileMutex,
    // so deliver never writes to a closed handle.
    s.file = std::fopen(name.c_str(), "a");
    return s.file != nullptr ? 0 : -1;
}

void Trace::setCallback(TraceCallback* callback) {
    TraceState& s = state();
    // The exclusive lock waits until every Print in progress has returned, so once this call
    // returns, the old callback is no longer called.
    std::unique_lock lock(s.callbackMutex);
    s.callback = callback;
}

// A level passes when it shares any bit with the filter.
bool Trace::enabled(unsigned level) { return (state().filter.load() & level) != 0; }

void Trace::add(unsigned level, int module, int id, const char* format, ...) {
    va_list args;
    va_start(args, format);
    addv(level, module, id, format, args);
    va_end(args);
}

void Trace::addv(unsigned level, int module, int id, const char* format, va_list args) {
    if (!enabled(level) || format == nullptr) {
        return;
    }
    char buffer[1024];
    // Text longer than 1023 characters is cut to fit, and an encoding error drops the message.
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0) {
        return;
    }
    deliver(level, module, id, std::string(buffer));
}

void Trace::addText(unsigned level, int module, int id, const std::string& text) {
    if (!enabled(level)) {
        return;
    }
    // There is no formatting, so percent signs in the text are printed as they are, and no length
    // limit applies.
    deliver(level, module, id, text);
}

void Trace::resetForTests() {
    setFilter(kTraceDefault);
    setFile(nullptr, false);
    setCallback(nullptr);
}

}  // namespace voice
