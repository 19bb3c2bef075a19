#include "dial/pad/ExplainView.h"

#include "LogicLayer/source/LocalTimeStamp.h"
#include "dial/call/FreeTrialOffer.h"
#include "dial/pad/SimCountry.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cmath>

using namespace platform::ui;

namespace {

constexpr double kLabelLeft = 10;
constexpr double kLabelWidth = 300;
constexpr double kLineHeight = 20;
constexpr double kLineGap = 2;
constexpr double kFontSize = 15;
constexpr double kSmallestInfoFontSize = 11;
// The pictures carry their headline across their middle; the notice starts this far below it.
constexpr double kBelowHeadline = 18;
constexpr double kTipToCountdown = 4;
// The widest the countdown gets.
constexpr char kCountdownSample[] = "00:00";
constexpr platform::Clock::Duration kStep{1000};


std::string twoDigits(long long value) {
    if (value < 0) return "00";
    return value > 9 ? std::to_string(value) : "0" + std::to_string(value);
}

Label* explainViewMakeLabel(ScrollView& content, const std::string& text, const Color& color) {
    auto* label = content.makeSubview<Label>(Rect{}, text);
    label->setBackgroundColor(Color::clearColor());
    label->setTextColor(color);
    label->setFont(Font::systemFontOfSize(kFontSize));
    label->setVisible(false);
    return label;
}

Image regularImage(SimCountry& simCountry) {
    return Image::named(simCountry.mccCountry() == SimCountry::kUnitedStates ? ExplainView::kRegularImageUS
                                                                             : ExplainView::kRegularImage);
}

}  // namespace

ExplainView::ExplainView(const Rect& frame, SimCountry& simCountry) : View(frame), simCountry_(simCountry) {
    setBackgroundColor(Color::clearColor());
    setTag(kTag);
    setObjectName(QStringLiteral("dial.banner"));

    contentView_ = makeSubview<ScrollView>(Rect{0, 0, 320, 436});
    contentView_->setContentSize({320, 437});
    contentView_->setBackgroundColor(Color::clearColor());
    contentView_->setPagingEnabled(false);
    contentView_->setShowsVerticalScrollIndicator(false);
    contentView_->setDelegate(static_cast<ScrollViewDelegate*>(this));

    // Laid out for the trial picture; which picture it shows is chosen when the banner is
    // displayed (the content stays hidden until then), so only that one is ever decoded.
    const Size size = Image::sizeNamed(kTrialImage);
    const Size half{size.width / 2, size.height / 2};
    imageCentral_ = contentView_->makeSubview<ImageView>(Rect{0, (frame.height() - half.height) / 2, half.width, half.height});
    imageCentral_->setObjectName(QStringLiteral("dial.bannerImage"));

    labelInfo_ = explainViewMakeLabel(*contentView_, "", Color::blackColor());
    labelInfo_->setObjectName(QStringLiteral("dial.bannerInfo"));
    labelDateTip_ = explainViewMakeLabel(*contentView_, "剩余体验时长:", Color::blackColor());
    labelDateTip_->setObjectName(QStringLiteral("dial.bannerTip"));
    labelDate_ = explainViewMakeLabel(*contentView_, "", Color::rgb(254, 119, 46));
    labelDate_->setObjectName(QStringLiteral("dial.bannerCountdown"));
    layoutLabels();

    contentView_->setVisible(false);
}

ExplainView::~ExplainView() {
    if (countdownTimer_) countdownTimer_->invalidate();
}

