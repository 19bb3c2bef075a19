/*
 * Drives the recharge tab. It reads the stored goods sections, shows the first stored entry as a
 * featured button, and shows the other entries as a fixed-height table inside a scroll view. It
 * asks the server for the balance each time the tab appears, and that answer sets the shared
 * purchase model's state. Choosing an entry fills the selected money info. For "apple" goods it
 * then marks a purchase in progress on the model and hands the entry to the purchase starter; for
 * other goods it pushes the pay-type screen. A redraw asked for during a purchase is held in the
 * reload flag and runs when the purchase ends.
 */
#include "recharge/RechargeMoneyListViewController.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/NetPhoneServerType.h"
#include "LogicLayer/source/ServerAnswerResult.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/foundation/Logger.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "recharge/RechargeConfigStore.h"
#include "recharge/RechargeListCell.h"
#include "recharge/PayTypeSelecting.h"

#include <cstdio>
#include <cstdlib>

using namespace platform::ui;
using platform::Value;

namespace {

// The rechargeFlagStr value that sends a choice to the in-app purchase instead of the pay-type
// screen.
constexpr char kAppleGoods[] = "apple";
constexpr char kGoodsIcon[] = "App_Store_Recharge.png";
// The list starts 80 points into the scroll view, below the featured button (y 5, 74 high), and
// the content height adds 10 points under the list.
constexpr double kRechargeMoneyListListTop = 80;
constexpr double kContentBottomMargin = 10;


// Holds the run's single instance; it stays empty until makeShareInstance fills it, so
// shareInstance returns nullptr before that.
std::shared_ptr<RechargeMoneyListViewController>& instanceSlot() {
    static std::shared_ptr<RechargeMoneyListViewController> instance;
    return instance;
}

// Formats a balance with two decimals, e.g. 12.5 -> "12.50".
std::string twoDecimals(const Value& value) {
    char text[64];
    std::snprintf(text, sizeof text, "%0.2f", static_cast<float>(value.asDouble()));
    return text;
}

// Every label of the balance head is made here, so all of them share one white, left-aligned,
// wrapping style.
Label* balanceLabel(View& head, const Rect& frame, double fontSize, const std::string& text) {
    auto* label = head.makeSubview<Label>(frame, text);
    label->setFont(Font::systemFontOfSize(fontSize));
    label->setTextColor(Color::whiteColor());
    label->setTextAlignment(TextAlignment::Left);
    label->setBackgroundColor(Color::clearColor());
    label->setNumberOfLines(0);
    return label;
}

}  // namespace

std::shared_ptr<RechargeMoneyListViewController> RechargeMoneyListViewController::shareInstance() {
    return instanceSlot();
}

std::shared_ptr<RechargeMoneyListViewController> RechargeMoneyListViewController::makeShareInstance(
    std::shared_ptr<RechargePurchaseModel> purchaseModel, PurchaseStarting& purchase, RechargeTabScreens& screens,
    RechargeReloadFlag& reloadFlag) {
    // Replaces any earlier instance. The old one is released once nothing else owns it, and its
    // destructor then stops observing its model.
    instanceSlot() = std::make_shared<RechargeMoneyListViewController>(std::move(purchaseModel), purchase, screens, reloadFlag);
    return instanceSlot();
}

void RechargeMoneyListViewController::resetShareInstance() { instanceSlot().reset(); }

RechargeMoneyListViewController::RechargeMoneyListViewController(std::shared_ptr<RechargePurchaseModel> purchaseModel,
                                                                 PurchaseStarting& purchase, RechargeTabScreens& screens,
                                                                 RechargeReloadFlag& reloadFlag)
    : purchaseModel_(std::move(purchaseModel)), purchase_(purchase), screens_(screens), reloadFlag_(reloadFlag) {
    setTitle("账户充值");
    // The tab observes the model from construction, so purchaseInProgressChanged can arrive before
    // the view exists; that method returns early while mainListView_ is null.
    purchaseModel_->addObserver(*this);
}

