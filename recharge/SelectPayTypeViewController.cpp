/*
 * Lets the user choose how to pay for the goods that setSelectInfo hands over, then sends the
 * order along the chosen route. The pay types come from the stored configuration and are reloaded
 * at every appearance. The chosen one is copied into accountInfo_, which also decides the check
 * marks. The confirm button branches on the pay kind: card kinds push the input screen, one kind
 * sends an order answered through the external-payment hand-off, and another sends an order whose
 * successful answer launches the bank-card plugin. Each route has its own request client and
 * listener, so answers are told apart by route.
 */
#include "recharge/SelectPayTypeViewController.h"

#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/NetPhoneServerType.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/MarkupEscaping.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/Screen.h"
#include "recharge/ChargeOrder.h"
#include "recharge/RechargeConfigStore.h"
#include "recharge/SelectPayTypeViewCell.h"
#include "recharge/UnRechargeInputViewController.h"

#include <algorithm>
#include <limits>

using namespace platform::ui;

namespace {

const Color kLineColor = Color::rgb(40, 40, 40);
constexpr double kSelectPayTypeListTop = 54;


// The kinds that PayAction sends to the card input screen.
bool isCardKind(const std::string& kind) {
    return kind == "701" || kind == "702" || kind == "703" || kind == "708";
}

}  // namespace

// Each route's request client answers through its own listener, so an answer acts on the
// route that asked, whatever pay type is chosen by the time it comes.
class SelectPayTypeViewController::RouteAnswers : public NetPhoneServerControllerDelegate {
public:
    RouteAnswers(SelectPayTypeViewController& screen, Route route) : screen_(screen), route_(route) {}
    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString, int) override {
        // Passes the route fixed at construction, not the pay kind chosen now.
        screen_.orderAnswered(route_, reply, returnString);
    }
    // A failure on either route goes to the hand-off's no-answer handling.
    void requestNetPhoneServerFailed(int) override { screen_.orderFailed(); }

private:
    SelectPayTypeViewController& screen_;
    Route route_;
};

// Both listeners live as long as the screen, and the request clients in sendOrder point at them.
SelectPayTypeViewController::SelectPayTypeViewController()
    : cardAnswers_(std::make_unique<RouteAnswers>(*this, Route::BankCard)),
      alipayAnswers_(std::make_unique<RouteAnswers>(*this, Route::ExternalClient)) {
    setTitle("选择充值方式");
    navigationItem().setBackTitle("上一步");
}

SelectPayTypeViewController::~SelectPayTypeViewController() = default;

// Copies only the goods fields; the pay-type fields of accountInfo_ keep their current choice.
void SelectPayTypeViewController::setSelectInfo(const MoneyInfoNode& selection) {
    accountInfo_.setMoneyStr(selection.moneyStr());
    accountInfo_.setGoodTypesStr(selection.goodTypesStr());
    accountInfo_.setGoodIDStr(selection.goodIDStr());
    accountInfo_.setMoneyDescriptStr(selection.moneyDescriptStr());
    accountInfo_.setMoneyBuyNumber(selection.moneyBuyNumber());
    accountInfo_.setGoodTypesDescriptStr(selection.goodTypesDescriptStr());
    accountInfo_.setMoneyNameStr(selection.moneyNameStr());
}

// --- Building ------------------------------------------------------------------------------

