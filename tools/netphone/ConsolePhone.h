#pragma once
// The console's side of the soft phone: prints every delegate callback as one line and lets
// the main thread wait for an event (registered, answered, ended...). The library tells an
// unregistration twice, at once without the server's name ("Unregistration on done.") and
// again when the server answers; the console tells it once, naming the server.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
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

    explicit ConsolePhone(std::ostream& out);

    void softPhoneCallBack(int event, int state, const std::string& description,
                           int reason) override;
    void softPhoneReportWithLevel(int level, const std::string& detail,
                                  const std::string& summary) override;

    // One line of the console's own, never mixed into a callback's line.
    void print(const std::string& line);
    // The SIP address of the server the account registers at ("sip:HOST:PORT"): the one an
    // unregistration is told of.
    void setRegistrar(const std::string& address);

    // Waits until an event (and state, -1: any) arrives after the mark, or the time runs out.
    bool waitFor(int event, int state, std::chrono::milliseconds timeout, std::size_t mark = 0);
    // How many events came so far: a mark for waitFor.
    std::size_t mark() const;
    // Waits for any event from the list; the (event, state) that came, or {-1, -1}.
    std::pair<int, int> waitForAny(const std::vector<std::pair<int, int>>& wanted,
                                   std::chrono::milliseconds timeout, std::size_t mark);

private:
    std::ostream& out_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::pair<int, int>> events_;
    std::string registrar_;
    bool unregistrationTold_ = false;
};
