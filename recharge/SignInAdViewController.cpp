/*
 * Runs the daily check-in page: a drawn card showing the reward range, one button slot shared by
 * the check-in and ad wall buttons, a promotion banner and a note. The check-in button starts
 * disabled. appActived runs on each appearance and whenever the application returns from the
 * background, and it enables the button only when there is a network; the banner's callbacks also
 * turn it on or off. A press posts a check-in request. A 0 or 1 answer moves the labels into the
 * result layout, fills them and swaps in "赚更多话费"; any other answer shows the server's reason in a
 * message box.
 */
#include "recharge/SignInAdViewController.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/NetPhoneServerType.h"
#include "LogicLayer/source/ServerAnswerResult.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/Screen.h"
#include "recharge/CheckInRequest.h"

#include <algorithm>
#include <cmath>

using namespace platform::ui;

namespace {

const Color kOrange = Color::rgb(255, 108, 10);
const Rect kButtonFrame{35, 225, 250, 40};
constexpr char kDefaultReason[] = "系统繁忙，请稍后再试";
constexpr char kRewardRange[] = "0~5";

// The reward figure is drawn over a gap of blanks in the head text. The phone's six blanks were
// as wide as the figure; a blank of this font is narrower, so the gap takes as many blanks as
// the figure is wide.
std::string gapToHold(const std::string& figure, const Font& font) {
    constexpr int kSample = 20;  // a single blank's width is rounded up; a row of them is not
    const double blank = font.measure(std::string(kSample, ' ')).width / kSample;
    // A blank 4.0 wide and a figure 30 wide give ceil(7.5) = 8 blanks; a figure 20 wide gives 5,
    // which is raised to the minimum of 6.
    const int blanks = std::max(6, static_cast<int>(std::ceil(font.measure(figure).width / blank)));
    return std::string(static_cast<std::size_t>(blanks), ' ');
}


// Labels are made transparent so the background image shows through; an empty text leaves a label
// blank until a result fills it.
Label* makeLabel(View& parent, const Rect& frame, const Color& colour, const Font& font, const std::string& text = {}) {
    auto* label = parent.makeSubview<Label>(frame, text);
    label->setBackgroundColor(Color::clearColor());
    label->setTextColor(colour);
    label->setFont(font);
    return label;
}

// Moves and restyles an existing label without touching its text or its alignment.
void place(Label& label, const Rect& frame, const Color& colour, const Font& font) {
    label.setFrame(frame);
    label.setTextColor(colour);
    label.setFont(font);
}

}  // namespace

SignInAdViewController::SignInAdViewController() { setTitle("试试手气"); }

SignInAdViewController::~SignInAdViewController() {
    // Clears the banner's delegate before the page's members are destroyed, so the banner makes no
    // call into a page being torn down.
    if (bannerView_) bannerView_->setDelegate(nullptr);
}

Button* SignInAdViewController::makeWideButton(const char* title, void (SignInAdViewController::*action)()) {
    // Both buttons share kButtonFrame, and only one is visible at a time: showResult and
    // viewDidAppear switch between them.
    auto* button = view()->makeSubview<Button>(kButtonFrame);
    button->setBackgroundImage(Image::named("btn_unsel.png"));
    button->setBackgroundImage(Image::named("btn_sel.png"), StateHighlighted);
    button->setTitle(title);
    button->setTitle(title, StateHighlighted);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The closure holds the page weakly, so the button does not keep its page alive, and a press
    // after the page is gone does nothing.
    button->addTarget(TouchUpInside, [weak, action](Control&) {
        if (auto self = std::static_pointer_cast<SignInAdViewController>(weak.lock())) ((*self).*action)();
    });
    return button;
}

