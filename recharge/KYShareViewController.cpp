/*
 * Implements the composer: viewDidLoad builds the labels, text view and share button and
 * subscribes to the Tencent notifications. Each viewWillAppear calls refreshView to restore the
 * prepared text and read the binding state of the chosen network. Typing recounts the text and
 * enables the button only for 1 to 140 units. The button either publishes or starts binding. The
 * kits' callbacks and notifications end either in succeeded, which shows the toast and pops the
 * composer a second later, or in waiteView(false) or an alert.
 */
#include "recharge/KYShareViewController.h"

#include "recharge/SocialShareSettings.h"
#include "recharge/WaitView.h"

#include "platform/kits/social/TencentOAuth.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"

#include <QString>

#include <cmath>
#include <cstdio>
#include <cwctype>

using namespace platform::ui;

namespace {

// How long each toast stays up.
constexpr double kToastSeconds = 2.0;
// Delay between the success toast appearing and the composer popping, so the toast is seen first.
constexpr auto kPopDelay = std::chrono::seconds(1);
// The Sina post error code that is answered with its own alert instead of the failure toast.
constexpr int kSinaAlreadyShared = 20019;
constexpr int kTagSinaLoggedOut = 100;
constexpr int kTagSinaBound = 101;

// snprintf truncates anything past 63 bytes and keeps the terminator, so the result is always a
// complete string.
std::string formatted(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

KYShareViewController::KYShareViewController() = default;

KYShareViewController::~KYShareViewController() {
    // Stops a pending pop so it cannot fire after the composer is gone.
    if (popTimer_) popTimer_->invalidate();
}

std::shared_ptr<KYShareViewController> KYShareViewController::self() {
    // Valid only while the composer is owned by a shared_ptr; the text view, Sina engine and
    // authorise page all get their delegate through it.
    return std::static_pointer_cast<KYShareViewController>(shared_from_this());
}

// ---------------------------------------------------------------------------------------------
// Counting

int KYShareViewController::wordCount(const std::string& text) {
    int blanks = 0;
    int ascii = 0;
    int others = 0;
    // QString walks UTF-16 units, so a character outside the basic plane counts as two units of 1
    // each.
    for (const QChar unit : QString::fromStdString(text)) {
        const char16_t code = unit.unicode();
        if (code < 128) {
            if (code == ' ' || code == '\t') ++blanks;
            else ++ascii;
        } else if (std::iswblank(static_cast<wint_t>(code))) {
            ++blanks;
        } else {
            ++others;
        }
    }
    // Example: "   " would round to 2 but returns 0, which keeps blank text below the minimum of 1
    // that textViewDidChange requires for sending.
    if (ascii + others == 0) return 0;
    // Example: "ab 中" has ascii 2, blanks 1 and others 1, so the result is 1 + ceil(1.5) = 3.
    return others + static_cast<int>(std::ceil(0.5f * static_cast<float>(blanks + ascii)));
}

void KYShareViewController::showCount(int count) {
    // Shows the units left, e.g. a count of 3 shows 137.
    countLabel_->setText(formatted("还可以输入%d字", kMaxUnits - count));
}

bool KYShareViewController::sendEnabled() const { return shareItem_ && shareItem_->enabled(); }

void KYShareViewController::setSendEnabled(bool enabled) {
    shareItem_->setEnabled(enabled);
    navigationItem().setRightBarButtonItem(shareItem_);  // the bar redraws the button
}

// ---------------------------------------------------------------------------------------------
// The view

void KYShareViewController::viewDidLoad() {
    // The background is 320 wide and as tall as the screen model, 568 or 480.
    const double height = Screen::main().isTall() ? 568 : 480;
    view()->makeSubview<ImageView>(Rect{0, 0, 320, height}, Image::named("background.png"));
    navigationItem().setBackTitle("返回");
    // The button's action calls shareBtnItemClicked on this composer.
    shareItem_ = std::make_shared<BarButtonItem>("分享", BarButtonItemStyle::Bordered, [this] { shareBtnItemClicked(); });
    navigationItem().setRightBarButtonItem(shareItem_);

    textView_ = view()->makeSubview<TextView>(Rect{20, 30, view()->frame().size.width - 40, 180});
    textView_->setObjectName("share.text");
    textView_->setDelegate(self());
    textView_->setFont(Font::systemFontOfSize(16));

    stateLabel_ = view()->makeSubview<Label>(Rect{20, 5, 60, 20});
    stateLabel_->setObjectName("share.state");
    stateLabel_->setBackgroundColor(Color::clearColor());
    stateLabel_->setFont(Font::systemFontOfSize(14));

    countLabel_ = view()->makeSubview<Label>(Rect{180, 5, 120, 20});
    countLabel_->setObjectName("share.count");
    countLabel_->setBackgroundColor(Color::clearColor());
    countLabel_->setTextAlignment(TextAlignment::Right);
    countLabel_->setFont(Font::systemFontOfSize(14));

    // The observers capture a weak pointer, so a notification that arrives once the composer is
    // gone does nothing.
    std::weak_ptr<KYShareViewController> weak = self();
    auto& center = platform::NotificationCenter::defaultCenter();
    // A Tencent binding made on the authorise page comes back only through this notification,
    // because that page gets no delegate for share type 2.
    oauthObserver_ = platform::ScopedObserver(center, platform::social::TencentOAuth::kDidSuccessNotification,
                                              [weak](const std::string&, const platform::Value&) {
                                                  if (auto screen = weak.lock()) screen->oauthDidSuccess();
                                              });
    sentObserver_ = platform::ScopedObserver(center, platform::social::TencentWeiboApi::kSendSuccessedNotification,
                                             [weak](const std::string&, const platform::Value&) {
                                                 if (auto screen = weak.lock()) screen->TencentSendWeiboSuccessed();
                                             });
}

void KYShareViewController::viewWillAppear(bool) {
    // refreshView runs on every appearance, so coming back from an authorise page re-reads the
    // binding state and puts the prepared text back.
    refreshView();
    textView_->becomeFirstResponder();
}

void KYShareViewController::refreshView() {
    textView_->setText(shareText_.value_or(kDefaultText));
    textView_->setSelectedRange({0, 0});
    // This overrides the size-16 font set in viewDidLoad.
    textView_->setFont(Font::systemFontOfSize(14));
    showCount(wordCount(textView_->text()));

    // Stays empty for an unknown share type, which leaves the state label untouched.
    std::optional<bool> bound;
    switch (shareType_) {
        case 3:
            // renren_ points at the kit's shared object, which is configured again on each
            // refresh.
            renren_ = &platform::social::Renren::shared();
            renren_->configure(social_share::keysFor(social_share::Network::Renren));
            bound = renren_->isSessionValid();
            break;
        case 2: bound = platform::social::TencentOAuth::isAuthorized(); break;
        case 1:
            // The Sina engine is made once, on the first refresh with type 1, with this composer
            // as its delegate; until then shareBtnItemClicked does nothing for type 1.
            if (!weiBoEngine_) {
                weiBoEngine_ = std::make_unique<platform::social::SinaWeibo>(
                    social_share::keysFor(social_share::Network::Sina), self());
                weiBoEngine_->setUserExclusive(false);
            }
            bound = weiBoEngine_->isLoggedIn();
            break;
        default: break;
    }
    if (bound) stateLabel_->setText(*bound ? kBound : kNotBound);
}

void KYShareViewController::textViewDidChange(TextView& view) {
    const int count = wordCount(view.text());
    // Example: 150 units turns the label red, shows 10 over and disables the button.
    const bool sendable = count >= 1 && count <= kMaxUnits;
    if (sendable) {
        countLabel_->setTextColor(Color::blackColor());
        showCount(count);
    } else {
        countLabel_->setTextColor(Color::redColor());
        countLabel_->setText(formatted("已经超过%d字", count - kMaxUnits));
    }
    setSendEnabled(sendable);
}

// ---------------------------------------------------------------------------------------------
// Sending

void KYShareViewController::shareBtnItemClicked() {
    const std::string text = textView_->text();
    // Each network publishes at once when bound, or otherwise starts binding first; after binding,
    // the user taps again to publish.
    switch (shareType_) {
        case 3: {
            auto& renren = platform::social::Renren::shared();
            if (renren.isSessionValid()) {
                renren.requestWithParams({{"method", "status.set"}, {"status", text}}, self());
            } else if (navigationController()) {
                // The keyboard is dismissed before the binding screen opens; for Sina,
                // sinaweiboDidLogIn and sinaweiboLogInDidFail raise it again.
                textView_->resignFirstResponder();
                renren.authorizationInNavigationController({"status_update"}, *navigationController(), self());
            }
            break;
        }
        case 2:
            if (platform::social::TencentOAuth::isAuthorized()) tencentSendWeibo();
            else tencentLoginWithMicroblogAccount();
            break;
        case 1:
            if (!weiBoEngine_) break;
            if (!weiBoEngine_->isLoggedIn()) {
                textView_->resignFirstResponder();
                weiBoEngine_->logIn();
            } else {
                weiBoEngine_->postStatus(text);
            }
            break;
        default: break;
    }
}

void KYShareViewController::tencentSendWeibo() {
    // The API object is built once from the stored authorisation and then reused; with none
    // stored, nothing is sent and no result is shown.
    if (!tencentApi_) {
        const auto authorization = platform::social::TencentOAuth::storedAuthorization();
        if (!authorization) return;
        tencentApi_ = std::make_unique<platform::social::TencentWeiboApi>(
            social_share::keysFor(social_share::Network::Tencent), authorization->accessToken,
            authorization->accessSecret, authorization->openId, KYAuthorizeController::kTencentAuthorizeType);
    }
    tencentApi_->publishText(textView_->text(), "", "", "json", "CLIENTIP", "0");
}

void KYShareViewController::tencentLoginWithMicroblogAccount() {
    // The page gets no URL or delegate. For type 2 it builds its own Tencent request, and success
    // returns through the notification observed in viewDidLoad.
    auto page = std::make_shared<KYAuthorizeController>();
    page->setTitle("绑定腾讯微博");
    page->setShareType(2);
    if (navigationController()) navigationController()->pushViewController(page, true);
}

// ---------------------------------------------------------------------------------------------
// Results

void KYShareViewController::waiteView(bool succeeded) {
    const std::string text = succeeded ? kShareSucceeded : kShareFailed;
    // One toast is kept under kToastTag and reused, so repeated results replace its text instead
    // of stacking views.
    auto* toast = dynamic_cast<WaitView*>(view()->viewWithTag(kToastTag));
    if (!toast) {
        toast = view()->makeSubview<WaitView>(text);
        toast->setTag(kToastTag);
        toast->setHidden(true);
    } else {
        toast->label()->setText(text);
    }
    toast->showWithTimeInInterval(kToastSeconds);
}

void KYShareViewController::succeeded() {
    waiteView(true);
    // Cancelling the earlier timer keeps only one pop pending when two successes arrive within a
    // second.
    if (popTimer_) popTimer_->invalidate();
    std::weak_ptr<KYShareViewController> weak = self();
    popTimer_ = platform::RunLoop::main().schedule(kPopDelay, [weak] {
        if (auto screen = weak.lock()) screen->popShareView();
    });
}

void KYShareViewController::popShareView() {
    // Only this composer leaves: whatever else is on top by now stays.
    NavigationController* navigation = navigationController();
    if (navigation && navigation->topViewController() == this) navigation->popViewController(true);
}

void KYShareViewController::oauthDidSuccess() {
    stateLabel_->setText(kBound);
    NavigationController* navigation = navigationController();
    // When the authorise page is still on top it is popped, which returns to the composer; when
    // the composer is already on top nothing is popped.
    if (navigation && navigation->topViewController() != this) navigation->popViewController(true);
}

void KYShareViewController::TencentSendWeiboSuccessed() { succeeded(); }

void KYShareViewController::showAlert(const std::string& title, const std::string& message, int tag) {
    auto* alert = new AlertView(title, message, {}, "确定");
    alert->setTag(tag);
    alert->show();
}

void KYShareViewController::sinaweiboWantsAuthorizePage(platform::social::SinaWeibo& weibo, const std::string& url) {
    auto page = std::make_shared<KYAuthorizeController>();
    page->setTitle("绑定新浪微博");
    page->setShareType(1);
    page->setAuthorizeURL(url);
    // The page holds this delegate weakly and passes Sina's code back through
    // didReceiveAuthorizeCode.
    page->setDelegate(self());
    if (navigationController()) navigationController()->pushViewController(page, true);
}

void KYShareViewController::didReceiveAuthorizeCode(const std::string& code) {
    // The code goes to the engine that asked for the page; with no engine it is dropped.
    if (weiBoEngine_) weiBoEngine_->didReceiveAuthorizeCode(code);
}

void KYShareViewController::sinaweiboDidLogIn(platform::social::SinaWeibo&) {
    // Raises the keyboard dismissed before login; oauthDidSuccess then marks the account bound and
    // pops the authorise page.
    textView_->becomeFirstResponder();
    showAlert("绑定成功！", "", kTagSinaBound);
    oauthDidSuccess();
}

void KYShareViewController::sinaweiboLogInDidFail(platform::social::SinaWeibo&, const std::string&) {
    textView_->becomeFirstResponder();
    showAlert("绑定失败！", "");
}

void KYShareViewController::sinaweiboDidLogOut(platform::social::SinaWeibo&) { showAlert("登出成功！", "", kTagSinaLoggedOut); }

void KYShareViewController::sinaweiboAlreadyLoggedIn(platform::social::SinaWeibo&) { showAlert("请先登出！", ""); }

void KYShareViewController::sinaweiboAuthorizeExpired(platform::social::SinaWeibo&) { showAlert("请重新登录！", ""); }

void KYShareViewController::sinaweiboDidPost(platform::social::SinaWeibo&) { succeeded(); }

void KYShareViewController::sinaweiboPostDidFail(platform::social::SinaWeibo&, int errorCode) {
    if (errorCode == kSinaAlreadyShared) showAlert("此内容已分享！", "");
    else waiteView(false);
}

// Only the label changes; the status is posted when the user taps share again.
void KYShareViewController::renrenDidLogin(platform::social::Renren&) { stateLabel_->setText(kBound); }

void KYShareViewController::renrenFailedToLogin(platform::social::Renren&, int errorCode, const std::string& description) {
    auto* alert = new AlertView(formatted("Error code:%d", errorCode), description, {}, "ok");
    alert->show();
}

void KYShareViewController::renrenDidReceiveResponse(platform::social::Renren&, const platform::Value& result) {
    // Only a dictionary with a "result" key counts as a posted status; any other response shows
    // the failure toast.
    if (result.isDictionary() && result.contains("result")) succeeded();
    else waiteView(false);
}

void KYShareViewController::renrenDidFailWithError(platform::social::Renren&, int, const std::string&) { waiteView(false); }
