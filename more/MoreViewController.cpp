/*
 * Runs the More tab's menu: a grouped table built from a fixed menu, where China-only rows are
 * dropped for other accounts, and a tapped row's title picks an analytics event and a page to
 * push. make() installs the shared instance that share() returns. Each appearance rebuilds the
 * model and the unread-message bar item, may show the one-time password alert, and reloads the
 * table. Pages come from this folder directly or from the shell's screen provider by class name,
 * falling back to a pending page. The footer's logout button goes through a confirming alert to
 * onLogOut.
 */
#include "more/MoreViewController.h"

#include "Common/DB_SystemMessage.h"
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/AppStoreHost.h"
#include "LogicLayer/source/ServerRequestSettings.h"
#include "LogicLayer/source/SettingKeys.h"
#include "LogicLayer/source/vaso_base64.h"
#include "LogicLayer/source/vaso_md5.h"
#include "more/AboutTeskViewController.h"
#include "more/CallSetUpViewController.h"
#include "more/CityCodeSettingViewController.h"
#include "more/DisplayPhoneSettingController.h"
#include "more/IdeaFeedbackViewController.h"
#include "more/MessageViewController.h"
#include "screens/MoreCellView.h"
#include "more/CallEntry.h"
#include "more/LoginWindowOpening.h"
#include "more/MoreScreens.h"
#include "more/NewVersionPrompt.h"
#include "more/PendingScreen.h"
#include "more/MoreTexts.h"
#include "platform/foundation/Bundle.h"
#include "more/WebsiteViewController.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "screens/DialNumberReset.h"
#include "screens/TabSwitching.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

#include <algorithm>
#include <cctype>

using namespace platform::ui;

namespace {

// First-visit flag. make() writes "1" unless it already holds "2". viewWillAppear shows the
// password alert only while it is "1" and then writes "2", so the alert can only appear on that
// first appearance.
constexpr char kFirstVisitKey[] = "isFirstInterMore";
constexpr char kNotVisited[] = "1";
constexpr char kVisited[] = "2";
// Compared with the text "1". Together with the first-visit flag it decides whether the password
// alert shows.
constexpr char kFirstLoginKey[] = "first";
// When this boolean setting is true, the account-management row shows a hint that the password can
// be changed there.
constexpr char kShowModifyTipKey[] = "show_tip_modify_password";
// Announced version text. It is shown on the version row in place of the installed version and
// compared with it.
constexpr char kUpdateVersionKey[] = "update_version";
// Address that DisplayTariffView opens; it is read at each call.
constexpr char kTariffAddressKey[] = "traiff_url_str";
// The operator's mobile web site (call bills) and the store's host for the review page; they
// default to the local operator in the client configuration.
constexpr char kMobileSiteKey[] = "kMobileSiteAddress";
// Target path that callBillAddress sends base64-encoded inside the auto-login address.
constexpr char kCallBillTarget[] = "index.php?history/index/flag/122";
constexpr int kRechargeTab = 3;
// Tab that onLogOut selects after the login window opens.
constexpr int kDialTab = 0;

const Color kSectionTitleColor = Color::rgb(17, 158, 211);


// Holds the instance make() creates. share() returns it; it is empty before make() and after
// resetShare().
std::shared_ptr<MoreViewController>& single() {
    static std::shared_ptr<MoreViewController> instance;
    return instance;
}

// buildDataModel drops rows with chinaOnly set when the current account is not a China account.
struct MenuRow {
    const char* title;
    const char* image;
    bool chinaOnly;
};
struct MenuSection {
    const char* title;
    std::vector<MenuRow> rows;
};

// Built once. The first section has an empty title and gets no header view. Each row title is also
// the key that cellForRowAtIndexPath and selectRowTitled match on.
const std::vector<MenuSection>& menu() {
    static const std::vector<MenuSection> sections = {
        {"", {{"余额查询", "checkBalance.png", false}, {"话单查询", "checkCost.png", false},
              {"通讯录备份", "benfenContact.png", false}}},
        {"优惠速递", {{"充值赠送", "newPayinfo.png", false}, {"赚话费", "sendCostMoney.png", false}}},
        {"功能设置", {{"设置区号", "countryNunberSet.png", false}, {"拨打设置", "callingSet.png", true},
                  {"来电显示", "DisplaySet.png", true}, {"账号管理", "accountSet.png", false},
                  {"推荐应用", "AppMoney.png", false}}},
        {"关于我们", {{"版本检测", "checkVersion.png", false}, {"帮助中心", "helpCenter.png", false}}},
    };
    return sections;
}

// What a row's title runs, in the order the titles are compared.
struct RowAction {
    std::string title;
    const char* eventId;
    // Member to call. A null operation stands for the feedback page, which selectRowTitled builds
    // directly.
    void (MoreViewController::*operation)();
};

}  // namespace

