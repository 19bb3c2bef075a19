#pragma once
// The older external-payment screen: confirms the chosen goods and the account, asks the
// server for an order with the older GET request (type 16) and hands it to the payment client.
// No screen opens it; an opener fills its selection record and pushes it.
#include "LogicLayer/source/NetPhoneServerController.h"
#include "LogicLayer/source/NetPhoneServerControllerDelegate.h"
#include "LogicLayer/source/SectionNode.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"
#include "recharge/ExternalPaymentHandOff.h"
#include "recharge/MoneyInfoNode.h"

#include <memory>
#include <string>
#include <vector>

class AlipayViewController : public platform::ui::ViewController,
                             public platform::ui::TableViewDataSource,
                             public platform::ui::TableViewDelegate,
                             public NetPhoneServerControllerDelegate {
public:
    AlipayViewController();
    ~AlipayViewController() override;

    MoneyInfoNode& moneyInfo() { return moneyInfo_; }
    const std::string& orderNO() const { return orderNO_; }
    const std::vector<SectionNode>& sections() const { return sections_; }
    platform::ui::TableView* tableView() const { return tableView_; }

    void buildDataModel();
    void actRecharge();
    void requestAlipayWithBackUrl(const std::string& notifyURL);
    std::string getProductDescription() const;
    // The money the order asks for: price x quantity for monthly goods ("1"), else the price.
    std::string orderMoney() const;

    int numberOfSections(platform::ui::TableView&) override { return static_cast<int>(sections_.size()); }
    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    std::string titleForHeaderInSection(platform::ui::TableView& tableView, int section) override;
    double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override { return 30; }

    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                     int serverType) override;
    void requestNetPhoneServerFailed(int serverType) override;

protected:
    void viewDidLoad() override;

private:
    platform::ui::View* overlayHost();

    MoneyInfoNode moneyInfo_;
    std::string orderNO_;
    std::vector<SectionNode> sections_;
    platform::ui::TableView* tableView_ = nullptr;
    std::unique_ptr<NetPhoneServerController> server_;
    std::shared_ptr<ExternalPaymentHandOff> handOff_;
};
