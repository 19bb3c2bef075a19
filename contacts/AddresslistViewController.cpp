/*
 * Shows the address book as a lettered, searchable table with a head image per row, and doubles as
 * a picker that appends a number to an existing person. viewDidLoad builds the views and starts a
 * background thread that waits for the contact store, copies its letter lists, builds a search
 * engine and hands that copy to installCopy on the main loop. Later copies come from
 * reloadContactData on store notices, unless bFrozenAddressFlag_ is set while the picker's person
 * view is open. Cells decode thumbnails on backgroundQueue_ under screenLock_, the same lock every
 * table reload takes. The picker keeps its own address book handle until finishPicker releases it.
 */
#include "contacts/AddresslistViewController.h"

#include "contacts/AddressListTableViewCell.h"
#include "contacts/ContactDetailViewController.h"
#include "contacts/ContactHeadImage.h"
#include "contacts/ContactBackupScreen.h"
#include "screens/ContactStoreReadiness.h"

#include "Common/AddressBookPerson.h"
#include "Common/ContactDataCollection.h"
#include "Common/PublicFunc.h"
#include "dial/call/CallWrapper.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookAuthorization.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SearchDisplayController.h"
#include "platform/ui/TableView.h"
#include "screens/SheetHost.h"

#include <future>
#include <thread>

using namespace platform::ui;

namespace {

const char* const kCellIdentifier = "Cell";
const char* const kSearchCellIdentifier = "SearchCell";
const char* const kTeskDatabaseNotification = "UpdateTeskDataBaseNotification";
constexpr double kSectionHeaderHeight = 22;
// Record id for a row that maps to no person; it flows into personWithId and the status lookup
// like any other id.
constexpr int kNoRecord = -9999;

// Parses the leading integer with std::stoi: "42" gives 42 and "12x" gives 12. Any throw, whether
// from no digits or a value out of int range, gives kNoRecord.
int toRecordId(const std::string& text) {
    try {
        return std::stoi(text);
    } catch (...) {
        return kNoRecord;
    }
}


}  // namespace

AddresslistViewController::AddresslistViewController(int viewStyle, ContactStoreReadiness& contactStore,
                                                     ContactBackupScreen& backup, ContactScreens& contactScreens,
                                                     SheetHost* sheets)
    : m_nAddressViewType(viewStyle),
      contactStore_(contactStore),
      backup_(backup),
      contactScreens_(contactScreens),
      sheets_(sheets) {
    // Starts in list mode, which puts the Add button on the right. The table does not exist yet,
    // so no frame is touched.
    setAllowsAddingToAddressBook(false);
}

AddresslistViewController::~AddresslistViewController() = default;

// ---------------------------------------------------------------------------------------------
// Building the view

double AddresslistViewController::tableHeight() const {
    const bool tall = Screen::main().isTall();
    // The in-call style and picker mode get a table 49 points taller: 504 instead of 455 on a tall
    // screen, and 416 instead of 367 otherwise.
    if (m_nAddressViewType == 1 || allowsAddingToAddressBook_) return tall ? 504 : 416;
    return tall ? 455 : 367;
}

