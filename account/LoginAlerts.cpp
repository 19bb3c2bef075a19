/*
 * Presents and tracks the login screens' alerts: at most one progress alert and one timed prompt
 * at a time. Each is held through a QPointer, so an alert that has gone reads as null. A Sizer
 * delegate sets each alert's frame as it appears, and the prompt's timer closes the prompt and
 * then runs the owner's callback.
 */
#include "account/LoginAlerts.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Screen.h"

#include <chrono>

using namespace platform::ui;

// Sizes a button-less alert as it is presented and, for the progress alert, adds the spinner.
class LoginAlerts::Sizer : public AlertViewDelegate {
public:
    Sizer(double height, bool spinner) : height_(height), spinner_(spinner) {}

    void willPresentAlertView(AlertView& alert) override {
        static constexpr double kWidth = 279;
        // Centred on x 160 and on y 284 or 240, so the 150-high progress alert on a short screen
        // sits at (20.5, 165).
        const double centreY = Screen::main().isTall() ? 284 : 240;
        alert.setFrame({160 - kWidth / 2, centreY - height_ / 2, kWidth, height_});
        if (!spinner_) return;
        auto* indicator = alert.makeSubview<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
        indicator->setFrame({120, 60, 40, 40});
        indicator->startAnimating();
    }

private:
    double height_;
    bool spinner_;
};

LoginAlerts::LoginAlerts(std::function<void()> promptClosed)
    : promptClosed_(std::move(promptClosed)),
      progressSizer_(std::make_shared<Sizer>(150, true)),
      promptSizer_(std::make_shared<Sizer>(120, false)) {}

// The timer is stopped first so onTimer can no longer fire; the alerts then close without
// animation.
LoginAlerts::~LoginAlerts() {
    if (timer_) timer_->invalidate();
    if (progress_) progress_->dismissWithClickedButtonIndex(0, false);
    if (prompt_) prompt_->dismissWithClickedButtonIndex(0, false);
}

std::string LoginAlerts::localized(const std::string& key) {
    return platform::Bundle::main().localizedStringForKey(key);
}

void LoginAlerts::showProgress(const std::string& message) {
    dismissProgress();
    // The progress alert has no button. Only dismissProgress, another showProgress or the
    // destructor closes it.
    auto* alert = new AlertView("", message, progressSizer_, "");
    progress_ = alert;
    alert->show();
}

void LoginAlerts::dismissProgress() {
    // At once: the prompt that follows waits in the alert queue until this one has gone.
    if (progress_) progress_->dismissWithClickedButtonIndex(0, false);
    progress_.clear();
}

void LoginAlerts::showPrompt(const std::string& message, bool animatedDismiss) {
    // A new prompt replaces any prompt already showing and restarts the 2-second wait.
    if (timer_) timer_->invalidate();
    if (prompt_) prompt_->dismissWithClickedButtonIndex(0, false);
    animatedDismiss_ = animatedDismiss;
    auto* alert = new AlertView("", message, promptSizer_, "");
    prompt_ = alert;
    alert->show();
    timer_ = platform::RunLoop::main().schedule(
        std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(kPromptSeconds)),
        [this] { onTimer(); });
}

void LoginAlerts::onTimer() {
    if (timer_) timer_->invalidate();
    // The timer is cleared before promptClosed_ runs, so promptShowing() already reports false
    // inside the callback.
    timer_.reset();
    if (prompt_) prompt_->dismissWithClickedButtonIndex(0, animatedDismiss_);
    prompt_.clear();
    if (promptClosed_) promptClosed_();
}

void LoginAlerts::showFormError(const std::string& key) {
    auto* alert = new AlertView("", localized(key), {}, localized("me_know"));
    alert->setTag(kFormErrorTag);
    alert->show();
}

void LoginAlerts::showMessage(const std::string& title, const std::string& message, const std::string& button) {
    (new AlertView(title, message, {}, button))->show();
}
