/*
 * Runs the SMS invitation picker. It lists address-book people that have at least one usable
 * number, grouped under the contact store's index letters, lets the user tick them, and passes the
 * chosen numbers to the system message composer. Data flows from personArray_, built once in
 * viewDidLoad, into searchPersonArray_, the sections shown, which are rebuilt for every search
 * text, and from there to the table. Selection is stored on the shared PersonRowNode objects and
 * in selectionOrder_, so it survives re-filtering, and selectArray derives the recipients from
 * selectionOrder_. The address-book change callback is registered at most once and removed in the
 * destructor.
 */
#include "recharge/SendSMSViewController.h"

#include "recharge/SendSMSCell.h"

#include "Common/ContactDataCollection.h"
#include "Common/PublicFunc.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"

#include <algorithm>

using namespace platform::ui;

namespace {

// The table fills the view height minus this bar, and the send button sits at the bar's top. For
// example, h = 480 gives a table 395 high and a button from 395 to 440, leaving 40 below.
constexpr double kBottomBarHeight = 85;
constexpr double kSendButtonHeight = 45;


// Removes spaces only, so "138 0000 1111" becomes "13800001111"; other separators are left for
// DealWithPhoneNumber.
std::string sendSMSWithoutBlanks(std::string number) {
    number.erase(std::remove(number.begin(), number.end(), ' '), number.end());
    return number;
}

// An id that cannot be parsed or is out of int range maps to kNoRecord. std::stoi reads a leading
// number, so "12abc" still gives 12.
int toRecordId(const std::string& text) {
    try {
        return std::stoi(text);
    } catch (...) {
        return ContactDataCollection::kNoRecord;
    }
}

}  // namespace

SendSMSViewController::SendSMSViewController() {
    // The shared store may not exist yet. In that case the address book is taken later, in
    // viewDidLoad.
    const auto store = ContactDataCollection::share();
    if (store) takeAddressBook(store->addressBook());
}

SendSMSViewController::~SendSMSViewController() {
    // Both are set only after takeAddressBook registered, so this removes exactly the callback
    // that captured this.
    if (addressBook_ && changeCallback_) addressBook_->unregisterExternalChangeCallback(*changeCallback_);
}

std::shared_ptr<SendSMSViewController> SendSMSViewController::presentFrom(ViewController& opener) {
    auto picker = std::make_shared<SendSMSViewController>();
    // The picker gets its own navigation controller, so its 取消 and 发送 bar buttons have a bar to
    // appear in.
    auto navigation = std::make_shared<NavigationController>(picker);
    navigation->setTintColor(Color::rgb(58, 58, 58));
    opener.presentViewController(navigation, true);
    // The caller receives the picker itself, not the navigation wrapper that was presented.
    return picker;
}

void SendSMSViewController::takeAddressBook(std::shared_ptr<platform::AddressBook> book) {
    // Ignores a null book and any second book, so the callback is registered at most once and
    // matches the single unregister in the destructor.
    if (!book || addressBook_) return;
    addressBook_ = std::move(book);
    // Only the table is redrawn: the listed people stay as they were when the view loaded.
    changeCallback_ = addressBook_->registerExternalChangeCallback([this] {
        if (isViewLoaded()) reloadTable();
    });
}

// ---------------------------------------------------------------------------------------------
// Building the view

