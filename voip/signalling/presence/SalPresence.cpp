/*
 * Carries presence over the stack in both directions: incoming subscriptions are answered and
 * notified, outgoing ones are sent, refreshed to expiry 0 and fed by NOTIFYs, and our own status
 * is published. Operations live in sal.in_subscribes (found by nid or Call-ID), sal.out_subscribes
 * (found by sid) and, for PUBLISH, sal.other_transactions. sal_presence_process_event routes each
 * stack event to a handler that updates the operation's ids and then calls the context's
 * callbacks. An id of -1 marks a closed side, and the functions that need a dialog refuse to act
 * on it. Each stack call runs inside a StackLock scope.
 */
#include "voip/signalling/presence/SalPresence.h"

#include <optional>

#include "voip/signalling/presence/PresenceDocument.h"
#include "voip/signalling/presence/PresenceNotifyBody.h"
#include "voip/signalling/presence/PresenceStatus.h"
#include "voip/signalling/presence/PresenceStyle.h"
#include "voip/signalling/sal/CoreLog.h"
#include "voip/signalling/sal/SalInternal.h"

using namespace sal_detail;

namespace {

// Event package name used by both the initial SUBSCRIBE and the PUBLISH.
constexpr const char* kPresenceEvent = "presence";

// Frees a string that osip allocated when the scope ends, so the early returns in from_uri free it
// too.
struct OsipText {
    char* text = nullptr;
    ~OsipText() { osip_free(text); }
};

// The URI of the message's From (our own address in a NOTIFY we send).
std::string from_uri(const osip_message_t* message) {
    // Any missing link gives an empty URI rather than a failure.
    if (message == nullptr || message->from == nullptr || message->from->url == nullptr) return {};
    OsipText uri;
    if (osip_uri_to_str(message->from->url, &uri.text) != OSIP_SUCCESS || uri.text == nullptr)
        return {};
    // Copied into the std::string before OsipText frees the buffer.
    return uri.text;
}

// Overwrites the first Expires header when the stack's request already has one, and adds one
// otherwise, so the request carries a single Expires with this value. Returns false when the
// duplicate cannot be allocated or the header cannot be added.
bool set_expires(osip_message_t* message, const char* value) {
    osip_header_t* header = nullptr;
    if (osip_message_header_get_byname(message, "expires", 0, &header) >= 0 && header) {
        osip_free(header->hvalue);
        header->hvalue = osip_strdup(value);
        return header->hvalue != nullptr;
    }
    return osip_message_set_header(message, "Expires", value) == OSIP_SUCCESS;
}

// The presence document for a status, in the process's current style.
bool set_presence_body(osip_message_t* message, int status, const std::string& contact,
                       std::size_t bufferSize) {
    // The style is read once, so the document and the Content-Type given to set_body always match.
    const PresenceStyle style = presence_style();
    const auto body =
        mk_presence_body(core_online_status_for_wire(status), contact, style, bufferSize);
    // On failure the message gets no body. Both callers then return -1 without sending.
    if (!body) {
        core_error("Cannot write the presence document for [%s].", contact.c_str());
        return false;
    }
    set_body(message, *body, std::string(presence_content_type(style)).c_str());
    return true;
}

// Linear scans that return the first match, or null when nothing matches.
SalOpPtr find_by_sid(const std::vector<SalOpPtr>& list, int sid) {
    for (const SalOpPtr& op : list)
        if (op->sid == sid) return op;
    return nullptr;
}

SalOpPtr find_by_nid(const std::vector<SalOpPtr>& list, int nid) {
    for (const SalOpPtr& op : list)
        if (op->nid == nid) return op;
    return nullptr;
}

SalOpPtr find_by_call_id(const std::vector<SalOpPtr>& list, const std::string& callId) {
    // An empty Call-ID matches nothing, so a request that lacks one never attaches to an operation
    // whose call_id was stored empty.
    if (callId.empty()) return nullptr;
    for (const SalOpPtr& op : list)
        if (op->call_id == callId) return op;
    return nullptr;
}

// Resetting nid makes any later sal_notify_presence on this operation return -1. The callback
// needs the request for from_text, so it is skipped without one.
void close_in_subscription(Sal& sal, const SalOpPtr& op, const osip_message_t* request) {
    remove_from(sal.in_subscribes, op.get());
    op->nid = -1;
    op->did = -1;
    if (request && sal.callbacks.subscribe_closed)
        sal.callbacks.subscribe_closed(op.get(), from_text(request));
}

// The subscriber ended its subscription in its dialog, and the stack answered: it hears our
// status as it stands once more, in a NOTIFY that says terminated (RFC 6665 4.2.1.4); that
// NOTIFY's answer ends the subscription (event 46).
void notify_ended_by_subscriber(const SalOpPtr& op) {
    core_message("Subscription ended by the subscriber: last NOTIFY.");
    // If no NOTIFY has been sent yet, the status falls back to offline.
    if (sal_notify_presence(op.get(), op->notified_status.value_or(CoreStatusOffline), {}) != 0)
        core_warning("Could not send the last NOTIFY of an ended subscription.");
}

void subscription_received(Sal& sal, const ua::Event& event) {
    const osip_message_t* request = event.request.get();
    if (!request) return;
    // A known Call-ID sorts the request into three cases. Expires 0 in the subscription's own nid
    // gets the last NOTIFY. Expires 0 from another nid closes the old subscription. Any other
    // value, for example Expires 3600, is answered with 202 and leaves the operation as it was.
    if (SalOpPtr known = find_by_call_id(sal.in_subscribes, call_id_text(request))) {
        const auto expires = header_value(request, "expires");
        // In the subscription's own dialog (the stack's own subscription), or a new SUBSCRIBE
        // naming its Call-ID.
        if (expires && *expires == "0" && known->nid == event.nid) {
            notify_ended_by_subscriber(known);
        } else if (expires && *expires == "0") {
            core_warning("This susbscribe is not a new one but terminates an old one.");
            close_in_subscription(sal, known, request);
        } else {
            core_warning("Probably a refresh subscribe");
            ua::Engine& stack = sal.stack();
            ua::StackLock lock(stack);
            ua::MessagePtr answer;
            if (stack.inSubscriptionBuildAnswer(event.tid, 202, answer) == 0)
                stack.inSubscriptionSendAnswer(event.tid, 202, std::move(answer));
        }
        return;
    }
    // A new subscription keeps the stack's ids. tid is what sal_subscribe_accept or
    // sal_subscribe_decline answer later, and did is what the NOTIFYs go to.
    SalOpPtr op = sal_op_new(&sal);
    op->did = event.did;
    op->tid = event.tid;
    op->nid = event.nid;
    op->from = from_text(request);
    op->to = to_text(request);
    op->call_id = call_id_text(request);
    append_once(sal.in_subscribes, op.get());
    if (sal.callbacks.subscribe_received) sal.callbacks.subscribe_received(op.get(), op->from);
}

void in_subscription_closed(Sal& sal, const ua::Event& event) {
    // The stack identifies a released incoming subscription only by nid.
    SalOpPtr op = find_by_nid(sal.in_subscribes, event.nid);
    if (!op) {
        core_error("Incoming subscription closed but no associated op !");
        return;
    }
    close_in_subscription(sal, op, event.request.get());
}

void subscription_answered(Sal& sal, const ua::Event& event) {
    SalOpPtr op = find_by_sid(sal.out_subscribes, event.sid);
    if (!op) {
        core_error("Subscription answered but no associated op !");
        return;
    }
    // The dialog id is known only once an answer arrives. sal_unsubscribe refuses to run until it
    // is set.
    op->did = event.did;
}

void subscription_closed(Sal& sal, const ua::Event& event) {
    SalOpPtr op = find_by_sid(sal.out_subscribes, event.sid);
    if (!op) {
        core_message("No op for sid %i", event.sid);
        core_error("Subscription closed but no associated op !");
        return;
    }
    // The operation leaves the list before the callback. The callback receives closed set to true
    // and status offline.
    remove_from(sal.out_subscribes, op.get());
    op->sid = -1;
    op->did = -1;
    if (sal.callbacks.notify_presence)
        sal.callbacks.notify_presence(op.get(), true, CoreStatusOffline, {});
}

void notify_received(Sal& sal, const ua::Event& event) {
    core_message("Receiving notify with sid=%i,nid=%i", event.sid, event.nid);
    SalOpPtr op = find_by_sid(sal.out_subscribes, event.sid);
    if (!op) {
        core_error("No operation related to this notify !");
        return;
    }
    const osip_message_t* request = event.request.get();
    if (!request) return;
    const auto body = body_text(request);
    if (!body) {
        core_error("No body in NOTIFY");
        return;
    }
    const PresenceNotifyBody parsed = parse_presence_notify_body(*body);
    core_message("We are notified that %s has online status %i", from_text(request).c_str(),
                 parsed.status);
    // The removal comes before the callback so that op->sid == -1, the callback's closed flag, is
    // already true for a terminated NOTIFY.
    if (event.subscriptionStatus == ua::SubscriptionStatusTerminated) {
        remove_from(sal.out_subscribes, op.get());
        op->sid = -1;
        op->did = -1;
        core_message("And outgoing subscription terminated by remote.");
    }
    if (sal.callbacks.notify_presence)
        sal.callbacks.notify_presence(op.get(), op->sid == -1, parsed.status, {});
    // Answer in the dialect the peer speaks.
    if (parsed.style) presence_style_set(*parsed.style);
}

// 0 when the event carries no response, which sends a failure event to subscription_closed.
int status_of(const ua::Event& event) {
    return event.response ? osip_message_get_status_code(event.response.get()) : 0;
}

}  // namespace

