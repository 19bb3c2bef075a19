/*
 * Implements one table row. The constructor builds a content view holding an image and one or two
 * labels, placed by cell style; an accessory sits at the right (a custom view, a mark, a detail
 * button or the delete button) and an editing control at the left. The table calls attach with the
 * row's group position and separator settings. selected_, highlighted_ and the fade timer together
 * decide the selected look, which layoutSubviews, drawContent and applyHighlightToContent all
 * read. Touches become taps and left swipes reported through table_, and resetForQueue clears
 * transient state before a cell waits for reuse.
 */
#include "platform/ui/TableViewCell.h"

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace platform::ui {

namespace {

// Margin left of the image, between the image and the text, right of the content, and around the
// mark and custom accessories.
constexpr double kPadding = 10;
// Width of the left strip kept for the editing control; while editing, the content starts this far
// right.
constexpr double kEditingControlWidth = 32;
constexpr double kGroupCornerRadius = 9;
// Fixed caption width in Value2 style; the detail starts 6 points after it.
constexpr double kValue2CaptionWidth = 67;
// Line height of a Subtitle label as a multiple of its point size: 18 points gives ceil(22.5) =
// 23.
constexpr double kSubtitleLineFactor = 1.25;
// A press that travels this far left over a row (and not as far up or down) is a swipe.
constexpr double kSwipeDistance = 30;
// Once a press moves further than this from where it began, it is no longer a tap and the
// highlight goes.
constexpr double kTapSlop = 10;
// The fade runs 0.3 seconds on a 16 ms timer, so about 19 repaints.
constexpr double kDeselectFadeSeconds = 0.3;
constexpr auto kFadeInterval = std::chrono::milliseconds(16);

using Position = TableViewCell::GroupPosition;

// The chevron of a disclosure indicator, or a checkmark; white while the row is selected.
class AccessoryMark : public View {
public:
    explicit AccessoryMark(TableViewCellAccessoryType type) : type_(type) {
        // The mark takes no touches, so presses on it reach the cell.
        setUserInteractionEnabled(false);
    }
    void setType(TableViewCellAccessoryType type) {
        type_ = type;
        update();
    }
    void setHighlighted(bool highlighted) {
        if (highlighted_ == highlighted) return;
        highlighted_ = highlighted;
        update();
    }

protected:
    // Drawn in the mark's own coordinates: the checkmark is a short stroke down and a long one up
    // to the top right, and the chevron points right with its tip at mid-height.
    void drawContent(QPainter& painter) override {
        const double w = frame().width(), h = frame().height();
        QPainterPath path;
        QColor colour;
        if (type_ == TableViewCellAccessoryType::Checkmark) {
            path.moveTo(1.5, h * 0.55);
            path.lineTo(w * 0.4, h - 2);
            path.lineTo(w - 1.5, 2);
            colour = QColor(50, 79, 133);
        } else {
            path.moveTo(2, 2);
            path.lineTo(w - 3, h / 2);
            path.lineTo(2, h - 2);
            colour = QColor(128, 128, 128);
        }
        painter.setPen(QPen(highlighted_ ? QColor(Qt::white) : colour, 3, Qt::SolidLine,
                            Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }

private:
    TableViewCellAccessoryType type_;
    bool highlighted_ = false;
};

// The blue round button with a white chevron, which reports its own taps.
class DetailDisclosureButton : public Control {
protected:
    // The 24-point circle is centred in the control's bounds whatever its frame (layoutAccessory
    // gives it 29 by 31), and both gradient stops darken while the control is pressed.
    void drawContent(QPainter& painter) override {
        const QRectF box(rect());
        const double d = 24;
        const QRectF circle(box.center().x() - d / 2, box.center().y() - d / 2, d, d);
        QLinearGradient fill(circle.topLeft(), circle.bottomLeft());
        fill.setColorAt(0, highlighted() ? QColor(20, 70, 170) : QColor(58, 132, 238));
        fill.setColorAt(1, highlighted() ? QColor(10, 45, 130) : QColor(22, 86, 210));
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(fill);
        // Inset by one point so the 2-point white rim stays inside the circle's box.
        painter.drawEllipse(circle.adjusted(1, 1, -1, -1));
        QPainterPath chevron;
        chevron.moveTo(circle.center().x() - 2.5, circle.center().y() - 5);
        chevron.lineTo(circle.center().x() + 2.5, circle.center().y());
        chevron.lineTo(circle.center().x() - 2.5, circle.center().y() + 5);
        painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(chevron);
    }
};

// The red round control left of an editable row: a minus that turns upright while the row
// asks for its delete confirmation.
class EditingControl : public Control {
public:
    void setUpright(bool upright) {
        upright_ = upright;
        update();
    }

protected:
    void drawContent(QPainter& painter) override {
        const double d = 21;
        const QPointF c(frame().width() / 2, frame().height() / 2);
        const QRectF circle(c.x() - d / 2, c.y() - d / 2, d, d);
        QLinearGradient fill(circle.topLeft(), circle.bottomLeft());
        fill.setColorAt(0, QColor(236, 80, 80));
        fill.setColorAt(1, QColor(200, 20, 20));
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(fill);
        painter.drawEllipse(circle);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        // The same 12-by-3 bar, turned on end while the delete confirmation shows.
        const QRectF bar = upright_ ? QRectF(c.x() - 1.5, c.y() - 6, 3, 12)
                                    : QRectF(c.x() - 6, c.y() - 1.5, 12, 3);
        painter.drawRect(bar);
    }

private:
    bool upright_ = false;
};

// The red "删除" button of a row that asks to be deleted.
class DeleteButton : public Control {
public:
    void setTitle(const std::string& title) {
        title_ = title;
        update();
    }
    const std::string& title() const { return title_; }
    // Text width rounded up plus 12 points each side: a title measuring 28.3 gives 29 + 24 = 53.
    double preferredWidth() const { return std::ceil(font().measure(title_).width) + 24; }
    std::string describe() const override { return View::describe() + " \"" + title_ + "\""; }

protected:
    static Font font() { return Font::boldSystemFontOfSize(14); }
    void drawContent(QPainter& painter) override {
        // A half-point inset puts the 1-point border on pixel centres.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient fill(box.topLeft(), box.bottomLeft());
        fill.setColorAt(0, highlighted() ? QColor(170, 20, 20) : QColor(226, 96, 96));
        fill.setColorAt(0.5, highlighted() ? QColor(150, 10, 10) : QColor(204, 30, 30));
        fill.setColorAt(1, highlighted() ? QColor(140, 0, 0) : QColor(190, 12, 12));
        painter.setPen(QPen(QColor(120, 10, 10), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 5, 5);
        painter.setFont(font().toQFont());
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, QString::fromStdString(title_));
    }

private:
    std::string title_;
};

// The rounded outline of a grouped row: a top row has its upper corners rounded, a bottom
// row its lower ones, a single row all four.
QPainterPath groupShape(const QRectF& r, Position position, double radius) {
    // Middle and None rows get no rounded corners, so the path is a plain rectangle; the outline
    // runs clockwise from the top-left corner.
    const bool top = position == Position::Top || position == Position::Single;
    const bool bottom = position == Position::Bottom || position == Position::Single;
    const double rt = top ? radius : 0;
    const double rb = bottom ? radius : 0;
    QPainterPath path;
    path.moveTo(r.left(), r.top() + rt);
    if (rt > 0) path.arcTo(QRectF(r.left(), r.top(), 2 * rt, 2 * rt), 180, -90);
    path.lineTo(r.right() - rt, r.top());
    if (rt > 0) path.arcTo(QRectF(r.right() - 2 * rt, r.top(), 2 * rt, 2 * rt), 90, -90);
    path.lineTo(r.right(), r.bottom() - rb);
    if (rb > 0) path.arcTo(QRectF(r.right() - 2 * rb, r.bottom() - 2 * rb, 2 * rb, 2 * rb), 0, -90);
    path.lineTo(r.left() + rb, r.bottom());
    if (rb > 0) path.arcTo(QRectF(r.left(), r.bottom() - 2 * rb, 2 * rb, 2 * rb), 270, -90);
    path.closeSubpath();
    return path;
}

// The lines a grouped row draws: its sides, its bottom (the separator to the next row or the
// group's end) and, for the group's first row, its top. Rows below the first leave their top
// to the row above, so no separator is drawn twice.
QPainterPath groupOutline(const QRectF& r, Position position, double radius) {
    if (position == Position::Top || position == Position::Single) {
        return groupShape(r, position, radius);
    }
    QPainterPath path;
    // Starts half a point above the row so the sides meet the line the row above drew at its
    // bottom.
    path.moveTo(r.left(), r.top() - 0.5);
    if (position == Position::Bottom) {
        path.lineTo(r.left(), r.bottom() - radius);
        // The Bottom row's lower corners turn from the left side into the bottom line and up into
        // the right side; its top stays open.
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * radius, 2 * radius, 2 * radius), 180, 90);
        path.lineTo(r.right() - radius, r.bottom());
        path.arcTo(QRectF(r.right() - 2 * radius, r.bottom() - 2 * radius, 2 * radius, 2 * radius),
                   270, 90);
    } else {
        // A Middle row draws its left side, its bottom separator and its right side.
        path.lineTo(r.left(), r.bottom());
        path.lineTo(r.right(), r.bottom());
    }
    path.lineTo(r.right(), r.top() - 0.5);
    return path;
}

// The gradient spans the row's height; the Gray style gets grey stops and every other style the
// blue ones.
void fillSelection(QPainter& painter, const QPainterPath& shape, TableViewCellSelectionStyle style,
                   double height, double opacity) {
    QLinearGradient fill(0, 0, 0, height);
    if (style == TableViewCellSelectionStyle::Gray) {
        fill.setColorAt(0, QColor(217, 217, 217));
        fill.setColorAt(1, QColor(178, 178, 178));
    } else {
        fill.setColorAt(0, QColor(5, 140, 245));
        fill.setColorAt(1, QColor(1, 93, 230));
    }
    const double before = painter.opacity();
    // Scales the painter's opacity by the fade's opacity for this fill only, then restores it so
    // later drawing is unaffected.
    painter.setOpacity(before * opacity);
    painter.fillPath(shape, fill);
    painter.setOpacity(before);
}

}  // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    View::setBackgroundColor(fill_);
    content_ = View::makeSubview<View>();
    imageView_ = content_->makeSubview<ImageView>();
    textLabel_ = content_->makeSubview<Label>();
    textLabel_->setHighlightedTextColor(Color::whiteColor());
    textLabel_->setBackgroundColor(Color::clearColor());
    // Only non-Default styles have a detail label; Default code paths never touch detailLabel_,
    // which stays null.
    if (style_ != TableViewCellStyle::Default) {
        detailLabel_ = content_->makeSubview<Label>();
        detailLabel_->setHighlightedTextColor(Color::whiteColor());
    }
    switch (style_) {
        case TableViewCellStyle::Default:
            textLabel_->setFont(Font::boldSystemFontOfSize(20));
            break;
        case TableViewCellStyle::Subtitle:
            textLabel_->setFont(Font::boldSystemFontOfSize(18));
            detailLabel_->setFont(Font::systemFontOfSize(14));
            detailLabel_->setTextColor(Color::grayColor());
            break;
        case TableViewCellStyle::Value1:
            textLabel_->setFont(Font::boldSystemFontOfSize(17));
            detailLabel_->setFont(Font::systemFontOfSize(17));
            detailLabel_->setTextColor(Color::rgb(56, 84, 135));
            detailLabel_->setTextAlignment(TextAlignment::Right);
            break;
        case TableViewCellStyle::Value2:
            textLabel_->setFont(Font::boldSystemFontOfSize(12));
            textLabel_->setTextColor(Color::rgb(82, 102, 145));
            textLabel_->setTextAlignment(TextAlignment::Right);
            detailLabel_->setFont(Font::boldSystemFontOfSize(15));
            break;
    }
    // Gives the subviews frames at once, before the table places the cell.
    layoutSubviews();
}

