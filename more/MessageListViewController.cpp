/*
 * Shows the system announcements from the store in a plain table, in the order the store returns
 * them, with an edit toggle for deleting rows. viewDidLoad reads the list once into messagesList_,
 * and every table callback works from that list. Deletions and read marks go to the store first
 * and change the list and the cells only when the store reports success. Selecting a row pushes a
 * detail screen with the text and the short time.
 */
#include "more/MessageListViewController.h"

#include "LogicLayer/source/LocalTimeStamp.h"
#include "more/MessageDetailViewController.h"
#include "more/MessageListTabViewCell.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"

#include <ctime>

using namespace platform::ui;

namespace {

// Seconds of today up to the current minute, in the device's zone.
long secondsOfTodaySoFar(platform::Clock::WallTime now) {
    // Seconds are dropped: at 09:30:45 the result is 9*3600 + 30*60 = 34200.
    const std::time_t stamp = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&stamp, &local);
    return local.tm_hour * 3600L + local.tm_min * 60L;
}

}  // namespace

MessageListViewController::MessageListViewController(DB_SystemMessage& store) : store_(store) {}

// Shows hour and minute when the message is newer than the time elapsed today, and month and day
// otherwise. Example at 09:30: a message from 08:00 today is 5400 seconds old, under 34200, so it
// shows 08:00. One from 23:00 yesterday is 37800 seconds old, so it shows its month and day. A
// time that cannot be parsed gives an empty string.
std::string MessageListViewController::intervalSinceNow(const std::string& time, platform::Clock::WallTime now) {
    const auto moment = parseLocalTimeStamp(time);
    if (!moment) return {};
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - *moment).count();
    return formatLocalTime(*moment, elapsed < secondsOfTodaySoFar(now) ? "%H:%M" : "%m-%d");
}

// The two-argument form takes now as a parameter; this one reads it from the shared clock.
std::string MessageListViewController::intervalSinceNow(const std::string& time) const {
    return intervalSinceNow(time, platform::Clock::shared()->wallNow());
}

void MessageListViewController::viewDidLoad() {
    setTitle("系统公告");
    setEditButton("编辑");
    // Below the last row the list is blank paper, not the window's black.
    view()->setBackgroundColor(Color::whiteColor());

    table_ = view()->makeSubview<TableView>(Rect{0, 0, 320, Screen::main().isTall() ? 568.0 : 480.0},
                                            TableViewStyle::Plain);
    table_->setSeparatorColor(Color::rgb(194, 194, 194));
    table_->setBackgroundColor(Color::clearColor());
    table_->setRowHeight(kRowHeight);
    auto self = std::static_pointer_cast<MessageListViewController>(shared_from_this());
    table_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    table_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));

    // A store that cannot be read shows as an empty list.
    messagesList_ = store_.getAllData().value_or(std::vector<SystemMessageRecord>{});
    // The notice is checked only at load, so deleting the last row later does not add it.
    if (messagesList_.empty()) showEmptyNotice();
}

void MessageListViewController::showEmptyNotice() {
    auto* notice = view()->makeSubview<Label>(Rect{20, 128, 280, 50}, "暂无系统公告");
    notice->setTextAlignment(TextAlignment::Center);
    notice->setNumberOfLines(0);
    notice->setBackgroundColor(Color::clearColor());
    notice->setFont(Font::boldSystemFontOfSize(17));
    notice->setTextColor(Color::rgb(76, 86, 108));
    notice->setShadow(Color::whiteColor(), Point{0, 1});
}

// Replaces the right bar item each time because its title is fixed when the item is made;
// EditAction passes 完成 or 编辑 to match the new table mode.
void MessageListViewController::setEditButton(const std::string& title) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(title, BarButtonItemStyle::Plain, [weak] {
        if (auto self = std::static_pointer_cast<MessageListViewController>(weak.lock())) self->EditAction();
    }));
}

void MessageListViewController::EditAction() {
    const bool editing = !table_->isEditing();
    table_->setEditing(editing, true);
    setEditButton(editing ? "完成" : "编辑");
}

// --- Rows --------------------------------------------------------------------------------

int MessageListViewController::numberOfRowsInSection(TableView&, int) {
    return static_cast<int>(messagesList_.size());
}

double MessageListViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) { return kRowHeight; }

TableViewCell* MessageListViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    // Cells are reused by identifier. The accessory is set only when a cell is created, and
    // customTableViewCell resets every part, so a reused cell shows only its new row.
    auto* cell = static_cast<MessageListTabViewCell*>(tableView.dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell) {
        cell = tableView.makeCell<MessageListTabViewCell>(TableViewCellStyle::Default, kCellIdentifier);
        cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    }
    const SystemMessageRecord& message = messagesList_.at(static_cast<std::size_t>(indexPath.row));
    cell->customTableViewCell(message.msg_title, intervalSinceNow(message.msg_time), message.msg_IsRead);
    return cell;
}

bool MessageListViewController::canEditRowAtIndexPath(TableView&, const IndexPath&) { return true; }

void MessageListViewController::commitEditingStyle(TableView& tableView, TableViewCellEditingStyle style,
                                                   const IndexPath& indexPath) {
    if (style != TableViewCellEditingStyle::Delete) return;
    const auto row = static_cast<std::size_t>(indexPath.row);
    // A message the store keeps stays on screen too.
    if (row >= messagesList_.size() || !store_.deleteData(messagesList_[row].msg_id)) return;
    // The entry is erased before the table removes the row, so the row count the table asks for
    // next already matches.
    messagesList_.erase(messagesList_.begin() + static_cast<std::ptrdiff_t>(row));
    tableView.deleteRowsAtIndexPaths({indexPath}, TableViewRowAnimation::Fade);
}

void MessageListViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    // A reference into the list, so the read flag below is changed in place.
    SystemMessageRecord& message = messagesList_.at(static_cast<std::size_t>(indexPath.row));
    auto detail = std::make_shared<MessageDetailViewController>();
    detail->setMessageDetail(message.msg_text);
    detail->setTime(intervalSinceNow(message.msg_time));
    if (NavigationController* navigation = navigationController()) navigation->pushViewController(detail, true);

    // The mark goes only once the store keeps the message read; otherwise the list would show
    // it read now and unread again at the next visit.
    if (message.msg_IsRead == "NO" && store_.updateData(message.msg_id)) {
        message.msg_IsRead = "YES";
        // Only a visible cell is updated here; a row off screen takes the read look from
        // msg_IsRead when it is next filled.
        if (auto* cell = dynamic_cast<MessageListTabViewCell*>(tableView.cellForRowAtIndexPath(indexPath))) {
            cell->showAsRead();
        }
    }
}
