#include "platform/ui/AlertView.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/OverlayLook.h"
#include "platform/ui/OverlayWindow.h"
#include "platform/ui/Screen.h"

#include <QPainter>
#include <algorithm>
#include <deque>

namespace platform::ui {

namespace {

constexpr double kAlertViewTextInset = 12;
constexpr double kAlertViewButtonInset = 11;
constexpr double kAlertViewTopPadding = 16;
constexpr double kTitleMessageGap = 6;
constexpr double kTextButtonsGap = 14;
constexpr double kAlertViewButtonHeight = 43;
constexpr double kStackedButtonGap = 8;
constexpr double kSideBySideGap = 10;
constexpr double kAlertViewBottomPadding = 15;
// The box keeps this much of the screen free above and below it.
constexpr double kScreenMargin = 10;
constexpr double kAlertViewFadeSeconds = 0.2;

// Every alert shown and not yet dismissed, in the order shown; the front one is on the screen
// once presented. One queue for the whole process, as on the phone.
std::deque<AlertView*>& queue() {
    static std::deque<AlertView*> alerts;
    return alerts;
}

// Two buttons share a row; one, or three and more, stack.
double buttonsHeight(int count) {
    if (count <= 0) return 0;
    if (count <= 2) return kAlertViewButtonHeight;
    return count * kAlertViewButtonHeight + (count - 1) * kStackedButtonGap;
}

void removeFromQueue(AlertView* alert) {
    auto& q = queue();
    q.erase(std::remove(q.begin(), q.end(), alert), q.end());
}

}  // namespace

AlertView::AlertView(const std::string& title, const std::string& message,
                     std::weak_ptr<AlertViewDelegate> delegate, const std::string& cancelButtonTitle,
                     const std::vector<std::string>& otherButtonTitles)
    : View(Rect{0, 0, kWidth, 0}), title_(title), message_(message), delegate_(std::move(delegate)) {
    setObjectName(QStringLiteral("alert"));
    if (!cancelButtonTitle.empty()) {
        titles_.push_back(cancelButtonTitle);
        cancelIndex_ = 0;
    }
    titles_.insert(titles_.end(), otherButtonTitles.begin(), otherButtonTitles.end());

    titleLabel_ = makeSubview<Label>(Rect{}, title_);
    titleLabel_->setFont(Font::boldSystemFontOfSize(18));
    messageLabel_ = makeSubview<Label>(Rect{}, message_);
    messageLabel_->setFont(Font::systemFontOfSize(16));
    for (Label* label : {titleLabel_, messageLabel_}) {
        label->setTextColor(Color::whiteColor());
        label->setTextAlignment(TextAlignment::Center);
        label->setNumberOfLines(0);
        // Lines wrap at words; a text cut at the box's edge ends in an ellipsis.
        label->setLineBreakMode(LineBreakMode::TailTruncation);
        label->setShadow(Color::blackColor().withAlpha(0.6), {0, -1});
    }
    titleLabel_->setObjectName(QStringLiteral("alert.title"));
    messageLabel_->setObjectName(QStringLiteral("alert.message"));
    rebuildButtons();
    setFrame(fittingFrame());
}

AlertView::~AlertView() {
    // Ended while up (its window or its maker released it): the next alert may come up. The
    // window closes itself when its content goes.
    const bool wasUp = visibleAlert() == this;
    removeFromQueue(this);
    if (wasUp) RunLoop::main().post(&AlertView::presentNext);
}

void AlertView::setTitle(const std::string& title) {
    title_ = title;
    titleLabel_->setText(title);
    layoutContent();
}

void AlertView::setMessageAlignment(TextAlignment alignment) { messageLabel_->setTextAlignment(alignment); }

void AlertView::setMessage(const std::string& message) {
    message_ = message;
    messageLabel_->setText(message);
    layoutContent();
}

int AlertView::addButtonWithTitle(const std::string& title) {
    titles_.push_back(title);
    rebuildButtons();
    layoutContent();
    return numberOfButtons() - 1;
}

std::string AlertView::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons()) return {};
    return titles_[static_cast<std::size_t>(index)];
}

int AlertView::firstOtherButtonIndex() const {
    const int first = cancelIndex_ == 0 ? 1 : 0;
    return first < numberOfButtons() ? first : -1;
}