// Invalidates the fade timer, whose callback captures this.
TableViewCell::~TableViewCell() { stopFade(); }

void TableViewCell::prepareForReuse() {}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    // Setting the same type again skips the rebuild and relayout.
    if (accessoryType_ == type) return;
    accessoryType_ = type;
    updateAccessory();
    layoutSubviews();
}

void TableViewCell::setAccessoryView(View* view) {
    if (view == accessoryView_) return;
    // The old custom view is taken out of the cell. While a custom view is set, updateAccessory
    // makes no mark or button, so it wins over the type.
    if (accessoryView_) (void)accessoryView_->removeFromSuperview();
    accessoryView_ = view;
    if (view) View::addSubview(view);
    updateAccessory();
    layoutSubviews();
}

void TableViewCell::updateAccessory() {
    // Marks and buttons are made lazily and never destroyed; layoutAccessory hides whichever is
    // not in use.
    const bool mark =
        !accessoryView_ && (accessoryType_ == TableViewCellAccessoryType::DisclosureIndicator ||
                            accessoryType_ == TableViewCellAccessoryType::Checkmark);
    const bool button =
        !accessoryView_ && accessoryType_ == TableViewCellAccessoryType::DetailDisclosureButton;
    if (mark && !accessoryMark_) accessoryMark_ = View::makeSubview<AccessoryMark>(accessoryType_);
    if (accessoryMark_) static_cast<AccessoryMark*>(accessoryMark_)->setType(accessoryType_);
    if (button && !detailButton_) {
        detailButton_ = View::makeSubview<DetailDisclosureButton>();
        detailButton_->setObjectName(QStringLiteral("table.detailDisclosureButton"));
        detailButton_->addTarget(TouchUpInside, [this](Control&) {
            // Taps are passed on only while the cell is attached to a table.
            if (table_) table_->cellAccessoryTapped(this);
        });
    }
}

