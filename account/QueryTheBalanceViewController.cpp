/*
 * Asks the server for the stored account's balance when the view loads and builds the result
 * screen only from a successful reply. viewDidLoad sends the request with the stored user id and
 * password. requestNetPhoneServerFinish keeps the reply in returnDic_, then refreshBalance lays
 * out the table, the recharge button and the offer note, and the table's cells read their values
 * from returnDic_. bNextPageFlag_, if set before the reply arrives, opens the tariff page once the
 * balance is shown.
 */
#include "account/QueryTheBalanceViewController.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "account/AccountFormCells.h"
#include "account/AccountScreenFactory.h"
#include "account/AccountSettingKeys.h"
#include "account/AccountShell.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"

#include <cstdio>
#include <cstdlib>

using namespace platform::ui;

namespace {
// How long the server's refusal text and the network error stay on screen, in seconds.
constexpr double kQueryTheBalanceRefusedSeconds = 2.0;
constexpr double kQueryTheBalanceNetErrorSeconds = 1.0;
constexpr double kOfferTop = 260;
constexpr double kOfferWidth = 280;


// Caption, x offset and width of a row's caption label; kRows is indexed by the table row.
struct BalanceRow {
    const char* caption;
    double x;
    double width;
};
}  // namespace

QueryTheBalanceViewController::QueryTheBalanceViewController(AccountShell* shell) : shell_(shell) {}

std::string QueryTheBalanceViewController::accountName() {
    // Accounts outside China are named by their stored email; Chinese ones by their stored phone
    // without its country prefix, or by the user id when no phone is stored.
    if (!PublicFunc::isAccountCHN()) return CommonFunc::GetLocalDataText(account_key::email);
    const std::string phone = CommonFunc::GetLocalDataText(account_key::phone);
    if (phone.empty()) return PublicFunc::GetUserID();
    return account_form::withoutCountryPrefix(phone);
}

std::string QueryTheBalanceViewController::balanceText(const platform::Value& value) {
    float amount = 0;
    if (value.isNumber()) amount = static_cast<float>(value.asDouble());
    else if (value.isText()) amount = std::strtof(value.asText().c_str(), nullptr);
    char text[64];
    std::snprintf(text, sizeof text, "%0.2f 元", static_cast<double>(amount));
    return text;
}

void QueryTheBalanceViewController::viewDidLoad() {
    setTitle("余额查询");
    std::weak_ptr<ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("资费说明", BarButtonItemStyle::Plain, [weak] {
        if (auto self = std::dynamic_pointer_cast<QueryTheBalanceViewController>(weak.lock())) self->pushTariffView();
    }));
    account_form::paintBackground(view());
    // The reply store starts empty, so nothing from an earlier reply can be read before the new
    // one arrives.
    returnDic_ = platform::Value{platform::Value::Dictionary{}};
    showProgress("querying_wait");
    platform::Value info{platform::Value::Dictionary{}};
    info.set("kSearchBalanceAccount", PublicFunc::GetUserID());
    info.set("kSearchBalancePwd", PublicFunc::GetUserPwd());
    sendRequest(NetPhoneServerTypeSearchBalance, info);
}

void QueryTheBalanceViewController::requestNetPhoneServerFinish(const platform::Value& reply,
                                                                const std::string& returnString, int) {
    // A reply without `result` shows no balance: a made-up 0.00 元 would read as an empty account.
    if (!succeeded(reply)) {
        finishProgress(false, returnString, kQueryTheBalanceRefusedSeconds);
        return;
    }
    // Kept whole; the cells pick basicbalance, giftbalance and valid_date out of it when the table
    // loads.
    returnDic_ = reply;
    finishProgress(true, {}, 0);
    refreshBalance();
    // A tariff request made before the reply is honoured once, after the balance is on screen, and
    // the flag is cleared so it is not repeated.
    if (bNextPageFlag_) {
        bNextPageFlag_ = false;
        pushTariffView();
    }
}

void QueryTheBalanceViewController::requestNetPhoneServerFailed(int) {
    finishProgress(false, localized("net_error"), kQueryTheBalanceNetErrorSeconds);
}

