#pragma once
// What the RTP library (oRTP, through bctoolbox's log) warns about while a test runs: its
// complaints are printed, not returned, so a test that must see none listens for them.
#include <bctoolbox/logging.h>
#include <bctoolbox/port.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace netphone::test {

// The library's warnings (and worse) from construction to destruction.
class OrtpWarnings {
public:
    OrtpWarnings() {
        handler_ = bctbx_create_log_handler(&OrtpWarnings::onLog, &OrtpWarnings::destroy, this);
        bctbx_add_log_handler(handler_);
    }
    ~OrtpWarnings() { bctbx_remove_log_handler(handler_); }
    OrtpWarnings(const OrtpWarnings&) = delete;
    OrtpWarnings& operator=(const OrtpWarnings&) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    // Removing a handler hands it to this, the last thing done with it.
    static void destroy(bctbx_log_handler_t* handler) { bctbx_free(handler); }

    static void onLog(void* info, const char*, BctbxLogLevel level, const char* format,
                      va_list args) {
        if (level < BCTBX_LOG_WARNING) return;
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        auto* self = static_cast<OrtpWarnings*>(info);
        std::lock_guard lock(self->mutex_);
        self->lines_.emplace_back(text);
    }

    bctbx_log_handler_t* handler_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace netphone::test
