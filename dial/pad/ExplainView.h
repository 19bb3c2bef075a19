#pragma once
// The free-trial banner of the dial tab: while no number is typed it fills the area above
// the pad with the new-user notice image and, while a trial runs, the notice text, the tip
// "剩余体验时长:" and a minutes:seconds countdown to the trial's end (settings
// new_user_end_second, else new_user_end_time, "yyyy-MM-dd HH:mm:ss"), drawn on the picture
// under its headline. When the countdown passes the end it clears the three trial settings
// and shows the regular image. The application delegate reaches it by its tag (22223) after
// storing the service configuration and when the first-run guide ends.
#include "dial/pad/SwitchDisplayable.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace platform::ui {
class ImageView;
class Label;
class ScrollView;
}  // namespace platform::ui

class SimCountry;

class ExplainView : public platform::ui::View, public platform::ui::ScrollViewDelegate, public SwitchDisplayable {
public:
    static constexpr int kTag = kFreeTrialBannerTag;
    static constexpr char kTrialImage[] = "call_Explain_new.png";
    static constexpr char kRegularImage[] = "call_Explain.png";
    static constexpr char kRegularImageUS[] = "call_Explain_US.png";

    // The regular picture is the United States one for a SIM of `simCountry` there.
    ExplainView(const platform::ui::Rect& frame, SimCountry& simCountry);
    ~ExplainView() override;

    platform::ui::ScrollView* contentView() const { return contentView_; }
    platform::ui::ImageView* imageCentral() const { return imageCentral_; }
    platform::ui::Label* labelInfo() const { return labelInfo_; }
    platform::ui::Label* labelDateTip() const { return labelDateTip_; }
    platform::ui::Label* labelDate() const { return labelDate_; }

    // Shows the content area; with a trial running (notice text and a readable end in the
    // future) the three labels and the countdown, else the regular image alone. A stored
    // trial's countdown starts afresh from the stored end, so one whose end has passed ends.
    void displaySwitchView() override;
    // One countdown step towards the stored end (keeps a countdown already running). While
    // the banner is out of sight the steps wait for the end instead of ticking every second.
    void TimerStart();
    void timerFireMethod(const std::string& endTime);
    bool countdownRunning() const { return countdownTimer_ && countdownTimer_->isValid(); }

    // Dragging the notice hides the pad.
    void setHideSheetHandler(std::function<void()> handler) { hideSheet_ = std::move(handler); }
    void scrollViewWillBeginDecelerating(platform::ui::ScrollView& scrollView) override;

    // "mm:ss" of the difference's minutes and seconds components; a negative one shows 00.
    static std::string countdownText(long long secondsLeft);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void scheduleNextStep(platform::Clock::WallTime end);
    void layoutLabels();
    void endTrial();
    void stopCountdown();
    void showRegularImage();
    void showLabels(bool shown);

    platform::ui::ScrollView* contentView_ = nullptr;
    platform::ui::ImageView* imageCentral_ = nullptr;
    platform::ui::Label* labelInfo_ = nullptr;
    platform::ui::Label* labelDateTip_ = nullptr;
    platform::ui::Label* labelDate_ = nullptr;
    platform::TimerHandle countdownTimer_;
    std::function<void()> hideSheet_;
    SimCountry& simCountry_;
};