void QueryTheBalanceViewController::refreshBalance() {
    // The height follows the screen: 568 on a tall screen, otherwise 480.
    const Rect screen{0, 0, 320, Screen::main().isTall() ? 568.0 : 480.0};
    scroll_ = view()->makeSubview<ScrollView>(screen);
    scroll_->setObjectName("balance.scroll");
    scroll_->setBackgroundColor(Color::clearColor());
    table_ = account_form::addGroupedTable(scroll_, screen, selfAs<QueryTheBalanceViewController>());
    table_->setObjectName("balance.table");

    auto* recharge = scroll_->makeSubview<Button>(Rect{60, 200, 200, 44});
    recharge->setObjectName("balance.recharge");
    recharge->setTitle("我要充值");
    recharge->setTitleColor(Color::whiteColor());
    recharge->setBackgroundImage(Image::named("friend_bg_nor.png").stretchableImage(22, 22));
    recharge->setBackgroundImage(Image::named("friend_bg_press.png").stretchableImage(22, 22), StateHighlighted);
    std::weak_ptr<ViewController> weak = weak_from_this();
    recharge->addTarget(TouchUpInside, [weak](Control&) {
        if (auto self = std::dynamic_pointer_cast<QueryTheBalanceViewController>(weak.lock())) self->onCharge();
    });

    const std::string offer = CommonFunc::GetLocalDataText(setting_key::pay_info);
    descriptionLabel_ = account_form::addNote(scroll_, Rect{20, kOfferTop, kOfferWidth, 0}, "最新优惠：" + offer);
    descriptionLabel_->setObjectName("balance.offer");
    descriptionLabel_->setTag(kDescriptionTag);
    // The note is measured at its fixed width with a practically unbounded height, then resized to
    // fit its text; the scroll content reaches 65 points below it, e.g. a 40-point note gives 260
    // + 40 + 65 = 365.
    const double height = descriptionLabel_->sizeThatFits(Size{kOfferWidth, 10000}).height;
    descriptionLabel_->setFrame(Rect{20, kOfferTop, kOfferWidth, height});
    // With no stored offer only the label is hidden; the content size is set the same way either
    // way.
    descriptionLabel_->setVisible(!offer.empty());
    scroll_->setContentSize(Size{320, height + kOfferTop + 65});
    scroll_->setVisible(true);
}

TableViewCell* QueryTheBalanceViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    static const BalanceRow kRows[] = {
        {"%@账号 :", 15, 100}, {"基本账户余额 :", 5, 110}, {"赠送账户余额 :", 5, 110}, {"账户有效期 :", 15, 100}};
    auto* cell = tableView.makeCell<TableViewCell>(TableViewCellStyle::Subtitle);
    cell->setBackgroundColor(Color::whiteColor());
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    const BalanceRow& row = kRows[indexPath.row];
    // Row 0 builds its caption from the localised app name; the caption stored for it in kRows is
    // not used.
    const std::string caption =
        indexPath.row == 0 ? localized("app_name") + "账号 :" : std::string(row.caption);
    auto* label = cell->contentView()->makeSubview<Label>(Rect{row.x, 0, row.width, 40}, caption);
    label->setFont(Font::boldSystemFontOfSize(15));
    label->setTextAlignment(TextAlignment::Right);
    label->setBackgroundColor(Color::clearColor());
    label->setNumberOfLines(0);

    std::string value;
    switch (indexPath.row) {
    case 0: value = accountName(); break;
    case 1: value = balanceText(returnDic_["basicbalance"]); break;
    case 2: value = balanceText(returnDic_["giftbalance"]); break;
    // Row 3, the last of the four rows, shows the reply's validity date as text.
    default: value = returnDic_["valid_date"].asText(); break;
    }
    auto* valueLabel = cell->contentView()->makeSubview<Label>(Rect{125, 0, 200, 40}, value);
    valueLabel->setObjectName("balance.value" + std::to_string(indexPath.row));
    valueLabel->setFont(Font::systemFontOfSize(15));
    valueLabel->setTextColor(Color::blackColor());
    valueLabel->setBackgroundColor(Color::clearColor());
    valueLabel->setNumberOfLines(0);
    return cell;
}

void QueryTheBalanceViewController::pushTariffView() {
    platform::AnalyticsKit::shared().event("ClickZFSMOnQueryBalance");
    // The tariff page is pushed only when the factory builds one from the stored URL text.
    if (auto tariff = AccountScreenFactory::makeWebsite(CommonFunc::GetLocalDataText("traiff_url_str"), "资费说明")) push(tariff);
}

void QueryTheBalanceViewController::onCharge() {
    platform::AnalyticsKit::shared().event("ClickChargeOnQueryBalance");
    leaveForRecharge(true);
}

void QueryTheBalanceViewController::getMoneyAction() { leaveForRecharge(false); }

void QueryTheBalanceViewController::leaveForRecharge(bool animated) {
    // Both recharge paths close this screen first, then switch the shell to the recharge tab;
    // without a shell only the close happens.
    popSelf(animated);
    if (shell_) shell_->setSelectedTab(kRechargeTab);
}
