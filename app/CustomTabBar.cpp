/*
 * Builds a custom tab bar on top of a tab bar controller. The real bar is hidden and replaced by a
 * background image, one button per tab, badge buttons and two cover buttons, all laid out at
 * barY(). initImageFrame builds everything once, after the view controllers and the starting index
 * are set. After that, every tab change goes through selectedTab, which updates the button images,
 * moves the bar, lays out the outer navigation controller and resizes the content.
 * currentSelectedIndex_ is state shared by all of these steps: barY, contentTop and the outer
 * navigation bar all depend on it, so it must be updated before the layout calls. A weak static
 * pointer lets other code reach the most recently built or shown instance.
 */
#include "app/CustomTabBar.h"

#include "dial/pad/DialTabControls.h"
#include "Common/DB_SystemMessage.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/DB_CallContacts.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ContainerView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <array>

using namespace platform::ui;

namespace {

// The bar is laid out for this fixed width whatever the real screen width is; tab widths are this
// value divided by the tab count.
constexpr double kScreenWidth = 320;
constexpr int kMaxTabs = 5;
// Indexed by a button's tag; selectedTab sends the event for the tapped tab, and tags outside 0 to
// 4 send none.
constexpr std::array<const char*, kMaxTabs> kTabEvents = {
    "ClickBoHaoOnTabBar", "ClickTongHuaJLOnTabBar", "ClickTongXunLuOnTabBar", "ClickChongZhiOnTabBar",
    "ClickGengDuoOnTabBar"};
// Only these tabs get a badge button in customTabBar; AdjustSize moves the same three with the
// bar.
constexpr std::array<int, 3> kBadgeTabs = {1, 3, 4};
constexpr char kTabBackground[] = "tab_bg.png";

// A weak pointer, so it never keeps the bar alive: shareCustomTabBar returns null once the bar is
// destroyed or after resetShared.
std::weak_ptr<CustomTabBar>& sharedTabBar() {
    static std::weak_ptr<CustomTabBar> shared;
    return shared;
}

// For example, tab 2 selected gives "tab_2_pre" and tab 2 unselected gives "tab_2_nor".
Image tabImage(int index, bool selected) {
    return Image::named("tab_" + std::to_string(index) + (selected ? "_pre" : "_nor"));
}

// The unread notice counts as one more message: 2 unread messages plus an unread notice give "3".
std::string unreadCountText() {
    int count = DB_SystemMessage::instance().unreadMessage();
    if (!CommonFunc::GetLocalDataBoolen(setting_key::favourable_info_read)) ++count;
    return std::to_string(count);
}

}  // namespace

CustomTabBar::CustomTabBar() = default;
CustomTabBar::~CustomTabBar() = default;

std::shared_ptr<CustomTabBar> CustomTabBar::shareCustomTabBar() { return sharedTabBar().lock(); }

void CustomTabBar::resetShared() { sharedTabBar().reset(); }

double CustomTabBar::screenHeight() const { return Screen::main().bounds().height(); }

// True for tabs 3 and 4, and for any larger index.
bool CustomTabBar::usesOuterNavigationBar() const { return currentSelectedIndex_ >= kFirstTabWithoutStack; }

// For example, on a screen 568 points high, tabs 0 to 2 put the bar at 568 - 49 = 519, and tabs 3
// and 4 put it at 519 - 64 = 455.
double CustomTabBar::barY() const {
    // Tabs 3 and 4 have no stack of their own: the outer navigation bar is theirs, and with
    // the status bar it takes 64 points above the shell's view.
    const double y = screenHeight() - kBarHeight;
    return usesOuterNavigationBar() ? y - kOuterBarsHeight : y;
}

double CustomTabBar::contentTop() const {
    // Without the outer bar the shell's view starts at the top of the screen, under the
    // status bar, which the content leaves free.
    return usesOuterNavigationBar() ? 0 : Screen::kStatusBarHeight;
}

