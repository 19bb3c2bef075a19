/*
 * Drives the call log tab: it rebuilds CallListNode rows from the user's call store, shows them in
 * a plain table, and routes taps to a direct call, the detail screen, row deletion or clearing the
 * whole log. viewDidLoad builds the table and subscribes to the store's and the contact
 * collection's reload notifications. viewWillAppear and the store notification go through
 * callListReloadData, which rebuilds callArray_ before reloading the table, while the contact
 * notification only reloads. Handlers and bar buttons hold the screen weakly, and the screen
 * registers itself with the table through shared_from_this, so a shared_ptr must own it before
 * viewDidLoad.
 */
#include "dial/calllog/CallListViewContoller.h"

#include "Common/ContactDataCollection.h"
#include "Common/PublicFunc.h"
#include "LogicLayer/source/DB_CallContacts.h"
#include "dial/call/CallWrapper.h"
#include "dial/calllog/CallListDetailViewController.h"
#include "dial/calllog/MyCallListTableViewCell.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "screens/SheetHost.h"
#include "screens/TabBadges.h"

using namespace platform::ui;

namespace {

// The same identifier is used to dequeue and to make cells, and a dequeued cell of another type
// fails the dynamic_cast, so every row ends up with a MyCallListTableViewCell.
constexpr char kCellIdentifier[] = "Cell";
const Color kSeparatorColor = Color::rgb(194, 194, 194);
const Color kBackgroundColor = Color::rgb(237, 237, 237);


}  // namespace

CallListViewContoller::CallListViewContoller(SheetHost* sheets, TabBadges* badges, ContactScreens* contacts)
    : sheets_(sheets), badges_(badges), contacts_(contacts) {}

void CallListViewContoller::viewDidLoad() {
    // The handlers keep only a weak reference, so a subscription never keeps the screen alive, and
    // a notification that arrives after the screen is gone does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // onMain turns a member function into a notification handler. The handler ignores the
    // notification's name and value and runs the action on the screen if the screen still exists.
    auto onMain = [weak](void (CallListViewContoller::*action)()) {
        return [weak, action](const std::string&, const platform::Value&) {
            if (auto self = std::static_pointer_cast<CallListViewContoller>(weak.lock())) ((*self).*action)();
        };
    };
    auto& center = platform::NotificationCenter::defaultCenter();
    callListObserver_ = platform::ScopedObserver(center, DB_CallContacts::kReloadNotification,
                                                 onMain(&CallListViewContoller::callListReloadData));
    contactObserver_ = platform::ScopedObserver(center, ContactDataCollection::kReloadNotification,
                                                onMain(&CallListViewContoller::reloadContactData));

    const double tableHeight = Screen::main().isTall() ? 456 : 368;
    tableView_ = view()->makeSubview<TableView>(Rect{0, 0, 320, tableHeight}, TableViewStyle::Plain);
    tableView_->setObjectName("calllog.table");
    tableView_->setSeparatorColor(kSeparatorColor);
    tableView_->setBackgroundColor(kBackgroundColor);
    tableView_->setScrollsToTop(true);
    tableView_->setRowHeight(kRowHeight);
    auto self = std::static_pointer_cast<CallListViewContoller>(shared_from_this());
    tableView_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    tableView_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));

    // The clear button also captures the weak reference. A tap only opens the confirmation sheet
    // in clearAllCallList; it does not clear anything itself.
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("清除", BarButtonItemStyle::Bordered, [weak] {
        if (auto screen = std::static_pointer_cast<CallListViewContoller>(weak.lock())) screen->clearAllCallList();
    }));
    setEditButton();
}

// The left button is replaced on each call because its title is fixed when it is made: "完成" while
// the table is editing, and "编辑" otherwise or before the table exists.
void CallListViewContoller::setEditButton() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    const bool editing = tableView_ && tableView_->isEditing();
    navigationItem().setLeftBarButtonItem(
        std::make_shared<BarButtonItem>(editing ? "完成" : "编辑", BarButtonItemStyle::Bordered, [weak] {
            if (auto screen = std::static_pointer_cast<CallListViewContoller>(weak.lock())) screen->EditAction();
        }));
}

// The rows are rebuilt from the store each time the tab is about to show, so they are current even
// if no notification arrived.
void CallListViewContoller::viewWillAppear(bool) {
    setHiddenNavigation(true);
    setTitle("通话记录");
    callListReloadData();
}

void CallListViewContoller::viewDidAppear(bool) { setHiddenNavigation(true); }

void CallListViewContoller::setHiddenNavigation(bool hidden) {
    // Without a SheetHost this does nothing.
    if (sheets_) sheets_->setHiddenNavigation(hidden);
}

void CallListViewContoller::rebuildCallList() {
    // A log that cannot be opened or read shows an empty list.
    DB_CallContacts store(PublicFunc::GetUserPath());
    const auto records = store.getCallContact().value_or(std::vector<CallRecord>{});
    // The whole model is replaced. A detail screen already open keeps its own shared node, so it
    // still shows the data it had.
    callArray_ = buildCallListDataModel(records, recordIDOfNumber);
}

void CallListViewContoller::callListReloadData() {
    rebuildCallList();
    // Before viewDidLoad there is no table; the model is rebuilt anyway and is shown once the
    // table exists.
    if (tableView_) tableView_->reloadData();
}

void CallListViewContoller::reloadContactData() {
    // The grouping is left as it is. On reload the cells ask getCalledName again, so only names
    // that changed in the contacts show differently.
    if (tableView_) tableView_->reloadData();
}