// Every call replaces the shared instance with a new controller. The first-visit flag becomes "1"
// unless a visit is already recorded as "2".
std::shared_ptr<MoreViewController> MoreViewController::make(const Collaborators& collaborators) {
    auto& instance = single();
    instance = std::make_shared<MoreViewController>(collaborators);
    if (CommonFunc::GetLocalDataText(kFirstVisitKey) != kVisited) CommonFunc::SetLocalDataString(std::string(kNotVisited), kFirstVisitKey);
    return instance;
}

std::shared_ptr<MoreViewController> MoreViewController::share() { return single(); }

void MoreViewController::resetShare() { single().reset(); }

MoreViewController::MoreViewController(const Collaborators& collaborators) : shell_(collaborators) {
    bNewVersionFlag_ = false;
}

// --- Model and view ----------------------------------------------------------------------

void MoreViewController::buildDataModel() {
    // Read at every build: switching to an account of another country drops two rows.
    const bool china = PublicFunc::isAccountCHN();
    std::vector<SectionNode> model;
    for (const MenuSection& section : menu()) {
        SectionNode node;
        node.setTitle(section.title);
        for (const MenuRow& row : section.rows) {
            if (row.chinaOnly && !china) continue;
            // addChild and childImage are called in pairs, so titles and image names stay aligned
            // by row index. cellForRowAtIndexPath reads both with the same index.
            node.addChild(platform::Value(std::string(row.title)));
            node.childImage(row.image);
        }
        model.push_back(std::move(node));
    }
    // The model is replaced whole. The table only shows the change after a reload, which
    // viewWillAppear does after rebuilding.
    settingDataModel_ = std::move(model);
}

void MoreViewController::viewDidLoad() {
    view()->setBackgroundColor(Color::white(237.0 / 255));
    buildDataModel();
    table_ = view()->makeSubview<TableView>(Rect{0, 0, 320, Screen::main().isTall() ? 456.0 : 368.0},
                                            TableViewStyle::Grouped);
    table_->setObjectName("more.menu");
    table_->setSeparatorColor(Color::white(194.0 / 255));
    table_->setSeparatorStyle(TableViewCellSeparatorStyle::SingleLine);
    table_->setBackgroundColor(Color::clearColor());
    table_->setBackgroundView(nullptr);
    // The table holds this controller as delegate and data source through shared pointers.
    // shared_from_this requires the controller to be owned by a shared_ptr, as make() does.
    auto self = std::static_pointer_cast<MoreViewController>(shared_from_this());
    table_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    table_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
}

void MoreViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    setTitle("更多");
    // Inside the tab shell, the title and bar items shown are the shell's. Its left item is
    // cleared here and then set again by buildMessageItem.
    if (TabBarController* shell = tabBarController()) {
        shell->setTitle("更多");
        shell->navigationItem().setLeftBarButtonItem(nullptr);
    }
    buildMessageItem();
    Application::shared().setApplicationIconBadgeNumber(0);
    // Rebuilt at every appearance, because the China-only rows depend on the account that is
    // current now.
    buildDataModel();

    // The alert needs both this first visit and the login setting at "1". Its delegate is this
    // controller, which reacts by the alert's tag.
    if (CommonFunc::GetLocalDataText(kFirstVisitKey) == kNotVisited && CommonFunc::GetLocalDataText(kFirstLoginKey) == "1") {
        auto* alert = new AlertView("", "为确保账号安全，请尽快修改密码！",
                                    std::static_pointer_cast<AlertViewDelegate>(
                                        std::static_pointer_cast<MoreViewController>(shared_from_this())),
                                    "立即修改");
        alert->setTag(kModifyPasswordAlertTag);
        alert->show();
    }
    // Written whether or not the alert showed, so later appearances never show it.
    CommonFunc::SetLocalDataString(std::string(kVisited), kFirstVisitKey);

    // Guarded because table_ is only set in viewDidLoad.
    if (table_) table_->reloadData();
    setHiddenNavigation(false);
}

// Makes a new bordered 50×30 item on every appearance. Its button opens the message centre, and
// the unread mark sits over the item's upper right corner.
void MoreViewController::buildMessageItem() {
    auto* item = new View(Rect{0, 0, 50, 30});
    item->setObjectName("more.messages");
    item->setBorder(1, Color::rgb(53, 53, 53));
    item->setCornerRadius(5);
    item->setBackgroundColor(Color::clearColor());

    auto* button = item->makeSubview<Button>(Rect{0, 0, 50, 30});
    button->setObjectName("more.messageButton");
    button->setBackgroundImage(Image::named("MessageBox.png"));
    button->setTitleColor(Color::redColor());
    button->setTitleFont(Font::systemFontOfSize(15));
    // Weak capture: the button does not keep the controller alive, and a tap after the controller
    // is gone does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    button->addTarget(TouchUpInside, [weak](Control&) {
        if (auto self = std::static_pointer_cast<MoreViewController>(weak.lock())) self->DisplaySysMessage();
    });

    // The store answers 0 when it cannot be read, which hides the mark. No cap on the count.
    const int count = DB_SystemMessage::instance().unreadMessage();
    unreadMark_ = item->makeSubview<ImageView>(Rect{28, 1, 20, 19}, Image::named("MessageTip.png"));
    unreadMark_->setUserInteractionEnabled(false);
    // Two-digit and larger counts move the label 2 points left and use a smaller font. For
    // example, 7 gives x 29 at 13 pt, and 12 gives x 27 at 11 pt.
    const bool small = count < 10;
    unreadLabel_ = item->makeSubview<Label>(small ? Rect{29, 5, 20, 10} : Rect{27, 5, 20, 10}, std::to_string(count));
    unreadLabel_->setObjectName("more.unreadCount");
    unreadLabel_->setTextColor(Color::whiteColor());
    unreadLabel_->setTextAlignment(TextAlignment::Center);
    unreadLabel_->setBackgroundColor(Color::clearColor());
    unreadLabel_->setFont(Font::systemFontOfSize(small ? 13 : 11));
    unreadLabel_->setUserInteractionEnabled(false);
    // The mark and the count are shown only for one or more unread messages, so a store answer of
    // 0 hides both.
    unreadMark_->setVisible(count >= 1);
    unreadLabel_->setVisible(count >= 1);

    auto barItem = std::make_shared<BarButtonItem>(item);
    // Placed on the tab shell's bar when there is one, else on this controller's own navigation
    // item.
    if (TabBarController* shell = tabBarController()) {
        shell->navigationItem().setLeftBarButtonItem(barItem);
    } else {
        navigationItem().setLeftBarButtonItem(barItem);
    }
}

void MoreViewController::setHiddenNavigation(bool hidden) {
    if (NavigationController* navigation = navigationController()) navigation->setNavigationBarHidden(hidden);
}

