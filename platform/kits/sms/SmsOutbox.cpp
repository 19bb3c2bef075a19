/*
 * Keeps the simulated SMS service as one process-wide object whose flags and message log sit
 * behind a single mutex, so the composer and tests may call it from any thread.
 */
#include "platform/kits/sms/SmsOutbox.h"

namespace platform {

SmsOutbox& SmsOutbox::shared() {
    static SmsOutbox outbox;
    return outbox;
}

void SmsOutbox::reset() {
    SmsOutbox& outbox = shared();
    std::lock_guard lock(outbox.mutex_);
    outbox.canSendText_ = true;
    outbox.sendResult_ = MessageComposeResult::Sent;
    outbox.messages_.clear();
}

bool SmsOutbox::canSendText() const {
    std::lock_guard lock(mutex_);
    return canSendText_;
}

void SmsOutbox::setCanSendText(bool can) {
    std::lock_guard lock(mutex_);
    canSendText_ = can;
}

void SmsOutbox::setSendResult(MessageComposeResult result) {
    std::lock_guard lock(mutex_);
    sendResult_ = result;
}

MessageComposeResult SmsOutbox::send(const std::vector<std::string>& recipients, const std::string& body) {
    std::lock_guard lock(mutex_);
    // The configured result is both recorded and returned under one lock, so the log and the
    // composer's report agree.
    messages_.push_back({recipients, body, sendResult_});
    return sendResult_;
}

void SmsOutbox::recordCancelled(const std::vector<std::string>& recipients, const std::string& body) {
    std::lock_guard lock(mutex_);
    messages_.push_back({recipients, body, MessageComposeResult::Cancelled});
}

std::vector<SmsOutbox::Message> SmsOutbox::messages() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so callers can read it while other threads keep
    // recording.
    return messages_;
}

}  // namespace platform