// Returns early until the shell sits in a loaded outer navigation controller; selectedTab calls
// this again on every tap.
void CustomTabBar::layoutOuterNavigation() {
    NavigationController* outer = navigationController();
    if (!outer || !outer->isViewLoaded()) return;
    const bool shown = usesOuterNavigationBar();
    if (shown) {
        ViewController* selected = selectedViewController();
        // The outer bar shows the selected tab's title, or an empty title if no controller is
        // selected.
        setTitle(selected ? selected->title() : std::string());
    }
    outer->setNavigationBarHidden(!shown);
    const double top = shown ? Screen::kStatusBarHeight : 0;
    // While the outer bar shows, the outer view starts below the status bar and is shorter by that
    // amount; otherwise it fills the screen.
    outer->view()->setFrame({0, top, kScreenWidth, screenHeight() - top});
}

// The order matters: both image views must exist before customTabBar adds and measures them, the
// content height needs the finished bar, and the shared pointer is set last.
void CustomTabBar::initImageFrame(const Rect& frame, const std::string& slideBgName, const std::string& imageName) {
    slideBgName_ = slideBgName;
    imageName_ = imageName;
    barFrame_ = frame;
    View* root = view();
    // An empty name gives an empty image; the frame stays empty until customTabBar sizes it.
    slideBg_ = new ImageView(Rect{}, slideBgName.empty() ? Image() : Image::named(slideBgName));
    imgView_ = new ImageView(frame, Image::named(imageName));
    imgView_->setObjectName(QStringLiteral("tabshell.background"));
    hideRealTabBar();
    customTabBar();
    // The shell lays its content out itself: the real bar stays hidden and the content keeps
    // the room above the custom bar whenever the view is resized.
    if (auto* container = dynamic_cast<ContainerView*>(root)) {
        // The handler captures this and is installed only when the root view is a ContainerView;
        // otherwise the content is sized only by explicit calls.
        container->setLayoutHandler([this] { applyContentHeight(); });
    }
    applyContentHeight();
    // shared_from_this needs the bar to be held by a shared_ptr, as buildTabs holds it.
    sharedTabBar() = std::static_pointer_cast<CustomTabBar>(shared_from_this());
}

void CustomTabBar::hideRealTabBar() { setTabBarHidden(true); }

void CustomTabBar::customTabBar() {
    View* root = view();
    root->addSubview(imgView_);
    // The real bar takes the background's frame here; AdjustSize moves both to barY() once the
    // first tab is selected.
    tabBar()->setFrame(imgView_->frame());

    // At most five buttons are made; any controllers beyond the fifth get no button.
    const int count = std::min(static_cast<int>(viewControllers().size()), kMaxTabs);
    // The integer division truncates: 5 tabs give 64 points each, 3 tabs give 106, and with no
    // tabs the width is the full 320.
    const double width = count > 0 ? static_cast<int>(kScreenWidth) / count : kScreenWidth;
    const double y = barY();
    slideBg_->setFrame({0, y, width, kBarHeight});
    root->addSubview(slideBg_);
    buttons_.clear();
    for (int i = 0; i < count; ++i) {
        auto* button = root->makeSubview<Button>(Rect{i * width, y, width, kBarHeight});
        button->setObjectName(QString::fromStdString("tabshell.tab" + std::to_string(i)));
        // The button's tag holds its index, and selectedTab reads it back to know which tab was
        // tapped.
        button->addTarget(TouchUpInside, [this](Control& c) { selectedTab(static_cast<Button&>(c)); });
        button->setBackgroundImage(tabImage(i, false));
        button->setAdjustsImageWhenHighlighted(false);
        button->setTag(i);
        buttons_.push_back(button);
        // Each badge is placed relative to its tab's x position.
        if (std::find(kBadgeTabs.begin(), kBadgeTabs.end(), i) != kBadgeTabs.end()) makeBadgeButton(i, i * width, y);
    }
    // Selecting the starting tab runs AdjustSize, the outer layout and the content height for the
    // first time; an index out of range skips all of these.
    if (currentSelectedIndex_ >= 0 && currentSelectedIndex_ < count) selectedTab(*buttons_[currentSelectedIndex_]);
    makeCoverButtons();
}