// Counts above 99 show "..." and a count of 0 hides the badge. Nothing changes while badgeButton_
// is null.
void MoreViewController::setUnreadNum() {
    const int count = DB_SystemMessage::instance().unreadMessage();
    if (badgeButton_) {
        badgeButton_->setTitle(count > 99 ? std::string("...") : std::to_string(count));
        badgeButton_->setVisible(count != 0);
    }
}

// --- Table -------------------------------------------------------------------------------

int MoreViewController::numberOfSections(TableView&) { return static_cast<int>(settingDataModel_.size()); }

// An out-of-range section answers 0 rows instead of indexing past the model.
int MoreViewController::numberOfRowsInSection(TableView&, int section) {
    if (section < 0 || section >= static_cast<int>(settingDataModel_.size())) return 0;
    return static_cast<int>(settingDataModel_[static_cast<std::size_t>(section)].getChild().size());
}

// Puts the "new" image at x 120 on the cell itself, to the right of the caption.
void MoreViewController::addNewMark(View& cell) {
    auto* mark = cell.makeSubview<ImageView>(Rect{120, 11, 35, 16}, Image::named("New_System_Message.png"));
    mark->setObjectName("more.newMark");
}

// at() is used here, so an index path outside the model throws instead of reading past it.
TableViewCell* MoreViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    const SectionNode& node = settingDataModel_.at(static_cast<std::size_t>(indexPath.section));
    const std::string title = node.getChild().at(static_cast<std::size_t>(indexPath.row)).asText();
    auto* cell = tableView.makeCell<MoreCellView>(TableViewCellStyle::Default, "cell");
    cell->textLable()->setText(title);
    cell->IconView()->setImage(Image::named(node.gechildImageName().at(static_cast<std::size_t>(indexPath.row))));
    cell->setBackgroundColor(Color::whiteColor());

    // Extras are chosen by title text. Renaming a row in menu() must be matched here and in
    // selectRowTitled.
    if (title == "账号管理") {
        if (CommonFunc::GetLocalDataBoolen(kShowModifyTipKey)) {
            auto* tip = cell->makeSubview<Label>(Rect{170, 11, 150, 16}, "您可以在此修改密码");
            tip->setTextColor(Color::rgb(143, 143, 143));
            tip->setFont(Font::systemFontOfSize(14));
            tip->setBackgroundColor(Color::clearColor());
        }
    } else if (title == "版本检测") {
        // The announced version if one is stored, else the installed one. When the installed
        // version is shown, the comparison gives 0 and no mark appears.
        std::string shown = CommonFunc::GetLocalDataText(kUpdateVersionKey);
        if (shown.empty()) shown = CommonFunc::GetLocalDataText(setting_key::kVersion);
        auto* version = cell->makeSubview<Label>(Rect{225, 8, 55, 28}, shown);
        version->setObjectName("more.version");
        version->setTextAlignment(TextAlignment::Right);
        version->setTextColor(Color::rgb(48, 48, 48));
        version->setBackgroundColor(Color::clearColor());
        // Side effect: this sets the flag that DisplayCheckUpdateWindow reads, so the check
        // follows the version row as it was last drawn.
        bNewVersionFlag_ = compareVersions(shown, CommonFunc::GetLocalDataText(setting_key::kVersion)) > 0;
        if (bNewVersionFlag_) addNewMark(*cell);
    } else if (title == "充值赠送") {
        // The mark stays until the favourable-info-read setting becomes true.
        if (!CommonFunc::GetLocalDataBoolen(setting_key::favourable_info_read)) addNewMark(*cell);
    }
    return cell;
}

// Section 0 gets only a 12-point gap, since it has no header view. The other sections get 30
// points for their title.
double MoreViewController::heightForHeaderInSection(TableView&, int section) { return section == 0 ? 12 : 30; }

// Only the last section has a footer, 74 points high, which holds the logout button.
double MoreViewController::heightForFooterInSection(TableView&, int section) {
    return section == static_cast<int>(settingDataModel_.size()) - 1 ? 74 : 0;
}

