/*
 * Builds the two rows of a call record's detail and the strings they show. callRecordDurationText
 * and callRecordCostLine turn a record type and its stored talk time into display text through the
 * call-log helpers, and the two cell makers lay labels out at fixed frames in a new cell. Each
 * call makes a fresh cell with an empty identifier; nothing is dequeued or reused.
 */
#include "contacts/ContactCallRecordCells.h"

#include "dial/calllog/CallRecordTexts.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <cstdio>

using namespace platform::ui;

namespace {

// The clear background lets the cell's own colour show through, such as the cost cell's cream.
Label* addLabel(View* parent, const Rect& frame, const std::string& text, const Font& font) {
    auto* label = parent->makeSubview<Label>(frame, text);
    label->setFont(font);
    label->setBackgroundColor(Color::clearColor());
    return label;
}

}  // namespace

std::string callRecordDurationText(int recordType, std::string_view callTime) {
    // For these two types the call line's second label shows only the location followed by two
    // spaces.
    if (recordType == kCallRecordCallBack || recordType == kCallRecordTelephone) return {};
    return talkTimeText(callTime);
}

CallRecordCostLine callRecordCostLine(int recordType, std::string_view callTime) {
    CallRecordCostLine line{"本次通话为您节省", "0 元"};
    // This check runs before the type checks, so a call-back or telephone record with an empty or
    // "00:00" talk time still shows the default "0 元" saving line.
    if (callTime.empty() || callTime == "00:00") return line;
    if (recordType == kCallRecordCallBack) return {"本次通话是回拨方式", ""};
    if (recordType == kCallRecordTelephone) return {"手机拨打方式费用由运营商收取", ""};
    // Any type other than 2 or direct gets a rate of 0, so its saving is 0 and the default line is
    // kept. For example, 3 charged minutes of a direct call give 0.51, shown as "0.51 元".
    const double perMinute = recordType == 2 ? 0.29 : recordType == kCallRecordDirect ? 0.17 : 0;
    const double saving = chargedMinutes(parseTalkTime(callTime)) * perMinute;
    // Zero charged minutes or a zero rate leaves the default "0 元".
    if (saving <= 0) return line;
    char text[64];
    std::snprintf(text, sizeof text, "%0.2f 元", saving);
    line.right = text;
    return line;
}

// The row height comes from the table's delegate; the frames assume a 44-point row and a 320-point
// width.
TableViewCell* makeCallRecordLineCell(TableView& tableView, const ContactCallRecordValues& record) {
    auto* cell = tableView.makeCell<TableViewCell>(TableViewCellStyle::Default, std::string());
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    View* content = cell->contentView();
    std::string way;
    // Only direct and call-back records get a suffix; any other type shows the bare number.
    if (record.type == kCallRecordDirect) way = "(Tuvo直拨)";
    if (record.type == kCallRecordCallBack) way = "(Tuvo回拨)";
    addLabel(content, Rect{50, 6, 170, 20}, record.telephone + way, Font::boldSystemFontOfSize(12));
    auto* second = addLabel(content, Rect{50, 27, 170, 12},
                            record.attribution + "  " + callRecordDurationText(record.type, record.callTime),
                            Font::systemFontOfSize(10));
    second->setTextColor(Color::darkGrayColor());
    const std::string date = recordDateText(record.createdAt);
    const std::string time = recordTimeText(record.createdAt);
    auto* dateLabel = addLabel(content, Rect{238, 6, 60, 20}, date, Font::systemFontOfSize(14));
    dateLabel->setTextAlignment(TextAlignment::Right);
    auto* timeLabel = addLabel(content, Rect{235, 30, 60, 12}, time, Font::systemFontOfSize(12));
    timeLabel->setTextColor(Color::darkGrayColor());
    timeLabel->setTextAlignment(TextAlignment::Right);
    // The call-back icon appears for the same two types that get a suffix.
    if (record.type == kCallRecordCallBack || record.type == kCallRecordDirect)
        content->makeSubview<ImageView>(Rect{20, 12, 20, 20}, Image::named("record_go_hb.png"));
    return cell;
}

TableViewCell* makeCallRecordCostCell(TableView& tableView, const ContactCallRecordValues& record) {
    auto* cell = tableView.makeCell<TableViewCell>(TableViewCellStyle::Default, std::string());
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(Color::rgb(255, 250, 238));
    const CallRecordCostLine line = callRecordCostLine(record.type, record.callTime);
    addLabel(cell->contentView(), Rect{20, 0, 275, 44}, line.left, Font::systemFontOfSize(14));
    // Notes have no right text, so only their left label is added, spanning nearly the full width.
    if (!line.right.empty()) {
        auto* right = addLabel(cell->contentView(), Rect{138, 0, 150, 44}, line.right, Font::systemFontOfSize(14));
        right->setTextAlignment(TextAlignment::Right);
    }
    return cell;
}
