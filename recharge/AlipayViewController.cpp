/*
 * Drives the recharge confirmation screen: a grouped table shows the selected goods and the
 * account, and the right bar button starts the order. actRecharge sends the charge request through
 * a fresh server controller and raises the progress overlay. The controller's delegate callbacks
 * pass the answer, together with orderMoney, to the shared hand-off, which signs, opens the
 * payment and reports on that same overlay. The hand-off exists only after viewDidLoad, so the
 * server callbacks and requestAlipayWithBackUrl need the view loaded first. buildDataModel may run
 * earlier because it reloads the table only when one exists.
 */
#include "recharge/AlipayViewController.h"

#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/NetPhoneServerType.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/Screen.h"

#include <cstdlib>

using namespace platform::ui;

namespace {


// atoi reads leading digits only, so "12abc" gives 12, "10.5" gives 10, and text without digits
// gives 0.
int alipayIntegerOf(const std::string& text) { return std::atoi(text.c_str()); }

}  // namespace

AlipayViewController::AlipayViewController() = default;

AlipayViewController::~AlipayViewController() = default;

void AlipayViewController::viewDidLoad() {
    setTitle("支付宝充值");
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The hand-off reaches its overlay host through a weak reference, so it does not keep the
    // screen alive; once the screen is gone the host is null.
    handOff_ = std::make_shared<ExternalPaymentHandOff>([weak]() -> View* {
        auto self = std::static_pointer_cast<AlipayViewController>(weak.lock());
        return self ? self->overlayHost() : nullptr;
    });
    const bool tall = Screen::main().isTall();
    // Sizes follow the screen height: on a tall screen the background is 568 high and the table
    // 504, which is 64 less.
    view()->makeSubview<ImageView>(Rect{0, 0, 320, tall ? 568.0 : 480.0}, Image::named("background.png"));
    tableView_ = view()->makeSubview<TableView>(Rect{0, 0, 320, tall ? 504.0 : 416.0}, TableViewStyle::Grouped);
    tableView_->setObjectName("alipay.table");
    tableView_->setSeparatorColor(Color::rgb(194, 194, 194));
    tableView_->setBackgroundColor(Color::clearColor());
    tableView_->setBackgroundView(nullptr);
    auto self = std::static_pointer_cast<AlipayViewController>(shared_from_this());
    tableView_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    tableView_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));

    auto* note = tableView_->contentView()->makeSubview<Label>(
        Rect{20, 150, 280, 120},
        "1.请选择“确认充值”将通过支付宝支付；\n2.系统将根据您的版本智能免费获取支付宝安全支付插件；\n"
        "3.支付宝官方安全插件是由支付宝公司提供，请放心使用。");
    note->setObjectName("alipay.note");
    note->setBackgroundColor(Color::clearColor());
    note->setTextAlignment(TextAlignment::Left);
    note->setNumberOfLines(0);
    note->setShadow(Color::whiteColor(), Point{0, 1});
    note->setTextColor(Color::rgb(76, 86, 108));
    note->setFont(Font::systemFontOfSize(14));

    // The button captures the screen weakly, so a press after the screen is released does nothing.
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("确认充值", BarButtonItemStyle::Plain, [weak] {
        if (auto screen = std::static_pointer_cast<AlipayViewController>(weak.lock())) screen->actRecharge();
    }));
    buildDataModel();
}

void AlipayViewController::buildDataModel() {
    // Clearing first makes a repeated call rebuild the two sections instead of appending more.
    sections_.clear();
    SectionNode goods;
    goods.setTitle("已选择套餐");
    // Goods type "2" reads as 充值 plus the price; any other type gets the 包月 … 套餐 wording.
    goods.addChild(platform::Value(moneyInfo_.goodTypesStr() == "2" ? "充值" + moneyInfo_.moneyStr()
                                                                     : "包月" + moneyInfo_.moneyStr() + "套餐"));
    sections_.push_back(goods);
    SectionNode account;
    account.setTitle("要充值的账号");
    account.addChild(platform::Value(CommonFunc::GetLocalDataText("phone")));
    sections_.push_back(account);
    if (tableView_) tableView_->reloadData();
}

int AlipayViewController::numberOfRowsInSection(TableView&, int section) {
    // An out-of-range section gives 0 rows rather than indexing past sections_.
    if (section < 0 || section >= static_cast<int>(sections_.size())) return 0;
    return static_cast<int>(sections_[static_cast<std::size_t>(section)].getChild().size());
}

