#pragma once
// The More tab (tab 4): a grouped menu of the account and service pages, a message item with
// the unread count in the bar, the logout button under the last section and, once per
// installation, the prompt to change the password. It is also the hub through which push
// targets 500-515 and the in-call password error reach these pages.
//
// One instance for the run (share); every screen it opens is pushed on the navigation stack
// that hosts the tab shell. Screens of other folders come through the MoreScreens it is given.
#include "LogicLayer/source/SectionNode.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class Button;
class ImageView;
class Label;
class View;
}  // namespace platform::ui

class CallEntry;
class DialNumberReset;
class LoginWindowOpening;
class MoreScreens;
class NewVersionPrompt;
class TabSwitching;

class MoreViewController : public platform::ui::ViewController,
                           public platform::ui::TableViewDataSource,
                           public platform::ui::TableViewDelegate,
                           public platform::ui::AlertViewDelegate,
                           public platform::ui::ActionSheetDelegate {
public:
    static constexpr int kLogoutAlertTag = 1000;
    static constexpr int kModifyPasswordAlertTag = 12000;
    static constexpr int kCustomerServiceSheetTag = 1112;
    static constexpr double kRowHeight = 41;

    // What the More tab asks of the rest of the application: tab changes (the message centre's
    // links, the caller display's recharge, the logout), the dial tab's number forgotten at
    // logout, the new-version alert, the login window, the call entry (customer service) and
    // the screens of other folders.
    struct Collaborators {
        TabSwitching& tabs;
        DialNumberReset& dialNumber;
        NewVersionPrompt& newVersion;
        LoginWindowOpening& loginWindow;
        CallEntry& callEntry;
        MoreScreens& screens;
    };

    // The instance for the run, recorded as the one share() answers; on creation the
    // first-visit marker goes to "1" unless it already reads "2".
    static std::shared_ptr<MoreViewController> make(const Collaborators& collaborators);
    // The instance the application made (none before it made one).
    static std::shared_ptr<MoreViewController> share();
    // Tests: share() answers none until the next make().
    static void resetShare();

    explicit MoreViewController(const Collaborators& collaborators);

    void buildDataModel();
    const std::vector<SectionNode>& settingDataModel() const { return settingDataModel_; }
    bool bNewVersionFlag() const { return bNewVersionFlag_; }
    platform::ui::TableView* table() const { return table_; }
    // The message item's parts (the bar item built at the last appearance).
    platform::ui::ImageView* unreadMark() const { return unreadMark_; }
    platform::ui::Label* unreadLabel() const { return unreadLabel_; }
    platform::ui::Button* badgeButton() const { return badgeButton_; }

    // Page operations.
    void DisplayQueryBalanceWindow();
    void DisplayQueryCallBillWindow();
    void DisplayContactBackupWindow();
    void DisplayFavourableInfoWindow();
    void DisplaySendBillWindow();
    void DisplayCountryNumberSettingView();
    void DisplayCallSettingWindow();
    void DisplayDisplayPhoneWindow();
    void DisplayAccountManagerView();
    void DisplayPromoAppWall();
    void DisplayCheckUpdateWindow();
    void DisplayAboutHelpWindow();
    void DisplaySwitchAccountWindow();
    void DisplayModifyPWD();
    void DisplaySysMessage();
    void DisplayTariffView();
    void DisplayOfficialWebView();
    void DisplayGivePointView();
    void DisplayLogOutWindow();
    void onLogOut();
    void callCustomerService(int choice);
    void selectDialMode();
    void setHiddenNavigation(bool hidden);
    void setUnreadNum();
    // A push target's page (the target's remainder after division by 100, 1 to 15).
    void jumpPageForPush(int page);

    // The call-bill auto-login address for the stored account.
    static std::string callBillAddress();
    // The store's review page of this application.
    static std::string reviewAddress();
    // Version texts compared with digit runs as numbers: 2.1.10 is newer than 2.1.9.
    static int compareVersions(const std::string& left, const std::string& right);

    // Table.
    int numberOfSections(platform::ui::TableView& tableView) override;
    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::ui::TableView&, const platform::ui::IndexPath&) override {
        return kRowHeight;
    }
    double heightForHeaderInSection(platform::ui::TableView& tableView, int section) override;
    double heightForFooterInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::View* viewForHeaderInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::View* viewForFooterInSection(platform::ui::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

    // Alerts.
    void clickedButtonAtIndex(platform::ui::AlertView& alert, int buttonIndex) override;
    void didDismissWithButtonIndex(platform::ui::AlertView& alert, int buttonIndex) override;
    // The customer-service sheet (tag 1112; no screen shows it): index 0 a direct call, 1 the
    // other call type.
    void clickedButtonAtIndex(platform::ui::ActionSheet& sheet, int buttonIndex) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    Collaborators shell_;

    void push(std::shared_ptr<platform::ui::ViewController> screen);
    void pushOther(const char* className, const char* title);
    void buildMessageItem();
    void selectRowTitled(const std::string& title);
    void addNewMark(platform::ui::View& cell);

    std::vector<SectionNode> settingDataModel_;
    bool bNewVersionFlag_ = false;
    platform::ui::TableView* table_ = nullptr;
    platform::ui::Button* badgeButton_ = nullptr;  // never assigned, as the menu has always been
    platform::ui::ImageView* unreadMark_ = nullptr;
    platform::ui::Label* unreadLabel_ = nullptr;
};
