#pragma once
// The alert presenter of the running application: each request becomes a real AlertView in the
// alert queue. The request's first button is the cancel button; its frame and centre, when
// set, are applied as the alert is about to appear, and its activity-indicator frame gets a
// spinning white indicator inside the box. A button press reaches the request's delegate as
// (tag, button index); a delegate gone by then hears nothing.
//
// Requests may come from any thread: alerts are made on the main run loop (at once when
// called there), and the id is valid from the moment show() returns.
#include "platform/ui/AlertPresenter.h"

#include <QPointer>
#include <map>
#include <memory>
#include <mutex>

namespace platform::ui {

class AlertView;

class AlertViewPresenter : public platform::AlertPresenter {
public:
    AlertViewPresenter();
    ~AlertViewPresenter() override;

    AlertId show(AlertRequest request) override;
    // Takes the alert away (or out of the queue) without telling the delegate of a press.
    void dismiss(AlertId id) override;

    // The alert made for the id while it is shown or waiting; nullptr otherwise (tests).
    AlertView* alertView(AlertId id) const;

private:
    class Bridge;
    struct Shown {
        QPointer<AlertView> alert;
        std::shared_ptr<Bridge> bridge;  // the alert's delegate, held here as the alert holds it weakly
    };

    void showOnMain(AlertId id, AlertRequest request);
    void dismissOnMain(AlertId id);
    void forget(AlertId id);

    // Reached from posted tasks; they hold it weakly, so an ended presenter is left alone.
    std::shared_ptr<AlertViewPresenter*> self_;
    mutable std::mutex mutex_;
    AlertId nextId_ = 1;
    std::map<AlertId, Shown> shown_;  // main thread only
};

}  // namespace platform::ui