// Undoes the constructor's addObserver; the model is shared and can outlive the tab.
RechargeMoneyListViewController::~RechargeMoneyListViewController() { purchaseModel_->removeObserver(*this); }

// --- Building ------------------------------------------------------------------------------

void RechargeMoneyListViewController::viewDidLoad() {
    // The model gets the store product ids from the goods as stored now, before anything is drawn.
    buildProductTable();
    // Each load starts with an empty selection; doSomethingWithListNode fills it on a choice.
    seletedMoneyInfo_ = MoneyInfoNode{};

    const double screenHeight = Screen::main().isTall() ? 568 : 480;
    view()->makeSubview<ImageView>(Rect{0, 0, 320, screenHeight}, Image::named("background.png"));
    view()->setBackgroundColor(Color::clearColor());
    view()->makeSubview<ImageView>(Rect{0, -5, 320, 92}, Image::named("topBackGround.png"));

    // The scroll view starts at 87, under the top image (y -5, 92 high). It is 368 or 280 points
    // high, 200 less than the 568 or 480 screen.
    mainscrollView_ = view()->makeSubview<ScrollView>(Rect{0, 87, 320, Screen::main().isTall() ? 368.0 : 280.0});
    mainscrollView_->setObjectName("recharge.scroll");

    mainListView_ = mainscrollView_->makeSubview<TableView>(Rect{}, TableViewStyle::Grouped);
    mainListView_->setObjectName("recharge.goods");
    mainListView_->setBackgroundColor(Color::clearColor());
    // With no background view of its own, the grouped table lets the page background show through.
    mainListView_->setBackgroundView(nullptr);
    mainListView_->setSeparatorStyle(TableViewCellSeparatorStyle::SingleLine);
    mainListView_->setSeparatorColor(Color::white(188.0 / 255));
    // The table never scrolls by itself. Its frame is made as tall as all its records, and the
    // outer scroll view moves it together with the featured button.
    mainListView_->setScrollEnabled(false);
    // shared_from_this needs the tab to be owned by a shared_ptr, as makeShareInstance makes it.
    // The table gets shared pointers to this same object as its data source and delegate.
    auto self = std::static_pointer_cast<RechargeMoneyListViewController>(shared_from_this());
    mainListView_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    mainListView_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));

    reloadHeadFavoriteView();
    layOutGoodsList(kFirstRowHeight);
}

void RechargeMoneyListViewController::layOutGoodsList(double rowHeight) {
    // Caches the shown section, so the row count, the cells and the selections all read the same
    // records until the next layout.
    shownRecords_ = shownSection();
    // For example, four records at 62 points give a 248-point list at y 80 and a content height of
    // 80 + 248 + 10 = 338.
    const double listHeight = rowHeight * static_cast<double>(shownRecords_.size());
    mainListView_->setFrame(Rect{0, kRechargeMoneyListListTop, 320, listHeight});
    mainscrollView_->setContentSize(Size{320, kRechargeMoneyListListTop + listHeight + kContentBottomMargin});
}

void RechargeMoneyListViewController::viewWillAppear(bool) {
    // The title and bar buttons go on the tab bar controller's navigation item, not on this tab's
    // own, and they are reset each time the tab appears; the outer navigation bar is shown again.
    if (TabBarController* tabs = tabBarController()) {
        tabs->setTitle("账户充值");
        tabs->navigationItem().setLeftBarButtonItem(nullptr);
        tabs->navigationItem().setRightBarButtonItem(nullptr);
        if (NavigationController* outer = tabs->navigationController()) outer->setNavigationBarHidden(false);
    }
    mainscrollView_->setContentOffset(Point{0, 0});
    // The model waits from here until the balance answer sets it to answered or failed; the query
    // is sent afresh on every appearance.
    purchaseModel_->setNowStateType(RechargePurchaseModel::kWaiting);
    requstBalanceInfo();
}

// --- Goods -------------------------------------------------------------------------------

