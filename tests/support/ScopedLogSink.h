#pragma once
// Sends the log's lines to a sink while it lives and puts the previous output back, however
// the test ends: a failed assertion must not leave the logger calling into a dead test's
// locals.
#include "platform/foundation/Logger.h"

#include <string>
#include <utility>

namespace netphone::test {

class ScopedLogSink {
public:
    explicit ScopedLogSink(platform::Logger::Sink sink)
        : previous_(platform::Logger::shared().setSink(std::move(sink))) {}
    ~ScopedLogSink() { platform::Logger::shared().setSink(std::move(previous_)); }
    ScopedLogSink(const ScopedLogSink&) = delete;
    ScopedLogSink& operator=(const ScopedLogSink&) = delete;

private:
    platform::Logger::Sink previous_;
};

}  // namespace netphone::test
