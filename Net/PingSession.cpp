#include "Net/PingSession.h"

#include "platform/foundation/Logger.h"

namespace {
constexpr char kPingSessionTag[] = "ping";
constexpr auto kLoopSlice = std::chrono::milliseconds(100);
}  // namespace

PingSession::~PingSession() { stopTimer(); }

void PingSession::ping(const std::string& hostName, int count) {
    loop_ = std::make_unique<platform::RunLoop>();
    pingCount_ = count;
    currentPingCount_ = 0;
    pingerFailed_ = false;
    running_ = true;
    pinger_ = platform::IcmpPinger::make(hostName, *loop_, *this);
    pinger_->start();
    while (running_ && !cancelled_.load()) loop_->runUntil([this] { return !running_ || cancelled_.load(); }, kLoopSlice);
    stopTimer();
    pinger_.reset();
    loop_.reset();
}

void PingSession::pingerDidStart(const std::string& numericAddress) {
    started(numericAddress);
    sendEcho();
}

void PingSession::sendEcho() {
    // The time-out is armed before the echo leaves, so an echo seen as sent is always covered.
    timeoutTimer_ = loop_->schedule(kEchoTimeout, [this] { echoDone(false); });
    ++currentPingCount_;
    if (pinger_ && !pingerFailed_) pinger_->sendPing();
}

void PingSession::pingerDidReceiveResponse(std::uint16_t sequence) {
    // Pingers number their echoes from 0; an answer to an echo already given up is late.
    if (!timeoutTimer_ || sequence != static_cast<std::uint16_t>(currentPingCount_ - 1)) return;
    echoDone(true);
}

void PingSession::pingerDidFail(const std::string& error) {
    platform::Logger::shared().info(kPingSessionTag, "pinger failed: " + error);
    if (rule_ == FailureRule::EndSilently) {
        stopTimer();
        running_ = false;
        return;
    }
    pingerFailed_ = true;
    if (timeoutTimer_) {
        echoDone(false);
    } else {
        sendEcho();  // failed before the first echo: it, too, counts as sent and unanswered
    }
}

void PingSession::echoDone(bool answered) {
    stopTimer();
    if (currentPingCount_ < pingCount_) {
        sendEcho();
        return;
    }
    running_ = false;
    ended(answered);
}

void PingSession::stopTimer() {
    if (timeoutTimer_) timeoutTimer_->invalidate();
    timeoutTimer_.reset();
}
