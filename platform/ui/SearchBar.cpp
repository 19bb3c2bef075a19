/*
 * Builds a search bar from a text field with a magnifier on its left and a cancel button, and
 * paints the tinted background and the white pill the field sits in. A private FieldDelegate turns
 * the field's delegate calls into SearchBarDelegate calls, and an EditingChanged target turns
 * edits into textDidChange. tellAll sends each notice to the delegate first, then to the listener
 * if the bar still exists. updateCancelButton and setTrailingRoom rerun layoutContent only when
 * something changed, and layoutContent stores pill_ for drawContent to paint.
 */
#include "platform/ui/SearchBar.h"

#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace platform::ui {

namespace {

// Layout metrics in points: the pill's inset from each bar edge, the height shared by field and
// cancel button, the cancel button's width, and the gap between pill and button.
constexpr double kSearchBarMargin = 6;
constexpr double kFieldHeight = 30;
constexpr double kCancelWidth = 54;
constexpr double kSpacing = 6;
// Between the clear button and the pill's rounded right end.
constexpr double kPillEnd = 6;

// Blends each colour channel from a toward b, so t = 0 gives a, t = 1 gives b, and t = 0.35 keeps
// 65% of a; alpha is not carried over, so the result is opaque.
QColor mixed(const Color& a, const QColor& b, double t) {
    const QColor q = a.toQColor();
    return QColor::fromRgbF(q.redF() * (1 - t) + b.redF() * t, q.greenF() * (1 - t) + b.greenF() * t,
                            q.blueF() * (1 - t) + b.blueF() * t);
}

// The grey magnifier at the left of the search field.
class Magnifier : public View {
public:
    // Wider than the glyph: the room before it keeps it off the pill's rounded end.
    Magnifier() : View({0, 0, 26, 16}) { setUserInteractionEnabled(false); }

protected:
    // A 2-point round-capped stroke: a circle 8.5 across starting at x 10, then a handle from its
    // lower right out to (22, 14).
    void drawContent(QPainter& painter) override {
        painter.setPen(QPen(QColor(140, 140, 140), 2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(10, 2, 8.5, 8.5));
        painter.drawLine(QPointF(17.5, 9.5), QPointF(22, 14));
    }
};

// The cancel button's dark rounded box, drawn once at both scales' resolution.
Image cancelBackground(const Color& tint, bool pressed) {
    // A 20 by 30 point image on 40 by 60 pixels; 30 matches kFieldHeight, the cancel button's
    // height.
    QPixmap pixmap(2 * 20, 2 * 30);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-point inset puts the 1-point border stroke on whole pixels.
    path.addRoundedRect(QRectF(0.5, 0.5, 19, 29), 5, 5);
    QLinearGradient fill(0, 0, 0, 30);
    // Pressed mixes in more black: the gradient runs from 45% to 65% black when pressed and from
    // 25% to 45% otherwise.
    const double dark = pressed ? 0.55 : 0.35;
    fill.setColorAt(0, mixed(tint, Qt::black, dark - 0.1));
    fill.setColorAt(1, mixed(tint, Qt::black, dark + 0.1));
    p.fillPath(path, fill);
    p.setPen(QPen(mixed(tint, Qt::black, 0.6), 1));
    p.drawPath(path);
    p.end();
    return Image::fromPixmap(pixmap).stretchableImage(8, 0);
}

}  // namespace

// Passes the field's questions and news on as the bar's.
class SearchBar::FieldDelegate : public TextFieldDelegate {
public:
    // Holds a reference to the bar; the bar owns this object through fieldDelegate_.
    explicit FieldDelegate(SearchBar& bar) : bar_(bar) {}