void AlertView::show() {
    if (phase_ != Phase::New) return;  // already in line or done
    // The box fits its content as it stands now; willPresentAlertView may set another frame.
    setFrame(fittingFrame());
    window_ = new OverlayWindow();  // the screen owns it; it ends with this alert
    window_->setContent(this);
    phase_ = Phase::Queued;
    queue().push_back(this);
    if (queue().front() == this) present();
}

AlertView* AlertView::visibleAlert() {
    if (queue().empty()) return nullptr;
    AlertView* front = queue().front();
    return front->phase_ == Phase::Queued ? nullptr : front;
}

std::vector<AlertView*> AlertView::queuedAlerts() { return {queue().begin(), queue().end()}; }

void AlertView::presentNext() {
    if (queue().empty()) return;
    AlertView* next = queue().front();
    if (next->phase_ == Phase::Queued) next->present();
}

void AlertView::present() {
    QPointer<AlertView> self(this);
    phase_ = Phase::Presenting;
    notify([this](AlertViewDelegate& d) { d.willPresentAlertView(*this); });
    if (!self || phase_ != Phase::Presenting || !window_) return;
    // The dim and the box fade in; the window itself is opaque to touches from the start, so
    // nothing below can be tapped while they do.
    setAlpha(0);
    window_->dimView()->setAlpha(0);
    window_->setVisible(true);
    const double dim = window_->dimAlpha();
    View::animate(kAlertViewFadeSeconds, [this, dim] {
        setAlpha(1);
        window_->dimView()->setAlpha(dim);
    }, [self](bool) {
        if (!self || self->phase_ != Phase::Presenting) return;
        self->phase_ = Phase::Presented;
        self->notify([&](AlertViewDelegate& d) { d.didPresentAlertView(*self); });
    });
}

