/*
 * Runs the dial tab's screen, which hosts the pad sheet, a banner shown while nothing is typed,
 * and a table of T9 search results. Each pad change arrives in buttonsAction. There it switches
 * the shell between tab buttons and call buttons, feeds one key to the T9 search and reloads the
 * table, or else places a call or starts adding a contact. The first search index is built on a
 * background thread once the contact store is ready. Later contact reloads type the keys into the
 * search again once the rebuild ends. Rows call a contact directly or through a number sheet, and
 * the accessory button opens the contact's detail.
 */
#include "dial/pad/DialViewController.h"

#include "Common/AddressBookPerson.h"
#include "Common/ContactDataCollection.h"
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "dial/call/CallWrapper.h"
#include "dial/pad/DialModeButtons.h"
#include "dial/pad/ExplainView.h"
#include "dial/pad/PhoneNumberActionSheet.h"
#include "dial/pad/SearchAddressListTableViewCell.h"
#include "dial/t9/T9SearchEngine.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/foundation/BackgroundPriority.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/CustomFontLabel.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TabBarController.h"
#include "screens/ContactScreens.h"
#include "screens/ContactStoreReadiness.h"
#include "screens/SheetHost.h"
#include "screens/TabBadges.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace platform::ui;

namespace {

// The banner goes at index 1, above the results table made first at index 0; the pad sheet is
// added later, on top.
constexpr int kBannerIndex = 1;
constexpr int kMessageTag = 0;
// This tab's badge is hidden while a number is typed and shown again when the text empties.
constexpr int kMoreTab = 4;
const Color kBarTint = Color::rgb(58, 58, 58);

// Holds the controller from make weakly, so share returns null once that controller is gone.
std::weak_ptr<DialViewController>& sharedDial() {
    static std::weak_ptr<DialViewController> shared;
    return shared;
}


void alert(const char* messageKey) {
    PublicFunc::ShowMessageBox(kMessageTag, "", platform::localized(messageKey), platform::localized("me_know"));
}

void count(const char* event) { platform::AnalyticsKit::shared().event(event); }

// The key typing a character pushed: its digit, or one that matches nothing ("*", "#", "+").
std::int32_t keyOfCharacter(char c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

}  // namespace

// The first build waits here for the launch's contact store; the controller's end cancels
// the wait.
struct DialViewController::SearchLoad {
    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false;
    bool cancelled = false;

    // Takes a pointer to the flag member, so one method sets either ready or cancelled. The flag
    // is written under the lock, and every waiter is woken after the lock is released.
    void set(bool DialViewController::SearchLoad::*flag) {
        {
            std::lock_guard lock(mutex);
            this->*flag = true;
        }
        changed.notify_all();
    }
    // False when cancelled.
    bool waitUntilReady() {
        std::unique_lock lock(mutex);
        // Wakes on either flag; when both are set, cancelled wins.
        changed.wait(lock, [this] { return ready || cancelled; });
        return !cancelled;
    }
};

std::shared_ptr<DialViewController> DialViewController::make(const Collaborators& collaborators) {
    auto dial = std::make_shared<DialViewController>(collaborators);
    // Only make sets share's pointer; a controller built any other way is not shared.
    sharedDial() = dial;
    return dial;
}

std::shared_ptr<DialViewController> DialViewController::share() { return sharedDial().lock(); }

DialViewController::DialViewController(const Collaborators& collaborators)
    : shell_(collaborators),
      inputT9_(std::make_shared<T9SearchEngine>()), searchLoad_(std::make_shared<SearchLoad>()) {}

DialViewController::~DialViewController() {
    if (reloadObserver_) platform::NotificationCenter::defaultCenter().removeObserver(reloadObserver_);
    // The wait is cancelled before the join, so a search thread still waiting for a store that
    // never becomes ready returns instead of blocking the join.
    searchLoad_->set(&SearchLoad::cancelled);
    inputT9_->cancelLoads();  // a build under way stops, so the quit does not wait for it
    if (searchThread_.joinable()) searchThread_.join();
}

std::shared_ptr<DialViewController> DialViewController::self() {
    return std::static_pointer_cast<DialViewController>(shared_from_this());
}

void DialViewController::viewDidLoad() {
    View* root = view();
    root->setObjectName(QStringLiteral("dial.view"));
    root->setBackgroundColor(Color::whiteColor());
    setHiddenNavigation(true);
    textLength_ = 0;
    // self() needs the controller to be owned by a shared_ptr, as make provides. The callbacks
    // hold weak pointers, so the notification centre, the banner and the search engine do not keep
    // the controller alive.
    std::weak_ptr<DialViewController> weak = self();
    reloadObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        ContactDataCollection::kReloadNotification, [weak](const std::string&, const platform::Value&) {
            if (auto dial = weak.lock()) dial->reloadContactData();
        });