void SelectPayTypeViewController::viewDidLoad() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The hand-off finds its overlay host through a weak pointer, so it does not keep the screen
    // alive, and it gets nullptr once the screen is gone.
    handOff_ = std::make_shared<ExternalPaymentHandOff>([weak]() -> View* {
        auto self = std::static_pointer_cast<SelectPayTypeViewController>(weak.lock());
        return self ? self->overlayHost() : nullptr;
    });
    const bool tall = Screen::main().isTall();
    view()->makeSubview<ImageView>(Rect{0, 0, 320, tall ? 568.0 : 480.0}, Image::named("background.png"));
    scrollView_ = view()->makeSubview<ScrollView>(Rect{0, 0, 320, 416});
    scrollView_->setObjectName("paytype.scroll");
    scrollView_->setBackgroundColor(Color::clearColor());

    accountLabel_ = scrollView_->makeSubview<Label>(Rect{15, 10, 280, 20});
    accountLabel_->setFont(Font::systemFontOfSize(15));
    accountLabel_->setTextColor(kLineColor);
    accountLabel_->setBackgroundColor(Color::clearColor());

    goodsLabel_ = scrollView_->makeSubview<Label>(Rect{15, 34, 280, 20});
    goodsLabel_->setFont(Font::systemFontOfSize(14));
    goodsLabel_->setTextColor(kLineColor);
    goodsLabel_->setBackgroundColor(Color::clearColor());

    // The first height covers only the header and footer; layOutContent resizes the table to its
    // row count.
    payTypeTable_ = scrollView_->makeSubview<TableView>(Rect{0, kSelectPayTypeListTop, 320, kHeaderHeight + kFooterHeight},
                                                        TableViewStyle::Grouped);
    payTypeTable_->setObjectName("paytype.list");
    // The outer scroll view does the scrolling, and the table is sized to show all its rows.
    payTypeTable_->setScrollEnabled(false);
    payTypeTable_->setBackgroundColor(Color::clearColor());
    payTypeTable_->setBackgroundView(nullptr);
    payTypeTable_->setSeparatorStyle(TableViewCellSeparatorStyle::SingleLine);
    auto self = std::static_pointer_cast<SelectPayTypeViewController>(shared_from_this());
    payTypeTable_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));
    payTypeTable_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));

    confirmButton_ = scrollView_->makeSubview<Button>(Rect{57, kSelectPayTypeListTop + kHeaderHeight + kFooterHeight, 206, 40});
    confirmButton_->setObjectName("paytype.confirm");
    confirmButton_->setTitle("确认");
    confirmButton_->setTitleColor(Color::whiteColor());
    confirmButton_->setTitleFont(Font::systemFontOfSize(20));
    confirmButton_->setBackgroundImage(Image::named("friend_bg_nor.png"));
    confirmButton_->setBackgroundImage(Image::named("friend_bg_press.png"), StateHighlighted);
    // The target holds a weak pointer, so the button does not keep the screen alive.
    confirmButton_->addTarget(TouchUpInside, [weak](Control&) {
        if (auto screen = std::static_pointer_cast<SelectPayTypeViewController>(weak.lock())) screen->PayAction();
    });

    descriptLabel_ = scrollView_->makeSubview<Label>(Rect{});
    descriptLabel_->setObjectName("paytype.description");
    descriptLabel_->setTextColor(Color::grayColor());
    descriptLabel_->setFont(Font::systemFontOfSize(14));
    descriptLabel_->setNumberOfLines(0);
    descriptLabel_->setBackgroundColor(Color::clearColor());

    // The first pay type is chosen by default; viewWillAppear keeps a later choice while it is
    // still offered.
    payTypes_ = recharge_config::storedPayTypes();
    if (!payTypes_.empty()) choosePayType(0);
}

void SelectPayTypeViewController::viewWillAppear(bool) {
    const std::string phone = CommonFunc::GetLocalDataText("phone");
    // Shows the stored phone number, or the stored account id when no phone is stored.
    accountLabel_->setText("Tuvo账号：" + (phone.empty() ? CommonFunc::GetLocalDataText(setting_key::zqid) : phone));
    goodsLabel_->setText("已选择充值套餐：" + accountInfo_.moneyNameStr());
    // The configured pay types may have changed since the last visit; a pay type chosen before
    // that is still offered stays chosen.
    payTypes_ = recharge_config::storedPayTypes();
    // A pay type counts as the same one only when both its code and its kind match.
    const bool stillOffered = std::any_of(payTypes_.begin(), payTypes_.end(), [&](const PayTypeNode& node) {
        return node.payCodeStr() == accountInfo_.payCodeStr() && node.payKindStr() == accountInfo_.payKindStr();
    });
    if (!stillOffered && !payTypes_.empty()) choosePayType(0);
    payTypeTable_->reloadData();
    layOutContent();
}