void AlertView::buttonPressed(int index) {
    if (!visible()) return;
    QPointer<AlertView> self(this);
    notify([&](AlertViewDelegate& d) { d.clickedButtonAtIndex(*this, index); });
    // The delegate may have dismissed the alert itself, or ended it.
    if (!self || !visible()) return;
    dismiss(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int buttonIndex, bool animated) {
    switch (phase_) {
    case Phase::Queued:
        // Never presented: it leaves the line with the dismiss calls only.
        phase_ = Phase::Dismissing;
        {
            QPointer<AlertView> self(this);
            notify([&](AlertViewDelegate& d) { d.willDismissWithButtonIndex(*this, buttonIndex); });
            if (self) finishDismiss(buttonIndex);
        }
        return;
    case Phase::Presenting:
    case Phase::Presented:
        dismiss(buttonIndex, animated);
        return;
    default:
        return;  // not shown, or already on its way out
    }
}

void AlertView::dismiss(int index, bool animated) {
    QPointer<AlertView> self(this);
    phase_ = Phase::Dismissing;
    notify([&](AlertViewDelegate& d) { d.willDismissWithButtonIndex(*this, index); });
    if (!self || phase_ != Phase::Dismissing) return;
    if (!animated || !window_) {
        finishDismiss(index);
        return;
    }
    View::animate(kAlertViewFadeSeconds, [this] {
        setAlpha(0);
        window_->dimView()->setAlpha(0);
    }, [self, index](bool) {
        if (self && self->phase_ == Phase::Dismissing) self->finishDismiss(index);
    });
}

void AlertView::finishDismiss(int index) {
    QPointer<AlertView> self(this);
    phase_ = Phase::Dismissed;
    if (window_) window_->setVisible(false);
    notify([&](AlertViewDelegate& d) { d.didDismissWithButtonIndex(*this, index); });
    if (!self) return;  // the delegate ended it; its destructor let the next one in
    // Leaves the line only now, so an alert that didDismiss shows waits for this one to go.
    const bool wasFront = !queue().empty() && queue().front() == this;
    removeFromQueue(this);
    if (window_) window_->close();  // releases this alert with it, on the loop
    if (wasFront) RunLoop::main().post(&AlertView::presentNext);
}

template <class Call>
void AlertView::notify(Call&& call) {
    if (auto delegate = delegate_.lock()) call(*delegate);
}

void AlertView::rebuildButtons() {
    for (Button* button : buttons_) (void)button->removeFromSuperview();  // released on the loop
    buttons_.clear();
    for (int i = 0; i < numberOfButtons(); ++i) {
        const auto kind = i == cancelIndex_ ? OverlayButtonKind::AlertCancel : OverlayButtonKind::AlertOther;
        Button* button = makeOverlayButton(this, kind, titles_[static_cast<std::size_t>(i)], Rect{});
        button->setObjectName(QStringLiteral("alert.button%1").arg(i));
        button->addTarget(TouchUpInside, [this, i](Control&) { buttonPressed(i); });
        buttons_.push_back(button);
    }
}

double AlertView::contentHeight(double width, double* messageHeight) const {
    const double textWidth = width - 2 * kAlertViewTextInset;
    double height = kAlertViewTopPadding;
    if (!title_.empty()) height += titleLabel_->sizeThatFits({textWidth, 1e6}).height;
    double message = 0;
    if (!message_.empty()) {
        message = messageLabel_->sizeThatFits({textWidth, 1e6}).height;
        height += (title_.empty() ? 0 : kTitleMessageGap) + message;
    }
    if (const double buttons = buttonsHeight(numberOfButtons()); buttons > 0) height += kTextButtonsGap + buttons;
    height += kAlertViewBottomPadding;
    if (messageHeight) *messageHeight = message;
    return height;
}

Rect AlertView::fittingFrame() const {
    const Rect screen = Screen::main().bounds();
    double messageHeight = 0;
    double height = contentHeight(kWidth, &messageHeight);
    // A message too long for the screen is cut; the box never leaves the screen.
    height = std::min(height, screen.height() - 2 * kScreenMargin - Screen::kStatusBarHeight);
    return {screen.midX() - kWidth / 2, screen.midY() - height / 2, kWidth, height};
}

// Frames by button index. Two buttons sit side by side in index order (cancel on the left);
// one or three and more are stacked, with the cancel button at the bottom.
std::vector<Rect> AlertView::buttonFrames(double width, double height) const {
    const int n = numberOfButtons();
    std::vector<Rect> frames(static_cast<std::size_t>(n));
    if (n == 0) return frames;
    const double bottom = height - kAlertViewBottomPadding;
    const double inner = width - 2 * kAlertViewButtonInset;
    if (n == 2) {
        const double w = (inner - kSideBySideGap) / 2;
        for (int i = 0; i < 2; ++i) {
            frames[static_cast<std::size_t>(i)] = {kAlertViewButtonInset + i * (w + kSideBySideGap), bottom - kAlertViewButtonHeight, w,
                                                   kAlertViewButtonHeight};
        }
        return frames;
    }
    std::vector<int> order;
    for (int i = 0; i < n; ++i) {
        if (i != cancelIndex_) order.push_back(i);
    }
    if (cancelIndex_ >= 0) order.push_back(cancelIndex_);
    double y = bottom - buttonsHeight(n);
    for (int index : order) {
        frames[static_cast<std::size_t>(index)] = {kAlertViewButtonInset, y, inner, kAlertViewButtonHeight};
        y += kAlertViewButtonHeight + kStackedButtonGap;
    }
    return frames;
}

void AlertView::setFrame(const Rect& frame) {
    View::setFrame(frame);
    layoutContent();
}

void AlertView::layoutContent() {
    if (!titleLabel_) return;  // View's constructor sets the first frame before the labels exist
    const double width = frame().width();
    const double height = frame().height();
    const double textWidth = width - 2 * kAlertViewTextInset;
    const auto frames = buttonFrames(width, height);
    for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setFrame(frames[i]);
    double textBottom = height - kAlertViewBottomPadding;
    for (const Rect& f : frames) textBottom = std::min(textBottom, f.minY() - kTextButtonsGap);

    double y = kAlertViewTopPadding;
    titleLabel_->setVisible(!title_.empty());
    if (!title_.empty()) {
        const double h = titleLabel_->sizeThatFits({textWidth, 1e6}).height;
        titleLabel_->setFrame({kAlertViewTextInset, y, textWidth, h});
        y += h + kTitleMessageGap;
    }
    messageLabel_->setVisible(!message_.empty());
    if (!message_.empty()) {
        const double h = messageLabel_->sizeThatFits({textWidth, 1e6}).height;
        messageLabel_->setFrame({kAlertViewTextInset, y, textWidth, std::max(0.0, std::min(h, textBottom - y))});
    }
}

std::string AlertView::describe() const {
    std::string text = View::describe();
    if (!title_.empty()) text += " '" + title_ + "'";
    else if (!message_.empty()) text += " '" + message_ + "'";
    return text;
}

void AlertView::drawContent(QPainter& painter) { drawAlertBox(painter, QRectF(rect())); }

}  // namespace platform::ui