std::vector<std::vector<RechargeListNode>> RechargeMoneyListViewController::storedGoods() const {
    std::vector<std::vector<RechargeListNode>> sections;
    // Each stored section holds archived cells. An entry that fails to unarchive is dropped, but
    // its section is kept even if that leaves it empty.
    for (const RechargeListSectionNode& stored : recharge_config::storedGoodsSections()) {
        std::vector<RechargeListNode> records;
        for (const Value& cell : stored.getAllCell()) {
            if (auto record = RechargeListNode::unarchive(cell)) records.push_back(std::move(*record));
        }
        sections.push_back(std::move(records));
    }
    return sections;
}

std::vector<RechargeListNode> RechargeMoneyListViewController::shownSection() const {
    auto sections = storedGoods();
    // With two or more sections the list shows the second one, and the first supplies the featured
    // entry. With a single section the list shows it whole, so its first entry appears both as the
    // featured entry and in the list.
    if (sections.size() >= 2) return std::move(sections[1]);
    if (sections.size() == 1) return std::move(sections[0]);
    return {};
}

std::optional<RechargeListNode> RechargeMoneyListViewController::featuredRecord() const {
    auto sections = storedGoods();
    // There is no featured entry when nothing is stored or the first section is empty.
    if (sections.empty() || sections[0].empty()) return std::nullopt;
    return sections[0].front();
}

void RechargeMoneyListViewController::buildProductTable() {
    // Keyed by goods id: two goods at one price are two products.
    std::map<std::string, std::string> products;
    for (const auto& section : storedGoods()) {
        for (const RechargeListNode& record : section) {
            // A store id of zero or one characters counts as no product. A later entry with the
            // same goods id overwrites the earlier one.
            if (record.apple_rechargeID().size() > 1) products[record.goodIDStr()] = record.apple_rechargeID();
        }
    }
    purchaseModel_->setAppProductIDArray(std::move(products));
}

void RechargeMoneyListViewController::reloadHeadFavoriteView() {
    // With nothing stored, any earlier button is left as it is.
    if (recharge_config::storedGoodsSections().empty()) return;
    // A redraw replaces the button rather than stacking another over it.
    if (headFavoriteInfoView_) auto gone = headFavoriteInfoView_->removeFromSuperview();

    auto* button = mainscrollView_->makeSubview<Button>(Rect{10, 5, 300, 74});
    button->setTag(kFeaturedTag);
    button->setObjectName("recharge.featured");
    button->setBackgroundImage(Image::named("topFavirity.png"));
    // The target captures only a weak pointer, so a tap after the tab is gone does nothing, and
    // the button never keeps the tab alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    button->addTarget(TouchUpInside, [weak](Control& control) {
        if (auto self = std::static_pointer_cast<RechargeMoneyListViewController>(weak.lock())) {
            self->CellSelectBNAction(static_cast<Button&>(control));
        }
    });
    headFavoriteInfoView_ = button;

    const auto record = featuredRecord();
    auto* icon = button->makeSubview<ImageView>(Rect{18, 16, 70, 42}, Image::named(kGoodsIcon));
    icon->setBackgroundColor(Color::clearColor());
    // The icon and the labels take no touches, so a tap anywhere on the button reaches the
    // button's own target.
    icon->setUserInteractionEnabled(false);

    auto* money = button->makeSubview<Label>(Rect{37, 16, 50, 42}, record ? record->moneyStr() : std::string());
    money->setTextAlignment(TextAlignment::Center);
    money->setTextColor(Color::whiteColor());
    money->setFont(Font::boldSystemFontOfSize(28));
    money->setBackgroundColor(Color::clearColor());
    money->setUserInteractionEnabled(false);

    // A stored, non-empty pay_info text takes the place of the featured entry's name.
    const std::string payInfo = CommonFunc::GetLocalDataString(setting_key::pay_info).value_or("");
    auto* text = button->makeSubview<Label>(
        Rect{95, 0, 180, 72}, !payInfo.empty() ? payInfo : (record ? record->moneyNameStr() : std::string()));
    text->setTextAlignment(TextAlignment::Left);
    text->setNumberOfLines(3);
    text->setFont(Font::systemFontOfSize(15));
    text->setTextColor(Color::white(120.0 / 255));
    text->setBackgroundColor(Color::clearColor());
    text->setUserInteractionEnabled(false);
}