void TableViewCell::setSelectionStyle(TableViewCellSelectionStyle style) {
    selectionStyle_ = style;
    // Style None takes the selected look away, so the labels are updated at once rather than at
    // the next selection change.
    applyHighlightToContent(showsSelectedLook());
    update();
}

void TableViewCell::setBackgroundView(View* view) {
    if (view == backgroundView_) return;
    if (backgroundView_) (void)backgroundView_->removeFromSuperview();
    backgroundView_ = view;
    if (view) {
        View::addSubview(view);
        // The background view sits behind everything, and in a grouped row it also stops
        // drawContent filling the rounded shape.
        View::sendSubviewToBack(view);
    }
    layoutSubviews();
}

void TableViewCell::setSelectedBackgroundView(View* view) {
    if (view == selectedBackgroundView_) return;
    if (selectedBackgroundView_) (void)selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = view;
    // The selected background sits below the content but above the background view.
    if (view) View::insertSubviewBelow(view, content_);
    layoutSubviews();
}

void TableViewCell::setBackgroundColor(const Color& color) {
    fill_ = color;
    // A grouped row paints its own rounded shape; a plain row is a rectangle.
    View::setBackgroundColor(position_ == GroupPosition::None ? fill_ : Color::clearColor());
    update();
}

bool TableViewCell::showsSelectedLook() const {
    // Either being selected or being highlighted shows the look, unless the selection style is
    // None.
    return selectionStyle_ != TableViewCellSelectionStyle::None && (selected_ || highlighted_);
}