    const bool tall = Screen::main().isTall();
    utv_ = root->makeSubview<TableView>(Rect{0, 0, 320, tall ? 503.0 : 415.0}, TableViewStyle::Plain);
    utv_->setObjectName(QStringLiteral("dial.results"));
    utv_->setSeparatorColor(Color::rgb(194, 194, 194));
    utv_->setDelegate(DelegatePointer<TableViewDelegate>(std::weak_ptr<TableViewDelegate>(self())));
    utv_->setDataSource(DelegatePointer<TableViewDataSource>(std::weak_ptr<TableViewDataSource>(self())));
    utv_->setBackgroundColor(Color::clearColor());
    utv_->setScrollsToTop(true);
    utv_->setRowHeight(kRowHeight);
    // The table stays hidden until the first character is typed.
    utv_->setVisible(false);

    // The banner is 242 or 154 high, the same as the sheet's shownTop, so it fills the area above
    // the shown pad.
    auto* banner = new ExplainView(Rect{0, 0, 320, tall ? 242.0 : 154.0}, shell_.simCountry);
    banner->setHideSheetHandler([weak] {
        if (auto dial = weak.lock()) dial->setHiddenSheetView(true);
    });
    // explainView_ owns the banner, so it can leave the view and come back without being
    // destroyed.
    explainView_.reset(banner);
    root->insertSubview(banner, kBannerIndex);

    dialSheetViewController_ = std::make_shared<DialSheetViewController>();
    dialSheetViewController_->setDelegate(std::weak_ptr<DialSheetViewControllerDelegate>(self()));
    View* sheet = dialSheetViewController_->view();
    sheet->setUserInteractionEnabled(true);
    root->addSubview(sheet);
    // The pad is added as the top subview and slides up on load.
    dialSheetViewController_->slideIn();

    numberText_.clear();
    t9result_.clear();
    // The end of a load types the keys again only when reloadContactData asked for it.
    inputT9_->setLoadFinishedHandler([weak] {
        auto dial = weak.lock();
        if (dial && dial->replayOnLoadFinished_) {
            dial->replayOnLoadFinished_ = false;
            dial->replayTypedKeys();
        }
    });
    initSearchData();
}

void DialViewController::initSearchData() {
    const auto load = searchLoad_;
    std::weak_ptr<SearchLoad> weakLoad = load;
    // Readiness only sets the flag, because the callback may run on any thread. A SearchLoad that
    // is already gone is skipped.
    shell_.contactStore.whenReady([weakLoad] {
        if (auto l = weakLoad.lock()) l->set(&SearchLoad::ready);
    });
    const auto search = inputT9_;
    // The thread holds the load and the engine by shared pointer and returns without loading when
    // the wait is cancelled.
    searchThread_ = std::thread([load, search] {
        if (!load->waitUntilReady()) return;
        // The first load of the search runs while the first screen is drawn; the screen comes first.
        platform::background_priority::lowerThisThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        search->reloadAllContacts();
    });
}

