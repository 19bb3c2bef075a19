#pragma once
// The caller-number display service ("来电显示"): queries the service on opening and lets
// the user subscribe and switch it on, switch it off, and turn the monthly renewal on or off.
// Every action is one request of type 15 with an operation word; the reply's state is shown.
//
// Only an integer `result` 0 is a success. Any failure (a refusal, a reply without an integer
// result, no answer) puts the touched switch back where it was, so the screen never shows a
// state the server does not have.
#include "LogicLayer/source/NetPhoneServerController.h"
#include "LogicLayer/source/NetPhoneServerControllerDelegate.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class Label;
class Switch;
}  // namespace platform::ui

struct DisplayPhoneRowNode {
    std::string nodeTitle;
    bool nodeState = false;
    std::string nodeEndTime;
};

struct DisplayPhoneSectionNode {
    std::vector<DisplayPhoneRowNode> children;
};

class TabSwitching;

class DisplayPhoneSettingController : public platform::ui::ViewController,
                                      public platform::ui::TableViewDataSource,
                                      public platform::ui::TableViewDelegate,
                                      public platform::ui::AlertViewDelegate,
                                      public NetPhoneServerControllerDelegate {
public:
    enum Operation { Search = 0, Open = 1, Cancel = 2, Stop = 3, Recover = 4 };
    static constexpr int kMainSwitchTag = 2000;
    static constexpr int kRenewalSwitchTag = 2001;
    static constexpr int kOpenConfirmTag = 1;
    static constexpr int kLowBalanceTag = 1000;
    static constexpr int kRechargeTab = 3;
    // Yuan a month, put into the confirmation and the explanation.
    static constexpr char kServiceFee[] = "6";

    // The low-balance alert's 确认 selects the recharge tab through `tabs`.
    explicit DisplayPhoneSettingController(TabSwitching& tabs);
    ~DisplayPhoneSettingController() override;

    static const char* operationWord(int operation);
    static std::string explanationA();
    static std::string explanationB();

    void request(int operation);
    void refreshView(const platform::Value& reply, const std::string& reason);
    void clickQDSwitch();
    void clickXFSwitch();
    void showAlert(const std::string& text, int tag);

    int operateType() const { return operateType_; }
    int status() const { return status_; }
    const std::vector<DisplayPhoneSectionNode>& tableArray() const { return tableArray_; }
    platform::ui::TableView* table() const { return table_; }
    platform::ui::Label* descriptionLabel() const { return descriptionLabel_; }
    platform::ui::Switch* mainSwitch() const;
    platform::ui::Switch* renewalSwitch() const;

    // Table.
    int numberOfSections(platform::ui::TableView&) override { return static_cast<int>(tableArray_.size()); }
    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;

    // Alerts.
    void clickedButtonAtIndex(platform::ui::AlertView& alert, int buttonIndex) override;

    // Server answer.
    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string& returnString,
                                     int serverType) override;
    void requestNetPhoneServerFailed(int serverType) override;

protected:
    void viewDidLoad() override;

private:
    TabSwitching& tabs_;
    platform::ui::View* overlayHost();
    // The switch the last operation touched goes back to where it was.
    void putBackTouchedSwitch();
    void flip(platform::ui::Switch* control);

    int operateType_ = Search;
    std::unique_ptr<NetPhoneServerController> netPhoneServerController_;
    platform::ui::TableView* table_ = nullptr;
    std::vector<DisplayPhoneSectionNode> tableArray_;
    platform::ui::View* footView_ = nullptr;
    platform::ui::Label* descriptionLabel_ = nullptr;
    int status_ = 0;
};
