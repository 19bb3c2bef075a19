/*
 * Carries an order answer through to the payment client. handleOrderAnswer checks the reply, keeps
 * the order id and picks the notify URL. requestAlipayWithBackUrl then makes a new
 * AlipayOrderObject and acts on its result code, and clickedButtonAtIndex answers the install
 * alert it may raise. Errors go to an overlay already on the host from overlayHost_; when there is
 * none, they are not shown.
 */
#include "recharge/ExternalPaymentHandOff.h"

#include "LogicLayer/source/ServerAnswerResult.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProgressOverlay.h"

using namespace platform::ui;

std::string replyText(const platform::Value& value) {
    // Numbers come back as their text, so an order id sent as an integer still works; any other
    // kind of value gives "".
    if (value.isText() || value.isInteger() || value.isDouble()) return value.asText();
    return {};
}

bool replySucceeded(const platform::Value& reply) {
    return server_answer::accepted(reply);
}

ExternalPaymentHandOff::ExternalPaymentHandOff(std::function<View*()> overlayHost)
    : overlayHost_(std::move(overlayHost)) {}

void ExternalPaymentHandOff::handleOrderAnswer(const platform::Value& reply, const std::string& returnString,
                                               const std::string& amount) {
    ProgressOverlay* overlay = ProgressOverlay::overlayForView(overlayHost_());
    if (!replySucceeded(reply)) {
        if (overlay) overlay->showError(returnString, 2.0);
        return;
    }
    const std::string orderID = replyText(reply["orderid"]);
    if (orderID.empty()) {
        if (overlay) overlay->showError(kBusyText, 2.0);
        return;
    }
    orderID_ = orderID;
    std::string notifyURL = replyText(reply["notify_url"]);
    // An answer without notify_url falls back to the current account's built-in notify URL.
    if (notifyURL.empty()) notifyURL = PaymentAccount::current().builtInNotifyURL();
    requestAlipayWithBackUrl(notifyURL, amount);
}

void ExternalPaymentHandOff::handleNoAnswer() {
    if (ProgressOverlay* overlay = ProgressOverlay::overlayForView(overlayHost_())) overlay->showError(kNetworkText, 1.0);
}

void ExternalPaymentHandOff::requestAlipayWithBackUrl(const std::string& notifyURL, const std::string& amount) {
    // Each hand-off replaces the previous order object.
    alipayOrder_ = std::make_unique<AlipayOrderObject>();
    const int result = alipayOrder_->requestAlipay(amount, kAppScheme, orderID_, notifyURL);
    View* host = overlayHost_();
    if (result == AlipayOrderObject::kSignFailed) {
        if (ProgressOverlay* overlay = ProgressOverlay::overlayForView(host)) overlay->showError("签名错误！", 2.0);
        return;
    }
    // The overlay is hidden for both kOpened and kNoClient; a signing failure returns earlier and
    // leaves it up with its error.
    ProgressOverlay::hideForView(host, true);
    if (result == AlipayOrderObject::kNoClient) {
        // The alert's delegate is this object through weak_from_this, so the hand-off must be
        // owned by a shared_ptr for the button press to reach it.
        auto* alert = new AlertView("提示", "您还没有安装支付宝的客户端，请先装。", weak_from_this(), "确定");
        alert->setTag(kInstallAlertTag);
        alert->show();
    }
}

std::string ExternalPaymentHandOff::clientStorePage() {
    const auto file = platform::Bundle::main().dictionaryForResource("vasoClientConfigureFile");
    std::string host;
    // Without the config file or a text host, the page address has an empty host.
    if (file && file->isDictionary() && (*file)["kAppStoreWebHost"].isText()) host = (*file)["kAppStoreWebHost"].asText();
    return "http://" + host + "/cn/app/id333206289?mt=8";
}

void ExternalPaymentHandOff::clickedButtonAtIndex(AlertView& alert, int buttonIndex) {
    // Only the install alert's first button, its single "确定", opens the store page.
    if (alert.tag() == kInstallAlertTag && buttonIndex == 0) Application::shared().openURL(clientStorePage());
}
