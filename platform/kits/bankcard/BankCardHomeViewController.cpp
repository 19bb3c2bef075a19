/*
 * Builds the payment screen from the launch message: a red header, a label with three fields
 * pulled from the XML by BankCardPlugin::elementText, and two buttons. Each button calls leave
 * with the plugin's success or cancel text. leave runs at most once, pops the screen, then tells
 * the delegate, which is held weakly so the screen never keeps it alive.
 */
#include "platform/kits/bankcard/BankCardHomeViewController.h"

#include "platform/ui/NavigationController.h"

using namespace platform::ui;

namespace platform::bankcard {

BankCardHomeViewController::BankCardHomeViewController(std::string launchMessage,
                                                       std::weak_ptr<BankCardPayDelegate> delegate)
    : launchMessage_(std::move(launchMessage)), delegate_(std::move(delegate)) {
    setTitle("银行卡支付");
}

void BankCardHomeViewController::viewDidLoad() {
    view()->setBackgroundColor(Color::rgb(245, 245, 245));

    auto* head = view()->makeSubview<Label>(Rect{0, 0, 320, 64}, "银行卡支付");
    head->setTextAlignment(TextAlignment::Center);
    head->setFont(Font::boldSystemFontOfSize(20));
    head->setTextColor(Color::whiteColor());
    head->setBackgroundColor(Color::rgb(196, 30, 58));

    // Absent elements give empty strings, so the label still shows each caption with nothing after
    // it.
    const std::string order = "商户号：" + BankCardPlugin::elementText(launchMessage_, "merchantId") +
                              "\n订单号：" + BankCardPlugin::elementText(launchMessage_, "merchantOrderId") +
                              "\n订单时间：" + BankCardPlugin::elementText(launchMessage_, "merchantOrderTime");
    orderLabel_ = view()->makeSubview<Label>(Rect{20, 84, 280, 100}, order);
    orderLabel_->setObjectName("bankcard.order");
    orderLabel_->setNumberOfLines(0);
    orderLabel_->setFont(Font::systemFontOfSize(15));
    orderLabel_->setTextColor(Color::white(40.0 / 255));
    orderLabel_->setBackgroundColor(Color::clearColor());

    payButton_ = makeButton(Rect{20, 204, 280, 44}, "支付", "bankcard.pay", BankCardPlugin::kPaid);
    cancelButton_ = makeButton(Rect{20, 264, 280, 44}, "取消", "bankcard.cancel", BankCardPlugin::kCancelled);
}

Button* BankCardHomeViewController::makeButton(const Rect& frame, const std::string& title, const char* name,
                                               const char* result) {
    auto* button = view()->makeSubview<Button>(frame, ButtonType::RoundedRect);
    button->setObjectName(name);
    button->setTitle(title);
    // The handler holds only a weak reference: once the controller is gone a tap does nothing, and
    // the button never keeps its controller alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Copied into a std::string so the lambda owns the text rather than a char pointer.
    const std::string text = result;
    button->addTarget(TouchUpInside, [weak, text](Control&) {
        if (auto self = std::static_pointer_cast<BankCardHomeViewController>(weak.lock())) self->leave(text);
    });
    return button;
}

void BankCardHomeViewController::viewWillAppear(bool) {
    if (NavigationController* navigation = navigationController()) navigation->setNavigationBarHidden(true);
}

void BankCardHomeViewController::leave(const std::string& result) {
    // A second tap or later call returns here, so the delegate hears exactly one result.
    if (left_) return;
    left_ = true;
    // Popping may drop the navigation stack's reference to this controller; the local shared_ptr
    // keeps it alive until the delegate has been told.
    auto keepAlive = shared_from_this();
    if (NavigationController* navigation = navigationController()) navigation->popViewController(true);
    if (auto delegate = delegate_.lock()) delegate->payPluginResult(result);
}

}  // namespace platform::bankcard