bool RechargeMoneyListViewController::purchaseInProgress() const {
    // The disabled table is the shown state of a purchase; this is false until the view is loaded.
    return mainListView_ && !mainListView_->userInteractionEnabled();
}

void RechargeMoneyListViewController::purchaseInProgressChanged(bool inProgress) {
    // Changes that arrive before the view is loaded are dropped; the list is built enabled.
    if (!mainListView_) return;
    mainListView_->setUserInteractionEnabled(!inProgress);
    // A goods answer that came during the purchase is drawn now.
    if (!inProgress && reloadFlag_.isNeedReloadRechargeData()) {
        reloadFlag_.setIsNeedReloadRechargeData(false);
        reloadViewData();
    }
}

void RechargeMoneyListViewController::reloadViewData() {
    if (!isViewLoaded()) return;  // the view reads the stored list when it is built
    // During a purchase the redraw is only noted in the reload flag, and purchaseInProgressChanged
    // runs it when the purchase ends.
    if (purchaseInProgress()) {
        reloadFlag_.setIsNeedReloadRechargeData(true);
        return;
    }
    if (headFavoriteInfoView_) headFavoriteInfoView_->setVisible(true);
    reloadHeadFavoriteView();
    // A redraw sizes the list at 65 points per record instead of 62.
    layOutGoodsList(kRedrawRowHeight);
    // Goods added since the view was built can be bought too.
    buildProductTable();
    mainListView_->reloadData();
}

// --- Rows --------------------------------------------------------------------------------

int RechargeMoneyListViewController::numberOfRowsInSection(TableView&, int) {
    // Counts the cache from the last layout, not the store, so the rows match the height
    // layOutGoodsList gave the list.
    return static_cast<int>(shownRecords_.size());
}

View* RechargeMoneyListViewController::viewForHeaderInSection(TableView&, int) {
    // The 3-point header matches heightForHeaderInSection.
    auto* header = new View(Rect{0, 0, 300, 3});
    header->setBackgroundColor(Color::clearColor());
    return header;
}

TableViewCell* RechargeMoneyListViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    auto* cell = tableView.makeCell<RechargeListCell>();
    cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
    const auto row = static_cast<std::size_t>(indexPath.row);
    // A row past the cache is drawn from an empty record instead of reading out of range.
    const RechargeListNode record = row < shownRecords_.size() ? shownRecords_[row] : RechargeListNode{};
    cell->leftImageView()->setImage(Image::named(kGoodsIcon));
    cell->descriptLView()->setText(record.moneyNameStr());
    Label* money = cell->leftMoneyLView();
    money->setTextAlignment(TextAlignment::Center);
    // atoi reads only the leading digits ("50.5" -> 50, text with no digits -> 0). Below 100 the
    // price uses size 32, otherwise 28, and the cell's label still shrinks to fit its width.
    money->setFont(Font::boldSystemFontOfSize(std::atoi(record.moneyStr().c_str()) < 100 ? 32 : 28));
    money->setText(record.leftIconText());

    auto* check = cell->contentView()->makeSubview<Button>(Rect{280, 25, 8, 11});
    check->setBackgroundImage(Image::named("checkButton.png"));
    // The tag is 1234 plus the row, e.g. row 2 -> 1236, which CellSelectBNAction turns back into
    // the row index.
    check->setTag(kCheckButtonTag + indexPath.row);
    std::weak_ptr<ViewController> weak = weak_from_this();
    check->addTarget(TouchUpInside, [weak](Control& control) {
        if (auto self = std::static_pointer_cast<RechargeMoneyListViewController>(weak.lock())) {
            self->CellSelectBNAction(static_cast<Button&>(control));
        }
    });
    return cell;
}

void RechargeMoneyListViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    // The row is deselected at once; the choice lives in the selection info, not in the table's
    // selection.
    tableView.deselectRowAtIndexPath(indexPath, false);
    const auto row = static_cast<std::size_t>(indexPath.row);
    doSomethingWithListNode(row < shownRecords_.size() ? std::optional(shownRecords_[row]) : std::nullopt);
}

void RechargeMoneyListViewController::CellSelectBNAction(const Button& button) {
    // The featured tag 12345 is tested first, and any other tag is read as a row offset.
    if (button.tag() == kFeaturedTag) {
        doSomethingWithListNode(featuredRecord());
        return;
    }
    const int index = button.tag() - kCheckButtonTag;
    // A tag outside the cached rows, e.g. 1230 -> -4, selects nothing.
    const bool inside = index >= 0 && static_cast<std::size_t>(index) < shownRecords_.size();
    doSomethingWithListNode(inside ? std::optional(shownRecords_[static_cast<std::size_t>(index)]) : std::nullopt);
}

void RechargeMoneyListViewController::doSomethingWithListNode(const std::optional<RechargeListNode>& node) {
    // A missing record changes nothing, and the previous selection stays.
    if (!node) return;
    seletedMoneyInfo_.setMoneyStr(node->moneyStr());
    seletedMoneyInfo_.setMoneyDescriptStr(node->descriptText());
    seletedMoneyInfo_.setGoodIDStr(node->goodIDStr());
    seletedMoneyInfo_.setMoneyNameStr(node->moneyNameStr());
    // The payment screens count what is due from the goods type and the quantity: a package
    // ("1") stays one, anything else is a direct recharge; one of it.
    seletedMoneyInfo_.setGoodTypesStr(node->rechargeFlagStr() == "1" ? "1" : "2");
    seletedMoneyInfo_.setMoneyBuyNumber("1");

    // For "apple" goods the model is marked in progress and its product request count restarts at
    // zero before the purchase starts.
    if (node->rechargeFlagStr() == kAppleGoods) {
        purchaseModel_->setPurchaseInProgress(true);
        purchaseModel_->setProdoctRequestCount(0);
        purchase_.startPurchase(*node);
        platform::AnalyticsKit::shared().event("ClickAppStoreRechargeOnRecharge");
        return;
    }
    platform::AnalyticsKit::shared().event("ClickDirectRechargeOnRecharge");
    // The pay-type screen is built once and reused for later choices; if building it fails,
    // nothing is shown.
    if (!paytypeViewController_) paytypeViewController_ = screens_.makePayTypeScreen();
    if (!paytypeViewController_) {
        platform::Logger::shared().info("recharge", "pay-type screen not built; the choice opens nothing");
        return;
    }
    // The selection is handed over only when the screen takes one, and it is set again on every
    // choice before the push.
    if (auto* selecting = dynamic_cast<PayTypeSelecting*>(paytypeViewController_.get())) {
        selecting->setSelectInfo(seletedMoneyInfo_);
    }
    // Without a navigation controller the screen is built and filled but not shown.
    if (NavigationController* navigation = navigationController()) {
        navigation->pushViewController(paytypeViewController_, true);
    }
}

void RechargeMoneyListViewController::showRechargeInfoView() {
    platform::AnalyticsKit::shared().event("ClickCostinfoONRecharge");
    NavigationController* navigation = navigationController();
    if (!navigation) return;
    // A tariff screen is made on each call and pushed only when one is built.
    if (auto tariff = screens_.makeTariffScreen()) navigation->pushViewController(tariff, true);
}

// --- Balance -----------------------------------------------------------------------------

void RechargeMoneyListViewController::removeBalanceHead() {
    // The QPointer is null once the head has been destroyed, so this skips a deleted view.
    if (headBalanceView_) auto gone = headBalanceView_->removeFromSuperview();
}