void CustomTabBar::makeBadgeButton(int index, double x, double y) {
    // For example, with 64-point tabs, tab 1's badge sits at x 96, 3 points above the bar, and is
    // 30 by 30.
    auto* badge = view()->makeSubview<Button>(Rect{x + 32, y - 3, 30, 30});
    badge->setObjectName(QString::fromStdString("tabshell.badge" + std::to_string(index)));
    badge->setBackgroundImage(Image::named("invit_btn_number_bg.png"));
    badge->setTitle("");
    badge->setTitleFont(Font::systemFontOfSize(11));
    badge->setTitleEdgeInsets({4, 4, 3, 2});
    badge->setVisible(false);
    badge->setUserInteractionEnabled(false);
    badge->setTag(kBadgeTagBase + index);
    // Only one label is made, when the first badge is built; it shows the unread count and clears
    // the application icon's badge number when it is created.
    if (!testLabel_) {
        testLabel_ = new Label(Rect{12, 7, 15, 15});
        testLabel_->setBackgroundColor(Color::clearColor());
        testLabel_->setFont(Font::systemFontOfSize(12));
        testLabel_->setTextColor(Color::whiteColor());
        testLabel_->setObjectName(QStringLiteral("tabshell.unread"));
        Application::shared().setApplicationIconBadgeNumber(0);
        testLabel_->setText(unreadCountText());
    }
    badge->addSubview(testLabel_);
}

void CustomTabBar::makeCoverButtons() {
    const Rect bar = tabBar()->frame();
    const double width = buttons_.empty() ? kScreenWidth : buttons_.front()->frame().width();
    // With 64-point tabs the call button spans tabs 1 to 3 (x 64, width 192), and the add-contact
    // button below covers tab 4 (x 256). Both stay hidden until showDailButton.
    test_ = view()->makeSubview<Button>(Rect{width, bar.y(), 3 * width, kBarHeight});
    test_->setObjectName(QStringLiteral("tabshell.call"));
    test_->setTitleFont(Font::systemFontOfSize(14));
    test_->setBackgroundImage(Image::named("tabCall_nor.png"));
    test_->setBackgroundImage(Image::named("tabCall_down.png"), StateHighlighted);
    test_->addTarget(TouchUpInside, [this](Control&) { dialNumber(); });
    test_->setVisible(false);

    test2_ = view()->makeSubview<Button>(Rect{4 * width, bar.y(), width, kBarHeight});
    test2_->setObjectName(QStringLiteral("tabshell.addContact"));
    test2_->setBackgroundImage(Image::named("tabAddContack_nor.png"));
    test2_->setBackgroundImage(Image::named("tabAddContack_down.png"), StateHighlighted);
    test2_->addTarget(TouchUpInside, [this](Control&) { addContact(); });
    test2_->setVisible(false);
}