// --- Typing -----------------------------------------------------------------------------------

void DialViewController::buttonsAction(const std::string& text, std::int32_t tag) {
    // textLength_ holds the text's byte length, which later decides the banner and the typing
    // buttons.
    textLength_ = text.size();
    if (!text.empty()) {
        showTypingButtons(true);
        shell_.badges.setBadgeImage(kMoreTab, false);
        removeBanner();
        utv_->setVisible(true);
    } else {
        showBanner();
        utv_->setVisible(false);
        showTypingButtons(false);
        shell_.badges.setBadgeImage(kMoreTab, true);
    }
    // Digits (0-9), star (10), hash (12) and delete go to the search; call (13) and add contact
    // (14) act on the text instead.
    if (tag < DialSheetViewController::kTagDial || tag == DialSheetViewController::kTagDelete) {
        searchRecord(tag);
    } else if (tag == DialSheetViewController::kTagDial) {
        count("ClickCallButtonCallOnBoHao");
        startToConnect(text, kDirectCall);
    } else if (tag == DialSheetViewController::kTagAddContact) {
        addTypedNumber(text);
    }
}

// Star, hash and any other tag become -1, a key that matches nothing.
std::int32_t DialViewController::keyTag2KeypressMean(std::int32_t tag) { return tag >= 0 && tag <= 9 ? tag : -1; }

void DialViewController::searchRecord(std::int32_t tag) {
    T9SearchEngine& search = *inputT9_;
    // A delete that emptied the text resets the search outright instead of popping one key, and it
    // clears the missed-keys flag.
    if (tag == DialSheetViewController::kTagDelete && textLength_ == 0) {
        search.resetKey();
        keysMissed_ = false;
    } else {
        // A key the search could not take yet leaves it behind the typed text.
        if (!search.bInitSuccess()) keysMissed_ = true;
        if (tag == DialSheetViewController::kTagDelete) search.popOneKey();
        else search.pushOneKey(keyTag2KeypressMean(tag));
    }
    refillResult();
}

void DialViewController::refillResult() {
    t9result_.clear();
    // While keys were missed the table lists nothing rather than results for part of the typed
    // keys; replayTypedKeys puts it right.
    if (!keysMissed_) {
        if (const auto result = inputT9_->getSearchResult()) t9result_ = *result;
    }
    utv_->reloadData();
}

void DialViewController::deleteButtonLongPress() {
    // This is the same reset as an emptied text, but the banner and buttons change here directly,
    // because no buttonsAction follows the long press.
    inputT9_->resetKey();
    keysMissed_ = false;
    refillResult();
    textLength_ = 0;
    showBanner();
    utv_->setVisible(false);
    showTypingButtons(false);
}

void DialViewController::showTypingButtons(bool typing) {
    if (typing) {
        shell_.modeButtons.hideTabButtons();
        shell_.modeButtons.showDailButton();
    } else {
        shell_.modeButtons.hideDailButton();
        shell_.modeButtons.showTabButtons();
    }
}

void DialViewController::showBanner() {
    ExplainView* banner = explainView_.get();
    // The banner is inserted only when it is not already in this view, so repeated calls do not
    // reorder it.
    if (banner && banner->superview() != view()) view()->insertSubview(banner, kBannerIndex);
}

void DialViewController::removeBanner() {
    ExplainView* banner = explainView_.get();
    // The controller keeps the banner while it is out of the view.
    if (banner && banner->superview()) (void)banner->removeFromSuperview().release();
}

// --- The shell's buttons and the pad --------------------------------------------------------------

void DialViewController::dialNumber() { dialSheetViewController_->dialNumber(); }
void DialViewController::addContact() { dialSheetViewController_->addContact(); }

