/*
 * Records each soft phone callback as an (event, state) pair in a list that only grows, and prints
 * it as one line. All of this happens under one mutex, so the console's own lines never mix with
 * callback lines. A waiting thread takes a mark, the list's size, before it acts. It then blocks
 * on a condition variable until a matching pair appears past that mark, so an event that came
 * before the wait began is still found. The server's answers to a logout are counted apart, with
 * only the latest kept.
 */
#include "tools/netphone/ConsolePhone.h"

#include <string>
#include <string_view>

#include "tools/netphone/CallQuality.h"

namespace {

// The library's telling of a logout at once, before the server has answered anything.
constexpr std::string_view kUnregistrationAtOnce = "Unregistration on done.";
// What precedes the server's status in the library's telling of a refused un-REGISTER.
constexpr std::string_view kRefusedBy = " refused: ";

// The status of the server's answer to an un-REGISTER, as the server put it where the library
// tells it, else its code alone.
std::string unregistrationStatus(const std::string& description, int code) {
    // For a description ending in " refused: 403 Forbidden" this gives "403 Forbidden"; without
    // the marker, code 200 gives "200".
    const std::size_t refused = description.find(kRefusedBy);
    if (refused == std::string::npos) return std::to_string(code);
    return description.substr(refused + kRefusedBy.size());
}

// The reports of a quality report that the loss-level event's line tells.
bool isPartOfQualityReport(const std::string& summary) {
    return summary == "E-Model" || summary == "uplink lostrate" || summary == "dnlink lostrate";
}

// One line: line breaks of multi-line texts become " | ".
std::string oneLine(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') {
            // A break at the start or right after a space adds nothing, so "a\r\n\nb" gives "a |
            // b".
            if (!line.empty() && line.back() != ' ') line += " | ";
            continue;
        }
        line += c;
    }
    // Trailing separators are trimmed, so "a\n" gives "a".
    while (line.size() >= 3 && line.compare(line.size() - 3, 3, " | ") == 0)
        line.resize(line.size() - 3);
    return line;
}

}  // namespace

ConsolePhone::ConsolePhone(std::ostream& out) : out_(out) {}

void ConsolePhone::softPhoneCallBack(int event, int state, const std::string& description,
                                     int reason) {
    std::lock_guard lock(mutex_);
    // Every callback is recorded, the at-once logout telling included, so waitFor can see it even
    // though it is not printed.
    events_.emplace_back(event, state);
    if (event == kEventCall && state == kStateAnswered) callConnected_ = true;
    if (event == kEventCallEnded) callConnected_ = false;
    const bool atOnce = event == kEventUnregistration && description == kUnregistrationAtOnce;
    if (event == kEventUnregistration && !atOnce) {
        ++serverUnregistrations_;
        lastServerUnregistration_ = {reason, oneLine(unregistrationStatus(description, reason))};
    }
    // Waiters are woken before printing, but they still block on the mutex until this line is out.
    changed_.notify_all();
    if (atOnce) return;
    std::string text = oneLine(description);
    // The loss-level line carries the latest figures stored through the media engine's own
    // callback.
    if (event == kEventLossLevel) {
        const std::string figures = CallQuality::shared().latestReport();
        if (!figures.empty()) text += ", " + figures;
    }
    out_ << "event " << event << " state " << state << " reason " << reason << ": " << text
         << std::endl;
}

void ConsolePhone::softPhoneReportWithLevel(int level, const std::string& detail,
                                            const std::string& summary) {
    // The quality report's other parts are dropped before the lock is taken: the loss-level
    // event's line stands for them.
    if (isPartOfQualityReport(summary)) return;
    std::lock_guard lock(mutex_);
    out_ << "report level " << level << ": " << oneLine(summary) << " -- " << oneLine(detail)
         << std::endl;
}

void ConsolePhone::print(const std::string& line) {
    std::lock_guard lock(mutex_);
    out_ << line << std::endl;
}

bool ConsolePhone::callConnected() const {
    std::lock_guard lock(mutex_);
    return callConnected_;
}

std::size_t ConsolePhone::serverUnregistrations() const {
    std::lock_guard lock(mutex_);
    return serverUnregistrations_;
}

std::optional<ConsolePhone::ServerUnregistration> ConsolePhone::waitForServerUnregistration(
    std::chrono::milliseconds timeout, std::size_t mark) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return serverUnregistrations_ > mark; }))
        return std::nullopt;
    // Only the latest answer is kept: if two came after the mark, the earlier one is not returned.
    return lastServerUnregistration_;
}

std::size_t ConsolePhone::mark() const {
    std::lock_guard lock(mutex_);
    return events_.size();
}

bool ConsolePhone::waitFor(int event, int state, std::chrono::milliseconds timeout,
                           std::size_t mark) {
    return waitForAny({{event, state}}, timeout, mark).first != -1;
}

std::pair<int, int> ConsolePhone::waitForAny(const std::vector<std::pair<int, int>>& wanted,
                                             std::chrono::milliseconds timeout, std::size_t mark) {
    std::unique_lock lock(mutex_);
    std::pair<int, int> found{-1, -1};
    // Events are scanned in arrival order from the mark, so the earliest match wins. The predicate
    // runs once before any waiting, so a match already recorded returns at once, even with a zero
    // timeout.
    changed_.wait_for(lock, timeout, [&] {
        for (std::size_t i = mark; i < events_.size(); ++i) {
            for (const auto& [event, state] : wanted) {
                if (events_[i].first == event && (state == -1 || events_[i].second == state)) {
                    found = events_[i];
                    return true;
                }
            }
        }
        return false;
    });
    return found;
}