void SignInAdViewController::viewDidLoad() {
    view()->setBackgroundColor(Color::rgb(237, 237, 237));

    backgroundView_ = view()->makeSubview<ImageView>(Rect{18, 10, 270, 190}, Image::named("signin_bg.png"));
    const Font font = Font::systemFontOfSize(15);
    headLabel_ = makeLabel(*backgroundView_, Rect{50, 30, 170, 140}, Color::blackColor(), font,
                           "在此签到\n您可获得" + gapToHold(kRewardRange, font) + "分钟不等的\n通话时长奖励!\n每天一次签到机会，\n好好把握吧！");
    headLabel_->setNumberOfLines(0);
    // The reward figure sits over the gap that gapToHold left in the head text, drawn in the same
    // font.
    rewardLabel_ = makeLabel(*backgroundView_, Rect{105, 72, 35, 17}, kOrange, font, kRewardRange);
    rewardLabel_->setTextAlignment(TextAlignment::Center);
    // The result labels start with an empty frame and take up space only when
    // reSetViewFrameAndColor places them.
    firstResultLabel_ = makeLabel(*backgroundView_, Rect{}, kOrange, Font::systemFontOfSize(22));
    firstResultLabel_->setTextAlignment(TextAlignment::Center);
    secondResultLabel_ = makeLabel(*backgroundView_, Rect{}, Color::rgb(128, 128, 128), Font::systemFontOfSize(11));
    secondResultLabel_->setNumberOfLines(0);
    secondResultLabel_->setTextAlignment(TextAlignment::Left);

    signInButton_ = makeWideButton("试试手气", &SignInAdViewController::SignInButtonAction);
    signInButton_->setObjectName("signIn.tryLuck");
    // Stays disabled until appActived finds a network or a banner callback enables it.
    signInButton_->setEnabled(false);
    moreButton_ = makeWideButton("赚更多话费", &SignInAdViewController::goAdWallView);
    moreButton_->setObjectName("signIn.earnMore");
    moreButton_->setVisible(false);

    // The kits are configured before the banner is made with the banner key.
    promotion_settings::configureKits();
    const double bannerY = Screen::main().isTall() ? 454 : 366;
    bannerView_ = view()->makeSubview<platform::PromotionBannerView>(Rect{0, bannerY, 320, 50},
                                                                     promotion_settings::bannerKey(), "",
                                                                     weak_from_this());
    bannerView_->setBackgroundImage(Image());
    bannerView_->setBackgroundColor(Color::rgb(203, 203, 203));
    bannerView_->setDelegate(std::static_pointer_cast<platform::PromotionBannerViewDelegate>(
        std::static_pointer_cast<SignInAdViewController>(shared_from_this())));
    // The banner's answer arrives in bannerViewDidLoadData or in bannerViewDidFailToLoad.
    bannerView_->requestPromotionData();

    noteLabel_ = makeLabel(*view(), Rect{35, 270, 250, 40}, Color::grayColor(), Font::systemFontOfSize(13),
                           "说明：奖励话费按回拨资费发放到基本账户，有效期30天，请尽快使用哦");
    noteLabel_->setNumberOfLines(0);

    std::weak_ptr<ViewController> weak = weak_from_this();
    // Each return from the background runs the network check again; the closure holds the page
    // weakly.
    activeObserver_ = platform::ScopedObserver(platform::NotificationCenter::defaultCenter(), kAppActiveFromBack,
                                               [weak](const std::string&, const platform::Value&) {
                                                   if (auto self = std::static_pointer_cast<SignInAdViewController>(weak.lock())) {
                                                       self->appActived();
                                                   }
                                               });
}

void SignInAdViewController::viewDidAppear(bool) {
    // Makes visible whichever button the other one leaves: the ad wall button after a check-in,
    // the check-in button before one.
    if (signInButton_->hidden()) moreButton_->setVisible(true);
    if (moreButton_->hidden()) signInButton_->setVisible(true);
    appActived();
}

// A network type of 0 counts as no network.
bool SignInAdViewController::checkNetwork() { return CommonFunc::GetCurrentPhoneNetType() != 0; }

void SignInAdViewController::appActived() {
    if (!checkNetwork()) {
        showNetErrorAlert();
        signInButton_->setEnabled(false);
    } else {
        signInButton_->setEnabled(true);
    }
}

void SignInAdViewController::showNetErrorAlert() {
    PublicFunc::ShowMessageBox(0, "", platform::localized("net_error"), platform::localized("me_know"));
}

void SignInAdViewController::requstSignIn() {
    const platform::Value info =
        check_in::requestInfo(check_in::bizText(PublicFunc::GetUserID(), PublicFunc::GetUserPwd()));
    // Any earlier request controller is destroyed before the new one is made, so the page owns
    // only the latest one.
    signInRequest_.reset();
    signInRequest_ = std::make_unique<NetPhoneServerController>();
    signInRequest_->setDelegate(this);
    // The reply comes back in requestNetPhoneServerFinish or in requestNetPhoneServerFailed.
    signInRequest_->requestHttpServerType(NetPhoneHttpTypePost, NetPhoneServerTypeCheckin, info);
}

