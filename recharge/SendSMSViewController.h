#pragma once
// The SMS invitation picker: the address book's people with numbers, by section letter under a
// number search, a "全选" row, and a send button counting the chosen numbers. Sending opens the
// SMS composer with the invitation text and each chosen person's first number; once the
// composer has been shown and closed, the picker closes too.
//
// Recipients follow the rows as they were selected, each number once, so two people sharing a
// first number neither send it twice nor lose it when one of them is deselected.
#include "recharge/PersonRowNode.h"

#include "platform/addressbook/AddressBook.h"
#include "platform/kits/sms/MessageComposeViewController.h"
#include "platform/ui/SearchBarDelegate.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ContactDataCollection;

namespace platform::ui {
class Button;
class SearchBar;
class TableView;
}  // namespace platform::ui

class SendSMSViewController : public platform::ui::ViewController,
                              public platform::ui::TableViewDataSource,
                              public platform::ui::TableViewDelegate,
                              public platform::ui::SearchBarDelegate,
                              public platform::MessageComposeViewControllerDelegate {
public:
    static constexpr const char* kTitle = "选择联系人";
    static constexpr const char* kSelectAllName = "全选";
    static constexpr const char* kSendTitle = "短信邀请";
    static constexpr const char* kSearchPlaceholder = "输入号码搜索联系人";
    static constexpr double kRowHeight = 50;

    SendSMSViewController();
    ~SendSMSViewController() override;

    // Opens a picker as the root of a new navigation stack presented over the opener.
    static std::shared_ptr<SendSMSViewController> presentFrom(platform::ui::ViewController& opener);

    const std::vector<std::shared_ptr<PersonRowNode>>& personArray() const { return personArray_; }
    const std::vector<PersonSectionNode>& searchPersonArray() const { return searchPersonArray_; }
    // The recipients: the first number of each selected person, in selection order, once each.
    std::vector<std::string> selectArray() const;
    bool isSelectAll() const { return bSelectAll_; }
    bool isSearch() const { return bIsSearch_; }

    void getSearchPersonArray(const std::string& searchText);
    void reloadTable();
    void selectCountTitle();
    void actSendSms();
    void actCancel();

    platform::ui::TableView* tableView() const { return tabViewTeskList_; }
    platform::ui::SearchBar* searchBar() const { return usb_; }
    platform::ui::Button* sendButton() const { return sendButton_; }

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;

    int numberOfSections(platform::ui::TableView& tableView) override;
    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    std::string titleForHeaderInSection(platform::ui::TableView& tableView, int section) override;
    std::vector<std::string> sectionIndexTitles(platform::ui::TableView& tableView) override;
    int sectionForSectionIndexTitle(platform::ui::TableView& tableView, const std::string& title,
                                    int index) override;
    platform::ui::View* viewForHeaderInSection(platform::ui::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView,
                                 const platform::ui::IndexPath& indexPath) override;
    void scrollViewWillBeginDragging(platform::ui::ScrollView& scrollView) override;

    void textDidChange(platform::ui::SearchBar& bar, const std::string& searchText) override;

    void messageComposeViewControllerDidFinish(platform::MessageComposeViewController& controller,
                                               platform::MessageComposeResult result) override;

private:
    void takeAddressBook(std::shared_ptr<platform::AddressBook> book);
    void buildPersonArray();
    void selectRow(PersonRowNode& node);
    void setAllSelected(bool selected);

    std::shared_ptr<ContactDataCollection> cdc_;
    std::vector<std::string> na_;
    std::map<std::string, std::vector<std::string>> nma_;
    std::map<std::string, std::vector<std::string>> personIDNma_;
    std::shared_ptr<platform::AddressBook> addressBook_;
    std::optional<platform::AddressBook::CallbackId> changeCallback_;

    std::vector<std::shared_ptr<PersonRowNode>> personArray_;
    std::vector<PersonSectionNode> searchPersonArray_;
    std::shared_ptr<PersonRowNode> selectAllNode_;
    // Selected people, first selected first.
    std::vector<std::shared_ptr<PersonRowNode>> selectionOrder_;
    bool bSelectAll_ = false;
    bool bIsSearch_ = false;
    bool isShowMessageView_ = false;

    platform::ui::SearchBar* usb_ = nullptr;
    platform::ui::TableView* tabViewTeskList_ = nullptr;
    platform::ui::Button* sendButton_ = nullptr;
};