void TableViewCell::setSelected(bool selected, bool animated) {
    // A running fade is not a no-op: the same call still stops it and redraws at full strength.
    if (selected == selected_ && !fadeTimer_) return;
    const bool wasShown = showsSelectedLook() || fadeTimer_;
    stopFade();
    selected_ = selected;
    // Fades only when an animated deselect removes a look that was showing and no highlight keeps
    // it; the labels stay highlighted until the fade ends.
    if (!selected && animated && wasShown && !showsSelectedLook()) {
        // The look fades out; the labels turn back when it is gone.
        const auto start = RunLoop::main().clock()->now();
        selectionOpacity_ = 1;
        fadeTimer_ = RunLoop::main().schedule(
            kFadeInterval,
            [this, start] {
                const double elapsed =
                    std::chrono::duration<double>(RunLoop::main().clock()->now() - start).count();
                // Opacity falls linearly with elapsed time: 0.5 after 0.15 s and 0 at 0.3 s or
                // later, when the timer stops and the labels turn back.
                selectionOpacity_ = std::max(0.0, 1 - elapsed / kDeselectFadeSeconds);
                if (selectionOpacity_ <= 0) {
                    stopFade();
                    applyHighlightToContent(showsSelectedLook());
                    layoutSubviews();
                }
                update();
            },
            kFadeInterval);
        return;
    }
    applyHighlightToContent(showsSelectedLook());
    layoutSubviews();
    update();
}

