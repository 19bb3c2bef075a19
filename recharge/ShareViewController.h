#pragma once
// The web share composer: the invitation text with the user's referral link for one network
// (0 Sina microblog, 1 Tencent microblog, 2 QZone, 3 Renren), copied to the pasteboard, and
// "分享", which opens the network's public share page with the text in the in-application
// browser (QZone and Renren ask first).
#include "recharge/WebViewController.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/TextViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>

namespace platform::ui {
class TextView;
}

class ShareViewController : public platform::ui::ViewController,
                            public platform::ui::TextViewDelegate,
                            public platform::ui::AlertViewDelegate,
                            public WebViewControllerDelegate {
public:
    static constexpr int kTextViewTag = 1111;
    static constexpr int kConfirmAlertTag = 222;
    static constexpr const char* kBuiltInText =
        "给大家推荐一个免费打电话的软件“Tuvo”，双方都装了可以无限制免费语音通话，对方未装也可网络电话免费拨打，"
        "我用了真的省了很多钱，大家来下载试试吧";

    // initWithSocialNetShareType:
    explicit ShareViewController(int shareType);

    int shareType() const { return shareType_; }
    // The text for the share type with the user id (none: no suffix).
    static std::string shareText(int shareType, const std::string& userId);
    // The share page's address for the share type, the user id and the text.
    static std::string shareAddress(int shareType, const std::string& userId, const std::string& text);

    platform::ui::TextView* textView() const { return textView_; }

    void shareBarButtonItemAction();
    void navagate2Webview();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void clickedButtonAtIndex(platform::ui::AlertView& alert, int buttonIndex) override;
    void dismissViewController(WebViewController& controller) override;

private:
    int shareType_;
    platform::ui::TextView* textView_ = nullptr;
};
