/*
 * Collects every line the library logs during one test, from any level, into a locked list that
 * count, any and all read for waits and failure messages. The constructor opens the log mask to
 * all levels and installs a handler that captures this object, and the destructor resets the log.
 * The object therefore must outlive any logging it catches, which is why it can be neither copied
 * nor assigned.
 */
#pragma once
// Captures the library's log lines for one test (every level), and restores the log after.
#include "voip/signalling/sal/CoreLog.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace corebasetest {

class CoreLogLines {
public:
    CoreLogLines() {
        CoreLog::setMask(0xff);
        CoreLog::setHandler([this](int level, const std::string& text) {
            // The handler can run on the library's threads while the test thread reads the list,
            // so every access takes the same mutex.
            std::lock_guard lock(mutex_);
            lines_.push_back({level, text});
        });
    }
    ~CoreLogLines() { CoreLog::reset(); }
    CoreLogLines(const CoreLogLines&) = delete;
    CoreLogLines& operator=(const CoreLogLines&) = delete;

    // Lines of that level holding `part`.
    int count(int level, const std::string& part) const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const auto& line) {
            return line.level == level && line.text.find(part) != std::string::npos;
        }));
    }
    bool any(const std::string& part) const {
        std::lock_guard lock(mutex_);
        return std::any_of(lines_.begin(), lines_.end(), [&](const auto& line) {
            return line.text.find(part) != std::string::npos;
        });
    }
    // Joins the lines with newlines and drops the levels, ready for a gtest failure message.
    std::string all() const {
        std::lock_guard lock(mutex_);
        std::string text;
        for (const auto& line : lines_) text += line.text + "\n";
        return text;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    struct Line {
        int level;
        std::string text;
    };
    // It is mutable so the const readers can still lock it.
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

}  // namespace corebasetest