void SendSMSViewController::viewDidLoad() {
    setTitle(kTitle);
    bIsSearch_ = false;
    navigationItem().setLeftBarButtonItem(
        std::make_shared<BarButtonItem>("取消", BarButtonItemStyle::Plain, [this] { actCancel(); }));
    navigationItem().setRightBarButtonItem(
        std::make_shared<BarButtonItem>("发送", BarButtonItemStyle::Plain, [this] { actSendSms(); }));
    selectionOrder_.clear();

    cdc_ = ContactDataCollection::share();
    // Creates the shared store if the constructor found none, so cdc_ is non-null from here on.
    if (!cdc_) cdc_ = ContactDataCollection::init();
    na_ = cdc_->na();
    nma_ = cdc_->nma();
    personIDNma_ = cdc_->personIDNma();
    // The store may have had no address book when the picker was made.
    takeAddressBook(cdc_->addressBook());
    bSelectAll_ = false;
    // The order matters. buildPersonArray needs na_, nma_ and addressBook_ set above. The empty
    // search then builds the unfiltered sections, including the select-all row.
    buildPersonArray();
    getSearchPersonArray("");

    // shared_from_this requires this controller to be owned by a shared_ptr, as presentFrom
    // arranges.
    auto self = std::static_pointer_cast<SendSMSViewController>(shared_from_this());
    usb_ = new SearchBar(Rect{0, 0, 320, 44});
    usb_->setObjectName("sms.search");
    usb_->setDelegate(self);
    usb_->setShowsCancelButton(false);
    usb_->setPlaceholder(kSearchPlaceholder);
    usb_->setTintColor(Color::rgb(207, 208, 208));
    usb_->setBorder(0, Color::clearColor());

    const double h = view()->frame().size.height;
    tabViewTeskList_ = view()->makeSubview<TableView>(Rect{0, 0, 320, h - kBottomBarHeight}, TableViewStyle::Plain);
    tabViewTeskList_->setObjectName("sms.table");
    tabViewTeskList_->setSeparatorColor(Color::rgb(194, 194, 194));
    tabViewTeskList_->setBackgroundColor(Color::whiteColor());
    // The search bar is the table header, not a section, so it scrolls with the rows.
    tabViewTeskList_->setTableHeaderView(usb_);
    tabViewTeskList_->setRowHeight(kRowHeight);
    tabViewTeskList_->setDelegate(self);
    tabViewTeskList_->setDataSource(self);

    sendButton_ = view()->makeSubview<Button>(Rect{0, h - kBottomBarHeight, 320, kSendButtonHeight});
    sendButton_->setObjectName("sms.send");
    sendButton_->setTitle(kSendTitle);
    sendButton_->setTitleColor(Color::whiteColor());
    sendButton_->setTitleFont(Font::boldSystemFontOfSize(16));
    sendButton_->setBackgroundImage(Image::named("invit_btn_nor.png"));
    sendButton_->setBackgroundImage(Image::named("invit_btn_press.png"), StateHighlighted);
    sendButton_->addTarget(TouchUpInside, [this](Control&) { actSendSms(); });
}