void DialViewController::clearNumber() {
    // Counts down from the pad's count and deletes one character per step. For example, 3 typed
    // characters take 3 clearNum calls, and each delete reports to buttonsAction.
    for (std::int32_t n = dialSheetViewController_->searchKeyCount(); n > 0; --n) dialSheetViewController_->clearNum();
}

// Shown means the sheet's view is in this view and not sliding out. A sheet in mid slide-out
// counts as hidden, so a toggle brings it back.
bool DialViewController::sheetShown() const {
    return dialSheetViewController_ && dialSheetViewController_->isViewLoaded() &&
           dialSheetViewController_->view()->superview() == const_cast<DialViewController*>(this)->view() &&
           !dialSheetViewController_->slidingOut();
}

void DialViewController::setHiddenSheetView() {
    if (sheetShown()) {
        showTypingButtons(false);
        dialSheetViewController_->slideOut();
        setHiddenTabImage(true);
        return;
    }
    // When the pad comes back, the call buttons show again only if a number is typed.
    showTypingButtons(textLength_ >= 1);
    view()->addSubview(dialSheetViewController_->view());
    dialSheetViewController_->slideIn();
    setHiddenTabImage(false);
}

void DialViewController::setHiddenSheetView(bool) {
    // The flag is ignored; this call only hides the pad and never shows it.
    if (sheetShown()) setHiddenSheetView();
}

void DialViewController::setHiddenTabImage(bool hidden) { shell_.modeButtons.changeButtonImage(hidden); }

void DialViewController::setHiddenNavigation(bool hidden) {
    if (NavigationController* stack = navigationController()) {
        stack->setHidesBottomBarWhenPushed(hidden);
        stack->setNavigationBarHidden(hidden);
    }
    if (TabBarController* tabs = tabBarController()) {
        // The tab controller's own navigation bar is hidden whatever hidden is.
        if (NavigationController* outer = tabs->navigationController()) outer->setNavigationBarHidden(true);
    }
}

void DialViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (textLength_ == 0) showBanner();
    explainView_->displaySwitchView();
    setHiddenNavigation(true);
    setHiddenTabImage(false);
    showTypingButtons(textLength_ != 0);
    // A pad on its way out (the shell's first tab selection toggles it) comes back too.
    if (!sheetShown()) {
        view()->addSubview(dialSheetViewController_->view());
        dialSheetViewController_->slideIn();
    }
}

// --- Calling ------------------------------------------------------------------------------------

void DialViewController::startToConnect(const std::string& number, int callType) {
    // The length is counted in bytes of the raw text, before DealWithPhoneNumber normalises it.
    if (number.size() < kShortestNumber) {
        alert("call_number_length_lack");
        return;
    }
    const std::string normalised = PublicFunc::DealWithPhoneNumber(number);
    const auto store = ContactDataCollection::share();
    std::string name = store ? store->GetContactName(normalised) : std::string();
    // The name comes from the contact first, then the help phone name when the normalised number
    // equals the stored customer service number, and finally the number itself.
    if (name.empty() && normalised == CommonFunc::GetLocalDataString("customserver_phone").value_or("")) {
        name = platform::localized("app_help_phone_name");
    }
    if (name.empty()) name = number;
    // The record id is looked up with the raw number, while the name was looked up with the
    // normalised one.
    const int recordId = store ? store->getRecordID(number) : ContactDataCollection::kNoRecord;
    CallWrapper::share().startToConnect(number, name, callType, recordId);
}

// --- Contact changes ---------------------------------------------------------------------------

void DialViewController::reloadContactData() {
    // A build under way takes this one after it; the keys are typed again when it is done.
    replayOnLoadFinished_ = true;
    inputT9_->reloadAllContacts();
    // With no build running, the keys are typed again at once; otherwise the load-finished handler
    // does it.
    if (!inputT9_->bIniting()) replayTypedKeys();
}

