#pragma once
// Trace output of the SIP stack. Levels follow the stack's own scale: 0 fatal, 1 bug,
// 2 error, 3 warning, 4 to 7 information 1 to 4, 8 call flow. Every line is scrubbed of
// credentials before it reaches the sink.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace ua {

enum TraceLevel : int {
    TraceFatal = 0,
    TraceBug = 1,
    TraceError = 2,
    TraceWarning = 3,
    TraceInfo1 = 4,
    TraceInfo2 = 5,
    TraceInfo3 = 6,
    TraceInfo4 = 7,
    TraceCallFlow = 8,
};

using TraceSink = std::function<void(int level, const std::string& line)>;

// The text with the values of Authorization and Proxy-Authorization header lines (and their
// continuation lines) replaced by "***".
std::string scrub_credentials(std::string_view text);

class Tracer {
public:
    // Replaces the sink; an empty sink drops every line.
    void setSink(TraceSink sink);
    bool enabled() const;
    void trace(int level, std::string_view line) const;
    // printf-style line.
    void tracef(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const TraceSink> sink_;
};

} // namespace ua