void SendSMSViewController::buildPersonArray() {
    personArray_.clear();
    if (!addressBook_) return;
    // Letters are walked in na_ order. Names and ids are paired by position, and a letter missing
    // from either map is skipped.
    for (const std::string& letter : na_) {
        const auto names = nma_.find(letter);
        const auto ids = personIDNma_.find(letter);
        if (names == nma_.end() || ids == personIDNma_.end()) continue;
        // Stops at the shorter of the two lists, so mismatched lengths drop the extra entries
        // instead of reading past the end.
        for (std::size_t i = 0; i < ids->second.size() && i < names->second.size(); ++i) {
            auto person = addressBook_->personWithId(toRecordId(ids->second[i]));
            if (!person) continue;
            auto node = std::make_shared<PersonRowNode>();
            for (const auto& phone : person->phones) {
                // Each kept number gets an empty range alongside it, so searchPhonesRangeArray and
                // phonesArray stay index-aligned.
                std::string number = PublicFunc::DealWithPhoneNumber(sendSMSWithoutBlanks(phone.value));
                if (number.empty()) continue;
                node->phonesArray.push_back(std::move(number));
                node->searchPhonesRangeArray.push_back({});
            }
            // People left with no usable number are dropped, so phonesArray.front() exists for
            // every listed node.
            if (node->phonesArray.empty()) continue;
            node->personName = names->second[i];
            node->setPersonRef(std::move(person));
            node->indexName = letter;
            personArray_.push_back(std::move(node));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Sections, selection and the title

void SendSMSViewController::getSearchPersonArray(const std::string& searchText) {
    searchPersonArray_.clear();
    bIsSearch_ = !searchText.empty();
    if (!bIsSearch_) {
        // The select-all node is created once and reused, so its identity is stable across
        // searches. Its tick is copied from bSelectAll_ on each rebuild.
        if (!selectAllNode_) {
            selectAllNode_ = std::make_shared<PersonRowNode>();
            selectAllNode_->personName = kSelectAllName;
            selectAllNode_->isSelectAllRow = true;
        }
        selectAllNode_->isSelect = bSelectAll_;
        // The select-all row gets a section with an empty indexName, which is always first when
        // not searching. sectionIndexTitles leaves it out for that reason.
        searchPersonArray_.push_back(PersonSectionNode{{}, {selectAllNode_}});
    }
    for (const std::string& letter : na_) {
        PersonSectionNode section{letter, {}};
        for (const auto& node : personArray_) {
            if (node->indexName != letter) continue;
            // Clears the previous search's highlights on every rebuild, including the empty
            // search.
            std::fill(node->searchPhonesRangeArray.begin(), node->searchPhonesRangeArray.end(), CustomRange{});
            if (bIsSearch_) {
                // Only the first number is searched.
                const auto found = node->phonesArray.front().find(searchText);
                if (found == std::string::npos) continue;
                // The offset is in bytes; the cell converts it. For example, searching "138" in
                // "13800001111" gives {0, 3}.
                node->searchPhonesRangeArray.front() = {static_cast<int>(found), static_cast<int>(searchText.size())};
            }
            section.children.push_back(node);
        }
        // Letters with no matching person produce no section, so section indexes shift with the
        // search text.
        if (!section.children.empty()) searchPersonArray_.push_back(std::move(section));
    }
}

std::vector<std::string> SendSMSViewController::selectArray() const {
    // Kept per person, not per number: deselecting one of two people who share a number must not
    // take it from the other, and the number is sent (and counted) once.
    std::vector<std::string> numbers;
    // Selection order is kept, and repeated numbers are dropped. For example, if A and B share a
    // number and both are ticked, the result is that one number and the count is 1.
    for (const auto& node : selectionOrder_) {
        const std::string& number = node->phonesArray.front();
        if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) numbers.push_back(number);
    }
    return numbers;
}

void SendSMSViewController::setAllSelected(bool selected) {
    // Selecting all rebuilds the order in personArray_ order. Deselecting all leaves it empty.
    selectionOrder_.clear();
    for (const auto& node : personArray_) {
        node->isSelect = selected;
        if (selected) selectionOrder_.push_back(node);
    }
    bSelectAll_ = selected;
    if (selectAllNode_) selectAllNode_->isSelect = selected;
}

void SendSMSViewController::selectRow(PersonRowNode& node) {
    const bool selected = !node.isSelect;
    if (node.isSelectAllRow) {
        setAllSelected(selected);
    } else {
        node.isSelect = selected;
        // Finds the owning shared_ptr so selectionOrder_ holds the same node. Erasing first means
        // a re-ticked person moves to the end.
        auto self = std::find_if(personArray_.begin(), personArray_.end(),
                                 [&](const auto& each) { return each.get() == &node; });
        if (self != personArray_.end()) {
            std::erase(selectionOrder_, *self);
            if (selected) selectionOrder_.push_back(*self);
        }
        // The select-all tick follows whether every person is ticked. An empty list never counts
        // as all selected.
        bSelectAll_ = !personArray_.empty() &&
                      std::all_of(personArray_.begin(), personArray_.end(), [](const auto& each) { return each->isSelect; });
        if (selectAllNode_) selectAllNode_->isSelect = bSelectAll_;
    }
    reloadTable();
    selectCountTitle();
}

void SendSMSViewController::selectCountTitle() {
    const std::size_t count = selectArray().size();
    // For example, three distinct numbers give kSendTitle followed by "(3)", and zero gives the
    // bare title.
    sendButton_->setTitle(count == 0 ? std::string(kSendTitle) : std::string(kSendTitle) + "(" + std::to_string(count) + ")");
}

void SendSMSViewController::reloadTable() {
    if (tabViewTeskList_) tabViewTeskList_->reloadData();
}

// ---------------------------------------------------------------------------------------------
// Sending and closing

void SendSMSViewController::actCancel() { dismissViewController(true); }

void SendSMSViewController::actSendSms() {
    // On a device that cannot send text, a message box is shown and no composer is opened.
    if (!platform::MessageComposeViewController::canSendText()) {
        PublicFunc::ShowMessageBox(1, "", platform::localized("device_cannot_sendmsg"), platform::localized("me_know"));
        return;
    }
    // Raised before presenting, so viewDidAppear can tell the return from the composer apart from
    // the first appearance.
    isShowMessageView_ = true;
    auto composer = std::make_shared<platform::MessageComposeViewController>();
    composer->setMessageComposeDelegate(std::static_pointer_cast<SendSMSViewController>(shared_from_this()));
    composer->setBody(PublicFunc::getInvitedMessage());
    composer->setRecipients(selectArray());
    composer->setTintColor(Color::rgb(58, 58, 58));
    presentViewController(composer, true);
}

void SendSMSViewController::messageComposeViewControllerDidFinish(platform::MessageComposeViewController& controller,
                                                                  platform::MessageComposeResult result) {
    if (result == platform::MessageComposeResult::Sent)
        PublicFunc::ShowMessageBox(1, "", platform::localized("send_msg_success"), platform::localized("hao"));
    // The composer is dismissed whatever the result. Only Sent shows the success box.
    controller.dismissViewController(true);
}

void SendSMSViewController::viewDidAppear(bool) {
    if (!isShowMessageView_) return;
    // Back from the composer, whatever it did: the picker closes with it.
    isShowMessageView_ = false;
    // Dismissed without animation, because the picker is already going away behind the composer's
    // dismissal.
    dismissViewController(false);
}

// ---------------------------------------------------------------------------------------------
// Table

int SendSMSViewController::numberOfSections(TableView&) { return static_cast<int>(searchPersonArray_.size()); }

int SendSMSViewController::numberOfRowsInSection(TableView&, int section) {
    // An out-of-range section gets zero rows rather than an index fault.
    if (section < 0 || section >= static_cast<int>(searchPersonArray_.size())) return 0;
    return static_cast<int>(searchPersonArray_[section].children.size());
}

TableViewCell* SendSMSViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    // Reused rows are cast back to SendSMSCell. A failed cast or an empty queue makes a new cell.
    auto* cell = dynamic_cast<SendSMSCell*>(tableView.dequeueReusableCellWithIdentifier(SendSMSCell::kReuseIdentifier));
    if (!cell) cell = tableView.makeCell<SendSMSCell>();
    cell->setTableViewCell(*searchPersonArray_[indexPath.section].children[indexPath.row]);
    return cell;
}

std::string SendSMSViewController::titleForHeaderInSection(TableView&, int section) {
    return searchPersonArray_[section].indexName;
}

View* SendSMSViewController::viewForHeaderInSection(TableView&, int section) {
    auto* header = new View(Rect{10, 10, 100, 30});
    header->setBackgroundColor(Color::rgb(227, 227, 227));
    auto* letter = header->makeSubview<Label>(Rect{10, 0, 20, 20}, searchPersonArray_[section].indexName);
    letter->setBackgroundColor(Color::clearColor());
    letter->setTextColor(Color::rgb(74, 178, 231));
    return header;
}

std::vector<std::string> SendSMSViewController::sectionIndexTitles(TableView&) {
    // No index strip is shown while searching, because the select-all section is absent then.
    if (bIsSearch_) return {};
    // Entry 0 of the index strip stands for the search bar. The letters follow in section order.
    std::vector<std::string> titles{kTableViewIndexSearch};
    for (const auto& section : searchPersonArray_)
        if (!section.indexName.empty()) titles.push_back(section.indexName);
    return titles;
}

int SendSMSViewController::sectionForSectionIndexTitle(TableView& tableView, const std::string&, int index) {
    // Touching entry 0 scrolls the search bar into view and returns -1, so the table does not jump
    // to a section.
    if (index == 0) {
        tableView.scrollRectToVisible(usb_->frame(), false);
        return -1;
    }
    // The index is used directly as the section. Section 0 is the untitled select-all section, so
    // title 1 (the first letter) lands on section 1, the first letter section.
    return index;
}

void SendSMSViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    // Clears the table highlight at once, because the check image shows the selection.
    tableView.deselectRowAtIndexPath(indexPath, false);
    selectRow(*searchPersonArray_[indexPath.section].children[indexPath.row]);
}

void SendSMSViewController::scrollViewWillBeginDragging(ScrollView&) {
    // Starting a drag dismisses the search keyboard.
    if (usb_ && usb_->isFirstResponder()) usb_->resignFirstResponder();
}

void SendSMSViewController::textDidChange(SearchBar&, const std::string& searchText) {
    // Each keystroke rebuilds the sections. Ticks survive because they live on the shared nodes.
    getSearchPersonArray(searchText);
    reloadTable();
}
