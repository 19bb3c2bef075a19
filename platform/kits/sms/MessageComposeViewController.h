#pragma once
// The SMS composer: a navigation stack whose one screen ("新信息") holds the recipient field,
// the message body and the buttons "取消" and "发送". Sending hands the message to the device's
// message service (SmsOutbox), which answers sent or failed; cancelling records nothing sent.
// Either way the delegate hears the result once and dismisses the composer, as on the phone.
// Ask canSendText() before making one.
#include "platform/kits/sms/SmsOutbox.h"
#include "platform/ui/NavigationController.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class TextField;
class TextView;
}  // namespace platform::ui

namespace platform {

class MessageComposeViewController;

class MessageComposeViewControllerDelegate {
public:
    virtual ~MessageComposeViewControllerDelegate() = default;
    virtual void messageComposeViewControllerDidFinish(MessageComposeViewController& controller,
                                                       MessageComposeResult result) = 0;
};

class MessageComposeViewController : public ui::NavigationController {
public:
    static constexpr const char* kTitle = "新信息";
    static constexpr const char* kSendTitle = "发送";
    static constexpr const char* kCancelTitle = "取消";

    static bool canSendText();

    MessageComposeViewController();
    ~MessageComposeViewController() override;

    // Held weakly.
    void setMessageComposeDelegate(std::weak_ptr<MessageComposeViewControllerDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    // Set before the composer is shown; afterwards they read what the person typed.
    void setRecipients(std::vector<std::string> recipients);
    std::vector<std::string> recipients() const;
    void setBody(std::string body);
    std::string body() const;

    // The two buttons' actions.
    void send();
    void cancel();

private:
    class Form;
    void finish(MessageComposeResult result);

    std::shared_ptr<Form> form_;
    std::weak_ptr<MessageComposeViewControllerDelegate> delegate_;
    bool finished_ = false;
};

}  // namespace platform
