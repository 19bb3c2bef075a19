/*
 * Declares the composer as the delegate of its text view, the Sina kit, the Renren kit and the
 * authorisation page, so every network's result comes back through one of these overrides. Set
 * shareType and shareText before the view appears. The engines and views stay null until
 * viewDidLoad and refreshView create them. The constants fix the 140-unit limit, the toast's tag
 * and the texts shown.
 */
#pragma once
// The social share composer: edits a prepared invitation text and publishes it on the Sina
// microblog (share type 1), the Tencent microblog (2) or Renren (3); shows the binding state,
// counts the text in microblog units against 140, binds the account when needed (through the
// authorisation page or the Renren kit's own screen) and reports the result with a toast.
#include "recharge/KYAuthorizeController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/social/Renren.h"
#include "platform/kits/social/SinaWeibo.h"
#include "platform/kits/social/TencentWeiboApi.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TextViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace platform::ui {
class BarButtonItem;
class Label;
class TextView;
}  // namespace platform::ui

class KYShareViewController : public platform::ui::ViewController,
                              public platform::ui::TextViewDelegate,
                              public platform::social::SinaWeiboDelegate,
                              public platform::social::RenrenDelegate,
                              public KYAuthorizeDelegate {
public:
    // Units allowed per post; textViewDidChange disables sending above it, and showCount shows
    // what is left of it.
    static constexpr int kMaxUnits = 140;
    // View tag under which waiteView finds and reuses its one toast.
    static constexpr int kToastTag = 212;
    // Text put in the editor when no share text is set.
    static constexpr const char* kDefaultText = "分享一下";
    static constexpr const char* kBound = "已绑定";
    static constexpr const char* kNotBound = "未绑定";
    static constexpr const char* kShareSucceeded = "分享成功!";
    static constexpr const char* kShareFailed = "分享失败!";

    KYShareViewController();
    ~KYShareViewController() override;

    int shareType() const { return shareType_; }
    // refreshView and shareBtnItemClicked do nothing for values other than 1, 2 and 3.
    void setShareType(int type) { shareType_ = type; }
    const std::optional<std::string>& shareText() const { return shareText_; }
    // Read on every refreshView, so a new text shows the next time the composer appears.
    void setShareText(std::optional<std::string> text) { shareText_ = std::move(text); }
    // Null until refreshView runs with share type 1.
    platform::social::SinaWeibo* weiBoEngine() const { return weiBoEngine_.get(); }
    // Null until refreshView runs with share type 3; it points at the kit's shared object and is
    // not owned.
    platform::social::Renren* renren() const { return renren_; }

    // The text's length in microblog units (UTF-16 units: other units 1, blanks and ASCII a half,
    // rounded up; a text of blanks only counts 0).
    static int wordCount(const std::string& text);

    void refreshView();
    void shareBtnItemClicked();
    void tencentSendWeibo();
    void tencentLoginWithMicroblogAccount();
    void oauthDidSuccess();
    void TencentSendWeiboSuccessed();
    void popShareView();
    void waiteView(bool succeeded);

    platform::ui::TextView* textView() const { return textView_; }
    platform::ui::Label* stateLabel() const { return stateLabel_; }
    platform::ui::Label* countLabel() const { return countLabel_; }
    // False until viewDidLoad makes the share button.
    bool sendEnabled() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    bool textViewShouldBeginEditing(platform::ui::TextView& view) override { return true; }
    void textViewDidChange(platform::ui::TextView& view) override;

    void sinaweiboWantsAuthorizePage(platform::social::SinaWeibo& weibo, const std::string& authorizeURL) override;
    void sinaweiboDidLogIn(platform::social::SinaWeibo&) override;
    void sinaweiboLogInDidFail(platform::social::SinaWeibo&, const std::string& error) override;
    void sinaweiboDidLogOut(platform::social::SinaWeibo&) override;
    void sinaweiboAlreadyLoggedIn(platform::social::SinaWeibo&) override;
    void sinaweiboAuthorizeExpired(platform::social::SinaWeibo&) override;
    void sinaweiboDidPost(platform::social::SinaWeibo&) override;
    void sinaweiboPostDidFail(platform::social::SinaWeibo&, int errorCode) override;

    void renrenDidLogin(platform::social::Renren&) override;
    void renrenFailedToLogin(platform::social::Renren&, int errorCode, const std::string& description) override;
    void renrenDidReceiveResponse(platform::social::Renren&, const platform::Value& result) override;
    void renrenDidFailWithError(platform::social::Renren&, int errorCode, const std::string& description) override;

    void didReceiveAuthorizeCode(const std::string& code) override;

private:
    void showCount(int count);
    void setSendEnabled(bool enabled);
    void showAlert(const std::string& title, const std::string& message, int tag = 0);
    void succeeded();
    std::shared_ptr<KYShareViewController> self();

    int shareType_ = 0;
    std::optional<std::string> shareText_;
    // Owned; made once and kept for the composer's life.
    std::unique_ptr<platform::social::SinaWeibo> weiBoEngine_;
    // Built on the first Tencent send.
    std::unique_ptr<platform::social::TencentWeiboApi> tencentApi_;
    platform::social::Renren* renren_ = nullptr;
    bool isLogined_ = false;

    platform::ui::TextView* textView_ = nullptr;
    platform::ui::Label* stateLabel_ = nullptr;
    platform::ui::Label* countLabel_ = nullptr;
    // Shared with the navigation item; setSendEnabled sets it there again after changing its
    // state.
    std::shared_ptr<platform::ui::BarButtonItem> shareItem_;
    // Hold the Tencent success and sent subscriptions made in viewDidLoad.
    platform::ScopedObserver oauthObserver_;
    platform::ScopedObserver sentObserver_;
    // The pending delayed pop, cancelled by a newer success and by the destructor.
    platform::TimerHandle popTimer_;
};
