/*
 * Builds and runs the waiting overlay: a mask view over its superview holding a dark box with a
 * spinner, a drawn mark and a wrapped label. The static helpers create one over a view, find the
 * newest one not yet hiding, and hide it. Every change of mode, text or offset calls layoutBox,
 * which sizes the box around what is shown and centres it. Hiding goes through hide, which may
 * wait on a run-loop timer, then sets hiding_, may fade, and ends in finishHiding, which removes
 * the view and runs the completion.
 */
#include "platform/ui/ProgressOverlay.h"

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <chrono>

namespace platform::ui {

namespace {

constexpr double kProgressOverlayMargin = 20;
constexpr double kIndicatorSize = 37;
constexpr double kGap = 8;
// Used both for the box's fade-in and the whole overlay's fade-out.
constexpr double kProgressOverlayFadeSeconds = 0.3;

// The success and error marks: a white ring with a tick or a cross, drawn at the screen's
// scale rather than taken from the bundle.
Image markImage(bool success) {
    const double scale = Screen::main().scale();
    // The pixmap has kIndicatorSize times scale device pixels but a device pixel ratio of scale,
    // so the coordinates below are in points: at scale 2 a 74x74 pixmap is drawn as 37x37.
    QPixmap pixmap(static_cast<int>(kIndicatorSize * scale), static_cast<int>(kIndicatorSize * scale));
    pixmap.setDevicePixelRatio(scale);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Inset 2 points on every side so the 2.5-point stroke stays inside the 37-point square.
    const QRectF ring(2, 2, kIndicatorSize - 4, kIndicatorSize - 4);
    painter.drawEllipse(ring);
    QPainterPath sign;
    if (success) {
        sign.moveTo(10.5, 19);
        sign.lineTo(16, 24.5);
        sign.lineTo(26.5, 12.5);
    } else {
        sign.moveTo(12.5, 12.5);
        sign.lineTo(24.5, 24.5);
        sign.moveTo(24.5, 12.5);
        sign.lineTo(12.5, 24.5);
    }
    painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(sign);
    return Image::fromPixmap(pixmap, success ? "progress.success" : "progress.error");
}

Clock::Duration seconds(double s) {
    // A negative delay becomes zero before the conversion to the run loop's duration type.
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(std::max(0.0, s)));
}

}  // namespace

ProgressOverlay* ProgressOverlay::showInView(View* view, const std::string& text, bool animated) {
    if (!view) return nullptr;
    // The overlay takes the view's whole bounds, so it masks all of it.
    auto* overlay = view->makeSubview<ProgressOverlay>(view->bounds());
    overlay->setText(text);
    if (animated) {
        // Only the box fades in; the overlay itself stays fully opaque, so it takes touches from
        // the start.
        overlay->box_->setAlpha(0);
        View::animate(kProgressOverlayFadeSeconds, [overlay] { overlay->box_->setAlpha(1); });
    }
    return overlay;
}

ProgressOverlay* ProgressOverlay::overlayForView(View* view) {
    if (!view) return nullptr;
    const auto subviews = view->subviews();
    // Walks the subviews from the back of the list; overlays already hiding are skipped, so a
    // second hideForView reaches an older overlay instead of the one already fading.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (auto* overlay = dynamic_cast<ProgressOverlay*>(*it); overlay && !overlay->hiding_) return overlay;
    }
    return nullptr;
}

bool ProgressOverlay::hideForView(View* view, bool animated) {
    ProgressOverlay* overlay = overlayForView(view);
    if (!overlay) return false;
    overlay->hide(animated);
    return true;
}

ProgressOverlay::ProgressOverlay(const Rect& frame) : View(frame) {
    setObjectName(QStringLiteral("progressOverlay"));
    box_ = makeSubview<View>();
    box_->setObjectName(QStringLiteral("progressOverlay.box"));
    box_->setBackgroundColor(Color::blackColor().withAlpha(0.8));
    box_->setCornerRadius(10);
    // The box takes no touches of its own.
    box_->setUserInteractionEnabled(false);
    spinner_ = box_->makeSubview<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
    mark_ = box_->makeSubview<ImageView>();
    label_ = box_->makeSubview<Label>();
    label_->setObjectName(QStringLiteral("progressOverlay.text"));
    label_->setFont(Font::boldSystemFontOfSize(16));
    label_->setTextColor(Color::whiteColor());
    label_->setTextAlignment(TextAlignment::Center);
    label_->setNumberOfLines(0);
    label_->setLineBreakMode(LineBreakMode::WordWrap);
    // Starts the spinner and does the first layout; with no text the box is 77 by 77 points: the
    // 37-point sign plus a 20-point margin on each side.
    setMode(ProgressOverlayMode::Indeterminate);
}

ProgressOverlay::~ProgressOverlay() {
    // Stops a pending delayed hide so its callback does not run once the overlay is gone.
    if (hideTimer_) hideTimer_->invalidate();
}