void TableViewCell::stopFade() {
    if (fadeTimer_) fadeTimer_->invalidate();
    fadeTimer_.reset();
    // Resets opacity so the next selected look draws at full strength.
    selectionOpacity_ = 1;
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    if (highlighted == highlighted_) return;
    // A new press cancels a fade so the look shows fully; the animated flag is ignored.
    if (highlighted) stopFade();
    highlighted_ = highlighted;
    // Unhighlighting while a fade runs leaves the labels highlighted until the fade ends.
    applyHighlightToContent(showsSelectedLook() || fadeTimer_);
    layoutSubviews();
    update();
}

void TableViewCell::applyHighlightToContent(bool highlighted) {
    // As on the phone, the labels and images inside the row (the screen's own too) switch to
    // their highlighted look with the row.
    for (QWidget* widget : content_->findChildren<QWidget*>()) {
        if (auto* label = dynamic_cast<Label*>(widget)) {
            label->setHighlighted(highlighted);
        } else if (auto* image = dynamic_cast<ImageView*>(widget)) {
            image->setHighlighted(highlighted);
        }
    }
    if (accessoryMark_) static_cast<AccessoryMark*>(accessoryMark_)->setHighlighted(highlighted);
}

void TableViewCell::setEditing(bool editing, bool) {
    if (editing == editing_) return;
    editing_ = editing;
    // The control is made the first time editing begins and is kept; layoutAccessory hides it
    // outside editing.
    if (editing && !editingControl_) {
        editingControl_ = View::makeSubview<EditingControl>();
        editingControl_->setObjectName(QStringLiteral("table.editingControl"));
        editingControl_->addTarget(TouchUpInside, [this](Control&) {
            if (table_) table_->cellEditingControlTapped(this);
        });
    }
    // Leaving editing also drops a pending delete confirmation; the button stays but is hidden at
    // the next layout.
    if (!editing) confirmingDelete_ = false;
    layoutSubviews();
    update();
}

void TableViewCell::setShowingDeleteConfirmation(bool showing, const std::string& title) {
    confirmingDelete_ = showing;
    if (showing && !deleteButton_) {
        deleteButton_ = View::makeSubview<DeleteButton>();
        deleteButton_->setObjectName(QStringLiteral("table.deleteConfirmation"));
        deleteButton_->addTarget(TouchUpInside, [this](Control&) {
            if (table_) table_->cellDeleteConfirmed(this);
        });
    }
    // The title changes only when showing, so hiding keeps the old one.
    if (deleteButton_ && showing) static_cast<DeleteButton*>(deleteButton_)->setTitle(title);
    if (editingControl_) static_cast<EditingControl*>(editingControl_)->setUpright(showing);
    layoutSubviews();
}

