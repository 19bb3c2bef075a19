/*
 * Carries each AlertRequest onto the main run loop, builds an AlertView from it and keeps, per id,
 * a watching pointer to the alert and the Bridge that is its delegate. show() and dismiss() may be
 * called from any thread; they reach the main-thread work through posted tasks that hold self_
 * weakly, so tasks left after the presenter ends do nothing. The Bridge's didDismiss leads to
 * forget(), which drops the id's entry on a later run-loop turn.
 */
#include "platform/ui/AlertViewPresenter.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"

#include <functional>

namespace platform::ui {

// Turns the alert's calls into the request's terms: its geometry on presentation, its
// delegate's (tag, index) on a press, and the presenter forgetting it once it is gone.
class AlertViewPresenter::Bridge : public AlertViewDelegate {
public:
    Bridge(AlertRequest request, std::function<void()> gone)
        : request_(std::move(request)), gone_(std::move(gone)) {}

    void willPresentAlertView(AlertView& alert) override {
        // The frame goes on before the centre, so a request with both keeps the requested size and
        // is moved to the given centre.
        if (request_.frame) {
            const AlertRect& f = *request_.frame;
            alert.setFrame({f.x, f.y, f.width, f.height});
        }
        if (request_.center) alert.setCenter({request_.center->x, request_.center->y});
        if (request_.activityIndicator) {
            const AlertRect& f = *request_.activityIndicator;
            auto* indicator = alert.makeSubview<ActivityIndicatorView>(ActivityIndicatorViewStyle::WhiteLarge);
            indicator->setFrame({f.x, f.y, f.width, f.height});
            indicator->startAnimating();
        }
    }

    void clickedButtonAtIndex(AlertView&, int buttonIndex) override {
        if (auto delegate = request_.delegate.lock()) delegate->alertViewClickedButtonAtIndex(request_.tag, buttonIndex);
    }

    // Both a button press and dismissOnMain end here; the index is not needed to drop the entry.
    void didDismissWithButtonIndex(AlertView&, int) override {
        if (gone_) gone_();
    }

private:
    AlertRequest request_;
    std::function<void()> gone_;
};

AlertViewPresenter::AlertViewPresenter() : self_(std::make_shared<AlertViewPresenter*>(this)) {}

AlertViewPresenter::~AlertViewPresenter() {
    // Alerts still up stay up; they only lose their way back to this presenter.
    self_.reset();
}

AlertId AlertViewPresenter::show(AlertRequest request) {
    // The counter is the only state touched off the main thread, hence the lock; ids count up from
    // 1.
    AlertId id = 0;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        id = nextId_++;
    }
    if (RunLoop::main().isCurrent()) {
        showOnMain(id, std::move(request));
    } else {
        RunLoop::main().post([weak = std::weak_ptr<AlertViewPresenter*>(self_), id, request = std::move(request)]() mutable {
            if (auto self = weak.lock()) (*self)->showOnMain(id, std::move(request));
        });
    }
    return id;
}

void AlertViewPresenter::dismiss(AlertId id) {
    if (RunLoop::main().isCurrent()) {
        dismissOnMain(id);
        return;
    }
    RunLoop::main().post([weak = std::weak_ptr<AlertViewPresenter*>(self_), id] {
        if (auto self = weak.lock()) (*self)->dismissOnMain(id);
    });
}

AlertView* AlertViewPresenter::alertView(AlertId id) const {
    auto it = shown_.find(id);
    return it == shown_.end() ? nullptr : it->second.alert.data();
}

void AlertViewPresenter::showOnMain(AlertId id, AlertRequest request) {
    std::string cancel;
    std::vector<std::string> others;
    // The first title becomes the cancel button at index 0 and the rest follow; with no titles the
    // cancel title stays empty and the alert has no buttons.
    if (!request.buttonTitles.empty()) {
        cancel = request.buttonTitles.front();
        others.assign(request.buttonTitles.begin() + 1, request.buttonTitles.end());
    }
    // An alert ended without didDismiss never reaches forget(), so its entry is pruned here on the
    // next show.
    std::erase_if(shown_, [](const auto& entry) { return entry.second.alert.isNull(); });
    const int tag = request.tag;
    auto bridge = std::make_shared<Bridge>(request, [weak = std::weak_ptr<AlertViewPresenter*>(self_), id] {
        if (auto self = weak.lock()) (*self)->forget(id);
    });
    // The alert owns itself once shown; the map only watches it.
    auto* alert = new AlertView(request.title, request.message, bridge, cancel, others);
    alert->setTag(tag);
    shown_[id] = Shown{alert, bridge};
    alert->show();
}

void AlertViewPresenter::dismissOnMain(AlertId id) {
    auto it = shown_.find(id);
    if (it == shown_.end() || !it->second.alert) return;
    AlertView* alert = it->second.alert;
    // With no cancel button the index is -1, and the dismissal carries that; the request's
    // delegate hears nothing either way.
    alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), true);
}

void AlertViewPresenter::forget(AlertId id) {
    // Posted: the alert is still inside its delegate call, which holds the bridge.
    RunLoop::main().post([weak = std::weak_ptr<AlertViewPresenter*>(self_), id] {
        // Erasing an id already gone changes nothing.
        if (auto self = weak.lock()) (*self)->shown_.erase(id);
    });
}

}  // namespace platform::ui
