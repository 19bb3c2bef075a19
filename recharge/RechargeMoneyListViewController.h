#pragma once
// The recharge tab (tab 3): the account with its basic and gift balances, a featured button
// for the first configured goods entry and the list of the other goods. Choosing an entry
// opens the pay-type screen, or starts an in-app purchase for "apple" goods. Each time the tab
// comes on screen it asks for the balance; the state of that query also gates a purchase.
//
// One instance for the run (shareInstance, the one the application made); the shell asks it to
// redraw (reloadViewData) when the stored goods change. The purchase's state is not the tab's
// own: it shows the purchase model it is given, and hands a chosen "apple" entry to the purchase.
#include "LogicLayer/source/NetPhoneServerController.h"
#include "LogicLayer/source/NetPhoneServerControllerDelegate.h"
#include "recharge/MoneyInfoNode.h"
#include "recharge/PurchaseStarting.h"
#include "recharge/RechargePurchaseModel.h"
#include "recharge/RechargeRecords.h"
#include "recharge/RechargeReloadFlag.h"
#include "recharge/RechargeReloadable.h"
#include "recharge/RechargeTabScreens.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RechargeMoneyListViewController : public platform::ui::ViewController,
                                        public platform::ui::TableViewDataSource,
                                        public platform::ui::TableViewDelegate,
                                        public NetPhoneServerControllerDelegate,
                                        public RechargeReloadable,
                                        public RechargePurchaseModel::Observer {
public:
    static constexpr int kFeaturedTag = 12345;
    static constexpr int kCheckButtonTag = 1234;
    static constexpr double kFirstRowHeight = 62;   // per record, as the view is built
    static constexpr double kRedrawRowHeight = 65;  // per record, at each redraw

    // The instance the application made for the run (nullptr before).
    static std::shared_ptr<RechargeMoneyListViewController> shareInstance();
    // Makes the run's instance; shareInstance returns it from then on.
    static std::shared_ptr<RechargeMoneyListViewController> makeShareInstance(
        std::shared_ptr<RechargePurchaseModel> purchaseModel, PurchaseStarting& purchase, RechargeTabScreens& screens,
        RechargeReloadFlag& reloadFlag);
    // Drops the single instance (tests).
    static void resetShareInstance();

    // The routes are the application's for the run (a test's for the test): they outlive the tab.
    RechargeMoneyListViewController(std::shared_ptr<RechargePurchaseModel> purchaseModel, PurchaseStarting& purchase,
                                    RechargeTabScreens& screens, RechargeReloadFlag& reloadFlag);
    ~RechargeMoneyListViewController() override;

    void reloadViewData() override;
    void doSomethingWithListNode(const std::optional<RechargeListNode>& node);
    void CellSelectBNAction(const platform::ui::Button& button);
    void requstBalanceInfo();
    void refreshView(const platform::Value& reply);
    void showRechargeInfoView();

    const std::shared_ptr<RechargePurchaseModel>& purchaseModel() const { return purchaseModel_; }
    // The purchase's state as the tab shows it (the model holds it).
    int nowStateType() const { return purchaseModel_->nowStateType(); }
    const MoneyInfoNode& seletedMoneyInfo() const { return seletedMoneyInfo_; }
    // The store product ids of the "apple" goods by goods id, as the last redraw found them.
    const std::map<std::string, std::string>& appProductIDArray() const { return purchaseModel_->appProductIDArray(); }
    // A purchase in progress as shown: the goods list takes no touches.
    bool purchaseInProgress() const;
    // Marks a purchase in progress, or its end, on the model; the list follows the model.
    void setPurchaseInProgress(bool inProgress) { purchaseModel_->setPurchaseInProgress(inProgress); }
    int prodoctRequestCount() const { return purchaseModel_->prodoctRequestCount(); }

    platform::ui::TableView* mainListView() const { return mainListView_; }
    platform::ui::ScrollView* mainscrollView() const { return mainscrollView_; }
    platform::ui::Button* headFavoriteInfoView() const { return headFavoriteInfoView_.data(); }
    platform::ui::ImageView* headBalanceView() const { return headBalanceView_.data(); }
    // The account line of the balance head, by the account's country.
    static std::string accountText();

    // Table.
    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 60; }
    double heightForHeaderInSection(platform::ui::TableView&, int) override { return 3; }
    platform::ui::View* viewForHeaderInSection(platform::ui::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

    // Balance answer.
    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                     int serverType) override;
    void requestNetPhoneServerFailed(int serverType) override;

    // The model's purchase in progress: the goods list takes touches again at its end, and a
    // goods answer held back during it is drawn.
    void purchaseInProgressChanged(bool inProgress) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    // The stored goods, unarchived afresh.
    std::vector<std::vector<RechargeListNode>> storedGoods() const;
    // Stored section 1 with two or more sections, section 0 with one, none when empty.
    std::vector<RechargeListNode> shownSection() const;
    std::optional<RechargeListNode> featuredRecord() const;
    void buildProductTable();
    void reloadHeadFavoriteView();
    void layOutGoodsList(double rowHeight);
    void removeBalanceHead();

    std::shared_ptr<RechargePurchaseModel> purchaseModel_;
    PurchaseStarting& purchase_;
    RechargeTabScreens& screens_;
    RechargeReloadFlag& reloadFlag_;
    platform::ui::ScrollView* mainscrollView_ = nullptr;
    platform::ui::TableView* mainListView_ = nullptr;
    QPointer<platform::ui::Button> headFavoriteInfoView_;
    QPointer<platform::ui::ImageView> headBalanceView_;
    MoneyInfoNode seletedMoneyInfo_;
    std::shared_ptr<platform::ui::ViewController> paytypeViewController_;
    std::unique_ptr<NetPhoneServerController> requestBalanceServerController_;
    std::vector<RechargeListNode> shownRecords_;
};
