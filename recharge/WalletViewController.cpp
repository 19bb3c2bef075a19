/*
 * Runs the earn-credit screen. viewDidLoad builds the two-row data model, sizes a non-scrolling
 * grouped table to fit it and places the promotion banner. The controller then acts as delegate
 * and data source for both the table and the icon share sheet. A row choice is dispatched by the
 * row's title, and a sheet index picks a channel whose text comes from wallet_share and goes out
 * through a route that may be null. Because it hands itself to the table, sheet and banner through
 * shared_from_this, the controller must be owned by a shared_ptr, as make() arranges.
 */
#include "recharge/WalletViewController.h"

#include "LogicLayer/source/CommonFunc.h"
#include "platform/foundation/Logger.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "recharge/SignInAdViewController.h"
#include "recharge/WalletDetailViewController.h"
#include "recharge/WalletShareTexts.h"
#include "recharge/WalletViewCell.h"

using namespace platform::ui;

namespace {

const Color kBackground = Color::rgb(237, 237, 237);

// The slot is a function-local static, so it exists before the first make(). It never keeps a
// screen alive, and share() returns null once the last owner lets go.
std::weak_ptr<WalletViewController>& latest() {
    static std::weak_ptr<WalletViewController> screen;
    return screen;
}

struct ShareItem {
    const char* title;
    const char* icon;
    const char* event;
};
// The array order is the sheet's index. iconActionSheetDidTapItemAtIndex switches on these same
// positions, so reordering entries changes which action a tap runs.
constexpr ShareItem kShareItems[WalletViewController::kShareItemCount] = {
    {"短信邀请", "share_message.png", "ClickSMSOnShare"},
    {"微信朋友圈", "share_weixin.png", "ClickWeiXinQuanOnShare"},
    {"微信好友", "share_weixin.png", "ClickWeiXinOnShare"},
    {"新浪微博", "share_sinaweibo.png", "ClickSinaOnShare"},
    {"腾讯微博", "share_qweibo.png", "ClickTenXunOnShare"},
    {"人人网", "share_renren.png", "ClickRenRenOnShare"},
};


}  // namespace

WalletViewController::WalletViewController(const Routes& routes) : routes_(routes) {}

std::shared_ptr<WalletViewController> WalletViewController::make(const Routes& routes) {
    auto screen = std::make_shared<WalletViewController>(routes);
    latest() = screen;
    return screen;
}

std::shared_ptr<WalletViewController> WalletViewController::share() { return latest().lock(); }

void WalletViewController::buildDataModel() {
    // Each row's first text is its title, which rowChosen matches exactly to choose the action.
    // The fourth text is the kind that picks the cell's icon.
    dataArray_ = {
        {"分享有礼", "每成功邀请1人最高可获5.5元话费！", "", "invite"},
        {"精选应用（每日更新）", "奖励分钟数会按回拨资费发放到基本账户", "", "freeCall1"},
    };
}

void WalletViewController::viewDidLoad() {
    view()->setBackgroundColor(kBackground);
    buildDataModel();

    const double rows = static_cast<double>(dataArray_.size());
    // The table is exactly as tall as its rows plus 20: two 60-point rows give 60 * 2 + 20 = 140.
    // With scrolling off, every row still shows.
    tableView_ = view()->makeSubview<TableView>(Rect{0, 10, 320, kRowHeight * rows + 20}, TableViewStyle::Grouped);
    tableView_->setObjectName("wallet.table");
    tableView_->setSeparatorColor(Color::rgb(194, 194, 194));
    tableView_->setBackgroundView(nullptr);
    tableView_->setBackgroundColor(kBackground);
    tableView_->setScrollEnabled(false);
    auto self = std::static_pointer_cast<WalletViewController>(shared_from_this());
    tableView_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    tableView_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));

    promotion_settings::configureKits();
    // The 50-point banner goes at y 454 on a tall screen and at y 366 otherwise.
    const double bannerY = Screen::main().isTall() ? 454 : 366;
    bannerView_ = view()->makeSubview<platform::PromotionBannerView>(Rect{0, bannerY, 320, 50},
                                                                     promotion_settings::bannerKey(), "",
                                                                     weak_from_this());
    bannerView_->setDelegate(nullptr);
    bannerView_->setBackgroundImage(Image());
    bannerView_->setBackgroundColor(Color::rgb(170, 214, 241));
    bannerView_->requestPromotionData();
}

void WalletViewController::setHiddenNavigation(bool hidden) {
    // Only a screen inside a tab has a tab shell above it. Pushed over the shell (as the More tab
    // does), the shell's bar is this screen's own: hiding it would take away its way back.
    TabBarController* tabs = tabBarController();
    if (NavigationController* outer = tabs ? tabs->navigationController() : nullptr) {
        outer->setNavigationBarHidden(hidden);
    }
}

void WalletViewController::viewWillAppear(bool) {
    setHiddenNavigation(true);
    // The bar is left where its navigation view puts it, at (0, 20, 320, 44) on the screen below
    // the status bar; that view already starts under the status bar, so writing those numbers
    // into the bar's own frame would push it 20 points down over the list.
    setTitle("赚话费");
}

