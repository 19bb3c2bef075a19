/*
 * Builds an action sheet and runs it through its phases. The constructor numbers the titles
 * (destructive, then the others, then cancel), makes the title label and one button per title, and
 * sizes the sheet. showInView places the sheet in an overlay window below the screen and slides it
 * up. A press or dismissWithClickedButtonIndex slides it down, and finishDismiss closes the
 * window. phase_ gates every step, and each delegate call is followed by a QPointer and phase
 * check because the delegate may end the sheet or dismiss it. Any change to the titles or to the
 * special indexes must rebuild the buttons before laying out again.
 */
#include "platform/ui/ActionSheet.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/OverlayLook.h"
#include "platform/ui/OverlayWindow.h"
#include "platform/ui/Screen.h"

#include <QPainter>
#include <algorithm>

namespace platform::ui {

namespace {

constexpr double kTitleTop = 12;
constexpr double kActionSheetTitleGap = 12;
constexpr double kActionSheetTopPadding = 16;
constexpr double kActionSheetButtonInset = 20;
constexpr double kActionSheetButtonHeight = 44;
constexpr double kButtonGap = 8;
// The cancel button sits further apart, so it is not hit by a thumb aimed at the others.
constexpr double kCancelGap = 16;
constexpr double kActionSheetBottomPadding = 18;
constexpr double kSlideSeconds = 0.3;

}  // namespace

ActionSheet::ActionSheet(const std::string& title, std::weak_ptr<ActionSheetDelegate> delegate,
                         const std::string& cancelButtonTitle, const std::string& destructiveButtonTitle,
                         const std::vector<std::string>& otherButtonTitles)
    : View(Rect{0, 0, 320, 0}), title_(title), delegate_(std::move(delegate)) {
    setObjectName(QStringLiteral("actionSheet"));
    // Example: destructive "Delete", others {"Copy"} and cancel "Cancel" give titles {Delete,
    // Copy, Cancel}, with destructiveIndex_ 0 and cancelIndex_ 2.
    if (!destructiveButtonTitle.empty()) {
        titles_.push_back(destructiveButtonTitle);
        destructiveIndex_ = 0;
    }
    titles_.insert(titles_.end(), otherButtonTitles.begin(), otherButtonTitles.end());
    if (!cancelButtonTitle.empty()) {
        titles_.push_back(cancelButtonTitle);
        cancelIndex_ = numberOfButtons() - 1;
    }
    titleLabel_ = makeSubview<Label>(Rect{}, title_);
    titleLabel_->setObjectName(QStringLiteral("actionSheet.title"));
    titleLabel_->setFont(Font::systemFontOfSize(13));
    titleLabel_->setTextColor(Color::white(0.92));
    titleLabel_->setShadow(Color::blackColor().withAlpha(0.5), {0, -1});
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setLineBreakMode(LineBreakMode::WordWrap);
    rebuildButtons();
    // The height comes from the layout itself, so the frame is set only after the label and
    // buttons exist.
    setFrame({0, 0, 320, layoutContent(320)});
}

ActionSheet::~ActionSheet() = default;

void ActionSheet::setTitle(const std::string& title) {
    title_ = title;
    titleLabel_->setText(title);
    relayout();
}

void ActionSheet::setActionSheetStyle(ActionSheetStyle style) {
    style_ = style;
    update();
}

int ActionSheet::addButtonWithTitle(const std::string& title) {
    titles_.push_back(title);
    rebuildButtons();
    relayout();
    return numberOfButtons() - 1;
}

std::string ActionSheet::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons()) return {};
    return titles_[static_cast<std::size_t>(index)];
}

void ActionSheet::setCancelButtonIndex(int index) {
    // An index out of range clears the role (-1) rather than pointing at no button.
    cancelIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    rebuildButtons();
    relayout();
}

void ActionSheet::setDestructiveButtonIndex(int index) {
    destructiveIndex_ = index >= 0 && index < numberOfButtons() ? index : -1;
    rebuildButtons();
    relayout();
}

