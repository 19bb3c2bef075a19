#pragma once
// The device's text-message service as the SMS composer meets it. This system has no phone
// line, so the service is an outbox that keeps every message the composer finished, with its
// result; whether the device can send texts at all, and how a send ends, are set by whoever
// plays the device (tests, the program's options). Any thread.
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// How a composer ended, numbered as the phone platform numbers them.
enum class MessageComposeResult { Cancelled = 0, Sent = 1, Failed = 2 };

class SmsOutbox {
public:
    struct Message {
        std::vector<std::string> recipients;
        std::string body;
        MessageComposeResult result = MessageComposeResult::Cancelled;
    };

    static SmsOutbox& shared();
    // Tests: texts can be sent, sends succeed, nothing recorded.
    static void reset();

    bool canSendText() const;
    void setCanSendText(bool can);
    // What the next sends give: Sent (the default) or Failed.
    void setSendResult(MessageComposeResult result);

    // The composer's send: records the message with the service's answer and returns it.
    MessageComposeResult send(const std::vector<std::string>& recipients, const std::string& body);
    // The composer was cancelled: recorded with the result Cancelled.
    void recordCancelled(const std::vector<std::string>& recipients, const std::string& body);

    // Every finished composer, oldest first.
    std::vector<Message> messages() const;

private:
    mutable std::mutex mutex_;
    bool canSendText_ = true;
    MessageComposeResult sendResult_ = MessageComposeResult::Sent;
    std::vector<Message> messages_;
};

}  // namespace platform
