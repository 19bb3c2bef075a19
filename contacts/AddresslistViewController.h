#pragma once
// The contacts list: the address book's people in sections by letter ("#" last) under a
// search field (digits, pinyin or pinyin initials), with an index, a head image per row and the
// count below. One class serves three uses, by view style and picker mode:
// - style 0, the contacts tab: "备份" opens the contact backup, "+" adds a person, a row opens
//   the contact detail;
// - the add-to-existing picker (style 0, setAllowsAddingToAddressBook(true), setAddNumber):
//   a row opens the person with the number appended; "finish" saves it, "qu_xiao" drops it;
// - style 1, the in-call contacts overlay: no backup button, calls place nothing, and the
//   detail opens in its non-calling style.
//
// The first copy of the contact store is made on a background thread once the shell says the
// store is built; later copies follow the store's "reloadContactData" notices on the main
// thread, except while the picker's person view is open. Head images are decoded and scaled on
// the serial queue "AddresslistViewController_BackgroundQueue".
#include "contacts/ContactHeadImageCache.h"

#include "dial/t9/T9SearchEngine.h"
#include "platform/addressbook/ui/NewPersonViewController.h"
#include "platform/addressbook/ui/PersonViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/SearchBarDelegate.h"
#include "platform/ui/SearchDisplayDelegate.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "platform/ui/ViewController.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ContactDataCollection;

namespace platform {
class AddressBook;
class OperationQueue;
}  // namespace platform

namespace platform::ui {
class Label;
class SearchBar;
class SearchDisplayController;
class TableView;
}  // namespace platform::ui

class AddresslistViewController;
class ContactBackupScreen;
class ContactScreens;
class ContactStoreReadiness;
class SheetHost;

class AddresslistViewControllerProtocal {
public:
    virtual ~AddresslistViewControllerProtocal() = default;
    // success: the number was saved to the chosen person; false after cancelling.
    virtual void dismissWithAddSuccessFlag(bool success, AddresslistViewController& controller) = 0;
};