void TableViewCell::attach(TableView* table, GroupPosition position, const Color& separatorColor,
                           TableViewCellSeparatorStyle separatorStyle) {
    table_ = table;
    // Recorded before position_ changes, to know whether the background rule must be applied
    // again.
    const bool positionChanged = position != position_;
    position_ = position;
    // Grouped rows of the default style write smaller than plain ones, unless the screen chose.
    if (position != GroupPosition::None && style_ == TableViewCellStyle::Default &&
        textLabel_->font() == Font::boldSystemFontOfSize(20)) {
        textLabel_->setFont(Font::boldSystemFontOfSize(17));
    }
    separatorColor_ = separatorColor;
    separatorStyle_ = separatorStyle;
    // Only a change of position switches between a filled rectangle and a clear view with a
    // painted shape.
    if (positionChanged) setBackgroundColor(fill_);
}

void TableViewCell::resetForQueue() {
    // A queued cell must come back neutral: no fade, no touch in progress, no selected look and no
    // delete button. Editing state is left as it is.
    stopFade();
    touchesCancelled();
    if (selected_ || highlighted_) {
        selected_ = highlighted_ = false;
        applyHighlightToContent(false);
    }
    if (confirmingDelete_) setShowingDeleteConfirmation(false, {});
}

void TableViewCell::setFrame(const Rect& frame) {
    View::setFrame(frame);
    // Until the constructor has made content_, there is nothing to lay out.
    if (content_) layoutSubviews();
}

// Returns the width reserved at the right. The delete confirmation comes first; the other
// accessories show only outside editing, so while editing with no confirmation nothing is
// reserved. Example: a 320-by-44 row with a disclosure indicator places the mark at x 300, y 15,
// size 10 by 14, and reserves 30, leaving 290 for content.
double TableViewCell::layoutAccessory(double width, double height) {
    if (deleteButton_) deleteButton_->setVisible(confirmingDelete_);
    if (editingControl_) {
        editingControl_->setVisible(editing_);
        if (editing_) editingControl_->setFrame({0, 0, kEditingControlWidth, height});
    }
    View* shown = nullptr;
    double reserved = 0;
    if (confirmingDelete_) {
        auto* button = static_cast<DeleteButton*>(deleteButton_);
        const double w = button->preferredWidth();
        // The button is 30 high and sits 8 points from the right edge; 8 points on each side are
        // reserved.
        button->setFrame({width - 8 - w, std::round((height - 30) / 2), w, 30});
        shown = button;
        reserved = w + 16;
    } else if (!editing_) {
        if (accessoryView_) {
            const Size size = accessoryView_->frame().size;
            accessoryView_->setFrame({width - kPadding - size.width,
                                      std::round((height - size.height) / 2), size.width,
                                      size.height});
            shown = accessoryView_;
            reserved = size.width + 2 * kPadding;
        } else if (accessoryType_ == TableViewCellAccessoryType::DetailDisclosureButton) {
            // A 29-by-31 button 6 points from the edge; 39 points are reserved.
            detailButton_->setFrame({width - 6 - 29, std::round((height - 31) / 2), 29, 31});
            shown = detailButton_;
            reserved = 29 + 10;
        } else if (accessoryType_ == TableViewCellAccessoryType::DisclosureIndicator) {
            accessoryMark_->setFrame(
                {width - kPadding - 10, std::round((height - 14) / 2), 10, 14});
            shown = accessoryMark_;
            reserved = 10 + 2 * kPadding;
        } else if (accessoryType_ == TableViewCellAccessoryType::Checkmark) {
            accessoryMark_->setFrame(
                {width - kPadding - 14, std::round((height - 14) / 2), 14, 14});
            shown = accessoryMark_;
            reserved = 14 + 2 * kPadding;
        }
    }
    for (View* view : {accessoryView_.data(), accessoryMark_, static_cast<View*>(detailButton_)}) {
        // Shows only the chosen accessory and hides the rest, calling setVisible only when the
        // state actually changes.
        if (view && view->hidden() == (view == shown)) view->setVisible(view == shown);
    }
    return reserved;
}

