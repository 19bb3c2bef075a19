/*
 * Base for account screens that talk to the server. It owns at most one NetPhoneServerController,
 * with this screen as its delegate, one progress overlay held through a QPointer, and the timer
 * handles of delayed steps. Subclasses call sendRequest, show and finish progress, and schedule
 * steps with after. Leaving the navigation stack cancels the request and drops a waiting overlay,
 * and destruction invalidates each pending timer.
 */
#include "account/AccountRequestViewController.h"

#include "LogicLayer/source/ServerAnswerResult.h"
#include "account/LoginAlerts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/TextField.h"

#include <chrono>

using namespace platform::ui;

AccountRequestViewController::AccountRequestViewController() = default;

AccountRequestViewController::~AccountRequestViewController() {
    // Invalidating here stops steps scheduled by after from firing once the screen is gone; the
    // weak check inside after covers the same case.
    for (auto& timer : timers_)
        if (timer) timer->invalidate();
}

bool AccountRequestViewController::textFieldShouldReturn(TextField& field) {
    field.resignFirstResponder();
    return true;
}

bool AccountRequestViewController::succeeded(const platform::Value& reply) {
    return server_answer::accepted(reply);
}

std::string AccountRequestViewController::localized(const std::string& key) { return LoginAlerts::localized(key); }

void AccountRequestViewController::showInputError(const std::string& key) { LoginAlerts::showFormError(key); }

void AccountRequestViewController::sendRequest(int requestType, const platform::Value& info) {
    // The old client is destroyed before the new one is made, so it can no longer call this
    // delegate.
    request_.reset();
    request_ = std::make_unique<NetPhoneServerController>();
    request_->setDelegate(this);
    request_->requestHttpServerType(NetPhoneHttpTypeGet, requestType, info);
}

void AccountRequestViewController::cancelRequest() {
    if (!request_) return;
    request_->stopRequest();
    // The client is stopped and detached but kept until the next sendRequest replaces it.
    request_->setDelegate(nullptr);
}

View* AccountRequestViewController::overlayHost() {
    if (NavigationController* navigation = navigationController()) return navigation->view();
    return view();
}

void AccountRequestViewController::showProgress(const std::string& key) {
    // A still-visible overlay is dropped without animation, so only one overlay shows at a time.
    if (overlay_ && !overlay_->hiding()) overlay_->hide(false);
    overlay_ = ProgressOverlay::showInView(overlayHost(), localized(key));
}

void AccountRequestViewController::finishProgress(bool success, const std::string& text, double seconds) {
    // With no overlay, or one already hiding, nothing happens.
    if (!overlay_ || overlay_->hiding()) return;
    if (text.empty()) overlay_->hide(true);
    else if (success) overlay_->showSuccess(text, seconds);
    else overlay_->showError(text, seconds);
}

void AccountRequestViewController::hideProgress() {
    if (overlay_ && !overlay_->hiding()) overlay_->hide(false);
}

void AccountRequestViewController::viewDidDisappear(bool) {
    // A screen still on a stack is only covered by a pushed screen, so its request keeps running.
    if (navigationController()) return;
    cancelRequest();
    // A waiting overlay waits for nothing now; a mark already showing stays its time.
    if (overlay_ && overlay_->mode() == ProgressOverlayMode::Indeterminate) hideProgress();
}

void AccountRequestViewController::popSelf(bool animated) {
    NavigationController* navigation = navigationController();
    // The pop happens only when this screen is on top, so a screen pushed above it is never
    // popped.
    if (navigation && navigation->topViewController() == this) navigation->popViewController(animated);
}

void AccountRequestViewController::push(std::shared_ptr<ViewController> screen) {
    if (NavigationController* navigation = navigationController()) navigation->pushViewController(std::move(screen), true);
}

void AccountRequestViewController::schedule(double seconds, platform::RunLoop::Task task) {
    // Fractional seconds convert to the loop clock's own units, e.g. 1.5 seconds; duration_cast
    // truncates anything finer than a tick.
    const auto delay = std::chrono::duration_cast<platform::Clock::Duration>(std::chrono::duration<double>(seconds));
    timers_.push_back(platform::RunLoop::main().schedule(delay, std::move(task)));
}
