/*
 * Lays out the detail page of one earn-credit item, runs its button action and fetches rewards.
 * viewDidLoad builds the page from the kind and the texts the opener set, so they must be set
 * before the view loads. The "signin" and "recv_award" buttons show a progress overlay and then
 * GET urlString_. A dictionary reply hides the overlay and may replace the head text. Any failure
 * leaves the overlay up with an error on it. Only one request is live at a time, held in
 * connection_.
 */
#include "recharge/WalletDetailViewController.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/ServerAnswerResult.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"
#include "platform/kits/sms/SmsOutbox.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/Screen.h"
#include "recharge/FeedbackPrizesViewController.h"

using namespace platform::ui;

namespace {

constexpr double kContentWidth = 280;
constexpr double kResultFontSize = 20;
// What the reward answer's result 10 carries its text in.
constexpr int kResultWithContent = 10;


// Measures with a throwaway label wrapped at the 280-point content width; the 10000 height only
// bounds the fit.
double textHeight(const std::string& text, double fontSize) {
    Label measure;
    measure.setNumberOfLines(0);
    measure.setFont(Font::systemFontOfSize(fontSize));
    measure.setText(text);
    return measure.sizeThatFits(Size{kContentWidth, 10000}).height;
}

// rfind with position 0 matches only at the start, so this is a prefix test for either scheme.
bool isWebAddress(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

}  // namespace

WalletDetailViewController::WalletDetailViewController(SmsInviteScreens* smsInvite, ModalNavigationStyle* modalStyle)
    : smsInvite_(smsInvite), modalStyle_(modalStyle) {}

WalletDetailViewController::~WalletDetailViewController() { releaseConnection(); }

std::string WalletDetailViewController::titleForKind(const std::string& kind) {
    if (kind == "signin") return "每日签到";
    if (kind == "invite") return "邀请好友";
    if (kind == "feedback") return "有奖反馈";
    // Any kind not listed, "recv_award" among them, gets the generic reward title.
    return "领取奖励";
}

std::string WalletDetailViewController::buttonTitleForKind(const std::string& kind) {
    if (kind == "signin") return "立即签到";
    if (kind == "invite") return "邀请好友";
    if (kind == "feedback") return "立即反馈";
    return "立即领取";
}

void WalletDetailViewController::viewDidLoad() {
    view()->setBackgroundColor(Color::rgb(237, 237, 237));
    // Tall screens get a 504-point scroll area instead of 416; the initial content size is
    // replaced at the end of viewDidLoad.
    const bool tall = Screen::main().isTall();
    contentView_ = view()->makeSubview<ScrollView>(Rect{0, 0, 320, tall ? 504.0 : 416.0});
    contentView_->setBackgroundColor(Color::clearColor());
    contentView_->setPagingEnabled(false);
    contentView_->setShowsVerticalScrollIndicator(false);
    contentView_->setContentSize(Size{320, tall ? 525.0 : 437.0});

    // The height is measured at 17 points but the text is drawn at 18, plus 35 points of slack.
    // The button below has a fixed frame, so a long head text can run under it.
    headLabel_ = contentView_->makeSubview<Label>(
        Rect{20, 35, kContentWidth, textHeight(headString_, kHeadMeasureFontSize) + 35}, headString_);
    headLabel_->setBackgroundColor(Color::clearColor());
    headLabel_->setFont(Font::systemFontOfSize(kHeadFontSize));
    headLabel_->setTextColor(Color::blackColor());
    headLabel_->setTextAlignment(TextAlignment::Center);
    headLabel_->setNumberOfLines(0);
    headLabel_->setObjectName("walletDetail.head");

    button_ = contentView_->makeSubview<Button>(Rect{62, 140, 196, 73});
    button_->setBackgroundImage(Image::named("wallet_btn").stretchableImage(22, 22));
    button_->setBackgroundImage(Image::named("wallet_btn_press.png").stretchableImage(22, 22), StateHighlighted);
    button_->setTitleFont(Font::boldSystemFontOfSize(33));
    button_->setTitleColor(Color::whiteColor());
    button_->setObjectName("walletDetail.button");
    // The closure holds only a weak pointer, so the button does not keep the page alive, and a tap
    // after release does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    button_->addTarget(TouchUpInside, [weak](Control&) {
        if (auto self = std::static_pointer_cast<WalletDetailViewController>(weak.lock())) self->onBtnAction();
    });
    setTitle(titleForKind(typeString_));
    button_->setTitle(buttonTitleForKind(typeString_));

    messageLabel_ = contentView_->makeSubview<Label>(
        Rect{20, 240, kContentWidth, textHeight(messageString_, 14) + 5}, messageString_);
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setBackgroundColor(Color::clearColor());
    messageLabel_->setShadow(Color::whiteColor(), Point{0, 1});
    messageLabel_->setFont(Font::systemFontOfSize(14));
    messageLabel_->setTextColor(Color::rgb(95, 95, 95));
    // Scrolling stops at the message label's bottom edge, whatever its measured height.
    contentView_->setContentSize(Size{320, messageLabel_->frame().maxY()});
}