// Works in content coordinates, after the editing strip and the accessory have been taken off.
void TableViewCell::layoutLabels(double width, double height) {
    double x = kPadding;
    const Image& image = imageView_->image();
    if (!image.isNull()) {
        Size size = image.size();
        // An image taller than the row is scaled to the row's height, keeping its proportions: 60
        // by 60 in a 43-high row becomes 43 by 43.
        if (size.height > height) size = {size.width * height / size.height, height};
        imageView_->setFrame(
            {kPadding, std::round((height - size.height) / 2), size.width, size.height});
        x = kPadding + size.width + kPadding;
    } else if (imageView_->frame().width() > 0) {
        // Without an image, an old frame is cleared so a reused cell shows no stale space.
        imageView_->setFrame({});
    }
    const double room = std::max(0.0, width - x - kPadding);
    switch (style_) {
        case TableViewCellStyle::Default:
            textLabel_->setFrame({x, 0, room, height});
            break;
        case TableViewCellStyle::Subtitle: {
            const bool hasDetail = !detailLabel_->text().empty();
            // The CJK font's line is half as tall again as its glyphs; the two lines sit closer.
            const double th = std::ceil(textLabel_->font().pointSize() * kSubtitleLineFactor);
            double dh = hasDetail ? std::ceil(detailLabel_->font().pointSize() * kSubtitleLineFactor) : 0;
            // A detail of more lines than one gets the lines its text needs, within the row.
            if (hasDetail && detailLabel_->numberOfLines() != 1) {
                const double wrapped = detailLabel_->sizeThatFits({room, 0}).height;
                // The wrapped height is capped at the room left below the text line, but is never
                // less than one line.
                dh = std::max(dh, std::min(std::ceil(wrapped), std::max(0.0, height - th)));
            }
            const double top = std::round((height - th - dh) / 2);
            textLabel_->setFrame({x, top, room, th});
            detailLabel_->setFrame({x, top + th, room, dh});
            break;
        }
        case TableViewCellStyle::Value1: {
            const std::string& detail = detailLabel_->text();
            // The detail gets its measured width plus one, capped at room; the text takes the rest
            // minus an 8-point gap. With room 290 and a detail of width 61, the text gets 221.
            const double dw =
                detail.empty() ? 0 : std::min(room, detailLabel_->font().measure(detail).width + 1);
            detailLabel_->setFrame({width - kPadding - dw, 0, dw, height});
            textLabel_->setFrame({x, 0, std::max(0.0, room - dw - (dw > 0 ? 8 : 0)), height});
            break;
        }
        case TableViewCellStyle::Value2: {
            textLabel_->setFrame({x, 0, kValue2CaptionWidth, height});
            const double dx = x + kValue2CaptionWidth + 6;
            detailLabel_->setFrame({dx, 0, std::max(0.0, width - dx - kPadding), height});
            break;
        }
    }
}

// Backgrounds fill the whole cell, and the selected background is visible while the look shows or
// fades.
void TableViewCell::layoutSubviews() {
    const double width = frame().width();
    const double height = frame().height();
    if (backgroundView_) backgroundView_->setFrame({0, 0, width, height});
    if (selectedBackgroundView_) {
        selectedBackgroundView_->setFrame({0, 0, width, height});
        const bool shown = showsSelectedLook() || fadeTimer_;
        if (selectedBackgroundView_->hidden() == shown) selectedBackgroundView_->setVisible(shown);
    }
    const double left = editing_ ? kEditingControlWidth : 0;
    const double right = layoutAccessory(width, height);
    // A plain row's separator is its bottom line, below the content.
    const bool separator =
        position_ == GroupPosition::None && separatorStyle_ != TableViewCellSeparatorStyle::None;
    // A plain row with a separator loses one point of height, keeping the content above the line
    // drawn at height - 0.5.
    const double contentHeight = std::max(0.0, height - (separator ? 1 : 0));
    const double contentWidth = std::max(0.0, width - left - right);
    content_->setFrame({left, 0, contentWidth, contentHeight});
    layoutLabels(contentWidth, contentHeight);
}