void DialViewController::replayTypedKeys() {
    const std::int32_t n = dialSheetViewController_->searchKeyCount();
    if (n == 0) return;
    const std::string text = dialSheetViewController_->numberUL()->text();
    inputT9_->resetKey();
    keysMissed_ = false;
    // Only the first searchKeyCount characters are typed again, each as its digit or as -1. For
    // example, "+86" gives -1, 8, 6.
    for (char c : text.substr(0, static_cast<std::size_t>(n))) inputT9_->pushOneKey(keyOfCharacter(c));
    refillResult();
}

// --- Adding the number ---------------------------------------------------------------------------

void DialViewController::addTypedNumber(const std::string& text) {
    if (text.empty()) return;
    // A number that already matches contacts is not offered for adding.
    if (!t9result_.empty()) {
        alert("has_person");
        return;
    }
    count("ClickAddPersonOnBoHao");
    numberText_ = text;
    // The buttons are index 0 for a new contact and 1 for adding to an existing one.
    auto* sheet = new ActionSheet("", std::weak_ptr<ActionSheetDelegate>(self()), "取消", "",
                                  {"新建联系人", "添加到现有联系人"});
    sheet->setActionSheetStyle(ActionSheetStyle::Automatic);
    sheet->setTag(kAddContactSheetTag);
    sheet->showInView(sheetHost());
}

void DialViewController::clickedButtonAtIndex(ActionSheet& sheet, int buttonIndex) {
    // Cancel is recognised by its title, not by its index.
    if (sheet.buttonTitleAtIndex(buttonIndex) == "取消") return;
    if (sheet.tag() != kAddContactSheetTag) return;
    if (buttonIndex == 0) openNewPerson();
    else if (buttonIndex == 1) openContactPicker();
}

void DialViewController::openNewPerson() {
    platform::Person person;
    // The new person starts with the typed number as a mobile phone.
    person.phones.push_back({platform::AddressBookLabels::kMobile, numberText_});
    auto screen = std::make_shared<platform::NewPersonViewController>();
    screen->setDisplayedPerson(std::move(person));
    screen->setNewPersonViewDelegate(std::weak_ptr<platform::NewPersonViewControllerDelegate>(self()));
    presentInBarTint(std::move(screen));
}

void DialViewController::openContactPicker() {
    std::weak_ptr<DialViewController> weak = self();
    auto picker = shell_.contactScreens.makeContactPicker(numberText_, [weak] {
        if (auto dial = weak.lock()) dial->dismissWithAddSuccessFlag(true);
    });
    // An empty picker maker gives nothing to present.
    if (!picker) return;
    picker->view()->setBackgroundColor(Color::whiteColor());
    picker->setTitle("所有联系人");
    presentInBarTint(std::move(picker));
}

void DialViewController::presentInBarTint(std::shared_ptr<ViewController> root) {
    auto stack = std::make_shared<NavigationController>(std::move(root));
    stack->setTintColor(kBarTint);
    presentViewController(stack, true);
}

// The flag is ignored; a finished or cancelled picker is dismissed the same way.
void DialViewController::dismissWithAddSuccessFlag(bool) { dismissViewController(true); }

// The saved person reaches the search through the address book's change notice.
void DialViewController::newPersonViewControllerDidComplete(platform::NewPersonViewController&,
                                                            std::shared_ptr<platform::Person>) {
    dismissViewController(true);
}

View* DialViewController::sheetHost() const {
    // Without a sheet host, sheets are given a null view.
    return shell_.sheets ? shell_.sheets->tabShellView() : nullptr;
}

// --- The result table ------------------------------------------------------------------------------

int DialViewController::numberOfRowsInSection(TableView&, int) { return static_cast<int>(t9result_.size()); }

