#pragma once
// What both ping objects share: N echoes to one host on the calling thread, each answered or
// given up after 2.0 s, with the thread's own run loop turning until the ping ends. The two
// ping objects differ in what they report and in how they take a pinger failure.
#include "platform/foundation/RunLoop.h"
#include "platform/net/IcmpPinger.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

class PingSession : public platform::IcmpPingerDelegate {
public:
    static constexpr platform::Clock::Duration kEchoTimeout = std::chrono::milliseconds(2000);

    enum class FailureRule {
        EndSilently,         // a pinger failure ends the ping without a report
        CountAsUnanswered,   // it counts like an unanswered echo; the report follows the N echoes
    };

    explicit PingSession(FailureRule rule) : rule_(rule) {}
    ~PingSession() override;

    // Pings `hostName` `count` times and returns when the ping has ended.
    void ping(const std::string& hostName, int count);
    // Any thread: ends a running ping at its next turn of the loop, without a report (the
    // owner's shutdown).
    void cancel() { cancelled_.store(true); }

    int pingCount() const { return pingCount_; }
    int currentPingCount() const { return currentPingCount_; }

protected:
    // On the pinging thread.
    virtual void started(const std::string& numericAddress) {}
    // The N echoes are done; `lastAnswered` tells whether the last one was answered.
    virtual void ended(bool lastAnswered) = 0;

private:
    void pingerDidStart(const std::string& numericAddress) override;
    void pingerDidReceiveResponse(std::uint16_t sequence) override;
    void pingerDidFail(const std::string& error) override;
    void pingerDidFailToSend(std::uint16_t sequence, const std::string& error) override {}

    void sendEcho();
    void echoDone(bool answered);
    void stopTimer();

    const FailureRule rule_;
    std::unique_ptr<platform::RunLoop> loop_;
    std::unique_ptr<platform::IcmpPinger> pinger_;
    bool pingerFailed_ = false;
    bool running_ = false;
    platform::TimerHandle timeoutTimer_;
    std::atomic<int> pingCount_{0};
    std::atomic<int> currentPingCount_{0};
    std::atomic<bool> cancelled_{false};
};