void SignInAdViewController::reSetViewFrameAndColor() {
    // Switches from the card layout to the result layout: a large centred head, the reward line
    // below it, and then the two result lines.
    place(*headLabel_, Rect{50, 50, 200, 25}, Color::blackColor(), Font::systemFontOfSize(24));
    headLabel_->setTextAlignment(TextAlignment::Center);
    place(*rewardLabel_, Rect{20, 75, 250, 25}, Color::blackColor(), Font::systemFontOfSize(14));
    rewardLabel_->setTextAlignment(TextAlignment::Center);
    place(*firstResultLabel_, Rect{0, 95, 270, 25}, Color::blackColor(), Font::systemFontOfSize(14));
    place(*secondResultLabel_, Rect{40, 132, 150, 38}, Color::rgb(255, 123, 1), Font::systemFontOfSize(13));
}

void SignInAdViewController::requestNetPhoneServerFinish(const platform::Value& reply, const std::string&, int) {
    // Only 0 or 1 is an answer; anything else (a missing result too) is a refusal.
    const std::optional<std::int64_t> result = server_answer::resultOf(reply);
    if (result == 0 || result == 1) {
        // The reply's "sign_result" value goes to showResult, which reads "sign_result", "order"
        // and "stat" out of it.
        showResult(static_cast<int>(*result), reply["sign_result"]);
        return;
    }
    const platform::Value& reason = reply["reason"];
    // A reason that is absent or not text falls back to kDefaultReason.
    PublicFunc::ShowMessageBox(0, "", reason.isText() ? *reason.text() : std::string(kDefaultReason), platform::localized("me_know"));
}

void SignInAdViewController::showResult(int result, const platform::Value& signResult) {
    reSetViewFrameAndColor();
    const platform::Value& text = signResult["sign_result"];
    const std::string signText = text.isText() ? *text.text() : std::string();
    // "A\nB" puts "A" in the head and "B" in the reward line, and any later line breaks stay in
    // the reward text. A text without a line break, or a value that is not text, shows the fixed
    // head for 0 or 1 and an empty reward line.
    const auto lineBreak = signText.find('\n');
    if (lineBreak != std::string::npos) {
        headLabel_->setText(signText.substr(0, lineBreak));
        rewardLabel_->setText(signText.substr(lineBreak + 1));
    } else {
        headLabel_->setText(result == 0 ? "签到成功" : "您今天已签到过");
        rewardLabel_->setText({});
    }
    const platform::Value& order = signResult["order"];
    const platform::Value& stat = signResult["stat"];
    // An order or stat value that is missing or not text leaves its label empty.
    firstResultLabel_->setText(order.isText() ? *order.text() : std::string());
    secondResultLabel_->setText(stat.isText() ? *stat.text() : std::string());
    // The check-in button stays hidden from now on, and viewDidAppear then keeps the ad wall
    // button showing.
    signInButton_->setVisible(false);
    moreButton_->setVisible(true);
}

View* SignInAdViewController::overlayHost() {
    // Overlays go on the navigation controller's view when there is one, which covers the bar too,
    // and the same host is used to find them again.
    if (NavigationController* navigation = navigationController()) return navigation->view();
    return view();
}

void SignInAdViewController::requestNetPhoneServerFailed(int) {
    // Reuses an overlay already on the host rather than stacking a second one, then shows the
    // error on it.
    ProgressOverlay* overlay = ProgressOverlay::overlayForView(overlayHost());
    if (!overlay) overlay = ProgressOverlay::showInView(overlayHost());
    overlay->showError("请检查您的网络后重试", 1);
}

// A loaded banner enables the check-in button whether or not appActived found a network.
void SignInAdViewController::bannerViewDidLoadData(platform::PromotionBannerView&) { signInButton_->setEnabled(true); }

void SignInAdViewController::bannerViewDidFailToLoad(platform::PromotionBannerView&) {
    // With a network, only the banner has failed: the user is told and may still check in. Without
    // a network, the button stays off.
    if (checkNetwork()) {
        PublicFunc::ShowMessageBox(0, "", "广告暂时无法展示，您可以先试试手气！", platform::localized("me_know"));
        signInButton_->setEnabled(true);
    } else {
        showNetErrorAlert();
        signInButton_->setEnabled(false);
    }
}

// The page itself serves as both the presenting controller and the handler for the ad wall's
// answers.
void SignInAdViewController::goAdWallView() { promotion_settings::openAdWall(*this, *this); }