void AddresslistViewController::viewDidLoad() {
    bFrozenAddressFlag_ = false;
    addPersonRecordRef_.reset();
    // Created before any cell can ask for a head image, since loadHeadImage dereferences it
    // unchecked.
    backgroundQueue_ = std::make_unique<platform::OperationQueue>(kBackgroundQueueName);
    // Remembered so showAccessState can tell a later grant from access that was already there at
    // load.
    addressStatus_ = getAddressStatus();

    // shared_from_this requires the screen to be owned by a std::shared_ptr before viewDidLoad
    // runs; otherwise it throws std::bad_weak_ptr.
    auto self = std::static_pointer_cast<AddresslistViewController>(shared_from_this());
    usb_ = new SearchBar(Rect{0, 0, 320, 44});
    usb_->setObjectName("contacts.search");
    usb_->setShowsCancelButton(false);
    usb_->setPlaceholder(kSearchPlaceholder);
    usb_->setTintColor(Color::rgb(206, 213, 216));
    usb_->setDelegate(self);

    numberOfPeople_ = new Label(Rect{0, 0, 320, 44});
    numberOfPeople_->setObjectName("contacts.count");
    numberOfPeople_->setTextAlignment(TextAlignment::Center);

    const double h = tableHeight();
    // The height depends on the view style and picker mode at load time;
    // setAllowsAddingToAddressBook(true) resizes the table later.
    utv_ = view()->makeSubview<TableView>(Rect{0, 0, 320, h}, TableViewStyle::Plain);
    utv_->setObjectName("contacts.table");
    utv_->setSeparatorColor(Color::rgb(194, 194, 194));
    utv_->setBackgroundColor(Color::whiteColor());
    utv_->setTableHeaderView(usb_);
    // The search display works over the bar once the bar sits in the table.
    searchController_ = std::make_unique<SearchDisplayController>(usb_, this);
    searchController_->setDelegate(self);
    searchController_->setSearchResultsDataSource(self);
    searchController_->setSearchResultsDelegate(self);
    searchController_->setActive(false);
    utv_->setTableFooterView(numberOfPeople_);
    utv_->setRowHeight(kRowHeight);
    utv_->setDelegate(self);
    utv_->setDataSource(self);

    view()->setBackgroundColor(Color::rgb(237, 237, 237));
    // Covers the same frame as the table and stays hidden until showAccessState finds no
    // authorisation.
    denyAddressView_ = view()->makeSubview<View>(Rect{0, 0, 320, h});
    denyAddressView_->setObjectName("contacts.noPermission");
    denyAddressView_->setBackgroundColor(Color::rgb(237, 237, 237));
    denyAddressView_->setHidden(true);
    auto* denyLabel = denyAddressView_->makeSubview<Label>(Rect{0, 100, 320, 30}, kNoPermissionText);
    denyLabel->setNumberOfLines(0);
    denyLabel->setTextAlignment(TextAlignment::Center);
    denyLabel->setFont(Font::systemFontOfSize(15));
    denyLabel->setTextColor(Color::rgb(35, 35, 35));
    denyLabel->setBackgroundColor(Color::clearColor());
    denyAddressView_->makeSubview<ImageView>(Rect{34, 140, 252, 107}, Image::named("lock.png"));

    isSearch_ = false;
    // Observers capture the screen weakly, so a pending notice neither keeps it alive nor reaches
    // it once it is gone.
    std::weak_ptr<AddresslistViewController> weak = self;
    reloadObserver_ = platform::ScopedObserver(platform::NotificationCenter::defaultCenter(),
                                               ContactDataCollection::kReloadNotification,
                                               [weak](const std::string&, const platform::Value&) {
                                                   if (auto screen = weak.lock()) screen->reloadContactData();
                                               });
    navigationItem().setBackTitle("联系人");

    // Runs last, so the table, bar and search controller all exist before the copy is installed
    // and the table reloaded.
    startInitialLoad();
}

// ---------------------------------------------------------------------------------------------
// Copies of the store

AddresslistViewController::Copy AddresslistViewController::copyStore() {
    // Static so the loading thread can call it. It takes the shared store or creates one, then
    // copies the three letter containers into the Copy, so the screen never shares them with the
    // store.
    Copy copy;
    copy.store = ContactDataCollection::share();
    if (!copy.store) copy.store = ContactDataCollection::init();
    const auto content = copy.store->content();
    copy.na = content->na;
    copy.nma = content->nma;
    copy.personIDNma = content->personIDNma;
    return copy;
}

void AddresslistViewController::startInitialLoad() {
    std::weak_ptr<AddresslistViewController> weak =
        std::static_pointer_cast<AddresslistViewController>(shared_from_this());
    ContactStoreReadiness* contactStore = &contactStore_;
    // The first copy waits for the shell's signal off the main thread; the screen may be gone
    // by then, so the thread holds it only weakly and hands the copy over on the main loop.
    std::thread([weak, contactStore] {
        // Blocks this thread, not the main loop, until the store is ready.
        contactStore->waitUntilReady();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Copy copy = copyStore();
        copy.engine = std::make_shared<T9SearchEngine>();
        // The search index is built here, off the main thread, for the first load only; later
        // reloads rebuild it on the main thread.
        copy.engine->reloadAllContactsForSearchOnly();
        // The thread does not end before the posted task has run or been dropped, so it outlives
        // the handover.
        auto installed = std::make_shared<std::promise<void>>();
        std::future<void> done = installed->get_future();
        platform::RunLoop::main().post([weak, installed, copy = std::move(copy)]() mutable {
            if (auto screen = weak.lock()) screen->installCopy(std::move(copy));
            installed->set_value();
        });
        // Dropped unrun at the end of the run loop, the promise breaks and the wait ends too.
        done.wait();
    }).detach();
}