void ProgressOverlay::setMode(ProgressOverlayMode mode) {
    mode_ = mode;
    if (mode == ProgressOverlayMode::Indeterminate) {
        spinner_->startAnimating();
    } else {
        spinner_->stopAnimating();
    }
    // Text mode shows neither spinner nor mark; the mark image is drawn again on each switch to
    // Success or Error.
    const bool marked = mode == ProgressOverlayMode::Success || mode == ProgressOverlayMode::Error;
    mark_->setVisible(marked);
    if (marked) mark_->setImage(markImage(mode == ProgressOverlayMode::Success));
    layoutBox();
}

const std::string& ProgressOverlay::text() const { return label_->text(); }

void ProgressOverlay::setText(const std::string& text) {
    label_->setText(text);
    layoutBox();
}

void ProgressOverlay::setYOffset(double offset) {
    yOffset_ = offset;
    layoutBox();
}

void ProgressOverlay::setDimsBackground(bool dims) {
    dims_ = dims;
    setBackgroundColor(dims ? Color::blackColor().withAlpha(0.5) : Color::clearColor());
}

void ProgressOverlay::layoutBox() {
    const std::string& text = label_->text();
    // The text may use the overlay's width less two margins on each side, never less than 40
    // points; on a 320-point view that is 240.
    const double maxTextWidth = std::max(40.0, frame().width() - 4 * kProgressOverlayMargin);
    // Empty text takes no room, so the box shrinks to the sign alone.
    const Size textSize = text.empty() ? Size{} : label_->sizeThatFits({maxTextWidth, 1e6});
    const bool hasSign = mode_ != ProgressOverlayMode::Text;
    // With a sign and a text measuring 100 by 20: width is max(37, 100) + 40 = 140, height 37 + 8
    // + 20 + 40 = 105.
    double width = std::max(hasSign ? kIndicatorSize : 0.0, textSize.width);
    double height = (hasSign ? kIndicatorSize : 0.0) + (hasSign && !text.empty() ? kGap : 0.0) + textSize.height;
    width += 2 * kProgressOverlayMargin;
    height += 2 * kProgressOverlayMargin;
    // Only boxes with a sign are widened to their height; text-only boxes keep their measured
    // width.
    if (hasSign) width = std::max(width, height);  // the waiting box is at least square
    const Rect bounds = this->bounds();
    box_->setFrame({bounds.midX() - width / 2, bounds.midY() + yOffset_ - height / 2, width, height});

    // Spinner and mark share one frame at the top margin, centred across the box.
    const Rect sign{width / 2 - kIndicatorSize / 2, kProgressOverlayMargin, kIndicatorSize, kIndicatorSize};
    spinner_->setFrame(sign);
    mark_->setFrame(sign);
    // Text sits below the sign and the gap, or at the top margin in text mode.
    const double textTop = hasSign ? sign.maxY() + kGap : kProgressOverlayMargin;
    label_->setVisible(!text.empty());
    label_->setFrame({width / 2 - textSize.width / 2, textTop, textSize.width, textSize.height});
}

void ProgressOverlay::hide(bool animated, double afterDelay) {
    // A call after hiding has begun changes nothing.
    if (hiding_) return;
    // Any pending delayed hide is dropped, so the latest call decides when the overlay goes.
    if (hideTimer_) hideTimer_->invalidate();
    hideTimer_.reset();
    if (afterDelay > 0) {
        QPointer<ProgressOverlay> self(this);
        // The timer keeps only a QPointer, so if the overlay is destroyed first the callback does
        // nothing; when it fires it calls hide again with no delay.
        hideTimer_ = RunLoop::main().schedule(seconds(afterDelay), [self, animated] {
            if (self) self->hide(animated, 0);
        });
        return;
    }
    // Set before the fade so overlayForView stops returning this overlay while it fades out.
    hiding_ = true;
    if (!animated) {
        finishHiding();
        return;
    }
    QPointer<ProgressOverlay> self(this);
    // The whole overlay fades, mask included; finishHiding runs from the animation's completion
    // only if the overlay still exists.
    View::animate(kProgressOverlayFadeSeconds, [this] { setAlpha(0); }, [self](bool) {
        if (self) self->finishHiding();
    });
}

void ProgressOverlay::showSuccess(const std::string& text, double delay) {
    setMode(ProgressOverlayMode::Success);
    setText(text);
    // Keeps the mark and text up for the delay, then fades the overlay out.
    hide(true, delay);
}

void ProgressOverlay::showError(const std::string& text, double delay) {
    setMode(ProgressOverlayMode::Error);
    setText(text);
    hide(true, delay);
}

void ProgressOverlay::finishHiding() {
    spinner_->stopAnimating();
    // Moved out before removal so the completion runs once, from a local copy that does not depend
    // on the overlay's member.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    { auto released = removeFromSuperview(); }  // released on the loop
    if (completion) completion();
}

std::string ProgressOverlay::describe() const {
    std::string text = View::describe();
    // The label's text is added in quotes after the base description when there is any.
    if (!label_->text().empty()) text += " '" + label_->text() + "'";
    return text;
}

}  // namespace platform::ui
