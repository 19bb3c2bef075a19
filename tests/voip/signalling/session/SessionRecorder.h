#pragma once
// Records what the library raises through its two callbacks, with the thread each came on,
// and lets a test wait for a count of them.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "voip/signalling/session/VoipCallbacks.h"

namespace sessiontest {

struct StateCall {
    int event, state;
    std::string text;
    int reason;
    bool operator==(const StateCall&) const = default;
};

struct ReportCall {
    std::string summary, detail;
    int level;
    bool operator==(const ReportCall&) const = default;
};

inline void PrintTo(const StateCall& c, std::ostream* os) {
    *os << "(" << c.event << "," << c.state << ",\"" << c.text << "\"," << c.reason << ")";
}
inline void PrintTo(const ReportCall& c, std::ostream* os) {
    *os << "{\"" << c.summary << "\",\"" << c.detail << "\"," << c.level << "}";
}

class SessionRecorder {
public:
    static constexpr std::chrono::seconds kCallbackWait{30};

    VoipStateCallback stateCallback() {
        return [this](int event, int state, const std::string& text, int reason) {
            {
                std::lock_guard lock(mutex_);
                states_.push_back({event, state, text, reason});
                stateThreads_.push_back(std::this_thread::get_id());
            }
            changed_.notify_all();
            return 0;
        };
    }
    VoipReportCallback reportCallback() {
        return [this](const std::string& summary, const std::string& detail, int level) {
            {
                std::lock_guard lock(mutex_);
                reports_.push_back({summary, detail, level});
                reportThreads_.push_back(std::this_thread::get_id());
            }
            changed_.notify_all();
            return 0;
        };
    }

    std::vector<StateCall> states() const {
        std::lock_guard lock(mutex_);
        return states_;
    }
    std::vector<ReportCall> reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    std::vector<std::thread::id> stateThreads() const {
        std::lock_guard lock(mutex_);
        return stateThreads_;
    }
    std::vector<std::thread::id> reportThreads() const {
        std::lock_guard lock(mutex_);
        return reportThreads_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        states_.clear();
        reports_.clear();
        stateThreads_.clear();
        reportThreads_.clear();
    }
    // Waits until at least `count` state callbacks (reports) have come. A report can wait for
    // its call's BYE to be answered or to time out, later still on a busy machine: the limit
    // is reached only by a callback that never comes.
    bool waitForStates(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kCallbackWait, [&] { return states_.size() >= count; });
    }
    bool waitForReports(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kCallbackWait, [&] { return reports_.size() >= count; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<StateCall> states_;
    std::vector<ReportCall> reports_;
    std::vector<std::thread::id> stateThreads_;
    std::vector<std::thread::id> reportThreads_;
};

}  // namespace sessiontest
