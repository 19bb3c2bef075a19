/*
 * Shows three call-mode rows and keeps the chosen row's index as text under the local key
 * "callType". The cells read that key to place their checkmark. A missing key is seeded as "0"
 * while cells are built, so the first row starts checked. A stored text that does not parse as a
 * whole number checks no row until one is tapped. Selecting a row writes the new index, checks the
 * tapped cell and clears the cell of the previously stored index.
 */
#include "more/CallSetUpViewController.h"

#include "LogicLayer/source/CommonFunc.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <algorithm>
#include <charconv>
#include <optional>

using namespace platform::ui;

namespace {

// Shared by the cells and the selection handler; the value is the row index written as decimal
// text.
constexpr char kCallTypeKey[] = "callType";

struct CallModeRow {
    const char* title;
    const char* detail;
};
// Indexed directly by row, so this order is the stored value (0 smart, 1 direct, 2 call-back);
// numberOfRowsInSection answers 3 to match.
constexpr CallModeRow kRows[] = {
    {"智能拨打", "WiFi下，智能用直拨呼叫，非WiFi状态下将自动转成回拨"},
    {"默认直拨", "国内资费0.10元/分钟"},
    {"默认回拨", "国内资费0.15元/分钟"},
};

// The stored mode as a number; a text that is no number checks no row.
std::optional<int> storedCallType() {
    const std::string text = CommonFunc::GetLocalDataString(kCallTypeKey).value_or("0");
    int value = 0;
    // The whole text must parse: "1" gives 1, while "1x" leaves end short of the text's end and
    // gives no value.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

void CallSetUpViewController::viewDidLoad() {
    setTitle("拨打设置");
    view()->setBackgroundColor(Color::white(237.0 / 255));
    tableView_ = view()->makeSubview<TableView>(Rect{0, 0, 320, Screen::main().isTall() ? 568.0 : 480.0},
                                                TableViewStyle::Grouped);
    tableView_->setObjectName("callSetUp.table");
    tableView_->setSeparatorColor(Color::white(194.0 / 255));
    tableView_->setBackgroundColor(Color::clearColor());
    tableView_->setBackgroundView(nullptr);
    tableView_->setScrollEnabled(false);
    // shared_from_this needs the controller to be held by a std::shared_ptr before viewDidLoad
    // runs.
    auto self = std::static_pointer_cast<CallSetUpViewController>(shared_from_this());
    tableView_->setDelegate(std::static_pointer_cast<TableViewDelegate>(self));
    tableView_->setDataSource(std::static_pointer_cast<TableViewDataSource>(self));

    // Sits at a fixed y of 220, below the three 65-point rows; zero lines lets the note wrap over
    // as many lines as it needs.
    auto* note = view()->makeSubview<Label>(
        Rect{16, 220, 288, 70},
        "温馨提示：\n非Wifi状态下直拨消耗流量约4K/秒，建议您选择智能拨打，根据网络环境为您选择最佳拨打方式。");
    note->setTextColor(Color::grayColor());
    note->setTextAlignment(TextAlignment::Left);
    note->setNumberOfLines(0);
    note->setFont(Font::systemFontOfSize(14));
    note->setBackgroundColor(Color::clearColor());
}

TableViewCell* CallSetUpViewController::cellForRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    const CallModeRow& row = kRows[indexPath.row];
    auto* cell = tableView.makeCell<TableViewCell>(TableViewCellStyle::Subtitle);
    cell->textLabel()->setText(row.title);
    cell->textLabel()->setFont(Font::boldSystemFontOfSize(17));
    cell->detailTextLabel()->setText(row.detail);
    cell->detailTextLabel()->setFont(Font::systemFontOfSize(13));
    // Only the smart-dialling detail is long enough to need a second line.
    if (indexPath.row == 0) cell->detailTextLabel()->setNumberOfLines(2);
    cell->setBackgroundColor(Color::whiteColor());
    cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);

    // Seeding here means that when nothing is stored, the first row is checked and every later
    // read sees "0".
    if (!CommonFunc::GetLocalDataString(kCallTypeKey)) CommonFunc::SetLocalDataString(std::string("0"), kCallTypeKey);
    // An empty optional never equals a row, so an unreadable stored value checks nothing.
    if (storedCallType() == indexPath.row) cell->setAccessoryType(TableViewCellAccessoryType::Checkmark);
    return cell;
}

void CallSetUpViewController::didSelectRowAtIndexPath(TableView& tableView, const IndexPath& indexPath) {
    tableView.deselectRowAtIndexPath(indexPath, true);
    const std::optional<int> current = storedCallType();
    // Tapping the row that is already checked changes nothing.
    if (current == indexPath.row) return;
    if (TableViewCell* chosen = tableView.cellForRowAtIndexPath(indexPath)) {
        chosen->setAccessoryType(TableViewCellAccessoryType::Checkmark);
    }
    CommonFunc::SetLocalDataString(std::to_string(indexPath.row), kCallTypeKey);
    // The old row is cleared only when the stored value named a real row. Example: with "2"
    // stored, tapping row 0 checks row 0, saves "0" and clears row 2.
    if (current && *current >= 0 && *current < 3) {
        if (TableViewCell* previous = tableView.cellForRowAtIndexPath(IndexPath{0, *current})) {
            previous->setAccessoryType(TableViewCellAccessoryType::None);
        }
    }
}