void WalletViewController::viewDidAppear(bool) { setHiddenNavigation(true); }

int WalletViewController::numberOfRowsInSection(TableView&, int) { return static_cast<int>(dataArray_.size()); }

TableViewCell* WalletViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    auto* cell = tableView.makeCell<WalletViewCell>(TableViewCellStyle::Default, "Cell");
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
    // at() throws for a row the data model lacks rather than reading past the vector.
    const DownAppNode& node = dataArray_.at(static_cast<std::size_t>(indexPath.row));
    cell->setLabelText(node.appNameStr, node.appDescriptStr, node.downTypeStr);
    return cell;
}

void WalletViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    // The row is deselected before the range check, so the grey highlight clears even for an index
    // outside the model, which then does nothing else.
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(dataArray_.size())) return;
    rowChosen(dataArray_[static_cast<std::size_t>(indexPath.row)].appNameStr);
}

void WalletViewController::rowChosen(const std::string& title) {
    auto& analytics = platform::AnalyticsKit::shared();
    // Titles are compared as exact strings. A title with no branch here is only deselected.
    if (title == "分享有礼") {
        analytics.event("ClickShareOnZhuanHuaFei");
        showAWSheet();
    } else if (title == "试试手气") {
        analytics.event("ClickTestLuckOnZhuanHuaFei");
        if (NavigationController* navigation = navigationController()) {
            navigation->pushViewController(std::make_shared<SignInAdViewController>(), true);
        }
    } else if (title == "精选应用（每日更新）") {
        // The controller is passed for both arguments; it is also the
        // promotion_settings::AdWallAnswers it derives from.
        promotion_settings::openAdWall(*this, *this);
    }
}

void WalletViewController::showAWSheet() {
    auto self = std::static_pointer_cast<WalletViewController>(shared_from_this());
    // The sheet holds the controller as its delegate, which supplies the item count, the items and
    // the tap handling.
    auto* sheet = new IconActionSheet(std::static_pointer_cast<IconActionSheetDelegate>(self));
    sheet->setObjectName("wallet.shareSheet");
    sheet->showInView(view());
}

IconActionSheetItem WalletViewController::iconActionSheetItemAtIndex(IconActionSheet&, int index) {
    // An item for any other index carries nothing but its place.
    if (index < 0 || index >= kShareItemCount) return {};
    return {kShareItems[index].title, Image::named(kShareItems[index].icon)};
}

void WalletViewController::iconActionSheetDidTapItemAtIndex(IconActionSheet&, int index) {
    if (index < 0 || index >= kShareItemCount) return;
    // The tap is recorded before the channel runs, so it is counted even when the needed route is
    // null and nothing is sent.
    platform::AnalyticsKit::shared().event(kShareItems[index].event);
    switch (index) {
    case 0:
        pushInvitePage();
        break;
    case 1:
        if (routes_.messaging) {
            // The timeline item gets the channel's text, while the friend item at index 2 sends
            // news content with no wallet_share text.
            routes_.messaging->sendTextContent(wallet_share::shareText(wallet_share::Channel::WeixinTimeline));
        } else {
            platform::Logger::shared().info("recharge", "messaging-app sharing not built; nothing is sent");
        }
        break;
    case 2:
        if (routes_.messaging) {
            routes_.messaging->sendNewsContent();
        } else {
            platform::Logger::shared().info("recharge", "messaging-app sharing not built; nothing is sent");
        }
        break;
    default:
        // Indices 3 to 5 become share types 1 to 3; for example, tapping Tencent microblog at
        // index 4 calls openComposer(2).
        openComposer(index - 2);
        break;
    }
}

void WalletViewController::pushInvitePage() {
    // The SMS route and modal style go to the invite page as they are, null included.
    auto page = std::make_shared<WalletDetailViewController>(routes_.smsInvite, routes_.modalStyle);
    page->setTypeString("invite");
    page->setMessageString(CommonFunc::GetLocalDataText("sms_tip_content"));
    page->setHeadString(CommonFunc::GetLocalDataText("sms_tip_title"));
    if (NavigationController* navigation = navigationController()) navigation->pushViewController(page, true);
}

void WalletViewController::openComposer(int shareType) {
    struct Composer {
        const char* title;
        wallet_share::Channel channel;
    };
    static const Composer kComposers[] = {
        {"新浪微博分享", wallet_share::Channel::SinaWeibo},
        {"腾讯微博分享", wallet_share::Channel::TencentWeibo},
        {"人人网分享", wallet_share::Channel::Renren},
    };
    // shareType is 1-based: 1 picks the Sina entry at [0] and 3 picks the Renren entry at [2]. The
    // same unshifted value is then handed to makeShareComposer.
    const Composer& composer = kComposers[shareType - 1];
    if (!routes_.composers) {
        platform::Logger::shared().info("recharge", "share composer not built; the channel opens nothing");
        return;
    }
    auto screen = routes_.composers->makeShareComposer(shareType, composer.title, wallet_share::shareText(composer.channel));
    NavigationController* navigation = navigationController();
    // Nothing is pushed if the route makes no screen or if this controller is not in a navigation
    // stack.
    if (screen && navigation) navigation->pushViewController(screen, true);
}