View* MoreViewController::viewForHeaderInSection(TableView&, int section) {
    // Returns nullptr for the untitled first section and for any section past the model.
    if (section == 0 || section >= static_cast<int>(settingDataModel_.size())) return nullptr;
    auto* header = new View(Rect{0, 0, 320, 24});
    header->setBackgroundColor(Color::clearColor());
    auto* label = header->makeSubview<Label>(Rect{15, 8, 300, 16}, settingDataModel_[static_cast<std::size_t>(section)].title());
    label->setFont(Font::systemFontOfSize(17));
    label->setTextColor(kSectionTitleColor);
    label->setBackgroundColor(Color::clearColor());
    return header;
}

View* MoreViewController::viewForFooterInSection(TableView&, int section) {
    if (section != static_cast<int>(settingDataModel_.size()) - 1) return nullptr;
    auto* footer = new View(Rect{0, 0, 320, 73});
    footer->setBackgroundColor(Color::clearColor());
    // The button only asks for confirmation. onLogOut runs from the alert's dismissal.
    auto* logout = footer->makeSubview<Button>(Rect{30, 20, 260, 43});
    logout->setObjectName("more.logout");
    logout->setTitle("退出登录");
    logout->setTitleFont(Font::systemFontOfSize(17));
    logout->setBackgroundImage(Image::named("friend_bg_nor.png"));
    logout->setBackgroundImage(Image::named("friend_bg_press.png"), StateHighlighted);
    std::weak_ptr<ViewController> weak = weak_from_this();
    logout->addTarget(TouchUpInside, [weak](Control&) {
        if (auto self = std::static_pointer_cast<MoreViewController>(weak.lock())) self->DisplayLogOutWindow();
    });
    return footer;
}

void MoreViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    // Deselected before any lookup, so the highlight clears even when the index or the title
    // matches nothing.
    tableView.deselectRowAtIndexPath(indexPath, true);
    // Checked bounds instead of at(), so a stale index path is ignored.
    if (indexPath.section < 0 || indexPath.section >= static_cast<int>(settingDataModel_.size())) return;
    const auto& rows = settingDataModel_[static_cast<std::size_t>(indexPath.section)].getChild();
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(rows.size())) return;
    selectRowTitled(rows[static_cast<std::size_t>(indexPath.row)].asText());
}

// The list is built at each call, because one title is formatted from the localized application
// name.
void MoreViewController::selectRowTitled(const std::string& title) {
    // "意见反馈" and the rating row have no menu row; they stay reachable for a menu that adds them.
    const std::vector<RowAction> actions = {
        {"余额查询", "ClickQueryBalanceOnGengDuo", &MoreViewController::DisplayQueryBalanceWindow},
        {"话单查询", "ClickQueryBillOnGengDuo", &MoreViewController::DisplayQueryCallBillWindow},
        {"通讯录备份", "ClickBackUpOnGengDuo", &MoreViewController::DisplayContactBackupWindow},
        {"充值赠送", "ClickCZZSOnGengDuo", &MoreViewController::DisplayFavourableInfoWindow},
        {"赚话费", "ClickZhuanHFOnGengDuo", &MoreViewController::DisplaySendBillWindow},
        {"设置区号", "ClickSetCityCodeOnGengDuo", &MoreViewController::DisplayCountryNumberSettingView},
        {"拨打设置", "ClickCallSetOnGengDuo", &MoreViewController::DisplayCallSettingWindow},
        {"来电显示", "ClickDisplayPhoneOnGengDuo", &MoreViewController::DisplayDisplayPhoneWindow},
        {"账号管理", "ClickAccountManageOnGengDuo", &MoreViewController::DisplayAccountManagerView},
        {"推荐应用", "ClickTuiJianYingYongOnGengDuo", &MoreViewController::DisplayPromoAppWall},
        {"意见反馈", "ClickYJFKOnGengDuo", nullptr},
        {"版本检测", "ClickCheckVersionOnGengDuo", &MoreViewController::DisplayCheckUpdateWindow},
        {more_texts::formatWithText("给%@打分", platform::localized("app_name")), "ClickPointAppOnGengDuo",
         &MoreViewController::DisplayGivePointView},
        {"帮助中心", "ClickHelpOnGengDuo", &MoreViewController::DisplayAboutHelpWindow},
    };
    // The first matching title wins: its analytics event is sent, then its action runs. A title
    // with no match does nothing, not even an event.
    for (const RowAction& action : actions) {
        if (action.title != title) continue;
        platform::AnalyticsKit::shared().event(action.eventId);
        if (action.operation) {
            (this->*action.operation)();
        } else {
            // The feedback page is built here rather than through a member function.
            push(std::make_shared<IdeaFeedbackViewController>());
        }
        return;
    }
}

