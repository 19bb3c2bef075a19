#pragma once
// What both external-payment screens do with the server's order answer: keep the order id,
// take the answer's notify URL (or the configured one), hand the order to the payment client
// through the glue, and show the outcome on the screen's progress overlay; with no payment
// client installed, the install alert (tag 123) whose button opens the client's store page.
#include "platform/foundation/Value.h"
#include "platform/ui/AlertView.h"
#include "recharge/AlipayOrderObject.h"

#include <functional>
#include <memory>
#include <string>

namespace platform::ui {
class View;
}

class ExternalPaymentHandOff : public platform::ui::AlertViewDelegate,
                               public std::enable_shared_from_this<ExternalPaymentHandOff> {
public:
    static constexpr int kInstallAlertTag = 123;
    static constexpr char kAppScheme[] = "tuVO";
    static constexpr char kBusyText[] = "系统繁忙，请稍后再试";
    static constexpr char kNetworkText[] = "请检查您的网络后重试";

    // Where the overlay lives (the hosting navigation view).
    explicit ExternalPaymentHandOff(std::function<platform::ui::View*()> overlayHost);

    // A result-0 answer of the order: hands off `amount`; an answer without an order id shows
    // the busy text and hands nothing off. Any other result shows the returned text.
    void handleOrderAnswer(const platform::Value& reply, const std::string& returnString, const std::string& amount);
    void handleNoAnswer();
    void requestAlipayWithBackUrl(const std::string& notifyURL, const std::string& amount);

    const std::string& orderID() const { return orderID_; }
    // The payment client's page in the store.
    static std::string clientStorePage();

    void clickedButtonAtIndex(platform::ui::AlertView& alert, int buttonIndex) override;

private:
    std::function<platform::ui::View*()> overlayHost_;
    std::string orderID_;
    std::unique_ptr<AlipayOrderObject> alipayOrder_;
};

// The text of a reply value that is a non-empty text or a number; empty otherwise.
std::string replyText(const platform::Value& value);
// A reply whose result is the integer 0.
bool replySucceeded(const platform::Value& reply);
