#pragma once
// The bank-card payment plugin's entry: given the merchant's launch message (XML) and a
// delegate, it returns its home screen for the opener to push. The screen hides the navigation
// bar; when the user leaves it the delegate hears the trade result text. Every launch message
// is kept for whoever wants to see what the merchant sent (tests).
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class ViewController;
}

namespace platform::bankcard {

class BankCardPayDelegate {
public:
    virtual ~BankCardPayDelegate() = default;
    virtual void payPluginResult(const std::string& result) = 0;
};

class BankCardPlugin {
public:
    static constexpr char kPaid[] = "success";
    static constexpr char kCancelled[] = "cancel";

    static std::shared_ptr<platform::ui::ViewController> LaunchPay(const std::string& launchMessage,
                                                                   std::weak_ptr<BankCardPayDelegate> delegate);
    static const std::vector<std::string>& launchMessages();
    static void clearLaunchMessages();

    // The text of the first element of that name in the message, entities resolved; empty when absent.
    static std::string elementText(const std::string& message, const std::string& name);
};

}  // namespace platform::bankcard
