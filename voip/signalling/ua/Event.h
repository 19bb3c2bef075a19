#pragma once
// What the stack tells the layer above: one event per SIP happening, carrying copies of the
// messages involved (the receiver owns them and needs no lock to read them) and the ids of
// the transaction, dialog, registration, call and subscriptions it concerns.
//
// Event numbers are fixed: the signalling layer above logs them and dispatches on them.
#include <memory>
#include <string>

#include "voip/signalling/ua/Osip.h"

namespace ua {

enum EventType : int {
    EventRegistrationNew = 0,
    EventRegistrationSuccess = 1,
    EventRegistrationFailure = 2,  // response absent: the REGISTER was never answered
    EventRegistrationRefreshed = 3,
    EventRegistrationTerminated = 4,

    EventCallInvite = 5,
    EventCallReinvite = 6,
    EventCallNoAnswer = 7,
    EventCallProceeding = 8,
    EventCallRinging = 9,
    EventCallAnswered = 10,
    EventCallRedirected = 11,
    EventCallRequestFailure = 12,
    EventCallServerFailure = 13,
    EventCallGlobalFailure = 14,
    EventCallAck = 15,
    EventCallCancelled = 16,
    EventCallTimeout = 17,
    EventCallMessageNew = 18,
    EventCallMessageProceeding = 19,
    EventCallMessageAnswered = 20,
    EventCallMessageRedirected = 21,
    EventCallMessageRequestFailure = 22,
    EventCallMessageServerFailure = 23,
    EventCallMessageGlobalFailure = 24,
    EventCallClosed = 25,
    EventCallReleased = 26,

    EventMessageNew = 27,
    EventMessageProceeding = 28,
    EventMessageAnswered = 29,
    EventMessageRedirected = 30,
    EventMessageRequestFailure = 31,  // response absent (timedOut): no answer at all
    EventMessageServerFailure = 32,
    EventMessageGlobalFailure = 33,

    EventSubscriptionUpdate = 34,
    EventSubscriptionClosed = 35,
    EventSubscriptionNoAnswer = 36,
    EventSubscriptionProceeding = 37,
    EventSubscriptionAnswered = 38,
    EventSubscriptionRedirected = 39,
    EventSubscriptionRequestFailure = 40,
    EventSubscriptionServerFailure = 41,
    EventSubscriptionGlobalFailure = 42,
    EventSubscriptionNotify = 43,
    EventSubscriptionReleased = 44,

    EventInSubscriptionNew = 45,
    EventInSubscriptionReleased = 46,

    EventNotificationNoAnswer = 47,
    EventNotificationProceeding = 48,
    EventNotificationAnswered = 49,
    EventNotificationRedirected = 50,
    EventNotificationRequestFailure = 51,
    EventNotificationServerFailure = 52,
    EventNotificationGlobalFailure = 53,
};

// Name of an event type for logs ("MESSAGE_ANSWERED"), "UNKNOWN" for other numbers.
const char* event_type_name(int type);

struct Event {
    EventType type = EventRegistrationNew;
    int tid = -1;  // transaction
    int did = -1;  // dialog
    int rid = -1;  // registration
    int cid = -1;  // call
    int sid = -1;  // outgoing subscription
    int nid = -1;  // incoming subscription (notification)
    MessagePtr request;
    MessagePtr response;
    MessagePtr ack;
    // Where an incoming request came from (numeric host and port).
    std::string sourceHost;
    int sourcePort = 0;
    // The request was never answered (transaction time-out or transport error).
    bool timedOut = false;
    // Short description for logs.
    std::string text;
};

using EventPtr = std::unique_ptr<Event>;

} // namespace ua
