#pragma once
// What the stack tells the layer above: one event per SIP happening, carrying copies of the
// messages involved (the receiver owns them and needs no lock to read them) and the ids of
// the transaction, dialog, registration, call and subscriptions it concerns.
//
// Event numbers are fixed: the signalling layer above logs them and dispatches on them.
//
// Which events the stack raises, and the ids they carry:
// - registrations (rid, tid): 1 for every 2xx, 2 for every final failure (no response: the
//   REGISTER was never answered);
// - outgoing calls (cid, tid; did once a dialog exists): 8 for 100, 9 for every other 1xx,
//   10 for a 2xx (initial INVITE or re-INVITE; the layer above sends the ACK), 11/12/13/14
//   for 3xx/4xx/5xx/6xx, 17 when the INVITE was never answered;
// - incoming calls (cid, did, tid of the INVITE server transaction): 5 for a new INVITE, 6 for
//   a re-INVITE, 15 for the ACK of a 2xx, 16 after a CANCEL (answered 200, the INVITE 487),
//   25 after a BYE (answered 200 with the call-quality header);
// - requests inside a call (cid, did, tid): 18 for INFO, NOTIFY, REFER, MESSAGE, OPTIONS,
//   UPDATE received (the layer above answers them); 19 to 24 for the answers to those it sent
//   (no response in 22: never answered);
// - 26 once for every call, when nothing of it is left in the stack;
// - requests outside any dialog (tid, source address): 27 when received (the layer above
//   answers), 28 to 33 for the answers to those sent (OPTIONS, MESSAGE, PUBLISH...);
// - outgoing subscriptions (sid, tid; did once answered): 37 for a 1xx, 38 for a 2xx, 39 to
//   42 for 3xx to 6xx (no response in 40: never answered), 43 for each NOTIFY (answered 200
//   by the stack; subscriptionStatus tells whether it ended the subscription). The stack
//   raises no 35 of its own: an end shows as a failure or a NOTIFY with state terminated;
// - incoming subscriptions (nid, did, tid): 45 for every SUBSCRIBE (new or refresh; one with
//   Expires 0 is answered 200 by the stack and ends the subscription), 46 when it ended (the
//   answer to a NOTIFY with state terminated, or its time ran out unrefreshed); 48 to 53 for
//   the answers to the NOTIFYs sent in it.
#include <memory>
#include <string>

#include "voip/signalling/ua/Osip.h"

namespace ua {

// Subscription-State of a NOTIFY an event carries.
enum SubscriptionStatus : int {
    SubscriptionStatusUnknown = 0,
    SubscriptionStatusPending = 1,
    SubscriptionStatusActive = 2,
    SubscriptionStatusTerminated = 3,
};

// What the Subscription-State header of a NOTIFY says; Unknown when absent or unrecognised.
SubscriptionStatus subscription_status_of(const osip_message_t* request);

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
    // A 401/407 for a request that was already resent with credentials as often as the stack
    // allows: Engine::defaultAction refuses it, the layer above should report a failure.
    bool authenticationExhausted = false;
    // For NOTIFY events (EventSubscriptionNotify, EventCallMessageNew with a NOTIFY): the
    // state its Subscription-State header gives.
    SubscriptionStatus subscriptionStatus = SubscriptionStatusUnknown;
    // Short description for logs.
    std::string text;
};

using EventPtr = std::unique_ptr<Event>;

} // namespace ua
