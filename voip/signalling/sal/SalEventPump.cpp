// The event pump: every event the stack queued becomes actions of this layer and calls of
// the call core's callbacks. Runs on the call core's thread; no callback is made while the
// stack's lock is held.
#include "voip/signalling/sal/CoreLog.h"
#include "voip/signalling/sal/FailureReasons.h"
#include "voip/signalling/sal/SalInternal.h"

using namespace sal_detail;

namespace {

// Logs the subscription event types it recognises, then passes every subscription event to the
// context's presence handler when one is installed; without a handler the event is logged and
// dropped.
void process_subscription_event(Sal& sal, const ua::Event& event) {
    switch (event.type) {
        case ua::EventSubscriptionClosed:
            core_message("EXOSIP_SUBSCRIPTION_CLOSED\n");
            break;
        case ua::EventSubscriptionAnswered:
            core_message("EXOSIP_SUBSCRIPTION_ANSWERED, ev->sid=%i, ev->did=%i\n", event.sid,
                         event.did);
            break;
        case ua::EventSubscriptionNotify:
            core_message("CALL_SUBSCRIPTION_NOTIFY");
            break;
        case ua::EventInSubscriptionNew:
            core_message("CALL_IN_SUBSCRIPTION_NEW ");
            break;
        case ua::EventInSubscriptionReleased:
            core_message("CALL_SUBSCRIPTION_NEW ");
            break;
        default:
            break;
    }
    if (sal.subscription_events) {
        sal.subscription_events(sal, event);
    } else {
        core_warning("Subscription event %i dropped: no presence handler",
                     static_cast<int>(event.type));
    }
}

// Answers to requests outside any call that did not succeed. Returns true when kept.
bool process_message_failure(Sal& sal, ua::EventPtr& event) {
    const int status = answer_status(*event);
    // A 412 answer runs the stack's automatic action under the stack lock, which is scoped to this
    // branch, and the event is not kept.
    if (status == 412) {
        ua::StackLock lock(sal.stack());
        sal.stack().automaticAction();
        return false;
    }
    // Only the 401 and 407 path can keep the event; every other failure is reported as an ordinary
    // answer.
    if (status == 401 || status == 407) return process_authentication(sal, event);
    other_request_reply(sal, *event);
    return false;
}

// Returns true when the event was kept by an operation.
bool process_event(Sal& sal, ua::EventPtr& event) {
    // Dispatches by event type; only registration failures and 401/407 challenges can hand the
    // event over to an operation, which is why the EventPtr is passed by reference.
    switch (event->type) {
        case ua::EventRegistrationSuccess:
            registration_success(sal, *event);
            return false;
        case ua::EventRegistrationFailure:
            return registration_failure(sal, event);

        case ua::EventMessageNew:
            process_out_of_dialog_request(sal, *event);
            return false;
        case ua::EventMessageProceeding:
        case ua::EventMessageAnswered:
        case ua::EventMessageRedirected:
        case ua::EventMessageServerFailure:
        case ua::EventMessageGlobalFailure:
            other_request_reply(sal, *event);
            return false;
        case ua::EventMessageRequestFailure:
        case ua::EventNotificationRequestFailure:
            return process_message_failure(sal, event);

        case ua::EventSubscriptionUpdate:
            core_message("CALL_SUBSCRIPTION_UPDATE");
            return false;
        case ua::EventSubscriptionClosed:
        case ua::EventSubscriptionAnswered:
        case ua::EventSubscriptionNotify:
        case ua::EventInSubscriptionNew:
        case ua::EventInSubscriptionReleased:
        case ua::EventSubscriptionServerFailure:
        case ua::EventSubscriptionGlobalFailure:
            process_subscription_event(sal, *event);
            return false;
        // A subscription refused with a challenge goes to authentication first; any other refusal
        // is treated like the other subscription events.
        case ua::EventSubscriptionRequestFailure: {
            const int status = answer_status(*event);
            if (status == 401 || status == 407) return process_authentication(sal, event);
            process_subscription_event(sal, *event);
            return false;
        }
        default:
            break;
    }
    // Relies on the call event types forming one contiguous range of values from EventCallInvite
    // to EventCallReleased; any type in that range that no case matched goes to the call handler.
    if (event->type >= ua::EventCallInvite && event->type <= ua::EventCallReleased)
        return process_call_event(sal, event);
    core_message("Unhandled exosip event ! %i", static_cast<int>(event->type));
    return false;
}

}  // namespace

// Drains the queue without waiting, since both timeouts are 0, so the loop ends as soon as no
// event is pending. Only after that does it run the stack's automatic refresh under the lock.
// Always returns 0.
int sal_process_event(Sal* sal) {
    ua::Engine& stack = sal->stack();
    while (ua::EventPtr event = stack.waitEvent(0, 0)) {
        core_message("callcore process event get a message %d\n", static_cast<int>(event->type));
        // The return value is not needed here: a kept event has already been moved out of the
        // pointer.
        process_event(*sal, event);
        // A kept event has moved into its operation; any other goes here.
    }
    // The lock is taken only after the loop, so event handling and its callbacks run without it;
    // it is released on return.
    ua::StackLock lock(stack);
    stack.automaticRefresh();
    return 0;
}