// Main thread only. It replaces every list the table reads in one go, then reloads.
void AddresslistViewController::installCopy(Copy copy) {
    cdc_ = std::move(copy.store);
    na_ = std::move(copy.na);
    nma_ = std::move(copy.nma);
    personIDNma_ = std::move(copy.personIDNma);
    // The search symbol comes first, so title i above 0 is section i-1. For na_ {"A","B","#"}, the
    // titles are {search,"A","B","#"} and tapping "B" (index 2) gives section 1.
    searchIndexTitle_ = {kTableViewIndexSearch};
    searchIndexTitle_.insert(searchIndexTitle_.end(), na_.begin(), na_.end());
    // A Copy without an engine keeps the current one.
    if (copy.engine) searchEngine_ = std::move(copy.engine);
    // The second observer is registered only on the first install, so reloads never add
    // duplicates.
    if (!loaded_) {
        std::weak_ptr<AddresslistViewController> weak =
            std::static_pointer_cast<AddresslistViewController>(shared_from_this());
        // Nothing in this system posts it; the list follows it as it follows the store.
        teskObserver_ = platform::ScopedObserver(platform::NotificationCenter::defaultCenter(),
                                                 kTeskDatabaseNotification,
                                                 [weak](const std::string&, const platform::Value&) {
                                                     if (auto screen = weak.lock()) screen->reloadContactData();
                                                 });
    }
    loaded_ = true;
    reloadTable();
}

void AddresslistViewController::reloadContactData() {
    // While the picker is open the list is left as it was; the notice is dropped, not queued.
    if (bFrozenAddressFlag_) return;
    // Cleared because cached images are keyed by record id, which may now name other people.
    headImages_->clear();
    Copy copy = copyStore();
    // Reuses the engine and rebuilds its index here on the main thread.
    copy.engine = searchEngine_ ? searchEngine_ : std::make_shared<T9SearchEngine>();
    copy.engine->reloadAllContactsForSearchOnly();
    // Old results hold record ids from the previous copy, so they go before the copy is installed.
    searchNOArray_.reset();
    installCopy(std::move(copy));
    // An active search is run again against the new records with the bar's current text, and its
    // results table is reloaded.
    if (isSearch_ && usb_) {
        searchController_->setActive(true);
        searchFor(usb_->text());
        if (TableView* results = searchResultsTableView()) results->reloadData();
    }
    reloadTable();
}

void AddresslistViewController::reloadTable() {
    if (!utv_) return;
    // The same lock the head image jobs hold while decoding, so a reload waits for any decode in
    // progress.
    std::lock_guard lock(*screenLock_);
    utv_->reloadData();
}

// ---------------------------------------------------------------------------------------------
// Appearance and access

int AddresslistViewController::getAddressStatus() {
    // Returns NotDetermined on the first ask. The request's answer is ignored, and the next
    // viewWillAppear reads the new status.
    const int status = platform::AddressBookAuthorization::status();
    if (status != platform::AddressBookAuthorization::NotDetermined) return status;
    platform::AddressBookAuthorization::requestAccess([](bool) {});
    return status;
}

void AddresslistViewController::viewWillAppear(bool) {
    bFrozenAddressFlag_ = false;
    // Coming back to the list clears any picked person left from the picker.
    addPersonRecordRef_.reset();
    setHiddenNavigation(true);
    if (usb_) usb_->resignFirstResponder();
    setTitle("通讯录");
    reloadTable();
    showAccessState();
    setTitle("通讯录");
}