void SelectPayTypeViewController::layOutContent() {
    // Example: 3 pay types give a list height of 3 × kRowHeight + kHeaderHeight + kFooterHeight.
    // The 40-high button sits right under the list, and the description starts 10 below the
    // button.
    const double listHeight = kRowHeight * static_cast<double>(payTypes_.size()) + kHeaderHeight + kFooterHeight;
    payTypeTable_->setFrame(Rect{0, kSelectPayTypeListTop, 320, listHeight});
    const double buttonBottom = kSelectPayTypeListTop + listHeight + 40;
    confirmButton_->setFrame(Rect{57, kSelectPayTypeListTop + listHeight, 206, 40});
    // The description shows only when the pay_info setting is non-empty; otherwise the content
    // ends at the button.
    if (!CommonFunc::GetLocalDataText(setting_key::pay_info).empty()) {
        descriptLabel_->setText(accountInfo_.moneyDescriptStr());
        // The unbounded height lets the multi-line label report its full text height at a width of
        // 276.
        const double height = descriptLabel_->sizeThatFits(Size{276, std::numeric_limits<double>::max()}).height;
        descriptLabel_->setFrame(Rect{22, buttonBottom + 10, 276, height});
        scrollView_->setContentSize(Size{320, buttonBottom + 10 + height});
    } else {
        descriptLabel_->setText("");
        descriptLabel_->setFrame(Rect{});
        scrollView_->setContentSize(Size{320, buttonBottom});
    }
}

// --- Pay types -----------------------------------------------------------------------------

int SelectPayTypeViewController::numberOfRowsInSection(TableView&, int) { return static_cast<int>(payTypes_.size()); }

View* SelectPayTypeViewController::viewForHeaderInSection(TableView&, int) {
    auto* header = new View(Rect{0, 0, 320, kHeaderHeight});
    header->setBackgroundColor(Color::clearColor());
    auto* label = header->makeSubview<Label>(Rect{14, 0, 300, kHeaderHeight}, "请选择充值方式");
    label->setFont(Font::systemFontOfSize(15));
    label->setTextColor(Color::rgb(90, 90, 90));
    label->setBackgroundColor(Color::clearColor());
    return header;
}

TableViewCell* SelectPayTypeViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    auto* cell = tableView.makeCell<SelectPayTypeViewCell>();
    cell->setBackgroundColor(Color::whiteColor());
    const auto row = static_cast<std::size_t>(indexPath.row);
    // A row past the end gets an empty record instead of reading past the vector.
    const PayTypeNode record = row < payTypes_.size() ? payTypes_[row] : PayTypeNode{};
    if (!record.payIconImageName().empty()) cell->leftIconView()->setImage(Image::named(record.payIconImageName()));
    cell->descriptLable()->setText(record.payDescriptText());
    // The check mark stays with the chosen pay type, also on a later visit.
    const bool chosen =
        record.payCodeStr() == accountInfo_.payCodeStr() && record.payKindStr() == accountInfo_.payKindStr();
    cell->setAccessoryType(chosen ? TableViewCellAccessoryType::Checkmark : TableViewCellAccessoryType::None);
    return cell;
}

void SelectPayTypeViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    // Moves the check mark among the visible cells directly, with no reload; other rows get it
    // from cellForRowAtIndexPath when they are built.
    for (TableViewCell* cell : tableView.visibleCells()) {
        const auto path = tableView.indexPathForCell(cell);
        const bool chosen = path && path->row == indexPath.row;
        cell->setAccessoryType(chosen ? TableViewCellAccessoryType::Checkmark : TableViewCellAccessoryType::None);
    }
    // A negative row changes only the check marks.
    if (indexPath.row >= 0) choosePayType(static_cast<std::size_t>(indexPath.row));
    tableView.deselectRowAtIndexPath(indexPath, false);
}

void SelectPayTypeViewController::choosePayType(std::size_t index) {
    // An index past the end leaves the choice unchanged.
    if (index >= payTypes_.size()) return;
    const PayTypeNode& node = payTypes_[index];
    accountInfo_.setPayCodeStr(node.payCodeStr());
    accountInfo_.setPaytypeStr(node.payNameStr());
    accountInfo_.setPayKindStr(node.payKindStr());
}

// --- Routes ----------------------------------------------------------------------------------

void SelectPayTypeViewController::PayAction() {
    const std::string& kind = accountInfo_.payKindStr();
    if (isCardKind(kind)) {
        // The input screen is made once and reused, and it gets the current accountInfo_ on every
        // push.
        if (!unRechargeInput_) unRechargeInput_ = std::make_shared<UnRechargeInputViewController>();
        unRechargeInput_->setContentInfo(accountInfo_);
        if (NavigationController* navigation = navigationController()) {
            navigation->pushViewController(unRechargeInput_, true);
        }
    } else if (kind == "704") {
        AlipayRecharge();
    } else if (kind == "705") {
        cardRechargeAction(accountInfo_);
    }
}