// --- Pages -------------------------------------------------------------------------------

void MoreViewController::push(std::shared_ptr<ViewController> screen) {
    // Without a navigation controller, nothing is pushed and the new screen is dropped.
    if (NavigationController* navigation = navigationController()) navigation->pushViewController(std::move(screen), true);
}

// Asks the shell's screen provider for the class. An empty answer pushes a pending page titled
// with the row's title.
void MoreViewController::pushOther(const char* className, const char* title) {
    auto screen = shell_.screens.makeScreen(className);
    push(screen ? std::move(screen) : std::make_shared<PendingScreen>(title));
}

void MoreViewController::DisplayQueryBalanceWindow() { pushOther("QueryTheBalanceViewController", "余额查询"); }

// A web page whose auto-login address is built fresh at each tap.
void MoreViewController::DisplayQueryCallBillWindow() {
    push(std::make_shared<WebsiteViewController>(callBillAddress(), "话单查询"));
}

void MoreViewController::DisplayContactBackupWindow() { pushOther("ContactManagerViewController", "通讯录备份"); }

void MoreViewController::DisplayFavourableInfoWindow() { pushOther("FavourableInfoViewController", "充值赠送"); }

void MoreViewController::DisplaySendBillWindow() { pushOther("WalletViewController", "赚话费"); }

void MoreViewController::DisplayCountryNumberSettingView() { push(std::make_shared<CityCodeSettingViewController>()); }

void MoreViewController::DisplayCallSettingWindow() { push(std::make_shared<CallSetUpViewController>()); }

// The caller-ID page gets the shell's tab switching.
void MoreViewController::DisplayDisplayPhoneWindow() { push(std::make_shared<DisplayPhoneSettingController>(shell_.tabs)); }

void MoreViewController::DisplayAccountManagerView() { pushOther("AccountManagerViewController", "账号管理"); }

void MoreViewController::DisplayPromoAppWall() { pushOther("PromoGridViewController", "推荐应用"); }

void MoreViewController::DisplayAboutHelpWindow() { push(std::make_shared<AboutTeskViewController>()); }

void MoreViewController::DisplaySwitchAccountWindow() { pushOther("AccountSettingViewController", "切换账号"); }

void MoreViewController::DisplayModifyPWD() { pushOther("ModifyPWDViewController", "修改密码"); }

// The message centre's recharge jump goes through this controller's tab switching, which the
// lambda captures by reference.
void MoreViewController::DisplaySysMessage() {
    TabSwitching& tabs = shell_.tabs;
    push(std::make_shared<MessageViewController>(DB_SystemMessage::instance(), [&tabs](int tab) { tabs.selectTab(tab); }));
}

// Address read from local settings at each call; page 12 of jumpPageForPush opens it.
void MoreViewController::DisplayTariffView() {
    push(std::make_shared<WebsiteViewController>(CommonFunc::GetLocalDataText(kTariffAddressKey), "资费说明"));
}

