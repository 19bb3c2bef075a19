/*
 * Builds the call log row's subviews once and tags each one, so it can be found again for each
 * record. The constructor lays out the mark image and four labels. setLabelText looks each label
 * up by its tag and fills it from a CallListNode. drawContent paints the cell first and then draws
 * a one-pixel white line at y 49 across the 320 width.
 */
#include "dial/calllog/MyCallListTableViewCell.h"

#include "LogicLayer/source/CommonFunc.h"
#include "dial/calllog/CallListDataModel.h"
#include "platform/ui/ImageView.h"
#include "dial/calllog/CallLogLabel.h"

#include <QPainter>

using namespace platform::ui;

namespace {

// Every label is made by addCallLogLabel and then tagged, so setLabelText can find it later with
// viewWithTag.
Label* makeLabel(View& content, int tag, const Rect& frame, const Font& font, const Color& color,
                 TextAlignment alignment) {
    Label* label = addCallLogLabel(content, frame, font, color, alignment);
    label->setTag(tag);
    return label;
}

}  // namespace

MyCallListTableViewCell::MyCallListTableViewCell(TableViewCellStyle style, const std::string& reuseIdentifier)
    : TableViewCell(style, reuseIdentifier) {
    View& content = *contentView();
    auto* mark = content.makeSubview<ImageView>(Rect{10, 15, 20, 20}, Image::named("record_go_hb.png"));
    mark->setTag(kTagMark);
    // The name and number stack at x 40 and are left-aligned; the date and location stack at x 180
    // and are right-aligned, ending at x 275.
    auto* name = makeLabel(content, kTagName, {40, 5, 140, 20}, Font::boldSystemFontOfSize(16),
                           Color::blackColor(), TextAlignment::Left);
    name->setLineBreakMode(LineBreakMode::TailTruncation);
    makeLabel(content, kTagNumber, {40, 24, 140, 20}, Font::systemFontOfSize(12), Color::darkGrayColor(),
              TextAlignment::Left);
    makeLabel(content, kTagDate, {180, 5, 95, 20}, Font::systemFontOfSize(13), Color::blackColor(),
              TextAlignment::Right);
    auto* location = makeLabel(content, kTagLocation, {180, 24, 95, 20}, Font::systemFontOfSize(11),
                               Color::darkGrayColor(), TextAlignment::Right);
    location->setAdjustsFontSizeToFitWidth(true);
}

void MyCallListTableViewCell::setLabelText(const std::string& name, const CallListNode& node) {
    View& content = *contentView();
    auto text = [&](int tag, const std::string& value) {
        // A tag that finds no view, or finds a view that is not a Label, is skipped without any
        // error.
        if (auto* label = dynamic_cast<Label*>(content.viewWithTag(tag))) label->setText(value);
    };
    text(kTagName, callListNameLine(name, node.recordCount()));
    text(kTagNumber, node.personPhoneNum);
    // An empty interval blanks the date label, so a reused row does not keep an older record's
    // date.
    text(kTagDate, CommonFunc::intervalSinceNow(node.latestCallDate).value_or(""));
    text(kTagLocation, node.personPhoneAttribution);
}

void MyCallListTableViewCell::drawContent(QPainter& painter) {
    // The base class paints first, so the separator line lands on top of the cell's content.
    TableViewCell::drawContent(painter);
    painter.setPen(QPen(Color::whiteColor().toQColor(), 1));
    painter.drawLine(QPointF(0, 49), QPointF(320, 49));
}