int ActionSheet::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i != cancelIndex_ && i != destructiveIndex_) return i;
    }
    return -1;
}

void ActionSheet::showInView(View* view) {
    // Only a new sheet can be shown; a second call, or a call after dismissal, does nothing.
    if (phase_ != Phase::New) return;
    prepareBody();
    const Rect screen = Screen::main().bounds();
    Rect host = screen;
    // Windows are children of the one screen widget, so the view's top-level coordinates are
    // the screen's.
    if (view) host = view->convertRect(view->bounds(), nullptr);
    // The sheet is clipped to the screen even when the host view reaches past it.
    const double width = std::min(host.width(), screen.width());
    const double height = layoutContent(width);
    const double bottom = std::min(host.maxY(), screen.maxY());
    // Example: a 320 by 480 screen, no view, a height of 190: shownFrame_ is {0, 290, 320, 190}.
    shownFrame_ = {host.x(), bottom - height, width, height};

    window_ = new OverlayWindow();  // the screen owns it; it ends with this sheet
    window_->setContent(this);
    // Starts below the screen's bottom edge and slides up from there.
    setFrame({shownFrame_.x(), screen.maxY(), width, height});
    phase_ = Phase::Presenting;
    QPointer<ActionSheet> self(this);
    notify([this](ActionSheetDelegate& d) { d.willPresentActionSheet(*this); });
    // willPresentActionSheet may have deleted or dismissed the sheet, so nothing more is done to
    // it.
    if (!self || phase_ != Phase::Presenting) return;
    window_->dimView()->setAlpha(0);
    window_->setVisible(true);
    const double dim = window_->dimAlpha();
    View::animate(kSlideSeconds, [this, dim] {
        window_->dimView()->setAlpha(dim);
        setFrame(shownFrame_);
    }, [self](bool) {
        if (!self || self->phase_ != Phase::Presenting) return;
        self->phase_ = Phase::Presented;
        self->notify([&](ActionSheetDelegate& d) { d.didPresentActionSheet(*self); });
    });
}

void ActionSheet::buttonPressed(int index) {
    // Presses that arrive while the sheet slides out, or before it is shown, are dropped.
    if (!visible()) return;
    QPointer<ActionSheet> self(this);
    notify([&](ActionSheetDelegate& d) { d.clickedButtonAtIndex(*this, index); });
    // The delegate may have dismissed or deleted the sheet while handling the click.
    if (!self || !visible()) return;
    dismiss(index, true);
}

void ActionSheet::dismissWithClickedButtonIndex(int buttonIndex, bool animated) {
    if (visible()) dismiss(buttonIndex, animated);
}

void ActionSheet::dismiss(int index, bool animated) {
    QPointer<ActionSheet> self(this);
    phase_ = Phase::Dismissing;
    notify([&](ActionSheetDelegate& d) { d.willDismissWithButtonIndex(*this, index); });
    // The delegate may have deleted the sheet or started another transition from willDismiss.
    if (!self || phase_ != Phase::Dismissing) return;
    if (!animated || !window_) {
        finishDismiss(index);
        return;
    }
    // The offset moves the top edge to the screen's bottom. Example: y 290 and a bottom of 480
    // shift it down by 190.
    const Rect below = shownFrame_.offset(0, Screen::main().bounds().maxY() - shownFrame_.y());
    View::animate(kSlideSeconds, [this, below] {
        window_->dimView()->setAlpha(0);
        setFrame(below);
    }, [self, index](bool) {
        if (self && self->phase_ == Phase::Dismissing) self->finishDismiss(index);
    });
}

void ActionSheet::finishDismiss(int index) {
    QPointer<ActionSheet> self(this);
    phase_ = Phase::Dismissed;
    // The window is hidden before didDismiss, so the delegate sees the sheet already off the
    // screen.
    if (window_) window_->setVisible(false);
    notify([&](ActionSheetDelegate& d) { d.didDismissWithButtonIndex(*this, index); });
    // If the delegate deleted the sheet during didDismiss, there is nothing left to close.
    if (self && window_) window_->close();  // releases this sheet with it, on the loop
}