TableViewCell* DialViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    auto* cell = dynamic_cast<SearchAddressListTableViewCell*>(
        tableView.dequeueReusableCellWithIdentifier(SearchAddressListTableViewCell::kReuseIdentifier));
    // Handlers are set only when a cell is made. A reused cell keeps its own handlers, which hold
    // the controller only weakly.
    if (!cell) {
        cell = tableView.makeCell<SearchAddressListTableViewCell>(TableViewCellStyle::Default,
                                                                 SearchAddressListTableViewCell::kReuseIdentifier);
        std::weak_ptr<DialViewController> weak = self();
        cell->setCallHandler([weak](const std::string& number, int callType) {
            if (auto dial = weak.lock()) dial->startToConnect(number, callType);
        });
        cell->setSheetHost([weak] {
            const auto dial = weak.lock();
            return dial ? dial->sheetHost() : nullptr;
        });
    }
    cell->setAccessoryType(TableViewCellAccessoryType::DetailDisclosureButton);
    cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
    // at() throws for a row past the end of the results.
    const T9ContactRecord& record = t9result_.at(static_cast<std::size_t>(indexPath.row));
    cell->setPhoneNumber(record.abRecordID());
    cell->customTableViewCellV3(record);
    return cell;
}

void DialViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    count("ClickLianXiRenCallOnBoHao");
    tableView.deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(t9result_.size())) return;
    const T9ContactRecord record = t9result_[static_cast<std::size_t>(indexPath.row)];
    const auto store = ContactDataCollection::share();
    const auto book = store ? store->addressBook() : nullptr;
    const auto person = book ? book->personWithId(record.abRecordID()) : nullptr;
    std::vector<AddressBookPhoneEntry> phones;
    if (person) phones = AddressBookPhoneEntry::listOf(*person);
    auto* cell = dynamic_cast<SearchAddressListTableViewCell*>(tableView.cellForRowAtIndexPath(indexPath));
    // With a book, a phone that matches the shown value is called directly. Failing that, a person
    // with exactly one number is called on it. Otherwise a sheet lists all of the numbers.
    if (book) {
        // The value shown is a number when the row matched by name or number.
        const std::string shown = cell ? cell->valueLabel()->text() : record.strValue();
        for (const AddressBookPhoneEntry& entry : phones) {
            // Each book number is normalised before it is compared with the shown value, and it is
            // the shown value that gets called.
            if (entry.number && PublicFunc::DealWithPhoneNumber(*entry.number) == shown) {
                startToConnect(shown, kDirectCall);
                return;
            }
        }
        if (phones.size() == 1 && phones.front().number) {
            startToConnect(*phones.front().number, kDirectCall);
            return;
        }
    }
    std::weak_ptr<DialViewController> weak = self();
    // The sheet names the person as the row does.
    const std::string name = cell ? cell->nameLabel()->text() : record.strName();
    // The entries are empty when the book or the person was not found.
    PhoneNumberActionSheet::show(name, PublicFunc::getContactPhoneNumberList(&phones, false), kRowSheetTag,
                                 sheetHost(), [weak](const std::string& number) {
                                     if (auto dial = weak.lock()) dial->startToConnect(number, kDirectCall);
                                 });
}

void DialViewController::accessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath& indexPath) {
    // The pad slides away before the detail is pushed, and the navigation bar shows for it.
    if (sheetShown()) {
        removeBanner();
        dialSheetViewController_->slideOut();
        setHiddenTabImage(true);
    }
    setHiddenNavigation(false);
    showTypingButtons(false);
    // A row out of range still hides the pad and the buttons, but nothing is pushed.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(t9result_.size())) return;
    if (!navigationController()) return;
    if (auto detail = shell_.contactScreens.makeContactDetail(t9result_[static_cast<std::size_t>(indexPath.row)].abRecordID())) {
        navigationController()->pushViewController(detail, true);
    }
}

void DialViewController::scrollViewWillBeginDragging(ScrollView&) {
    // Dragging hides the pad only while a number is typed, so the empty screen keeps its banner
    // and pad.
    if (sheetShown() && textLength_ >= 1) {
        removeBanner();
        dialSheetViewController_->slideOut();
        setHiddenTabImage(true);
    }
}
