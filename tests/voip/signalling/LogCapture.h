/*
 * Captures the library's log lines as level and text pairs for one test, installing its handler on
 * construction and resetting the log on destruction. It differs from a substring search in that
 * has() needs the level and the whole line to match exactly.
 */
#pragma once
// Captures the library's log lines (every level) for one test and restores the log after.
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "voip/signalling/sal/CoreLog.h"

namespace presencetest {

class LogCapture {
public:
    LogCapture() {
        CoreLog::setMask(0xff);
        CoreLog::setHandler([this](int level, const std::string& text) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(level, text);
        });
    }
    ~LogCapture() { CoreLog::reset(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Returns a copy made under the lock, so the caller can walk it while the handler keeps
    // appending.
    std::vector<std::pair<int, std::string>> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool has(int level, const std::string& text) const {
        std::lock_guard lock(mutex_);
        for (const auto& [l, t] : lines_)
            if (l == level && t == text) return true;
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<int, std::string>> lines_;
};

}  // namespace presencetest