void AddresslistViewController::showAccessState() {
    const int status = getAddressStatus();
    // Checked on every appearance, so losing access while away also hides the table.
    if (status != platform::AddressBookAuthorization::Authorized) {
        utv_->setHidden(true);
        denyAddressView_->setHidden(false);
        return;
    }
    // Access was there at load, so the table already shows the copy and nothing is rebuilt.
    if (addressStatus_ == platform::AddressBookAuthorization::Authorized) return;
    utv_->setHidden(false);
    denyAddressView_->setHidden(true);
    // Access just granted: the store is built again from a readable address book (built for
    // the first time when there is none yet).
    if (auto store = ContactDataCollection::share()) store->reload();
    else ContactDataCollection::init();
    reloadContactData();
    // Recorded so the rebuild above happens once per grant, not on each appearance.
    addressStatus_ = platform::AddressBookAuthorization::Authorized;
}

void AddresslistViewController::viewDidAppear(bool) {
    // Only the tab style gets the backup button; it is set again on each appearance.
    if (m_nAddressViewType == 0) {
        std::weak_ptr<AddresslistViewController> weak =
            std::static_pointer_cast<AddresslistViewController>(shared_from_this());
        navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(
            "备份", BarButtonItemStyle::Bordered, [weak] {
                if (auto screen = weak.lock()) screen->DisplayContactBackupWindow();
            }));
    }
    setHiddenNavigation(true);
}

void AddresslistViewController::setHiddenNavigation(bool hidden) {
    // A null host means no bar to hide.
    if (sheets_) sheets_->setHiddenNavigation(hidden);
}

void AddresslistViewController::setAllowsAddingToAddressBook(bool allows) {
    allowsAddingToAddressBook_ = allows;
    // Wraps a member function as a callback bound to this screen.
    auto action = [this](void (AddresslistViewController::*method)()) {
        return [this, method] { (this->*method)(); };
    };
    if (allows) {
        // Only turning picker mode on resizes the table; turning it off, as openPicker does,
        // leaves the taller frame.
        if (utv_) utv_->setFrame(Rect{0, 0, 320, tableHeight()});
        navigationItem().setRightBarButtonItem(
            std::make_shared<BarButtonItem>(BarButtonSystemItem::Cancel, action(&AddresslistViewController::cancel)));
    } else {
        navigationItem().setRightBarButtonItem(
            std::make_shared<BarButtonItem>(BarButtonSystemItem::Add, action(&AddresslistViewController::add)));
    }
}

// ---------------------------------------------------------------------------------------------
// Table

TableView* AddresslistViewController::searchResultsTableView() const {
    return searchController_ ? searchController_->searchResultsTableView() : nullptr;
}

int AddresslistViewController::numberOfSections(TableView& tableView) {
    // Search shows a single section, whether it is drawn in the main table or the results table.
    if (isSearch_ || isResults(tableView)) return 1;
    std::size_t people = 0;
    // Counting here refreshes the label on every reload. With nma_ holding 2 names under "A" and 3
    // under "B", the label shows 5.
    for (const auto& [letter, names] : nma_) people += names.size();
    numberOfPeople_->setText(std::to_string(people) + "个联系人");
    return static_cast<int>(na_.size());
}

int AddresslistViewController::numberOfRowsInSection(TableView& tableView, int section) {
    if (isSearch_ || isResults(tableView)) return searchNOArray_ ? static_cast<int>(searchNOArray_->size()) : 0;
    // Sections outside na_, or letters missing from nma_, give no rows.
    if (section < 0 || section >= static_cast<int>(na_.size())) return 0;
    const auto it = nma_.find(na_[section]);
    return it == nma_.end() ? 0 : static_cast<int>(it->second.size());
}

std::vector<std::string> AddresslistViewController::sectionIndexTitles(TableView& tableView) {
    if (isSearch_ || isResults(tableView)) return {};
    return searchIndexTitle_;
}

int AddresslistViewController::sectionForSectionIndexTitle(TableView& tableView, const std::string&, int index) {
    // Index 0 is the search symbol: it scrolls the bar into view and answers -1, meaning no
    // section. Every other index shifts down by one.
    if (index == 0) {
        tableView.scrollRectToVisible(usb_->frame(), false);
        return -1;
    }
    return index - 1;
}

double AddresslistViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) { return kRowHeight; }

double AddresslistViewController::heightForHeaderInSection(TableView& tableView, int) {
    return isSearch_ || isResults(tableView) ? 0 : kSectionHeaderHeight;
}