template <class Call>
void ActionSheet::notify(Call&& call) {
    // A delegate that has gone is skipped silently, so every notification is optional.
    if (auto delegate = delegate_.lock()) call(*delegate);
}

// Destructive on top, cancel at the bottom, the others between in index order.
std::vector<int> ActionSheet::visualOrder() const {
    std::vector<int> order;
    if (destructiveIndex_ >= 0) order.push_back(destructiveIndex_);
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i != destructiveIndex_ && i != cancelIndex_) order.push_back(i);
    }
    if (cancelIndex_ >= 0 && cancelIndex_ != destructiveIndex_) order.push_back(cancelIndex_);
    return order;
}

void ActionSheet::rebuildButtons() {
    // Old buttons capture their index, so all are replaced whenever the numbering or roles change.
    for (Button* button : buttons_) (void)button->removeFromSuperview();  // released on the loop
    buttons_.clear();
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto kind = OverlayButtonKind::SheetOther;
        // A button that is both destructive and cancel gets the destructive look.
        if (i == destructiveIndex_) kind = OverlayButtonKind::SheetDestructive;
        else if (i == cancelIndex_) kind = OverlayButtonKind::SheetCancel;
        Button* button = makeOverlayButton(this, kind, titles_[static_cast<std::size_t>(i)], Rect{});
        button->setObjectName(QStringLiteral("actionSheet.button%1").arg(i));
        // i is captured by value so each button reports its own index.
        button->addTarget(TouchUpInside, [this, i](Control&) { buttonPressed(i); });
        buttons_.push_back(button);
    }
}

double ActionSheet::layoutContent(double width) {
    double y = kActionSheetTopPadding;
    titleLabel_->setVisible(!title_.empty());
    if (!title_.empty()) {
        const double textWidth = width - 2 * kActionSheetButtonInset;
        // A height of 1e6 leaves the wrapped title unbounded in height.
        const double h = titleLabel_->sizeThatFits({textWidth, 1e6}).height;
        titleLabel_->setFrame({kActionSheetButtonInset, kTitleTop, textWidth, h});
        y = kTitleTop + h + kActionSheetTitleGap;
    }
    const double bodyEnd = layoutBody(y, width);
    // A body that returns its top unchanged adds no gap.
    if (bodyEnd > y) y = bodyEnd + kButtonGap;
    bool first = true;
    for (int index : visualOrder()) {
        // Example, with no title and no body, three buttons with cancel last: 16 to 60, 68 to 112,
        // then cancel 128 to 172, plus 18, for a height of 190.
        if (!first) y += index == cancelIndex_ ? kCancelGap : kButtonGap;
        first = false;
        buttons_[static_cast<std::size_t>(index)]->setFrame({kActionSheetButtonInset, y, width - 2 * kActionSheetButtonInset, kActionSheetButtonHeight});
        y += kActionSheetButtonHeight;
    }
    return y + kActionSheetBottomPadding;
}

void ActionSheet::relayout() {
    const Rect old = frame();
    const double height = layoutContent(old.width());
    // y is moved by the change in height so that maxY stays where it was.
    setFrame({old.x(), old.maxY() - height, old.width(), height});
    // Before showInView, shownFrame_ is still unset and is computed there, so it is left alone.
    if (phase_ != Phase::New) shownFrame_ = {shownFrame_.x(), shownFrame_.maxY() - height, shownFrame_.width(), height};
}

std::string ActionSheet::describe() const {
    std::string text = View::describe();
    if (!title_.empty()) text += " '" + title_ + "'";
    return text;
}

void ActionSheet::drawContent(QPainter& painter) {
    // Automatic and Default both draw the light background.
    const bool black = style_ == ActionSheetStyle::BlackTranslucent || style_ == ActionSheetStyle::BlackOpaque;
    drawSheetBackground(painter, QRectF(rect()), black);
}

}  // namespace platform::ui
