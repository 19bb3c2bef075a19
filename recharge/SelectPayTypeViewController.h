/*
 * Declares the pay-type screen as one controller that is also its own table data source, table
 * delegate and bank-card plugin delegate. The configured pay types live in payTypes_ and are shown
 * one per row of payTypeTable_, while the account lives in accountInfo_. The bank-card route and
 * the external-client route each own a server controller and a RouteAnswers of their own. As a
 * result, each answer is handled by orderAnswered or orderFailed together with the Route that sent
 * it. orderID() reads through handOff_, so a hand-off must exist before it is called.
 */
#pragma once
// The pay-type screen: the account, the chosen goods and the configured pay types; "确认"
// routes by the chosen pay type's kind: the recharge cards to the card entry, the external
// payment client and the bank-card plugin first through a charge order of the server. The
// recharge tab makes it once and hands it each new goods choice (setSelectInfo); the pay type
// chosen before stays chosen.
#include "LogicLayer/source/NetPhoneServerController.h"
#include "LogicLayer/source/NetPhoneServerControllerDelegate.h"
#include "platform/kits/bankcard/BankCardPlugin.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"
#include "recharge/ExternalPaymentHandOff.h"
#include "recharge/MoneyInfoNode.h"
#include "recharge/RechargeRecords.h"
#include "recharge/PayTypeSelecting.h"

#include <memory>
#include <string>
#include <vector>

// Held here only through a shared_ptr, so a forward declaration is enough for this header.
class UnRechargeInputViewController;

class SelectPayTypeViewController : public platform::ui::ViewController,
                                    public PayTypeSelecting,
                                    public platform::ui::TableViewDataSource,
                                    public platform::ui::TableViewDelegate,
                                    public platform::bankcard::BankCardPayDelegate {
public:
    // Every pay-type row gets this height from heightForRowAtIndexPath, whatever its index path.
    // Each section also gets the header and footer heights below.
    static constexpr double kRowHeight = 36;
    static constexpr double kHeaderHeight = 30;
    static constexpr double kFooterHeight = 20;

    SelectPayTypeViewController();
    ~SelectPayTypeViewController() override;

    // Overrides the PayTypeSelecting hook that the recharge tab calls with each new goods choice.
    void setSelectInfo(const MoneyInfoNode& selection) override;
    void PayAction();
    void AlipayRecharge();
    void cardRechargeAction(const MoneyInfoNode& selection);
    void requestAlipayWithBackUrl(const std::string& notifyURL);
    void requestCardPay(const platform::Value& reply);
    // The bank-card plugin's launch message for a charge answer (values escaped).
    static std::string cardPayLaunchMessage(const platform::Value& reply);

    const MoneyInfoNode& accountInfo() const { return accountInfo_; }
    // Dereferences handOff_ with no check, so it is only valid once the hand-off has been created.
    const std::string& orderID() const { return handOff_->orderID(); }
    platform::ui::Label* accountLabel() const { return accountLabel_; }
    platform::ui::Label* goodsLabel() const { return goodsLabel_; }
    platform::ui::Label* descriptLabel() const { return descriptLabel_; }
    platform::ui::TableView* payTypeTable() const { return payTypeTable_; }
    platform::ui::Button* confirmButton() const { return confirmButton_; }
    platform::ui::ScrollView* scrollView() const { return scrollView_; }
    // Shared ownership, so the card-entry screen can outlive a caller's copy of this pointer.
    std::shared_ptr<UnRechargeInputViewController> unRechargeInput() const { return unRechargeInput_; }

    // Table.
    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override {
        return kRowHeight;
    }
    double heightForHeaderInSection(platform::ui::TableView&, int) override { return kHeaderHeight; }
    double heightForFooterInSection(platform::ui::TableView&, int) override { return kFooterHeight; }
    platform::ui::View* viewForHeaderInSection(platform::ui::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

    // Overrides the bank-card plugin's result callback, which arrives as a plain string.
    void payPluginResult(const std::string& result) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    // Says which server request an answer belongs to: the bank-card plugin's charge order or the
    // external client's charge order.
    enum class Route { BankCard, ExternalClient };
    // One instance per route is kept below, in cardAnswers_ and alipayAnswers_.
    class RouteAnswers;

    void choosePayType(std::size_t index);
    void layOutContent();
    // The request step that both server routes go through, chosen by the Route argument.
    void sendOrder(Route route);
    // Receives the parsed reply and the raw returned text, still tagged with the route that asked.
    void orderAnswered(Route route, const platform::Value& reply, const std::string& returnString);
    void orderFailed();
    platform::ui::View* overlayHost();

    MoneyInfoNode accountInfo_;
    std::vector<PayTypeNode> payTypes_;
    platform::ui::ScrollView* scrollView_ = nullptr;
    platform::ui::Label* accountLabel_ = nullptr;
    platform::ui::Label* goodsLabel_ = nullptr;
    platform::ui::TableView* payTypeTable_ = nullptr;
    platform::ui::Button* confirmButton_ = nullptr;
    platform::ui::Label* descriptLabel_ = nullptr;
    std::shared_ptr<UnRechargeInputViewController> unRechargeInput_;
    std::shared_ptr<ExternalPaymentHandOff> handOff_;
    // Paired with cardServer_, just as alipayAnswers_ is paired with alipayServer_, so the two
    // routes never share an answer object.
    std::unique_ptr<RouteAnswers> cardAnswers_;
    std::unique_ptr<RouteAnswers> alipayAnswers_;
    // Each route owns its own server controller, so a bank-card order and an external-client order
    // use separate connections.
    std::unique_ptr<NetPhoneServerController> cardServer_;
    std::unique_ptr<NetPhoneServerController> alipayServer_;
};
