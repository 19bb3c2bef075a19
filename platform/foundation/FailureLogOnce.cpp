/*
 * Skips an error message equal to the last one logged, which it remembers under a mutex; clear()
 * forgets it, so the next failure is logged again.
 */
#include "platform/foundation/FailureLogOnce.h"

#include "platform/foundation/Logger.h"

namespace platform {

void FailureLogOnce::report(std::string_view tag, const std::string& message) {
    {
        std::lock_guard lock(mutex_);
        if (message == last_) return;
        last_ = message;
    }
    Logger::shared().error(tag, message);
}

void FailureLogOnce::clear() {
    std::lock_guard lock(mutex_);
    last_.clear();
}

}  // namespace platform
