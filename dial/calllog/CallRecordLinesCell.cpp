/*
 * Lays out the detail's direct-call or call-back cell as fixed 20-point lines of labels. Each
 * PhoneCallListNode gets a bold header with its number and its list's tag, followed by one line
 * per record. lineCount and rowHeight count the same lines that the constructor places, so the
 * table's row height matches the cell's content. The time and date texts come from
 * CallRecordTexts.
 */
#include "dial/calllog/CallRecordLinesCell.h"

#include "dial/calllog/CallRecordTexts.h"
#include "dial/calllog/CallLogLabel.h"

using namespace platform::ui;

namespace {

// The number's header line starts this far in from the box's left border; each date ends as
// far in from its right one (the grouped rows are 300 points wide).
constexpr double kHeaderX = 20;
constexpr double kRowWidth = 300;
constexpr double kDateWidth = 60;
// This works out to 300 − 20 − 60 = 220.
constexpr double kDateX = kRowWidth - kHeaderX - kDateWidth;

Label* addLine(View& content, const Rect& frame, const std::string& text, const Font& font, const Color& color,
               TextAlignment alignment = TextAlignment::Left) {
    return addCallLogLabel(content, frame, font, color, alignment, text);
}

}  // namespace

int CallRecordLinesCell::lineCount(const std::vector<PhoneCallListNode>& list) {
    int lines = 0;
    // For example, two numbers with 3 calls and 1 call give (1+3) + (1+1) = 6 lines, and rowHeight
    // then gives 6 × 20 + 10 = 130 points.
    for (const PhoneCallListNode& entry : list) lines += 1 + static_cast<int>(entry.recordCount());
    return lines;
}

double CallRecordLinesCell::rowHeight(const std::vector<PhoneCallListNode>& list) {
    return lineCount(list) * kLineHeight + 10;
}

CallRecordLinesCell::CallRecordLinesCell(const std::vector<PhoneCallListNode>& list, bool direct)
    : TableViewCell(TableViewCellStyle::Default) {
    setBackgroundColor(Color::whiteColor());
    setSelectionStyle(TableViewCellSelectionStyle::None);
    View& content = *contentView();
    int line = 0;
    for (const PhoneCallListNode& entry : list) {
        // line keeps counting across all entries, so each header sits just below the previous
        // number's last record.
        const double headerY = kLineHeight * line++;
        addLine(content, {kHeaderX, headerY, 170, 20}, entry.phoneNum + (direct ? "(Tuvo直拨)" : "(Tuvo回拨)"),
                Font::boldSystemFontOfSize(14), Color::blackColor());
        // previousDate starts empty for each number, so each number's first call always shows its
        // date.
        std::string previousDate;
        for (std::size_t i = 0; i < entry.recordCount(); ++i) {
            const double y = kLineHeight * line++;
            const std::string& createdAt = entry.callTimeArray[i];
            addLine(content, {22, y, 60, 20}, recordTimeText(createdAt), Font::systemFontOfSize(12), Color::blackColor());
            // Call-backs get no talk-time label.
            if (direct)
                addLine(content, {80, y, 60, 20}, talkTimeText(entry.talkTimeArray[i]), Font::systemFontOfSize(10),
                        Color::darkGrayColor());
            const std::string date = recordDateText(createdAt);
            if (i == 0 || date != previousDate)
                addLine(content, {kDateX, y, kDateWidth, 20}, date, Font::systemFontOfSize(12), Color::blackColor(),
                        TextAlignment::Right);
            previousDate = date;
        }
    }
}