int sal_subscribe_presence(SalOp* op, const std::string& from, const std::string& to) {
    if (!op || !op->root) return -1;
    Sal& sal = *op->root;
    op->from = from;
    op->to = to;
    // The route is fixed before building, so op->route reaches the initial request.
    fix_route(*op);
    ua::Engine& stack = sal.stack();
    ua::StackLock lock(stack);
    ua::MessagePtr request;
    if (stack.subscriptionBuildInitial(request, to, from, op->route, kPresenceEvent,
                                       kPresenceSubscribeExpires) != 0 ||
        !request) {
        core_error("Could not build subscribe request to %s", to.c_str());
        return -1;
    }
    if (!op->contact.empty() && !replace_contacts(request.get(), op->contact))
        core_warning("Contact [%s] not usable, the stack's own is kept.", op->contact.c_str());
    const int sid = stack.subscriptionSendInitial(std::move(request));
    // When sending fails the operation gets no sid and is not listed. append_once keeps a
    // resubscribing operation from being listed twice.
    if (sid < 0) return -1;
    op->sid = sid;
    append_once(sal.out_subscribes, op);
    return 0;
}

int sal_unsubscribe(SalOp* op) {
    if (!op || !op->root) return -1;
    // did comes from subscription_answered. Before the first answer there is no dialog to send a
    // refresh in.
    if (op->did == -1) {
        core_error("cannot unsubscribe, no dialog !");
        return -1;
    }
    ua::Engine& stack = op->root->stack();
    ua::StackLock lock(stack);
    ua::MessagePtr request;
    // The stack's refresh is built first and its expiry is then forced to 0, which ends the
    // subscription once it is sent.
    if (stack.subscriptionBuildRefresh(op->did, request) != 0 || !request ||
        !set_expires(request.get(), "0")) {
        core_error("Could not build subscribe refresh request ! op->sid=%i, op->did=%i", op->sid,
                   op->did);
        return -1;
    }
    return stack.subscriptionSendRefresh(op->did, std::move(request)) >= 0 ? 0 : -1;
}