void RechargeMoneyListViewController::requstBalanceInfo() {
    // The old balance stays off screen until an accepted answer draws a new head.
    removeBalanceHead();
    Value::Dictionary info;
    // The account and the password are sent only when present; with neither, the query carries an
    // empty dictionary.
    if (auto id = CommonFunc::GetLocalDataString(setting_key::zqid)) info["kSearchBalanceAccount"] = *id;
    const std::string password = PublicFunc::GetUserPwd();
    if (!password.empty()) info["kSearchBalancePwd"] = password;
    // Each query gets a new controller, which replaces the one kept for the previous query.
    requestBalanceServerController_ = std::make_unique<NetPhoneServerController>();
    requestBalanceServerController_->setDelegate(this);
    requestBalanceServerController_->requestHttpServerType(NetPhoneHttpTypeGet, NetPhoneServerTypeSearchBalance,
                                                           Value(std::move(info)));
}

void RechargeMoneyListViewController::requestNetPhoneServerFinish(const Value& reply, const std::string&, int) {
    if (server_answer::accepted(reply)) {
        // An accepted answer marks the model answered before the head is drawn.
        purchaseModel_->setNowStateType(RechargePurchaseModel::kAnswered);
        refreshView(reply);
        return;
    }
    // A refused query ends the wait too, so a purchase waiting on it does not wait for ever.
    purchaseModel_->setNowStateType(RechargePurchaseModel::kFailed);
}

void RechargeMoneyListViewController::requestNetPhoneServerFailed(int) {
    purchaseModel_->setNowStateType(RechargePurchaseModel::kFailed);
    // The network error shows over the tab for one second. No balance head is drawn, since the
    // request already removed the old one.
    ProgressOverlay* overlay = ProgressOverlay::showInView(view(), {}, false);
    overlay->showError("请检查您的网络后重试", 1.0);
}

std::string RechargeMoneyListViewController::accountText() {
    // Accounts that are not CHN show the stored email.
    if (!PublicFunc::isAccountCHN()) return CommonFunc::GetLocalDataString("email").value_or("");
    std::string phone = CommonFunc::GetLocalDataString("phone").value_or("");
    if (phone.size() < 2) return PublicFunc::GetUserID();
    std::string prefix = PublicFunc::GetAccountCountryCode();
    // Otherwise the country prefix is stripped from the phone, with a leading "+" read as "00".
    // Code "+86" and phone "0086139..." give "139...". Prefixes of two characters or fewer are
    // kept, and a phone shorter than two characters shows the user id instead.
    if (!prefix.empty() && prefix.front() == '+') prefix = "00" + prefix.substr(1);
    if (prefix.size() > 2 && phone.rfind(prefix, 0) == 0) phone.erase(0, prefix.size());
    return phone;
}

void RechargeMoneyListViewController::refreshView(const Value& reply) {
    removeBalanceHead();
    // The head goes on the tab's view, not on the scroll view, so it stays in place over the top
    // image while the list scrolls.
    auto* head = view()->makeSubview<ImageView>(Rect{50, 15, 270, 52}, Image::named("topBackGroundAdd.png"));
    head->setObjectName("recharge.balance");
    headBalanceView_ = head;
    balanceLabel(*head, Rect{15, 8, 100, 20}, 13, "Tuvo账号:");
    balanceLabel(*head, Rect{80, 8, 200, 20}, 14, accountText());
    balanceLabel(*head, Rect{15, 28, 100, 20}, 13, "基本账户:");
    // The balances come from the answer's basicbalance and giftbalance, each shown with two
    // decimals.
    balanceLabel(*head, Rect{80, 28, 200, 20}, 14, twoDecimals(reply["basicbalance"]));
    balanceLabel(*head, Rect{149, 28, 100, 20}, 13, "赠送账户:");
    balanceLabel(*head, Rect{216, 28, 200, 20}, 14, twoDecimals(reply["giftbalance"]));
}
