#pragma once
// Moves a driven clock through pings that run on threads of their own over the fake pinger.
// Each echo is answered, or given up, a fixed time after it was sent, and its thread hands that
// on (its next echo, or its report after the last) only when the thread next runs. A clock
// moved past several such times at once lets a thread that runs late hand its answer on after a
// later one, and a thread that has not yet sent an echo would have it timed from a clock that
// has already moved on. So this moves the clock from one due time to the next and, each time,
// waits until every thread whose time it was has handed its answer on.
//
// Pings due at the same time are handed on in no particular order.
#include "platform/foundation/Clock.h"
#include "platform/net/IcmpPinger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace netphone::test {

class PingAnswerClock {
public:
    using Duration = platform::Clock::Duration;
    // Moves the clock by the given time (and turns whatever loops the test drives meanwhile).
    using Advance = std::function<void(Duration)>;

    // `giveUpAfter`: how long a ping waits for an echo's answer before it gives the echo up.
    PingAnswerClock(std::shared_ptr<const platform::FakeIcmpPinger::Script> script, Duration giveUpAfter,
                    Advance advance, std::chrono::milliseconds realTimeLimit = std::chrono::seconds(60));

    // A ping of `echoes` echoes to the host, about to start: added before its thread sends. Its
    // echoes are answered as the script says, else given up.
    void add(const std::string& host, int echoes);

    // Moves the clock to the next due answer or time-out and waits until it is handed on (the
    // first call first waits for every ping's first echo).
    ::testing::AssertionResult step();
    // Steps until every ping has ended.
    ::testing::AssertionResult run();
    bool finished() const;
    // How far the clock has been moved.
    Duration elapsed() const { return elapsed_; }

private:
    struct Ping {
        std::string host;
        int echoes = 0;
        Duration wait{};
        int echoesBefore = 0;  // the script's counts when the ping was added
        int endsBefore = 0;
        int handedOn = 0;  // echoes whose answer or time-out has been handed on
        Duration due{};    // of the echo out now
    };
    ::testing::AssertionResult waitForEcho(Ping& ping, int echo);
    ::testing::AssertionResult handOn(Ping& ping);
    Duration nextDue() const;

    std::shared_ptr<const platform::FakeIcmpPinger::Script> script_;
    Duration giveUpAfter_;
    Advance advance_;
    std::chrono::milliseconds limit_;
    std::vector<Ping> pings_;
    bool started_ = false;
    Duration elapsed_{};
};

}  // namespace netphone::test