std::string AlipayViewController::titleForHeaderInSection(TableView&, int section) {
    if (section < 0 || section >= static_cast<int>(sections_.size())) return {};
    return sections_[static_cast<std::size_t>(section)].title();
}

TableViewCell* AlipayViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    auto* cell = tableView.makeCell<TableViewCell>(TableViewCellStyle::Default);
    cell->setBackgroundColor(Color::whiteColor());
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->textLabel()->setFont(Font::boldSystemFontOfSize(17));
    cell->textLabel()->setTextAlignment(TextAlignment::Center);
    // Indexes without checks, so it relies on being asked only for sections and rows within the
    // counts above.
    const auto& rows = sections_[static_cast<std::size_t>(indexPath.section)].getChild();
    cell->textLabel()->setText(rows[static_cast<std::size_t>(indexPath.row)].asText());
    return cell;
}

std::string AlipayViewController::getProductDescription() const {
    // Type "2" gives 充值 + price + 元, and type "1" gives price + 元包月; any other type gives an empty
    // description.
    if (moneyInfo_.goodTypesStr() == "2") return "充值" + moneyInfo_.moneyStr() + "元";
    if (moneyInfo_.goodTypesStr() == "1") return moneyInfo_.moneyStr() + "元包月";
    return {};
}

std::string AlipayViewController::orderMoney() const {
    if (moneyInfo_.goodTypesStr() != "1") return moneyInfo_.moneyStr();
    // A selection without a quantity buys one.
    const int quantity = alipayIntegerOf(moneyInfo_.moneyBuyNumber());
    // Example: price "15" with quantity "3" gives "45". A quantity of "" or "0" parses to 0 and
    // counts as 1, giving "15".
    return std::to_string(alipayIntegerOf(moneyInfo_.moneyStr()) * (quantity > 0 ? quantity : 1));
}

View* AlipayViewController::overlayHost() {
    // Uses the navigation controller's view when the screen sits in one, and its own view
    // otherwise. actRecharge and the hand-off both look the overlay up here.
    if (NavigationController* navigation = navigationController()) return navigation->view();
    return view();
}

void AlipayViewController::actRecharge() {
    platform::AnalyticsKit::shared().event("RechargeForAliPayConfirm");
    // The old controller is released before the new one is made, so a second press replaces the
    // earlier request's controller.
    server_.reset();
    server_ = std::make_unique<NetPhoneServerController>();
    server_->setDelegate(this);
    server_->requestHttpServerType(
        NetPhoneHttpTypeGet, NetPhoneServerTypeCharge,
        platform::Value{platform::Value::Dictionary{{"kRechargeSrc", "56"},
                                                    {"kRechargeZqid", CommonFunc::GetLocalDataText(setting_key::zqid)},
                                                    {"kRechargePaytype", moneyInfo_.payCodeStr()},
                                                    {"kRechargeGoodtype", moneyInfo_.goodTypesStr()},
                                                    {"kRechargeBuynum", moneyInfo_.moneyBuyNumber()},
                                                    {"kRechargeMoney", orderMoney()},
                                                    {"kRechargeCardno", "012345678901234"},
                                                    {"kRechargeCardPwd", "0123456789012345678"},
                                                    {"KRechargeGoodGroup", moneyInfo_.goodIDStr()}}});
    // The hand-off later finds this overlay with overlayForView on the same host; without it, its
    // error texts have nowhere to show.
    ProgressOverlay::showInView(overlayHost(), "数据提交中，请稍候");
}

void AlipayViewController::requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                                      int) {
    // The hand-off is the money the order asked for.
    handOff_->handleOrderAnswer(reply, returnString, orderMoney());
    // Copies the hand-off's id. A failed answer leaves the id of the last accepted order in place.
    orderNO_ = handOff_->orderID();
}

// Shows the network text on the overlay raised by actRecharge.
void AlipayViewController::requestNetPhoneServerFailed(int) { handOff_->handleNoAnswer(); }

void AlipayViewController::requestAlipayWithBackUrl(const std::string& notifyURL) {
    // Uses the order id the hand-off kept from the last accepted answer, with the same orderMoney
    // the request sent.
    handOff_->requestAlipayWithBackUrl(notifyURL, orderMoney());
}