int sal_subscribe_accept(SalOp* op) {
    if (!op || !op->root) return -1;
    ua::Engine& stack = op->root->stack();
    ua::StackLock lock(stack);
    ua::MessagePtr answer;
    // Answers the transaction whose tid subscription_received recorded.
    if (stack.inSubscriptionBuildAnswer(op->tid, 202, answer) != 0 || !answer) {
        core_error("Fail to build answer to subscribe.");
        return -1;
    }
    if (!op->contact.empty() && !replace_contacts(answer.get(), op->contact))
        core_warning("Contact [%s] not usable, the stack's own is kept.", op->contact.c_str());
    return stack.inSubscriptionSendAnswer(op->tid, 202, std::move(answer)) == 0 ? 0 : -1;
}

int sal_subscribe_decline(SalOp* op) {
    if (!op || !op->root) return -1;
    ua::Engine& stack = op->root->stack();
    ua::StackLock lock(stack);
    ua::MessagePtr answer;
    if (stack.inSubscriptionBuildAnswer(op->tid, 401, answer) != 0 || !answer) {
        core_error("Fail to build answer to subscribe.");
        return -1;
    }
    return stack.inSubscriptionSendAnswer(op->tid, 401, std::move(answer)) == 0 ? 0 : -1;
}

int sal_notify_presence(SalOp* op, int status, const std::string&) {
    if (!op || !op->root) return -1;
    // nid is -1 once close_in_subscription has run.
    if (op->nid == -1) {
        core_warning("Cannot notify, subscription was closed.");
        return -1;
    }
    ua::Engine& stack = op->root->stack();
    ua::StackLock lock(stack);
    ua::MessagePtr notify;
    if (stack.inSubscriptionBuildNotify(op->did, ua::SubscriptionStatusActive, notify) != 0 ||
        !notify) {
        core_error("could not create notify for incoming subscription.");
        return -1;
    }
    // Without its own contact, the operation uses its To, which is our address in an incoming
    // subscription.
    const std::string& contact = op->contact.empty() ? op->to : op->contact;
    if (!contact.empty() && !replace_contacts(notify.get(), contact))
        core_warning("Contact [%s] not usable, the stack's own is kept.", contact.c_str());
    // The document's contact is the From URI of the NOTIFY the stack built.
    if (!set_presence_body(notify.get(), status, from_uri(notify.get()), kPresenceNotifyBodySize))
        return -1;
    if (stack.inSubscriptionSendRequest(op->did, std::move(notify)) < 0) return -1;
    // Recorded only after a successful send, so the final NOTIFY of an ended subscription repeats
    // the status that actually went out.
    op->notified_status = status;
    return 0;
}

