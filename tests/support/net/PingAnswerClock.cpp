/*
 * Moves a fake clock forward in step with a scripted fake pinger. The first step waits in real
 * time for each added ping's first echo. Each step then jumps the clock through advance_ to the
 * earliest time an answer or a give-up is due, and hands on every ping due then. Handing on waits
 * for that ping's next echo, or, after its last one, for its pinger to end. run repeats step until
 * every ping is done.
 */
#include "tests/support/net/PingAnswerClock.h"

#include <algorithm>

namespace netphone::test {

PingAnswerClock::PingAnswerClock(std::shared_ptr<const platform::FakeIcmpPinger::Script> script,
                                 Duration giveUpAfter, Advance advance, std::chrono::milliseconds realTimeLimit)
    : script_(std::move(script)), giveUpAfter_(giveUpAfter), advance_(std::move(advance)), limit_(realTimeLimit) {}

void PingAnswerClock::add(const std::string& host, int echoes) {
    const auto answerAfter = script_->scriptFor(host).answerAfter;
    Ping ping;
    ping.host = host;
    ping.echoes = echoes;
    // An answer due after the time-out never comes in time.
    ping.wait = answerAfter ? std::min(*answerAfter, giveUpAfter_) : giveUpAfter_;
    // Baselines, so echoes and endings counted for the host before this ping are not taken as its
    // own.
    ping.echoesBefore = script_->echoesSent(host);
    ping.endsBefore = script_->pingersEnded(host);
    pings_.push_back(ping);
}

bool PingAnswerClock::finished() const {
    return std::all_of(pings_.begin(), pings_.end(), [](const Ping& p) { return p.handedOn >= p.echoes; });
}

::testing::AssertionResult PingAnswerClock::waitForEcho(Ping& ping, int echo) {
    if (!script_->waitForEchoes(ping.host, ping.echoesBefore + echo, limit_))
        return ::testing::AssertionFailure() << ping.host << " never sent echo " << echo;
    ping.due = elapsed_ + ping.wait;  // the clock stands still until it is sent
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult PingAnswerClock::handOn(Ping& ping) {
    ++ping.handedOn;
    // Echoes are counted from 1: after the first is handed on, this waits for echo 2.
    if (ping.handedOn < ping.echoes) return waitForEcho(ping, ping.handedOn + 1);
    // Done only once one more pinger for the host has ended than had when the ping was added.
    if (!script_->waitForPingersEnded(ping.host, ping.endsBefore + 1, limit_))
        return ::testing::AssertionFailure() << ping.host << " never ended after its echo " << ping.echoes;
    return ::testing::AssertionSuccess();
}

PingAnswerClock::Duration PingAnswerClock::nextDue() const {
    // Stays at max when no ping is pending; step checks finished first.
    Duration next = Duration::max();
    for (const auto& ping : pings_)
        if (ping.handedOn < ping.echoes) next = std::min(next, ping.due);
    return next;
}

::testing::AssertionResult PingAnswerClock::step() {
    if (!started_) {
        started_ = true;
        for (auto& ping : pings_)
            if (auto sent = waitForEcho(ping, 1); !sent) return sent;
    }
    // A step after every ping is done is a failure.
    if (finished()) return ::testing::AssertionFailure() << "every ping has ended";
    const Duration due = nextDue();
    // With elapsed 300 ms and the next due at 1000 ms, the clock moves by 700 ms.
    advance_(due - elapsed_);
    elapsed_ = due;
    for (auto& ping : pings_) {
        // Every ping due at this same moment is handed on in this step.
        if (ping.handedOn >= ping.echoes || ping.due != due) continue;
        if (auto handed = handOn(ping); !handed) return handed;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult PingAnswerClock::run() {
    while (!finished())
        if (auto stepped = step(); !stepped) return stepped;
    return ::testing::AssertionSuccess();
}

}  // namespace netphone::test
