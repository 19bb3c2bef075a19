#pragma once
// Alert boxes. An alert carries an integer tag so that one delegate can tell several alerts
// apart; a button press reaches the delegate with the tag and the button's index (the cancel
// button is index 0, the others follow). The application shows them as real alert views
// through AlertViewPresenter (platform/ui/AlertViewPresenter.h); headless runs and tests of
// logic use the recording presenter, which keeps what it was asked to show and lets a test
// press a button. This file stays free of Qt, so the logic below the screens can link it.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class AlertDelegate {
public:
    virtual ~AlertDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(int tag, int buttonIndex) {}
};

struct AlertRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct AlertPoint {
    double x = 0;
    double y = 0;
};

struct AlertRequest {
    int tag = 0;
    std::string title;
    std::string message;
    // Button titles in index order; the cancel button, when there is one, comes first.
    std::vector<std::string> buttonTitles;
    // A progress box: a spinning activity indicator at this place inside the alert.
    std::optional<AlertRect> activityIndicator;
    // Set for boxes that fix their own geometry.
    std::optional<AlertRect> frame;
    std::optional<AlertPoint> center;
    // Not kept alive by the alert; a delegate gone by the time of the press hears nothing.
    std::weak_ptr<AlertDelegate> delegate;
};

using AlertId = std::uint64_t;

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Shows the alert at once; the id dismisses it later.
    virtual AlertId show(AlertRequest request) = 0;
    // Takes the alert off the screen without a button press; unknown ids are ignored.
    virtual void dismiss(AlertId id) = 0;

    // The presenter the application uses; a RecordingAlertPresenter until one is set.
    static std::shared_ptr<AlertPresenter> shared();
    // nullptr puts a fresh RecordingAlertPresenter in place (tests reset with it).
    static void setShared(std::shared_ptr<AlertPresenter> presenter);
};

class RecordingAlertPresenter : public AlertPresenter {
public:
    struct Shown {
        AlertId id = 0;
        AlertRequest request;
        bool visible = false;
    };

    AlertId show(AlertRequest request) override;
    void dismiss(AlertId id) override;

    // Every alert shown so far, oldest first.
    std::vector<Shown> shown() const;
    std::optional<Shown> last() const;
    // Presses a button of a visible alert: it goes away and its delegate hears the press.
    // False for an unknown or dismissed alert or an index without a button.
    bool press(AlertId id, int buttonIndex);

private:
    mutable std::mutex mutex_;
    std::vector<Shown> shown_;
    AlertId nextId_ = 1;
};

}  // namespace platform