void SelectPayTypeViewController::AlipayRecharge() {
    platform::AnalyticsKit::shared().event("RechargeForAliPayConfirm");
    sendOrder(Route::ExternalClient);
}

void SelectPayTypeViewController::cardRechargeAction(const MoneyInfoNode&) { sendOrder(Route::BankCard); }

void SelectPayTypeViewController::sendOrder(Route route) {
    // Replaces the client of this route, so each route holds at most one request client.
    std::unique_ptr<NetPhoneServerController>& server = route == Route::BankCard ? cardServer_ : alipayServer_;
    server.reset();
    // The order text is built from the chosen pay code and the goods id.
    const std::string biz = charge_order::bizText(accountInfo_.payCodeStr(), accountInfo_.goodIDStr());
    server = std::make_unique<NetPhoneServerController>();
    server->setDelegate(route == Route::BankCard ? cardAnswers_.get() : alipayAnswers_.get());
    server->requestHttpServerType(NetPhoneHttpTypePost, NetPhoneServerTypeOrderCharge, charge_order::requestInfo(biz));
    // The overlay is shown on the navigation view when there is one; a card answer hides it or
    // turns it into an error.
    ProgressOverlay::showInView(overlayHost(), "数据提交中，请稍候");
}

View* SelectPayTypeViewController::overlayHost() {
    // With a navigation controller the overlay covers the navigation bar too; otherwise it covers
    // only this screen's view.
    if (NavigationController* navigation = navigationController()) return navigation->view();
    return view();
}

void SelectPayTypeViewController::orderAnswered(Route route, const platform::Value& reply,
                                                const std::string& returnString) {
    if (route == Route::ExternalClient) {
        // The external route gives the whole answer, with the money text, to the hand-off.
        handOff_->handleOrderAnswer(reply, returnString, accountInfo_.moneyStr());
        return;
    }
    ProgressOverlay* overlay = ProgressOverlay::overlayForView(overlayHost());
    // A failed card order turns the overlay into an error shown for 2 s and stops there; a
    // successful one hides the overlay and launches the plugin.
    if (!replySucceeded(reply)) {
        if (overlay) overlay->showError(returnString, 2.0);
        return;
    }
    ProgressOverlay::hideForView(overlayHost(), true);
    requestCardPay(reply);
}

void SelectPayTypeViewController::orderFailed() { handOff_->handleNoAnswer(); }

void SelectPayTypeViewController::requestAlipayWithBackUrl(const std::string& notifyURL) {
    handOff_->requestAlipayWithBackUrl(notifyURL, accountInfo_.moneyStr());
}

// --- Bank-card plugin ------------------------------------------------------------------------

std::string SelectPayTypeViewController::cardPayLaunchMessage(const platform::Value& reply) {
    // The message is the XML declaration, a root element and four child elements that carry the
    // reply's values, each piece after the same run of 23 spaces.
    const std::string blanks(23, ' ');
    std::string message = "<?xml version='1.0' encoding='UTF-8'?>" + blanks +
                          "<upomp application=\"LanchPay.Req\" version='1.0.0'>";
    for (const char* key : {"merchantId", "merchantOrderId", "merchantOrderTime", "sign"}) {
        // Escaped: a value from the answer must not change the message's elements; the plugin reads the same text.
        message += blanks + "<" + key + ">" + platform::markupEscaped(replyText(reply[key])) + "</" + key + ">";
    }
    return message + blanks + "</upomp>";
}

void SelectPayTypeViewController::requestCardPay(const platform::Value& reply) {
    auto self = std::static_pointer_cast<SelectPayTypeViewController>(shared_from_this());
    // The screen is the plugin's delegate, and the result comes back in payPluginResult.
    auto plugin = platform::bankcard::BankCardPlugin::LaunchPay(
        cardPayLaunchMessage(reply), std::static_pointer_cast<platform::bankcard::BankCardPayDelegate>(self));
    if (NavigationController* navigation = navigationController()) navigation->pushViewController(plugin, true);
}

void SelectPayTypeViewController::payPluginResult(const std::string&) {
    // Only shows the navigation bar again; the result text is not read.
    if (NavigationController* navigation = navigationController()) navigation->setNavigationBarHidden(false);
}
