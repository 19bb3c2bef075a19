/*
 * Holds the process-wide alert presenter in a mutex-guarded slot that always holds one, defaulting
 * to a recording presenter. RecordingAlertPresenter keeps every requested alert, under its own
 * mutex, with an increasing id and a visible flag. press checks the alert and the button, hides
 * the alert, and then calls the delegate outside the lock.
 */
#include "platform/ui/AlertPresenter.h"

namespace platform {

namespace {

std::mutex& sharedLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<AlertPresenter>& sharedSlot() {
    // The function-local static is built once on first use.
    static std::shared_ptr<AlertPresenter> presenter = std::make_shared<RecordingAlertPresenter>();
    return presenter;
}

}  // namespace

std::shared_ptr<AlertPresenter> AlertPresenter::shared() {
    std::lock_guard<std::mutex> guard(sharedLock());
    return sharedSlot();
}

void AlertPresenter::setShared(std::shared_ptr<AlertPresenter> presenter) {
    std::lock_guard<std::mutex> guard(sharedLock());
    // A null presenter is replaced, so shared() never returns null.
    sharedSlot() = presenter ? std::move(presenter) : std::make_shared<RecordingAlertPresenter>();
}

AlertId RecordingAlertPresenter::show(AlertRequest request) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Ids start at 1 and only grow, so 0 is never a shown id.
    const AlertId id = nextId_++;
    shown_.push_back(Shown{id, std::move(request), true});
    return id;
}

void RecordingAlertPresenter::dismiss(AlertId id) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (Shown& alert : shown_) {
        // An unknown id matches nothing and changes nothing. A repeated dismiss only clears the
        // flag again.
        if (alert.id == id) alert.visible = false;
    }
}

std::vector<RecordingAlertPresenter::Shown> RecordingAlertPresenter::shown() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return shown_;
}

std::optional<RecordingAlertPresenter::Shown> RecordingAlertPresenter::last() const {
    std::lock_guard<std::mutex> guard(mutex_);
    if (shown_.empty()) return std::nullopt;
    return shown_.back();
}

bool RecordingAlertPresenter::press(AlertId id, int buttonIndex) {
    std::shared_ptr<AlertDelegate> delegate;
    int tag = 0;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        Shown* target = nullptr;
        for (Shown& alert : shown_) {
            if (alert.id == id) target = &alert;
        }
        if (!target || !target->visible || buttonIndex < 0 ||
            buttonIndex >= static_cast<int>(target->request.buttonTitles.size())) {
            return false;
        }
        // The alert is hidden before the delegate runs, so a second press of it returns false.
        target->visible = false;
        delegate = target->request.delegate.lock();
        tag = target->request.tag;
    }
    // Outside the lock: the delegate may show the next alert.
    if (delegate) delegate->alertViewClickedButtonAtIndex(tag, buttonIndex);
    return true;
}

}  // namespace platform