class AddresslistViewController : public platform::ui::ViewController,
                                  public platform::ui::TableViewDataSource,
                                  public platform::ui::TableViewDelegate,
                                  public platform::ui::SearchBarDelegate,
                                  public platform::ui::SearchDisplayDelegate,
                                  public platform::PersonViewControllerDelegate,
                                  public platform::NewPersonViewControllerDelegate {
public:
    static constexpr const char* kBackgroundQueueName = "AddresslistViewController_BackgroundQueue";
    static constexpr const char* kSearchPlaceholder = "可按数字，拼音，拼音首字母搜索";
    static constexpr const char* kNoPermissionText = "Tuvo电话无权限使用您的手机通讯录";
    static constexpr double kRowHeight = 50;

    // initWithViewStyle: 0 the tab and the picker, 1 the in-call overlay. The first copy of
    // the store waits for `contactStore`; 备份 opens `backup`'s screen; a row's detail screen
    // gets `contactScreens` (its 添加到现有联系人 opens a picker through it). `sheets`: the tab
    // shell's bar it hides on appearing (null: nothing is hidden).
    AddresslistViewController(int viewStyle, ContactStoreReadiness& contactStore, ContactBackupScreen& backup,
                              ContactScreens& contactScreens, SheetHost* sheets);
    ~AddresslistViewController() override;

    void setAllowsAddingToAddressBook(bool allows);
    bool allowsAddingToAddressBook() const { return allowsAddingToAddressBook_; }
    void setAddNumber(std::string number) { addNumber_ = std::move(number); }
    const std::string& addNumber() const { return addNumber_; }
    // Held weakly.
    void setDelegate(std::weak_ptr<AddresslistViewControllerProtocal> delegate) { delegate_ = std::move(delegate); }

    int getAddressViewType() const { return m_nAddressViewType; }
    int addressStatus() const { return addressStatus_; }
    void setAddressStatus(int status) { addressStatus_ = status; }
    // The authorisation status now; asks the user when it is not determined (answering 0).
    int getAddressStatus();

    const std::shared_ptr<ContactHeadImageCache>& headImagesDic() const { return headImages_; }
    void startToConnect(const std::string& number, const std::string& name, int callType, int recordID);
    void reloadContactData();
    void reloadTable();
    void DisplayContactBackupWindow();
    void setHiddenNavigation(bool hidden);

    // Bar actions.
    void add();
    void cancel();
    void ReturnFromPersonView();
    void cancelPicker();

    // What the screen shows (tests, the row).
    const std::vector<std::string>& na() const { return na_; }
    const std::map<std::string, std::vector<std::string>>& nma() const { return nma_; }
    bool isSearch() const { return isSearch_; }
    bool isFrozen() const { return bFrozenAddressFlag_; }
    platform::ui::TableView* tableView() const { return utv_; }
    platform::ui::TableView* searchResultsTableView() const;
    platform::ui::SearchBar* searchBar() const { return usb_; }
    platform::ui::Label* numberOfPeopleLabel() const { return numberOfPeople_; }
    platform::ui::View* denyAddressView() const { return denyAddressView_; }
    const std::shared_ptr<platform::PersonViewController>& personView() const { return picker_; }
    // The serial queue that decodes head images (tests wait for it).
    platform::OperationQueue& backgroundQueue() const { return *backgroundQueue_; }
    // True once the first copy of the store is in place.
    bool contactsLoaded() const { return loaded_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    // Table data source and delegate, for the list and the search results.
    int numberOfSections(platform::ui::TableView& tableView) override;
    int numberOfRowsInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::TableViewCell* cellForRowAtIndexPath(platform::ui::TableView& tableView,
                                                       const platform::ui::IndexPath& indexPath) override;
    std::vector<std::string> sectionIndexTitles(platform::ui::TableView& tableView) override;
    int sectionForSectionIndexTitle(platform::ui::TableView& tableView, const std::string& title,
                                    int index) override;
    double heightForRowAtIndexPath(platform::ui::TableView& tableView,
                                   const platform::ui::IndexPath& indexPath) override;
    double heightForHeaderInSection(platform::ui::TableView& tableView, int section) override;
    platform::ui::View* viewForHeaderInSection(platform::ui::TableView& tableView, int section) override;
    void didSelectRowAtIndexPath(platform::ui::TableView& tableView,
                                 const platform::ui::IndexPath& indexPath) override;

    // Search bar and search display.
    void textDidChange(platform::ui::SearchBar& bar, const std::string& searchText) override;
    void searchBarSearchButtonClicked(platform::ui::SearchBar& bar) override;
    void searchDisplayControllerDidEndSearch(platform::ui::SearchDisplayController& controller) override;

    // Person view and new-person screen.
    bool shouldPerformDefaultActionForPerson(platform::PersonViewController& controller,
                                             const platform::Person& person, int phoneIndex) override;
    void newPersonViewControllerDidComplete(platform::NewPersonViewController& controller,
                                            std::shared_ptr<platform::Person> person) override;

private:
    // What a copy of the store gives the screen.
    struct Copy {
        std::shared_ptr<ContactDataCollection> store;
        std::vector<std::string> na;
        std::map<std::string, std::vector<std::string>> nma;
        std::map<std::string, std::vector<std::string>> personIDNma;
        std::shared_ptr<T9SearchEngine> engine;
    };
    static Copy copyStore();
    void installCopy(Copy copy);
    void startInitialLoad();
    void searchFor(const std::string& text);
    void showAccessState();
    bool isResults(const platform::ui::TableView& tableView) const { return &tableView != utv_; }
    double tableHeight() const;
    int recordIdAt(const platform::ui::IndexPath& indexPath, bool searching) const;
    void loadHeadImage(int recordId, const platform::Person& person, const platform::ui::IndexPath& indexPath);
    void openPicker(int recordId);
    void finishPicker(bool success);

    int m_nAddressViewType = 0;
    ContactStoreReadiness& contactStore_;
    ContactBackupScreen& backup_;
    ContactScreens& contactScreens_;
    SheetHost* sheets_ = nullptr;
    bool allowsAddingToAddressBook_ = false;
    std::string addNumber_;
    std::weak_ptr<AddresslistViewControllerProtocal> delegate_;
    int addressStatus_ = 0;

    std::shared_ptr<ContactDataCollection> cdc_;
    std::vector<std::string> na_;
    std::map<std::string, std::vector<std::string>> nma_;
    std::map<std::string, std::vector<std::string>> personIDNma_;
    std::vector<std::string> searchIndexTitle_;
    bool loaded_ = false;

    bool isSearch_ = false;
    T9SearchEngine::Results searchNOArray_;
    std::shared_ptr<T9SearchEngine> searchEngine_;
    platform::ui::SearchBar* usb_ = nullptr;
    std::unique_ptr<platform::ui::SearchDisplayController> searchController_;

    platform::ui::TableView* utv_ = nullptr;
    platform::ui::Label* numberOfPeople_ = nullptr;
    platform::ui::View* denyAddressView_ = nullptr;

    // Held around every table reload and around decoding and caching a head image; shared with
    // the queue's jobs, which never touch the screen itself.
    std::shared_ptr<std::mutex> screenLock_ = std::make_shared<std::mutex>();
    std::shared_ptr<ContactHeadImageCache> headImages_ = std::make_shared<ContactHeadImageCache>();
    std::unique_ptr<platform::OperationQueue> backgroundQueue_;

    // The picker: the picked person lives in a handle of the picker's own, so a store rebuild
    // while its person view is open cannot take it away.
    bool bFrozenAddressFlag_ = false;
    std::shared_ptr<platform::AddressBook> pickerBook_;
    std::shared_ptr<platform::Person> addPersonRecordRef_;
    std::shared_ptr<platform::PersonViewController> picker_;

    platform::ScopedObserver reloadObserver_;
    platform::ScopedObserver teskObserver_;
};