void MoreViewController::DisplayOfficialWebView() {
    push(std::make_shared<WebsiteViewController>(CommonFunc::GetLocalDataText(setting_key::DATA_STORE_CUSTOMSERVER_WEB), "Tuvo官网"));
}

// Opens the store's review page outside the application.
void MoreViewController::DisplayGivePointView() { Application::shared().openURL(reviewAddress()); }

// Uses the flag from the last drawing of the version row. With a newer announced version it shows
// the update prompt; otherwise it shows an alert that this is the latest version.
void MoreViewController::DisplayCheckUpdateWindow() {
    if (bNewVersionFlag_) {
        shell_.newVersion.displayUpdateView();
        return;
    }
    (new AlertView(platform::localized("update"), platform::localized("already_latest_version"), {},
                   platform::localized("que_ding")))
        ->show();
}

// Maps a pushed page number to a page. Numbers 7 to 10 all open account management, and any number
// outside 1 to 15 does nothing.
void MoreViewController::jumpPageForPush(int page) {
    // The country of the account is not checked: 6 and 11 open for any account.
    switch (page) {
    case 1: DisplaySysMessage(); break;
    case 2: DisplaySendBillWindow(); break;
    case 3: DisplayContactBackupWindow(); break;
    case 4: DisplayQueryBalanceWindow(); break;
    case 5: DisplayQueryCallBillWindow(); break;
    case 6: DisplayCallSettingWindow(); break;
    case 7:
    case 8:
    case 9:
    case 10: DisplayAccountManagerView(); break;
    case 11: DisplayDisplayPhoneWindow(); break;
    case 12: DisplayTariffView(); break;
    case 13: DisplayAboutHelpWindow(); break;
    case 14: DisplayGivePointView(); break;
    case 15: DisplayFavourableInfoWindow(); break;
    default: break;
    }
}

// Builds the auto-login address from the user id, the md5 of the password, the base64 target, and
// a key that is the md5 of those three joined in that order.
std::string MoreViewController::callBillAddress() {
    const std::string uid = PublicFunc::GetUserID();
    const std::string pwd = vaso_md5::shareUtility().md5(PublicFunc::GetUserPwd());
    const std::string target = vaso_base64::encrypt_base64(kCallBillTarget);
    const std::string key = vaso_md5::shareUtility().md5(uid + pwd + target);
    // The stored address, else the client configuration's.
    std::string site = ServerRequestSettings::configurationValue(kMobileSiteKey);
    while (!site.empty() && site.back() == '/') site.pop_back();
    // Trailing slashes were trimmed above, so a site stored as "…/" still gets a single slash
    // before index.php.
    return site + "/index.php?autoLogin/index/userId/" + uid + "/pwd/" + pwd + "/targetUrl/" + target + "/key/" + key;
}

// The store's app id comes from local settings and is appended as it stands.
std::string MoreViewController::reviewAddress() {
    return "itms-apps://" + appStoreHost() +
           "/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=" +
           CommonFunc::GetLocalDataText(setting_key::kAppStoreId);
}

// Compares version texts piece by piece: digit runs as numbers of any length, other characters as
// bytes. Returns -1, 0 or 1. For "1.10" against "1.9": 1 equals 1, "." equals ".", then 10 against
// 9 by length gives 1. If one text is a prefix of the other, the longer one is greater.
int MoreViewController::compareVersions(const std::string& left, const std::string& right) {
    std::size_t i = 0;
    std::size_t j = 0;
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    while (i < left.size() && j < right.size()) {
        if (digit(left[i]) && digit(right[j])) {
            std::size_t endI = i;
            std::size_t endJ = j;
            while (endI < left.size() && digit(left[endI])) ++endI;
            while (endJ < right.size() && digit(right[endJ])) ++endJ;
            std::string a = left.substr(i, endI - i);
            std::string b = right.substr(j, endJ - j);
            // min handles an all-zero run: find_first_not_of gives npos, so the whole run is
            // erased. This makes "000" equal "0".
            a.erase(0, std::min(a.find_first_not_of('0'), a.size()));
            b.erase(0, std::min(b.find_first_not_of('0'), b.size()));
            // After leading zeros are dropped, a longer run is the larger number. Comparing texts
            // avoids converting runs that could overflow.
            if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
            if (a != b) return a < b ? -1 : 1;
            i = endI;
            j = endJ;
            continue;
        }
        // A digit facing a non-digit also lands here and is compared as a byte.
        if (left[i] != right[j]) return static_cast<unsigned char>(left[i]) < static_cast<unsigned char>(right[j]) ? -1 : 1;
        ++i;
        ++j;
    }
    // Equal up to the shorter text: the one with characters left is greater, so "1.0" against "1"
    // gives 1.
    if (i < left.size()) return 1;
    if (j < right.size()) return -1;
    return 0;
}