void CustomTabBar::selectedTab(Button& button) {
    const int tab = button.tag();
    if (tab >= 0 && tab < kMaxTabs) platform::AnalyticsKit::shared().event(kTabEvents[tab]);

    ViewController* before = selectedViewController();
    // The stack's toolbar is never shown, so leaving (or re-tapping) a tab pops its stack.
    if (auto* stack = dynamic_cast<NavigationController*>(before); stack && stack->viewControllers().size() > 1) {
        stack->popToRootViewController(true);
    }
    // The previously selected button, including tab 0, goes back to its normal image.
    if (currentSelectedIndex_ >= 0 && currentSelectedIndex_ < static_cast<int>(buttons_.size())) {
        buttons_[currentSelectedIndex_]->setBackgroundImage(tabImage(currentSelectedIndex_, false));
    }
    currentSelectedIndex_ = tab;
    // The tab 0 branch leaves the cover buttons and the tab images alone, so dial mode survives
    // tapping tab 0 again.
    if (tab != 0) {
        showTabButtons();
        hideDailButton();
        button.setBackgroundImage(tabImage(tab, true));
        if (tab == 1) {
            // Opening the call list clears its badge and refreshes the list data.
            setBadgeValue(0, 1);
            DB_CallContacts::instance().updateCallListData();
        }
    } else if (auto* stack = dynamic_cast<NavigationController*>(before)) {
        if (auto* dial = dynamic_cast<DialTabControls*>(stack->topViewController())) dial->setHiddenSheetView();
    }

    // This must follow the index update: barY, the outer bar and the content frame all read
    // currentSelectedIndex_.
    AdjustSize();
    setSelectedIndex(currentSelectedIndex_);
    layoutOuterNavigation();
    applyContentHeight();
    slideTabBg(button);

    // Normal mode means a cover button is missing or hidden. In normal mode the tab 4 badge shows
    // unless tab 4 is selected; in dial mode it is hidden.
    const bool normalMode = !test_ || !test2_ || test_->hidden() || test2_->hidden();
    setBadgeImage(4, normalMode ? currentSelectedIndex_ != 4 : false);
}

void CustomTabBar::SelectedIndex(int index) {
    // Out-of-range indexes, including any index before the buttons are built, are ignored.
    if (index < 0 || index >= static_cast<int>(buttons_.size())) return;
    selectedTab(*buttons_[index]);
}

void CustomTabBar::AdjustSize() {
    const double y = barY();
    // Every button gets the first button's width, so the buttons keep the widths customTabBar
    // computed.
    const double width = buttons_.empty() ? kScreenWidth : buttons_.front()->frame().width();
    if (imgView_) imgView_->setFrame({0, y, kScreenWidth, kBarHeight});
    tabBar()->setFrame({0, y, kScreenWidth, kBarHeight});
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setFrame({static_cast<double>(i) * width, y, width, kBarHeight});
    }
    for (int index : kBadgeTabs) {
        if (Button* badge = badgeButton(index)) badge->setFrame({index * width + 32, y - 3, 30, 30});
    }
}

void CustomTabBar::slideTabBg(Button& button) {
    if (!slideBg_) return;
    // The QPointer lets the 0.3-second animation skip the move if the image view is deleted before
    // it runs.
    QPointer<ImageView> slide = slideBg_;
    const Rect to = button.frame();
    View::animate(0.3, [slide, to] {
        if (slide) slide->setFrame(to);
    });
}

// Returns null before the view loads. Only direct subviews are searched, by tag: tab 4's badge has
// tag 6671.
Button* CustomTabBar::badgeButton(int tabIndex) const {
    if (!isViewLoaded()) return nullptr;
    for (View* child : const_cast<CustomTabBar*>(this)->view()->subviews()) {
        if (child->tag() == kBadgeTagBase + tabIndex) return dynamic_cast<Button*>(child);
    }
    return nullptr;
}

void CustomTabBar::setBadgeValue(int value, int tabIndex) {
    Button* badge = badgeButton(tabIndex);
    if (!badge) return;
    if (value >= 1) {
        // For example, 5 shows "5", 120 shows "...", and 0 or any negative value hides the badge.
        badge->setTitle(value > 99 ? "..." : std::to_string(value));
        badge->setVisible(true);
    } else {
        badge->setVisible(false);
    }
}

void CustomTabBar::setBadgeImage(int tabIndex, bool show) {
    // The count shown is the unread messages plus one if the notice is unread: 3 unread and an
    // unread notice give 4, which also becomes the icon's badge number.
    const int unread = DB_SystemMessage::instance().unreadMessage();
    const bool noticeRead = CommonFunc::GetLocalDataBoolen(setting_key::favourable_info_read);
    if (noticeRead && unread < 1) return;
    Button* badge = badgeButton(tabIndex);
    if (!badge) return;
    if (show) {
        const int count = unread + (noticeRead ? 0 : 1);
        Application::shared().setApplicationIconBadgeNumber(count);
        if (testLabel_) testLabel_->setText(std::to_string(count));
        badge->setImage(Image());
        badge->setVisible(true);
    } else {
        badge->setVisible(false);
    }
}

