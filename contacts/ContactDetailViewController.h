#pragma once
// One contact: the head image, the name, each phone number with its label and where it
// belongs, an invitation button for an SMS, "编辑" (the address book's person view, numbers
// only) and "删除联系人". A tap on a number calls it. Opened from the in-call overlay (address
// view type 1) it places no call, sends no invitation and offers no deletion.
//
// Two call-record modes show a call-log entry instead (view type 1: of a known contact, 2: of a
// number that is no contact), with the call line, the cost line and the record's actions.
#include "platform/addressbook/AddressBookRecords.h"
#include "platform/addressbook/ui/NewPersonViewController.h"
#include "platform/addressbook/ui/PersonViewController.h"
#include "platform/foundation/Value.h"
#include "platform/kits/sms/MessageComposeViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertPresenter.h"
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
class TableView;
}  // namespace platform::ui

class ContactScreens;

class ContactDetailViewController : public platform::ui::ViewController,
                                    public platform::ui::TableViewDataSource,
                                    public platform::ui::TableViewDelegate,
                                    public platform::ui::ActionSheetDelegate,
                                    public platform::AlertDelegate,
                                    public platform::MessageComposeViewControllerDelegate,
                                    public platform::PersonViewControllerDelegate,
                                    public platform::NewPersonViewControllerDelegate {
public:
    static constexpr int kTagInviteSheet = 1111;
    static constexpr int kTagClearAlert = 1112;
    static constexpr int kTagCallSheet = 1113;
    static constexpr int kTagDeleteSheet = 1114;
    static constexpr const char* kInviteTitle = "快邀请Ta使用Tuvo吧";
    static constexpr const char* kDeleteTitle = "删除联系人";

    using Phones = std::vector<platform::LabeledValue<std::string>>;

    // initWithRecordID:dctionary:AddressViewType: — the call-log row (calltype, telephone,
    // attribution, create_at, rowid, calltime) only for the call-record modes.
    // 添加到现有联系人 opens the contacts list in its adding style through `contactScreens`.
    ContactDetailViewController(int recordID, std::optional<platform::Value> callRecord, int addressViewType,
                                ContactScreens& contactScreens);
    ~ContactDetailViewController() override;

    // The screen made last (nothing asks for it).
    static std::shared_ptr<ContactDetailViewController> shareContactDeatailView();
    // The numbers of the person with the id in the shared contact store's address book.
    static std::optional<Phones> getPhoneValueWithRecordID(int recordID);

    int recordID() const { return recordID_; }
    int viewType() const { return viewType_; }
    void setViewType(int viewType) { viewType_ = viewType; }
    int addressViewType() const { return m_nAddressViewType; }
    const std::optional<Phones>& phones() const { return phones_; }

    void refreshView(int recordID, int viewType);
    void refresh();
    void startCall(int callType, const std::string& number);
    void sendSMS(const std::string& number, bool isFree);
    void inviteFriends();
    void selectPhonesSheetView(int tag);
    void functionAction();
    void OnRightBarEdit();
    void deleteContact();
    void addPerson();
    void addExistPerson();

    platform::ui::TableView* detailTableView() const { return detailTableView_; }
    platform::ui::Label* nameLable() const { return nameLable_; }
    platform::ui::ImageView* headImageView() const { return headImageView_; }
    platform::ui::Button* functionButton() const { return functionButton_; }
    const std::shared_ptr<platform::PersonViewController>& picker() const { return picker_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSections(platform::ui::TableView& tableView) override;
    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::ui::TableView& tableView,
                                   const platform::ui::IndexPath& indexPath) override;
    double heightForHeaderInSection(platform::ui::TableView& tableView, int section) override;
    double heightForFooterInSection(platform::ui::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView,
                                 const platform::ui::IndexPath& indexPath) override;

    void clickedButtonAtIndex(platform::ui::ActionSheet& sheet, int buttonIndex) override;
    void alertViewClickedButtonAtIndex(int tag, int buttonIndex) override;
    void messageComposeViewControllerDidFinish(platform::MessageComposeViewController& controller,
                                               platform::MessageComposeResult result) override;
    bool shouldPerformDefaultActionForPerson(platform::PersonViewController& controller,
                                             const platform::Person& person, int phoneIndex) override;
    void newPersonViewControllerDidComplete(platform::NewPersonViewController& controller,
                                            std::shared_ptr<platform::Person> person) override;

private:
    bool callsAllowed() const { return m_nAddressViewType != 1; }
    // The rows of the first section: the person's numbers, or the record's number alone.
    Phones shownPhones() const;
    int actionSection() const;
    platform::ui::TableViewCell* phoneCell(platform::ui::TableView& tableView, int row);
    platform::ui::TableViewCell* actionCell(platform::ui::TableView& tableView, int row);
    void actionTapped(int row);
    std::shared_ptr<ContactDetailViewController> self();

    int recordID_ = -1;
    int m_nAddressViewType = 0;
    ContactScreens& contactScreens_;
    int netType_ = 0;
    int viewType_ = 0;
    std::optional<Phones> phones_;

    // The call record.
    std::string telFromCallList;
    std::string addressFromCallList;
    std::string timeFromCallList;
    int typeFromCallList = 0;
    std::string messageIdFromCallList;
    std::string callTimeFromCallList;

    platform::ui::Button* functionButton_ = nullptr;
    platform::ui::ImageView* headImageView_ = nullptr;
    platform::ui::TableView* detailTableView_ = nullptr;
    platform::ui::View* backView_ = nullptr;
    platform::ui::Label* nameLable_ = nullptr;
    platform::ui::ImageView* freeCallImageView_ = nullptr;
    std::shared_ptr<platform::PersonViewController> picker_;
    // The numbers a sheet offered, by button index.
    Phones sheetPhones_;
};