    bool textFieldShouldBeginEditing(TextField&) override {
        // Only the bar's delegate is asked; the listener hears notices but has no say in these
        // questions.
        return bar_.delegate_.ask(true, [&](SearchBarDelegate& d) { return d.searchBarShouldBeginEditing(bar_); });
    }
    void textFieldDidBeginEditing(TextField&) override {
        // The cancel button is updated before anyone is told, so the delegate and listener already
        // see it shown for the field that now has the keyboard.
        bar_.updateCancelButton();
        bar_.tellAll([&](SearchBarDelegate& d) { d.searchBarTextDidBeginEditing(bar_); });
    }
    bool textFieldShouldEndEditing(TextField&) override {
        return bar_.delegate_.ask(true, [&](SearchBarDelegate& d) { return d.searchBarShouldEndEditing(bar_); });
    }
    void textFieldDidEndEditing(TextField&) override {
        // The field has given up the keyboard here, so the button hides unless showsCancel_ is
        // set.
        bar_.updateCancelButton();
        bar_.tellAll([&](SearchBarDelegate& d) { d.searchBarTextDidEndEditing(bar_); });
    }
    bool shouldChangeCharactersInRange(TextField&, TextRange range, const std::string& text) override {
        return bar_.delegate_.ask(true, [&](SearchBarDelegate& d) { return d.shouldChangeTextInRange(bar_, range, text); });
    }
    bool textFieldShouldReturn(TextField&) override {
        // Returns true whatever the delegate or listener did with the search notice.
        bar_.tellAll([&](SearchBarDelegate& d) { d.searchBarSearchButtonClicked(bar_); });
        return true;
    }

private:
    SearchBar& bar_;
};

// An empty frame becomes 320 by kHeight at the frame's own origin.
SearchBar::SearchBar(const Rect& frame)
    : View(frame.isEmpty() ? Rect{frame.x(), frame.y(), 320, kHeight} : frame),
      fieldDelegate_(std::make_unique<FieldDelegate>(*this)) {
    field_ = makeSubview<TextField>();
    field_->setObjectName(QStringLiteral("searchBar.field"));
    field_->setFont(Font::systemFontOfSize(14));
    field_->setReturnKeyType(ReturnKeyType::Search);
    field_->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field_->setLeftView(new Magnifier);
    field_->setLeftViewMode(TextFieldViewMode::Always);
    field_->setDelegate(fieldDelegate_.get());
    // The text is read once before anyone is told, so the delegate and listener get the same
    // string even if the delegate changes the field.
    field_->addTarget(EditingChanged, [this](Control&) {
        const std::string text = field_->text();
        tellAll([&](SearchBarDelegate& d) { d.textDidChange(*this, text); });
    });

    cancel_ = makeSubview<Button>();
    cancel_->setObjectName(QStringLiteral("searchBar.cancel"));
    cancel_->setTitle("取消");
    cancel_->setTitleFont(Font::boldSystemFontOfSize(12));
    cancel_->setTitleColor(Color::whiteColor());
    // Starts hidden; layoutContent reads this visibility, so it must be set before the first
    // layout.
    cancel_->setVisible(false);
    cancel_->addTarget(TouchUpInside, [this](Control&) { cancelTapped(); });
    // Builds the cancel backgrounds from the default tint; this needs cancel_ to exist already.
    setTintColor(tint_);
    layoutContent();
}

// Clearing the field's delegate stops it from calling into fieldDelegate_, which goes with the
// bar.
SearchBar::~SearchBar() {
    // The field may outlive the bar by a moment (children go after the parent's own part).
    if (field_) field_->setDelegate(nullptr);
}

std::string SearchBar::text() const { return field_->text(); }
void SearchBar::setText(const std::string& text) { field_->setText(text); }
std::string SearchBar::placeholder() const { return field_->placeholder(); }
void SearchBar::setPlaceholder(const std::string& placeholder) { field_->setPlaceholder(placeholder); }

// Both state images are rebuilt on every call, even for an unchanged tint.
void SearchBar::setTintColor(const Color& tint) {
    tint_ = tint;
    cancel_->setBackgroundImage(cancelBackground(tint, false), StateNormal);
    cancel_->setBackgroundImage(cancelBackground(tint, true), StateHighlighted);
    update();
}

void SearchBar::setShowsCancelButton(bool shows) {
    showsCancel_ = shows;
    updateCancelButton();
}

// Reads the button's real visibility rather than showsCancel_, since the button also shows while
// the field has the keyboard.
bool SearchBar::cancelButtonShown() const { return !cancel_->hidden(); }

void SearchBar::setKeyboardType(KeyboardType type) { field_->setKeyboardType(type); }
void SearchBar::setAutocapitalizationType(TextAutocapitalizationType type) { field_->setAutocapitalizationType(type); }
void SearchBar::setAutocorrectionType(TextAutocorrectionType type) { field_->setAutocorrectionType(type); }

bool SearchBar::becomeFirstResponder() { return field_->becomeFirstResponder(); }
bool SearchBar::resignFirstResponder() { return field_->resignFirstResponder(); }
bool SearchBar::isFirstResponder() const { return field_->isFirstResponder(); }

// Shown when asked for or while the field is first responder; the early return skips a relayout
// when visibility would not change.
void SearchBar::updateCancelButton() {
    const bool shown = showsCancel_ || field_->isFirstResponder();
    if (shown == cancelButtonShown()) return;
    cancel_->setVisible(shown);
    layoutContent();
}

void SearchBar::setTrailingRoom(double room) {
    if (room == trailingRoom_) return;
    trailingRoom_ = room;
    layoutContent();
}

// With width 320, no trailing room and the button shown: fieldWidth is 320 - 12 - 60 = 248, the
// button sits at x 260, y = round((44 - 30) / 2) = 7, and the field is 242 wide.
void SearchBar::layoutContent() {
    const double w = width() - trailingRoom_;
    const double y = std::round((height() - kFieldHeight) / 2);
    double fieldWidth = w - 2 * kSearchBarMargin;
    if (cancelButtonShown()) {
        fieldWidth -= kCancelWidth + kSpacing;
        cancel_->setFrame({w - kSearchBarMargin - kCancelWidth, y, kCancelWidth, kFieldHeight});
    }
    // Clamped at zero so a bar narrower than its margins and button gets an empty pill rather than
    // a negative width.
    pill_ = {kSearchBarMargin, y, std::max(0.0, fieldWidth), kFieldHeight};
    field_->setFrame({pill_.x(), y, std::max(0.0, fieldWidth - kPillEnd), kFieldHeight});
    update();
}

// Any size change relays out, keeping pill_ current for drawContent.
void SearchBar::resizeEvent(QResizeEvent*) { layoutContent(); }

void SearchBar::cancelTapped() {
    tellAll([&](SearchBarDelegate& d) { d.searchBarCancelButtonClicked(*this); });
}

// If a delegate callback destroyed the bar, the QPointer goes null and the listener is skipped,
// since listener_ would be read from a freed object.
template <class Call>
void SearchBar::tellAll(Call&& call) {
    QPointer<SearchBar> alive(this);
    delegate_.tell(call);
    if (alive && listener_) call(*listener_);
}

// The background runs from the tint mixed 45% toward white at the top to the plain tint at the
// bottom, with a darker 1-point line along the bottom edge at height - 0.5 so it fills one pixel
// row.
void SearchBar::drawContent(QPainter& painter) {
    const QRectF box(0, 0, width(), height());
    QLinearGradient fill(0, 0, 0, box.height());
    fill.setColorAt(0, mixed(tint_, Qt::white, 0.45));
    fill.setColorAt(1, tint_.toQColor());
    painter.fillRect(box, fill);
    painter.setPen(QPen(mixed(tint_, Qt::black, 0.3), 1));
    painter.drawLine(QPointF(0, box.height() - 0.5), QPointF(box.width(), box.height() - 0.5));
    // The field's pill: the field itself draws no border.
    const QRectF pill = QRectF(pill_.x(), pill_.y(), pill_.width(), pill_.height()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    // A radius of half the height gives fully round ends.
    path.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.fillPath(path, Qt::white);
    painter.setPen(QPen(mixed(tint_, Qt::black, 0.4), 1));
    painter.drawPath(path);
}

// Appends the field's text in double quotes to the base description.
std::string SearchBar::describe() const { return View::describe() + " \"" + text() + "\""; }

}  // namespace platform::ui