int sal_notify_close(SalOp* op) {
    if (!op || !op->root) return -1;
    ua::Engine& stack = op->root->stack();
    ua::StackLock lock(stack);
    ua::MessagePtr notify;
    if (stack.inSubscriptionBuildNotify(op->did, ua::SubscriptionStatusTerminated, notify) != 0 ||
        !notify) {
        core_error(
            "sal_notify_close(): could not create notify for incoming subscription did=%i, "
            "nid=%i",
            op->did, op->nid);
        return -1;
    }
    const std::string& contact = op->contact.empty() ? op->to : op->contact;
    // Here the contact is set only when it is header-safe. Otherwise the stack's own contact
    // stays.
    if (!contact.empty() && ua::MessageFactory::text_is_header_safe(contact))
        osip_message_set_contact(notify.get(), contact.c_str());
    if (!set_presence_body(notify.get(), CoreStatusOffline, from_uri(notify.get()),
                           kPresenceNotifyBodySize))
        return -1;
    return stack.inSubscriptionSendRequest(op->did, std::move(notify)) >= 0 ? 0 : -1;
}

int sal_publish(SalOp* op, const std::string& from, const std::string& to, int status) {
    if (!op || !op->root) return -1;
    Sal& sal = *op->root;
    const PresenceStyle style = presence_style();
    // The document is built before the stack lock is taken, so a failure costs no stack call.
    const auto body = mk_presence_body(core_online_status_for_wire(status), from, style,
                                       kPresencePublishBodySize);
    if (!body) {
        core_warning("Failed to build publish request.");
        return -1;
    }
    ua::Engine& stack = sal.stack();
    ua::StackLock lock(stack);
    ua::MessagePtr request;
    if (stack.buildPublish(request, to, from, {}, kPresenceEvent, kPresencePublishExpires,
                           std::string(presence_content_type(style)), *body) != 0 ||
        !request) {
        core_warning("Failed to build publish request.");
        return -1;
    }
    // The Call-ID and method are stored on the operation before sending. The operation joins
    // other_transactions only once the PUBLISH has gone out.
    op->call_id = call_id_text(request.get());
    op->request_method = "PUBLISH";
    if (stack.publish(std::move(request)) < 0) {
        core_message("Failed to send publish request.");
        return -1;
    }
    append_once(sal.other_transactions, op);
    return 0;
}

void sal_presence_process_event(Sal& sal, const ua::Event& event) {
    switch (event.type) {
        case ua::EventInSubscriptionNew:
            subscription_received(sal, event);
            break;
        case ua::EventInSubscriptionReleased:
            in_subscription_closed(sal, event);
            break;
        case ua::EventSubscriptionAnswered:
            subscription_answered(sal, event);
            break;
        case ua::EventSubscriptionNotify:
            notify_received(sal, event);
            break;
        case ua::EventSubscriptionRequestFailure: {
            // Challenges are answered by the authentication steps before they get here.
            const int status = status_of(event);
            // Only 401 and 407 are passed over. Every other failure status, and 0 when there is no
            // response, closes the subscription.
            if (status != 401 && status != 407) subscription_closed(sal, event);
            break;
        }
        case ua::EventSubscriptionClosed:
        case ua::EventSubscriptionServerFailure:
        case ua::EventSubscriptionGlobalFailure:
            subscription_closed(sal, event);
            break;
        default:
            break;
    }
}

void sal_presence_install(Sal* sal) {
    // A null context is ignored.
    if (sal) sal->subscription_events = sal_presence_process_event;
}