View* AddresslistViewController::viewForHeaderInSection(TableView& tableView, int section) {
    if (isSearch_ || isResults(tableView) || section < 0 || section >= static_cast<int>(na_.size())) return nullptr;
    // A fresh header is built on each call, holding the section's letter.
    auto* header = new View(Rect{10, 10, 100, 30});
    header->setBackgroundColor(Color::rgb(227, 227, 227));
    auto* letter = header->makeSubview<Label>(Rect{10, 0, 20, 20}, na_[section]);
    letter->setBackgroundColor(Color::clearColor());
    letter->setTextColor(Color::rgb(74, 178, 231));
    return header;
}

// In search, the id comes from the result itself. In the list, it comes from personIDNma_, which
// must match nma_ letter for letter and row for row. Any index outside the copy gives kNoRecord.
int AddresslistViewController::recordIdAt(const IndexPath& indexPath, bool searching) const {
    if (searching) {
        if (!searchNOArray_ || indexPath.row < 0 || indexPath.row >= static_cast<int>(searchNOArray_->size()))
            return kNoRecord;
        return (*searchNOArray_)[indexPath.row].abRecordID();
    }
    if (indexPath.section < 0 || indexPath.section >= static_cast<int>(na_.size())) return kNoRecord;
    const auto it = personIDNma_.find(na_[indexPath.section]);
    if (it == personIDNma_.end() || indexPath.row < 0 || indexPath.row >= static_cast<int>(it->second.size()))
        return kNoRecord;
    return toRecordId(it->second[indexPath.row]);
}

TableViewCell* AddresslistViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    const bool searching = isSearch_ || isResults(tableView);
    // Separate reuse identifiers keep list cells and search cells apart.
    auto* cell = tableView.makeCell<AddressListTableViewCell>(TableViewCellStyle::Default,
                                                              searching ? kSearchCellIdentifier : kCellIdentifier);
    cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);

    const int recordId = recordIdAt(indexPath, searching);
    const auto book = cdc_ ? cdc_->addressBook() : nullptr;
    // A missing store, book or record leaves person null, and the cell is drawn without one.
    const auto person = book ? book->personWithId(recordId) : nullptr;
    std::string name;
    if (searching) {
        if (person) {
            const AddressBookPerson parts = AddressBookPerson::of(*person);
            // Search rows take the name from the person itself, so a missing record leaves the
            // name empty.
            name = PublicFunc::getNameByContact(&parts).value_or("");
        }
    } else {
        // List rows read the name from nma_; at() throws std::out_of_range if the index is outside
        // the copy.
        name = nma_.at(na_.at(indexPath.section)).at(indexPath.row);
    }
    const int status = cdc_ ? cdc_->getContactTeskUserStatus(recordId) : ContactDataCollection::kNotTeskUser;
    cell->setThePerson(person);
    if (person) loadHeadImage(recordId, *person, indexPath);
    // Any nonzero status passes 2 as the fourth argument, and zero passes 0.
    cell->customTableViewCell(name, "", status, status != 0 ? 2 : 0,
                              std::static_pointer_cast<AddresslistViewController>(shared_from_this()),
                              std::to_string(recordId));
    return cell;
}

void AddresslistViewController::loadHeadImage(int recordId, const platform::Person& person,
                                              const IndexPath& indexPath) {
    const std::string key = std::to_string(recordId);
    // A key already present, even holding an empty image, means this record was handled once; it
    // is not looked at again until reloadContactData clears the cache.
    if (headImages_->contains(key)) return;
    std::vector<std::uint8_t> data = person.thumbnail();
    if (data.empty()) {
        headImages_->store(key, QImage());
        return;
    }
    // Stored at once as "no picture yet", so the person is looked at only once; the queue
    // replaces it with the picture.
    headImages_->store(key, QImage());
    std::weak_ptr<AddresslistViewController> weak =
        std::static_pointer_cast<AddresslistViewController>(shared_from_this());
    // The job captures the lock and cache by shared pointer, not the screen, so it can finish
    // after the screen is gone.
    backgroundQueue_->async([weak, lock = screenLock_, cache = headImages_, key, indexPath, data = std::move(data)] {
        {
            std::lock_guard screen(*lock);
            // Data that does not decode stays "no picture": the row keeps the default head.
            QImage picture = decodeScaledHeadImage(data, 80);
            if (picture.isNull()) return;
            cache->store(key, std::move(picture));
        }
        // The refresh runs on the main loop, and only if the screen still exists.
        platform::RunLoop::main().post([weak, lock, indexPath] {
            auto screen = weak.lock();
            if (!screen || !screen->utv_) return;
            std::lock_guard guard(*lock);
            TableView& table = *screen->utv_;
            // The table may have been reloaded with fewer rows since the job was queued, so the
            // path is checked against it first.
            if (indexPath.section >= table.numberOfSections()) return;
            if (indexPath.row >= table.numberOfRowsInSection(indexPath.section)) return;
            // dynamic_cast yields null for a null cell or one of another class, and no image is
            // shown then.
            if (auto* row = dynamic_cast<AddressListTableViewCell*>(table.cellForRowAtIndexPath(indexPath)))
                row->showHeadImage();
        });
    });
}

void AddresslistViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    // The selection highlight is dropped before leaving the screen.
    tableView.deselectRowAtIndexPath(indexPath, true);
    const int recordId = recordIdAt(indexPath, isSearch_ || isResults(tableView));
    // In picker mode a row opens the add-to-existing person view instead of the detail.
    if (allowsAddingToAddressBook_) {
        openPicker(recordId);
        return;
    }
    auto detail = std::make_shared<ContactDetailViewController>(recordId, std::nullopt, m_nAddressViewType,
                                                                contactScreens_);
    // The detail is pushed only when there is a navigation controller; otherwise the tap does
    // nothing further.
    detail->setViewType(0);
    if (navigationController()) navigationController()->pushViewController(detail, true);
}

// ---------------------------------------------------------------------------------------------
// Search

void AddresslistViewController::searchFor(const std::string& text) {
    searchNOArray_.reset();
    // Empty text or no engine yet leaves the results empty.
    if (!text.empty() && searchEngine_) searchNOArray_ = searchEngine_->searchTextOnly(text);
}

void AddresslistViewController::textDidChange(SearchBar&, const std::string& searchText) {
    searchNOArray_.reset();
    // Emptied from the keyboard, the field keeps it: the next keys typed are the next search.
    isSearch_ = !searchText.empty();
    searchFor(searchText);
    reloadTable();
    if (TableView* results = searchResultsTableView()) results->reloadData();
}

void AddresslistViewController::searchBarSearchButtonClicked(SearchBar& bar) { bar.resignFirstResponder(); }

void AddresslistViewController::searchDisplayControllerDidEndSearch(SearchDisplayController&) {
    // Ending search restores the sections and index.
    isSearch_ = false;
    reloadTable();
}

// ---------------------------------------------------------------------------------------------
// Calls, backup, adding

void AddresslistViewController::startToConnect(const std::string& number, const std::string& name, int callType,
                                               int recordID) {
    // The in-call style places no calls.
    if (m_nAddressViewType == 1) return;
    // The number is passed through PublicFunc::DealWithPhoneNumber before dialling.
    CallWrapper::share().startToConnect(PublicFunc::DealWithPhoneNumber(number), name, callType, recordID);
}

void AddresslistViewController::DisplayContactBackupWindow() {
    platform::AnalyticsKit::shared().event("ClickBackUpOnTongXunLu");
    auto backup = backup_.makeContactManager();
    // Without a backup screen or navigation controller nothing opens, but the event is still
    // logged.
    if (backup && navigationController()) navigationController()->pushViewController(backup, true);
}

void AddresslistViewController::add() {
    auto screen = std::make_shared<platform::NewPersonViewController>();
    screen->setNewPersonViewDelegate(std::static_pointer_cast<AddresslistViewController>(shared_from_this()));
    auto navigation = std::make_shared<NavigationController>(screen);
    navigation->setTintColor(Color::rgb(58, 58, 58));
    // Presented from the navigation controller when there is one, else from this screen.
    ViewController* presenter = navigationController() ? static_cast<ViewController*>(navigationController()) : this;
    presenter->presentViewController(navigation, true);
}

void AddresslistViewController::newPersonViewControllerDidComplete(platform::NewPersonViewController& controller,
                                                                   std::shared_ptr<platform::Person>) {
    // The created person is not used here; only the screen is dismissed.
    controller.dismissViewController(true);
}

// ---------------------------------------------------------------------------------------------
// The add-to-existing picker