// A kind not listed here makes the button do nothing.
void WalletDetailViewController::onBtnAction() {
    if (typeString_ == "invite") {
        openSmsPicker();
    } else if (typeString_ == "feedback") {
        if (NavigationController* navigation = navigationController()) {
            navigation->pushViewController(std::make_shared<FeedbackPrizesViewController>(), true);
        }
    } else if (typeString_ == "signin") {
        // The overlay goes up before the request starts, so a failure inside the start can still
        // show its error on it.
        showRewardOverlay();
        startSignRequest();
    } else if (typeString_ == "recv_award") {
        showRewardOverlay();
        startGetAwardRequest();
    }
}

void WalletDetailViewController::openSmsPicker() {
    if (!platform::SmsOutbox::shared().canSendText()) {
        PublicFunc::ShowMessageBox(1, "", platform::localized("device_cannot_sendmsg"), platform::localized("me_know"));
        return;
    }
    // Without an SMS screen maker, the tap only logs after the device check.
    if (!smsInvite_) {
        platform::Logger::shared().info("recharge", "SMS invitation picker not built; the button opens nothing");
        return;
    }
    auto stack = std::make_shared<NavigationController>(smsInvite_->makeSendSmsScreen());
    // Without a style object, the modal stack keeps its default look.
    if (modalStyle_) modalStyle_->styleModalNavigation(*stack);
    presentViewController(stack, true);
}

// The navigation view is preferred so the overlay also covers the bar. Show, hide and error
// lookups all go through here, so they reach the same host.
View* WalletDetailViewController::overlayHost() {
    if (NavigationController* navigation = navigationController()) return navigation->view();
    return view();
}

void WalletDetailViewController::showRewardOverlay() { ProgressOverlay::showInView(overlayHost(), platform::localized("data_puting")); }

// Sign-in and award collection send the same request; only the address the opener set differs.
void WalletDetailViewController::startSignRequest() { startRewardRequest(); }

void WalletDetailViewController::startGetAwardRequest() { startRewardRequest(); }

void WalletDetailViewController::releaseConnection() {
    connection_.reset();
    receivedData_.clear();
    replyDic_ = platform::Value();
}

void WalletDetailViewController::startRewardRequest() {
    // Releasing first discards any earlier task and its completion, so only the latest request can
    // report.
    releaseConnection();
    // Only a web address is fetched: anything else fails like an unreachable one.
    if (!isWebAddress(urlString_)) {
        showRequestFailed();
        return;
    }
    platform::HttpRequest request;
    request.url = urlString_;
    // Destroying the task (a newer request, the page released) drops this completion.
    connection_ = platform::HttpClient::shared().send(
        std::move(request), [this](platform::HttpResult result) { connectionFinished(std::move(result)); });
}

// connection_ is cleared first, so requestInFlight() is false on every path out of here.
void WalletDetailViewController::connectionFinished(platform::HttpResult result) {
    connection_.reset();
    if (!result.ok()) {
        showRequestFailed();
        return;
    }
    // The raw body is kept even when it does not parse.
    receivedData_ = result.response->body;
    std::optional<platform::Value> reply = platform::Value::fromJson(receivedData_);
    // JSON that parses but is not an object, such as an array, counts as a failure.
    if (!reply || !reply->isDictionary()) {
        showRequestFailed();
        return;
    }
    replyDic_ = std::move(*reply);
    ProgressOverlay::hideForView(overlayHost(), true);
    // On success the head switches to the result font even when the text stays the same.
    headLabel_->setFont(Font::systemFontOfSize(kResultFontSize));
    const platform::Value& content = replyDic_["content"];
    // Only result 10 with a text "content" replaces the head. Other results keep the original head
    // text.
    if (server_answer::resultOf(replyDic_) == kResultWithContent && content.isText()) {
        headLabel_->setText(*content.text());
    }
}

// Failure leaves the overlay on screen and shows the error on it, if one is up. With no overlay,
// only the head label changes.
void WalletDetailViewController::showRequestFailed() {
    headLabel_->setText("请求失败，请稍后再试！");
    headLabel_->setFont(Font::systemFontOfSize(kResultFontSize));
    headLabel_->setTextColor(Color::rgb(168, 51, 3));
    if (ProgressOverlay* overlay = ProgressOverlay::overlayForView(overlayHost())) {
        overlay->showError(platform::localized("net_error"), 2);
    }
}

// Code 0 resumes the pending request and keeps the overlay up for it. Code 4 and every other code
// hide the overlay, and only 4 explains why.
void WalletDetailViewController::onLoginDidFinishLoading(int result) {
    if (result == 4) {
        ProgressOverlay::hideForView(overlayHost(), true);
        PublicFunc::ShowMessageBox(1, "", "用户名或密码错误，请重新登录", "我知道了");
    } else if (result == 0) {
        if (typeString_ == "signin") startSignRequest();
        if (typeString_ == "recv_award") startGetAwardRequest();
    } else {
        ProgressOverlay::hideForView(overlayHost(), true);
    }
}
