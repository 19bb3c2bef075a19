#pragma once
// The console's side of the soft phone: prints every delegate callback as one line and lets
// the main thread wait for an event (registered, answered, ended...). The library tells a
// logout twice: at once, before any answer and without the server's name ("Unregistration
// on done."), and again when the server answers the un-REGISTER, done or refused. The console
// prints only the server's answer, which names the server; the at-once telling is counted for
// waiting, not printed, since it claims nothing the server said. Each quality report of a call
// comes as an E-Model report, the loss-level event and a report per direction's loss rate, all
// of one loss: the console prints it as one line, the loss-level event's, with the report's MOS.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "voip/signalling/softphone/SoftPhoneControllerDelegate.h"

class ConsolePhone : public SoftPhoneControllerDelegate, public SoftPhoneReportDelegate {
public:
    // Soft phone events (event, state) the console waits for.
    static constexpr int kEventReady = 0;
    static constexpr int kEventRegistration = 1;
    static constexpr int kEventUnregistration = 2;
    static constexpr int kEventCall = 3;
    static constexpr int kStateAnswered = 4;
    static constexpr int kEventCallEnded = 5;
    static constexpr int kEventLossLevel = 7;

    // The server's answer to an un-REGISTER: its code (200: done; 300 and up: refused) and its
    // status as the server put it ("403 Forbidden").
    struct ServerUnregistration {
        int code = 0;
        std::string status;
        bool refused() const { return code >= 300; }
    };

    explicit ConsolePhone(std::ostream& out);

    void softPhoneCallBack(int event, int state, const std::string& description,
                           int reason) override;
    void softPhoneReportWithLevel(int level, const std::string& detail,
                                  const std::string& summary) override;

    // One line of the console's own, never mixed into a callback's line.
    void print(const std::string& line);
    // Whether a call is connected now: answered and not ended since.
    bool callConnected() const;

    // Waits until an event (and state, -1: any) arrives after the mark, or the time runs out.
    bool waitFor(int event, int state, std::chrono::milliseconds timeout, std::size_t mark = 0);
    // How many events came so far: a mark for waitFor.
    std::size_t mark() const;
    // Waits for any event from the list; the (event, state) that came, or {-1, -1}.
    std::pair<int, int> waitForAny(const std::vector<std::pair<int, int>>& wanted,
                                   std::chrono::milliseconds timeout, std::size_t mark);
    // How many un-REGISTERs the server has answered so far: a mark for waitForServerUnregistration.
    std::size_t serverUnregistrations() const;
    // Waits until the server answers an un-REGISTER after the mark: its answer, or nothing when
    // the time runs out first.
    std::optional<ServerUnregistration> waitForServerUnregistration(
        std::chrono::milliseconds timeout, std::size_t mark);

private:
    std::ostream& out_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<int, int>> events_;
    std::size_t serverUnregistrations_ = 0;
    ServerUnregistration lastServerUnregistration_;
    bool callConnected_ = false;
};