void TableViewCell::drawContent(QPainter& painter) {
    const double width = frame().width();
    const double height = frame().height();
    // The gradient is drawn only when there is no selected background view; during a fade it uses
    // the fading opacity.
    const bool look = (showsSelectedLook() || fadeTimer_) && !selectedBackgroundView_;
    const double opacity = fadeTimer_ ? selectionOpacity_ : 1.0;
    const bool lines = separatorStyle_ != TableViewCellSeparatorStyle::None;
    const QColor lineColour = separatorColor_.toQColor();
    if (position_ == GroupPosition::None) {
        // View has filled the rectangle with the row's colour.
        if (look) {
            QPainterPath box;
            box.addRect(QRectF(0, 0, width, height));
            fillSelection(painter, box, selectionStyle_, height, opacity);
        }
        if (lines) {
            painter.setPen(QPen(lineColour, 1));
            painter.drawLine(QPointF(0, height - 0.5), QPointF(width, height - 0.5));
        }
        return;
    }
    // Inset half a point so 1-point outlines fall on pixel centres.
    const QRectF box(0.5, 0.5, width - 1, height - 1);
    const QPainterPath shape = groupShape(box, position_, kGroupCornerRadius);
    // A background view or a clear colour means no fill of the rounded shape.
    if (!backgroundView_ && !fill_.isClear()) painter.fillPath(shape, fill_.toQColor());
    if (look) fillSelection(painter, shape, selectionStyle_, height, opacity);
    if (lines) {
        painter.setPen(QPen(lineColour, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(groupOutline(box, position_, kGroupCornerRadius));
    }
}

bool TableViewCell::touchesBegan(Point point) {
    touchStart_ = point;
    tapping_ = true;
    swiped_ = false;
    // A standalone cell always highlights; a table may refuse. Returning true claims the touch.
    if (!table_ || table_->cellMayHighlight(this)) setHighlighted(true);
    return true;
}

void TableViewCell::touchesMoved(Point point) {
    const double dx = point.x - touchStart_.x;
    const double dy = point.y - touchStart_.y;
    // Moving past the slop ends the tap for the rest of this touch.
    if (tapping_ && std::hypot(dx, dy) > kTapSlop) {
        tapping_ = false;
        setHighlighted(false);
    }
    // Needs more than 30 points leftward with less vertical than half the horizontal: dx -40 with
    // dy 15 counts, but dy 25 does not. It is reported once per touch.
    if (!swiped_ && dx < -kSwipeDistance && std::abs(dy) < std::abs(dx) / 2) {
        swiped_ = true;
        if (table_) table_->cellDidSwipeLeft(this);
    }
}

void TableViewCell::touchesEnded(Point) {
    if (!tapping_) return;
    tapping_ = false;
    // With a table, this method does not clear the highlight; the tap goes to cellWasTapped.
    if (table_) {
        table_->cellWasTapped(this);
    } else {
        setHighlighted(false);
    }
}

void TableViewCell::touchesCancelled() {
    // Also called by resetForQueue to drop a touch in progress.
    tapping_ = false;
    setHighlighted(false);
}

std::string TableViewCell::describe() const {
    std::string out = View::describe();
    // Adds the text label's text in quotes when it is not empty.
    if (!textLabel_->text().empty()) out += " \"" + textLabel_->text() + "\"";
    return out;
}

}  // namespace platform::ui