void ExplainView::layoutLabels() {
    // The banner shows only its own height of the content (the picture overhangs the short
    // one), so the notice sits on the picture under its headline: the text on one line, the
    // tip and the countdown together, centred, on the next. Both lines end above the banner's
    // foot on either screen size.
    const double top = imageCentral_->frame().midY() + kBelowHeadline;
    labelInfo_->setFrame({kLabelLeft, top, kLabelWidth, kLineHeight});
    labelInfo_->setTextAlignment(TextAlignment::Center);
    // A longer text from the server shrinks rather than runs off the picture.
    labelInfo_->setAdjustsFontSizeToFitWidth(true);
    labelInfo_->setMinimumFontSize(kSmallestInfoFontSize);

    const Font font = Font::systemFontOfSize(kFontSize);
    const double tipWidth = std::ceil(font.measure(labelDateTip_->text()).width);
    const double countdownWidth = std::ceil(font.measure(kCountdownSample).width) + 2;
    const double left = kLabelLeft + (kLabelWidth - tipWidth - kTipToCountdown - countdownWidth) / 2;
    const double y = top + kLineHeight + kLineGap;
    labelDateTip_->setFrame({left, y, tipWidth, kLineHeight});
    labelDate_->setFrame({left + tipWidth + kTipToCountdown, y, countdownWidth, kLineHeight});
}

void ExplainView::displaySwitchView() {
    contentView_->setVisible(true);
    const auto end = FreeTrialOffer::end();
    const bool stored = !FreeTrialOffer::info().empty() && end;
    if (stored && *end > platform::Clock::shared()->wallNow()) {
        imageCentral_->setImage(Image::named(kTrialImage));
        labelInfo_->setText(FreeTrialOffer::info());
        showLabels(true);
    } else {
        showRegularImage();
    }
    // The countdown starts afresh from what is stored now: a later configuration may have
    // moved the end, or ended the offer, and an end that passed while the program was not
    // running is ended by this first step.
    if (stored) {
        TimerStart();
    } else {
        stopCountdown();
    }
}

void ExplainView::showRegularImage() {
    showLabels(false);
    imageCentral_->setImage(regularImage(simCountry_));
}

void ExplainView::stopCountdown() {
    if (countdownTimer_) countdownTimer_->invalidate();
    countdownTimer_.reset();
}

void ExplainView::showLabels(bool shown) {
    for (Label* label : {labelInfo_, labelDateTip_, labelDate_}) label->setVisible(shown);
}

void ExplainView::TimerStart() { timerFireMethod(FreeTrialOffer::endText()); }

std::string ExplainView::countdownText(long long secondsLeft) {
    // The calendar difference's components all carry the difference's sign.
    const long long minutes = (secondsLeft % 3600) / 60;
    const long long seconds = secondsLeft % 60;
    return twoDigits(minutes) + ":" + twoDigits(seconds);
}

void ExplainView::timerFireMethod(const std::string& endTime) {
    stopCountdown();
    const auto end = parseLocalTimeStamp(endTime);
    if (!end) {
        // Nothing to count down to (also when the trial was ended elsewhere): the notice goes,
        // the settings stay as they are.
        showRegularImage();
        return;
    }
    const long long left = FreeTrialOffer::secondsUntil(*end);
    labelDate_->setText(countdownText(left));
    if (!FreeTrialOffer::countdownStepEnds(left)) {
        scheduleNextStep(*end);
        return;
    }
    endTrial();
}

void ExplainView::scheduleNextStep(platform::Clock::WallTime end) {
    // Out of sight the figure need not change: the next step is the one that finds the end
    // passed, and showing the banner again brings the figure up to date and back to a step a
    // second. The wait runs on the monotonic clock, so it can end late: after the machine
    // slept, or when a later configuration moved the end while the refresh could not reach a
    // banner out of the window. A refresh, the banner shown again and the end of a call each
    // read the calendar clock themselves, which is where a late end would be seen.
    platform::Clock::Duration wait = kStep;
    if (!isVisible()) {
        const auto untilPassed =
            std::chrono::ceil<platform::Clock::Duration>(end - platform::Clock::shared()->wallNow()) + kStep;
        wait = std::max(kStep, untilPassed);
    }
    QPointer<ExplainView> self = this;
    countdownTimer_ = platform::RunLoop::main().schedule(wait, [self] {
        if (self) self->TimerStart();
    });
}

void ExplainView::showEvent(QShowEvent* event) {
    View::showEvent(event);
    if (countdownRunning()) TimerStart();
}

void ExplainView::endTrial() {
    FreeTrialOffer::clear();
    showRegularImage();
}

void ExplainView::scrollViewWillBeginDecelerating(ScrollView&) {
    if (hideSheet_) hideSheet_();
}