// --- Logout and customer service ---------------------------------------------------------

void MoreViewController::DisplayLogOutWindow() {
    platform::AnalyticsKit::shared().event("ClickLogOutOnGengDuo");
    // Its delegate is this controller. The confirming button, after cancel, is the one that leads
    // to onLogOut.
    auto* alert = new AlertView("", platform::localized("zhu_xiao_tips"),
                                std::static_pointer_cast<AlertViewDelegate>(
                                    std::static_pointer_cast<MoreViewController>(shared_from_this())),
                                platform::localized("qu_xiao"), {platform::localized("que_ding")});
    alert->setTag(kLogoutAlertTag);
    alert->show();
}

// In order: the stored contact and account keys lose their values, the dial digits are cleared,
// the soft phone is unregistered if it was registered, the login window opens, and the dial tab is
// selected.
void MoreViewController::onLogOut() {
    for (const char* key : {"phone", "email", setting_key::zqid, setting_key::zqpsw}) {
        CommonFunc::SetLocalDataString(std::nullopt, key);
    }
    shell_.dialNumber.clearDialNumber();
    SoftPhoneController& phone = SoftPhoneController::share();
    if (phone.sp_is_registered()) phone.sp_unregister();
    shell_.loginWindow.openLoginWindow();
    shell_.tabs.selectTab(kDialTab);
}

// Only choices 1 and 2 place a call, as call types 3 and 5 with record id -9999. Any other choice
// returns without calling.
void MoreViewController::callCustomerService(int choice) {
    int callType = 0;
    if (choice == 1) {
        callType = 3;
    } else if (choice == 2) {
        callType = 5;
    } else {
        return;
    }
    shell_.callEntry.startToConnect(CommonFunc::GetLocalDataText(setting_key::customserver_phone),
                                    platform::localized("app_help_phone_name"), callType, -9999);
}

void MoreViewController::selectDialMode() {
    // The analytics event is sent first, then the call is placed as choice 1.
    platform::AnalyticsKit::shared().event("ClickCallKeFuOnGengDuo");
    callCustomerService(1);
}

void MoreViewController::clickedButtonAtIndex(AlertView& alert, int) {
    // Any button of the password alert opens the password page.
    if (alert.tag() == kModifyPasswordAlertTag) DisplayModifyPWD();
}

void MoreViewController::didDismissWithButtonIndex(AlertView& alert, int buttonIndex) {
    // Logout runs only after the alert has gone, and only for button index 1, the first after
    // cancel.
    if (alert.tag() == kLogoutAlertTag && buttonIndex == 1) onLogOut();
}

void MoreViewController::clickedButtonAtIndex(ActionSheet& sheet, int buttonIndex) {
    // The sheet's cancel button is recognised by its title text. Buttons 0 and 1 call customer
    // service as choices 1 and 2.
    if (sheet.tag() != kCustomerServiceSheetTag || sheet.buttonTitleAtIndex(buttonIndex) == "取消") return;
    if (buttonIndex == 0) {
        callCustomerService(1);
    } else if (buttonIndex == 1) {
        callCustomerService(2);
    }
}
