#pragma once
// One row of the call log on a screen of its own: a header with the contact's photo and name
// and the invitation button, the contact's numbers (or the row's number), the direct calls
// with the money they saved, the call-backs, and the actions: "清除记录", and for a number
// without contact "新建联系人" and "添加到现有联系人". Address view type 1 makes it read-only.
//
// The photo is decoded and scaled off the main thread and handed back to the screen through
// a weak reference: a screen left meanwhile drops it. Number sheets keep the numbers they
// offer and take the chosen button's index, never the button's text.
#include "Common/AddressBookPerson.h"
#include "dial/calllog/CallListNode.h"
#include "platform/addressbook/ui/NewPersonViewController.h"
#include "platform/kits/sms/MessageComposeViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Image.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class Button;
class ImageView;
class Label;
}  // namespace platform::ui

class ContactScreens;
class SheetHost;

class CallListDetailViewController : public platform::ui::ViewController,
                                     public platform::ui::TableViewDataSource,
                                     public platform::ui::TableViewDelegate,
                                     public platform::ui::ActionSheetDelegate,
                                     public platform::ui::AlertViewDelegate,
                                     public platform::NewPersonViewControllerDelegate,
                                     public platform::MessageComposeViewControllerDelegate {
public:
    static constexpr int kViewTypeContact = 1;
    static constexpr int kViewTypeNumber = 2;
    static constexpr int kAddressViewCallLog = 0;
    static constexpr int kAddressViewReadOnly = 1;
    static constexpr int kNoRecord = CallListNode::kNoPerson;
    enum Tag : int {
        kTagInviteNumbers = 1111,
        kTagClearConfirmation = 1112,
        kTagCallNumbers = 1113,
        kTagDeleteContact = 1114,
    };
    enum class Section { Numbers, Direct, Savings, CallBack, Actions };

    // `sheets`: where its sheets slide up (null: over the screen); `contacts`: the list that
    // takes the number into an existing contact (null: "添加到现有联系人" opens nothing).
    CallListDetailViewController(int recordID, std::shared_ptr<CallListNode> node, int addressViewType,
                                 SheetHost* sheets, ContactScreens* contacts);
    ~CallListDetailViewController() override;

    // The screen made last, while it lives.
    static std::shared_ptr<CallListDetailViewController> shareContactDeatailView();

    void setViewType(int viewType) { viewType_ = viewType; }
    int viewType() const { return viewType_; }
    int recordID() const { return recordID_; }
    const std::string& telFromCallList() const { return telFromCallList_; }
    const CallListNode& callNode() const { return *callNode_; }
    const std::string& saveMoneyForZB() const { return saveMoneyForZB_; }
    int sectionNum() const { return sectionNum_; }
    Section sectionKind(int section) const;
    platform::ui::TableView* detailTableView() const { return detailTableView_; }
    platform::ui::ImageView* headImageView() const { return headImageView_; }
    platform::ui::Label* nameLable() const { return nameLable_; }
    platform::ui::Button* functionButton() const { return functionButton_; }

    void refresh();
    void refreshView(int recordID, int viewType);
    void startCall(int callType, const std::string& tel);
    void functionAction();
    void inviteFriends();
    void selectPhonesSheetView(int tag);
    void sendSMS(const std::string& number, bool isFree);
    void deleteContact();
    void addPerson();
    void addExistPerson();
    void showClearConfirmation();

    // Table.
    int numberOfSections(platform::ui::TableView& tableView) override;
    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;
    double heightForHeaderInSection(platform::ui::TableView& tableView, int section) override;
    double heightForFooterInSection(platform::ui::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView, const platform::ui::IndexPath& indexPath) override;

    // Sheets, the clear confirmation, the new-person screen and the SMS composer.
    void clickedButtonAtIndex(platform::ui::ActionSheet& sheet, int buttonIndex) override;
    void didDismissWithButtonIndex(platform::ui::AlertView& alert, int buttonIndex) override;
    void newPersonViewControllerDidComplete(platform::NewPersonViewController& controller,
                                            std::shared_ptr<platform::Person> person) override;
    void messageComposeViewControllerDidFinish(platform::MessageComposeViewController& controller,
                                               platform::MessageComposeResult result) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    bool readOnly() const { return addressViewType_ == kAddressViewReadOnly; }
    bool withoutContact() const { return viewType_ != kViewTypeContact; }
    void copyPhones();
    struct ShownPhone {
        std::string label;
        std::string number;
    };
    // What a numbers-section row shows; a tap on it calls the number shown.
    ShownPhone phoneOfRow(int row) const;
    platform::ui::TableViewCell* numberCell(platform::ui::TableView& tableView, int row);
    platform::ui::TableViewCell* textCell(const std::string& text, platform::ui::TextAlignment alignment, bool bold);
    void showSheet(platform::ui::ActionSheet* sheet);
    void loadPhoto(const std::vector<std::uint8_t>& data);
    void showPhoto(const platform::ui::Image& image);

    SheetHost* sheets_;
    ContactScreens* contacts_;
    int recordID_;
    std::optional<std::vector<AddressBookPhoneEntry>> phones_;
    std::string telFromCallList_;
    int viewType_ = kViewTypeNumber;
    int addressViewType_;
    std::shared_ptr<CallListNode> callNode_;
    std::string saveMoneyForZB_;
    int sectionNum_ = 2;
    // The numbers the last number sheet offers, in its buttons' order.
    std::vector<std::string> sheetNumbers_;

    platform::ui::ImageView* headImageView_ = nullptr;
    platform::ui::Label* nameLable_ = nullptr;
    platform::ui::Button* functionButton_ = nullptr;
    platform::ui::TableView* detailTableView_ = nullptr;
    platform::ui::ImageView* freeCallImageView_ = nullptr;
};
