#pragma once
// The button-less alerts of the login and registration screens: the progress alert (279 x 150
// with a spinner) while a request runs, and the prompt (279 x 120) that shows an answer for
// 2 seconds on the main loop's clock and then closes; and the one-button form error alert.
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

class LoginAlerts {
public:
    static constexpr int kFormErrorTag = 1;
    static constexpr double kPromptSeconds = 2.0;

    // `promptClosed` runs when a prompt's 2 seconds are over, after the prompt went.
    explicit LoginAlerts(std::function<void()> promptClosed);
    ~LoginAlerts();
    LoginAlerts(const LoginAlerts&) = delete;
    LoginAlerts& operator=(const LoginAlerts&) = delete;

    void showProgress(const std::string& message);
    void dismissProgress();
    void showPrompt(const std::string& message, bool animatedDismiss);
    bool promptShowing() const { return static_cast<bool>(timer_); }

    // No title, the localised text of the key, the localised "me_know" as its button, tag 1.
    static void showFormError(const std::string& key);
    // An alert with a title, a message and one button, as given.
    static void showMessage(const std::string& title, const std::string& message, const std::string& button);
    static std::string localized(const std::string& key);

private:
    class Sizer;
    void onTimer();

    std::function<void()> promptClosed_;
    std::shared_ptr<Sizer> progressSizer_;
    std::shared_ptr<Sizer> promptSizer_;
    QPointer<platform::ui::AlertView> progress_;
    QPointer<platform::ui::AlertView> prompt_;
    platform::TimerHandle timer_;
    bool animatedDismiss_ = true;
};