void CustomTabBar::hideTabButtons() {
    // Tab 0 stays enabled and keeps its image; the other buttons get the plain bar background and
    // stop taking taps.
    for (std::size_t i = 1; i < buttons_.size(); ++i) {
        buttons_[i]->setBackgroundImage(Image::named(kTabBackground));
        buttons_[i]->setEnabled(false);
    }
}

void CustomTabBar::showTabButtons() {
    for (std::size_t i = 1; i < buttons_.size(); ++i) {
        buttons_[i]->setEnabled(true);
        buttons_[i]->setBackgroundImage(tabImage(static_cast<int>(i), false));
    }
    // This restores the selected image for the current tab, including tab 0.
    if (currentSelectedIndex_ >= 0 && currentSelectedIndex_ < static_cast<int>(buttons_.size())) {
        buttons_[currentSelectedIndex_]->setBackgroundImage(tabImage(currentSelectedIndex_, true));
    }
}

void CustomTabBar::hideDailButton() {
    if (test_) test_->setVisible(false);
    if (test2_) test2_->setVisible(false);
}

void CustomTabBar::showDailButton() {
    if (test_) test_->setVisible(true);
    if (test2_) test2_->setVisible(true);
}

void CustomTabBar::changeButtonImage(bool selected) {
    if (buttons_.empty()) return;
    // Only tab 0's button changes, between its two selected images.
    buttons_.front()->setBackgroundImage(Image::named(selected ? "tab_0_pre" : "tab_0_up_pre"));
}

// Returns null unless the selected tab is a navigation stack with a DialTabControls on top, so the
// cover buttons do nothing on other tabs.
DialTabControls* CustomTabBar::dialTabControls() const {
    auto* stack = dynamic_cast<NavigationController*>(selectedViewController());
    return stack ? dynamic_cast<DialTabControls*>(stack->topViewController()) : nullptr;
}

void CustomTabBar::dialNumber() {
    if (auto* dial = dialTabControls()) dial->dialNumber();
}

void CustomTabBar::addContact() {
    if (auto* dial = dialTabControls()) dial->addContact();
}

// Every direct child except the content view and views placed above the top edge is moved. On a
// 568-point screen, hiding puts them at y 568 with alpha 0; showing puts them back at y 519.
void CustomTabBar::setBarHiddenForFullScreen(bool hidden) {
    barHiddenForFullScreen_ = hidden;
    const double height = screenHeight();
    View* content = contentView();
    for (View* child : view()->subviews()) {
        if (child == content || child->frame().y() < 0) continue;
        Rect frame = child->frame();
        frame.origin.y = hidden ? height : height - kBarHeight;
        child->setAlpha(hidden ? 0 : 1);
        child->setFrame(frame);
    }
    applyContentHeight();
}

void CustomTabBar::applyContentHeight() {
    View* content = contentView();
    if (!content) return;
    content->setFrame(contentFrame(view()->bounds(), true));
}

// For tabs 3 and 4 on a 568-point screen this gives top 0, bottom 455 and height 455. For tab 0
// the frame runs from the status bar down to 519.
Rect CustomTabBar::contentFrame(const Rect& bounds, bool) const {
    // The content reaches down to the bar, or to the bottom while a screen hides the bar.
    const double top = contentTop();
    const double bottom = barHiddenForFullScreen_ ? bounds.height() : barY();
    return {0, top, bounds.width(), bottom - top};
}

void CustomTabBar::viewDidAppear(bool animated) {
    TabBarController::viewDidAppear(animated);
    // The shared pointer is set again on every appearance, so a bar shown later replaces an
    // earlier one.
    sharedTabBar() = std::static_pointer_cast<CustomTabBar>(shared_from_this());
}
