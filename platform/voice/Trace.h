#pragma once
// The kit's process-wide trace facility: a level filter, an optional trace file and one
// callback. Lines that pass the filter go to both. A callback that traces from inside its own
// callback only reaches the file (no re-entry).
#include <cstdarg>
#include <string>

namespace voice {

class TraceCallback {
public:
    virtual ~TraceCallback() = default;
    virtual void Print(int level, const char* message, int length) = 0;
};

class Trace {
public:
    static void setFilter(unsigned filter);
    static unsigned filter();
    // Empty path closes the file. Returns 0, or -1 when the file cannot be opened.
    static int setFile(const char* path, bool addFileCounter);
    static void setCallback(TraceCallback* callback);

    static bool enabled(unsigned level);
    static void add(unsigned level, int module, int id, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    static void addv(unsigned level, int module, int id, const char* format, va_list args);
    // The text unchanged (no formatting), as the short failure notices need.
    static void addText(unsigned level, int module, int id, const std::string& text);

    // Back to the defaults (filter kTraceDefault, no file, no callback). For tests.
    static void resetForTests();
};

}  // namespace voice
