#pragma once
// The plugin's home screen: the merchant's order (merchant, order number, order time) and the
// two ways out, "支付" and "取消". Either leaves the screen and reports the trade result.
#include "platform/kits/bankcard/BankCardPlugin.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace platform::bankcard {

class BankCardHomeViewController : public platform::ui::ViewController {
public:
    BankCardHomeViewController(std::string launchMessage, std::weak_ptr<BankCardPayDelegate> delegate);

    platform::ui::Label* orderLabel() const { return orderLabel_; }
    platform::ui::Button* payButton() const { return payButton_; }
    platform::ui::Button* cancelButton() const { return cancelButton_; }

    void leave(const std::string& result);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    platform::ui::Button* makeButton(const platform::ui::Rect& frame, const std::string& title, const char* name,
                                     const char* result);

    std::string launchMessage_;
    std::weak_ptr<BankCardPayDelegate> delegate_;
    platform::ui::Label* orderLabel_ = nullptr;
    platform::ui::Button* payButton_ = nullptr;
    platform::ui::Button* cancelButton_ = nullptr;
    bool left_ = false;
};

}  // namespace platform::bankcard