void AddresslistViewController::openPicker(int recordId) {
    // A fresh address book handle, separate from the store's, holds the picked person while its
    // view is open.
    pickerBook_ = platform::AddressBook::create();
    addPersonRecordRef_ = pickerBook_ ? pickerBook_->personWithId(recordId) : nullptr;
    // An unknown record opens nothing and leaves picker mode on.
    if (!addPersonRecordRef_) return;
    // Stops store reloads until finish or cancel clears it.
    bFrozenAddressFlag_ = true;
    // Labels stay stored keys: saved as translated texts they would change the person's card.
    // The new number goes last under the mobile label.
    addPersonRecordRef_->phones.push_back({platform::AddressBookLabels::kMobile, addNumber_});
    // Leaves picker mode so the button becomes Add; the table keeps its taller frame.
    setAllowsAddingToAddressBook(false);

    picker_ = std::make_shared<platform::PersonViewController>();
    picker_->setTitle("添加到现有联系人");
    picker_->setPersonViewDelegate(std::static_pointer_cast<AddresslistViewController>(shared_from_this()));
    picker_->setAddressBook(pickerBook_);
    picker_->setNameFormat(&PublicFunc::nameOfPerson);
    picker_->setDisplayedPerson(addPersonRecordRef_);
    picker_->setAllowsEditing(true);
    picker_->setEditing(true);
    // Removes the default left button before the custom cancel button replaces it.
    picker_->navigationItem().setLeftBarButtonItem(nullptr);
    picker_->navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(
        platform::localized("finish"), BarButtonItemStyle::Plain, [this] { ReturnFromPersonView(); }));
    picker_->navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        platform::localized("qu_xiao"), BarButtonItemStyle::Plain, [this] { cancelPicker(); }));
    if (navigationController()) navigationController()->pushViewController(picker_, true);
}

void AddresslistViewController::ReturnFromPersonView() {
    if (!picker_) return;
    bFrozenAddressFlag_ = false;
    picker_->setEditing(false);
    // With no book, the result counts as not saved.
    const bool saved = pickerBook_ && pickerBook_->save();
    finishPicker(saved);
}

void AddresslistViewController::cancelPicker() {
    if (!picker_) return;
    // Unfrozen before finishPicker, so the next store notice rebuilds the list.
    bFrozenAddressFlag_ = false;
    // The appended number was never saved: dropping the picker's handle drops it.
    if (pickerBook_) pickerBook_->revert();
    finishPicker(false);
}

void AddresslistViewController::finishPicker(bool success) {
    // Keeps the screen alive in case the delegate releases its last owner while dismissing it.
    auto keep = shared_from_this();
    pickerBook_.reset();
    addPersonRecordRef_.reset();
    picker_.reset();
    // A live delegate decides how to dismiss; otherwise the navigation controller dismisses
    // itself.
    if (auto delegate = delegate_.lock()) {
        delegate->dismissWithAddSuccessFlag(success, *this);
        return;
    }
    if (navigationController()) navigationController()->dismissViewController(true);
}

void AddresslistViewController::cancel() {
    // The delegate is told only in picker mode; in any other case cancel dismisses directly.
    if (allowsAddingToAddressBook_) {
        if (auto delegate = delegate_.lock()) {
            delegate->dismissWithAddSuccessFlag(false, *this);
            return;
        }
    }
    ViewController* host = navigationController() ? static_cast<ViewController*>(navigationController()) : this;
    host->dismissViewController(true);
}

bool AddresslistViewController::shouldPerformDefaultActionForPerson(platform::PersonViewController&,
                                                                    const platform::Person& person, int phoneIndex) {
    // An out-of-range phone index starts nothing.
    if (phoneIndex < 0 || phoneIndex >= static_cast<int>(person.phones.size())) return false;
    std::string number = person.phones[phoneIndex].value;
    // Dashes are removed before dialling, so "12-34-56" becomes "123456".
    std::erase(number, '-');
    const AddressBookPerson parts = AddressBookPerson::of(person);
    startToConnect(number, PublicFunc::getNameByContact(&parts).value_or(""), 0, CallWrapper::kNoRecordID);
    // Always false, so the person view never runs its own action. The call goes through
    // startToConnect with no record id, and the in-call style drops it.
    return false;
}