void CallListViewContoller::EditAction() {
    platform::AnalyticsKit::shared().event("ClickEditOnTongHuaJL");
    // The table's state flips first, so setEditButton reads the new state and shows the matching
    // title.
    tableView_->setEditing(!tableView_->isEditing(), true);
    setEditButton();
}

void CallListViewContoller::clearAllCallList() {
    platform::AnalyticsKit::shared().event("ClickCleanOnTongHuaJL");
    // Only index 0, "清除最近所有通话", acts in clickedButtonAtIndex; any other index returns with nothing
    // changed.
    auto* sheet = new ActionSheet("", std::dynamic_pointer_cast<ActionSheetDelegate>(shared_from_this()), "取消",
                                  "清除最近所有通话");
    sheet->setActionSheetStyle(ActionSheetStyle::Automatic);
    sheet->showInView(sheets_ ? sheets_->tabShellView() : nullptr);
}

void CallListViewContoller::clickedButtonAtIndex(ActionSheet&, int buttonIndex) {
    if (buttonIndex != 0) return;
    DB_CallContacts store(PublicFunc::GetUserPath());
    store.delAllCallList();
    // Every screen showing the log reads it again, this one included.
    platform::NotificationCenter::defaultCenter().post(DB_CallContacts::kReloadNotification);
    // The badge of tab kCallListTabIndex (1) is set to 0 only after the store has been emptied.
    if (badges_) badges_->setBadgeValue(0, kCallListTabIndex);
}

// --- Rows ----------------------------------------------------------------------------------

const CallListNode* CallListViewContoller::nodeAt(const IndexPath& indexPath) const {
    // A negative row or a row past the model gives null, and every caller then shows or does
    // nothing for that row.
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= callArray_.size()) return nullptr;
    return callArray_[static_cast<std::size_t>(indexPath.row)].get();
}

// There is one section; the row count is the number of groups, whatever section is asked for.
int CallListViewContoller::numberOfRowsInSection(TableView&, int) { return static_cast<int>(callArray_.size()); }

double CallListViewContoller::heightForRowAtIndexPath(TableView&, const IndexPath&) { return kRowHeight; }

bool CallListViewContoller::canEditRowAtIndexPath(TableView&, const IndexPath&) { return true; }

TableViewCell* CallListViewContoller::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    auto* cell = dynamic_cast<MyCallListTableViewCell*>(tableView.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) cell = tableView.makeCell<MyCallListTableViewCell>(TableViewCellStyle::Value1, kCellIdentifier);
    cell->setAccessoryType(TableViewCellAccessoryType::DetailDisclosureButton);
    cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
    // Only rows the model holds are labelled. The name comes from the newest record's number
    // together with the group's person id.
    if (const CallListNode* node = nodeAt(indexPath))
        cell->setLabelText(getCalledName(node->personPhoneNum, node->personId), *node);
    return cell;
}

void CallListViewContoller::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    platform::AnalyticsKit::shared().event("ClickCallListCallOnTongHuaJL");
    tableView.deselectRowAtIndexPath(indexPath, true);
    const CallListNode* node = nodeAt(indexPath);
    if (!node) return;
    const std::string number = node->personPhoneNum;
    const auto store = ContactDataCollection::share();
    // The newest record's number is called. Its record id is looked up again in the contact
    // collection by number instead of being taken from node->personId, and it falls back to
    // kNoPerson when there is no collection.
    const int recordId = store ? store->getRecordID(number) : CallListNode::kNoPerson;
    CallWrapper::share().startToConnect(number, getCalledName(number, recordId), CallWrapper::CallTypeDirect,
                                        recordId);
}

void CallListViewContoller::accessoryButtonTappedForRowWithIndexPath(TableView&, const IndexPath& indexPath) {
    if (indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= callArray_.size()) return;
    const auto& node = callArray_[static_cast<std::size_t>(indexPath.row)];
    // kNoPerson is -9999, so any non-negative personId marks a contact group. Such a group's
    // detail gets that id and kViewTypeContact; any other group gets kNoPerson and
    // kViewTypeNumber.
    const bool withContact = node->personId >= 0;
    // The detail shares the node itself, so later rebuilds of callArray_ do not change what it
    // shows.
    auto detail = std::make_shared<CallListDetailViewController>(
        withContact ? node->personId : CallListNode::kNoPerson, node, CallListDetailViewController::kAddressViewCallLog,
        sheets_, contacts_);
    detail->setViewType(withContact ? CallListDetailViewController::kViewTypeContact
                                    : CallListDetailViewController::kViewTypeNumber);
    // Without a navigation controller the detail is built and then dropped.
    if (NavigationController* navigation = navigationController()) navigation->pushViewController(detail, true);
}

void CallListViewContoller::commitEditingStyle(TableView& tableView, TableViewCellEditingStyle style,
                                               const IndexPath& indexPath) {
    // Only deletion is handled; every other editing style is ignored.
    if (style != TableViewCellEditingStyle::Delete) return;
    const CallListNode* node = nodeAt(indexPath);
    if (!node) return;
    DB_CallContacts store(PublicFunc::GetUserPath());
    // A record that could not be deleted shows again at the next rebuild.
    for (const std::string& rowId : node->allRowIds()) store.delCallContactFromID(rowId);
    // The model loses the row before the table does, so numberOfRowsInSection already reports one
    // row fewer when the table removes it. No reload notification is posted here.
    callArray_.erase(callArray_.begin() + indexPath.row);
    tableView.deleteRowsAtIndexPaths({indexPath}, TableViewRowAnimation::Fade);
}
