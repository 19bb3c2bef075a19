/*
 * Keeps the call core's presence state in step with the signalling layer. An incoming SUBSCRIBE is
 * matched first against friends, then against earlier non-friend subscribers; otherwise it is
 * accepted and recorded as a new subscriber. NOTIFYs update the status of the friend whose
 * outgoing subscription they belong to. Text messages go to one chat room per sender user name,
 * created on first contact. Operations stay alive through shared pointers held in insub or outsub,
 * and are released when the subscription closes or a NOTIFY says it ended.
 */
#include "voip/signalling/CorePresence.h"

#include "voip/signalling/CoreAddress.h"
#include "voip/signalling/CoreLog.h"
#include "voip/signalling/CoreSubscribePolicy.h"
#include "voip/signalling/PresenceStatus.h"
#include "voip/signalling/SalPresence.h"

namespace {

// Every sender is cleaned before use, so lookups and stored uris all work on the cleaned form; the
// result is null when the text does not parse.
std::shared_ptr<CoreAddress> sender_address(const std::string& from) {
    std::shared_ptr<CoreAddress> address = CoreAddress::parse(from);
    if (address) address->clean();
    return address;
}

// Turns the stack's raw pointer into a shared owner, which keeps the operation alive while a
// friend refers to it; null stays null.
SalOpPtr hold(SalOp* op) { return op ? op->shared_from_this() : nullptr; }

// An address without a user name matches nothing, so such senders never share a chat room.
bool same_user(const CoreAddress& a, const CoreAddress& b) {
    const auto userA = a.username();
    const auto userB = b.username();
    return userA && userB && *userA == *userB;
}

}  // namespace

CorePresence::CorePresence(Hooks hooks) : hooks_(std::move(hooks)) {}

// The log line is written either way, but a NOTIFY goes out only when an incoming subscription
// exists.
void core_friend_notify(CoreFriend& fr, int status) {
    const std::string who = fr.uri ? fr.uri->asString().value_or("unknown") : "unknown";
    core_message("Want to notify %s, insub=%p", who.c_str(), static_cast<void*>(fr.insub.get()));
    if (fr.insub) sal_notify_presence(fr.insub.get(), core_online_status_for_wire(status), {});
}

void CorePresence::applyPendingSubscription(CoreFriend& fr) {
    // Nothing is sent unless a subscription is pending, so each incoming SUBSCRIBE is notified at
    // most once here. Without the ownStatus hook the core counts as online.
    if (!fr.inc_subscribe_pending) return;
    const int own = hooks_.ownStatus ? hooks_.ownStatus() : CoreStatusOnline;
    core_friend_notify(fr, core_subscribe_policy_status_to_notify(fr.pol, own));
    fr.inc_subscribe_pending = false;
}

void CorePresence::subscriptionReceived(SalOp* op, const std::string& from) {
    if (!op) return;
    const auto sender = sender_address(from);
    if (!sender) {
        core_error("Cannot read the sender of a subscription: [%s]", from.c_str());
        return;
    }
    const std::string senderText = sender->asString().value_or(from);
    core_message("Receiving new subscription from %s.", from.c_str());
    // The contact is set before the subscription is accepted, so the accept answer already carries
    // the account's registered contact.
    if (hooks_.contactForDomain) {
        if (auto contact = hooks_.contactForDomain(*sender)) {
            op->contact = *contact;
            core_message("Contact for next subscribe answer has been fixed using proxy to %s",
                         contact->c_str());
        }
    }
    // A friend's subscription is accepted and at once notified with the status its policy allows.
    if (auto fr = core_find_friend(friends, *sender)) {
        fr->insub = hold(op);
        fr->inc_subscribe_pending = true;
        sal_subscribe_accept(op);
        applyPendingSubscription(*fr);
        return;
    }
    if (auto known = core_find_friend(subscribers, *sender)) {
        // A subscriber kept with the deny policy is declined each time it subscribes again; for
        // any other policy only a log line is written.
        if (known->pol == CoreSPDeny) {
            core_message("Rejecting %s because we already rejected it once.", senderText.c_str());
            sal_subscribe_decline(op);
        } else {
            core_message("New subscriber found in friend list, in %s state.",
                         std::string(core_subscribe_policy_to_string(known->pol)).c_str());
        }
        return;
    }
    // An unknown sender is accepted and kept with the accept policy and the pending flag set; no
    // NOTIFY is sent here, and the application hears of it through newSubscription.
    sal_subscribe_accept(op);
    auto subscriber = std::make_shared<CoreFriend>();
    subscriber->uri = sender;
    subscriber->pol = CoreSPAccept;
    subscriber->insub = hold(op);
    subscriber->inc_subscribe_pending = true;
    subscribers.push_back(subscriber);
    if (hooks_.newSubscription) hooks_.newSubscription(*subscriber, from);
}

void CorePresence::subscriptionClosed(SalOp* op) {
    auto fr = core_find_friend_by_inc_subscribe(friends, op);
    // A subscriber that is not a friend lets go of the operation too, so none is kept
    // after the stack forgot it.
    if (!fr) fr = core_find_friend_by_inc_subscribe(subscribers, op);
    if (!fr) {
        core_warning("Receiving unsuscribe for unknown in-subscribtion from %s",
                     op ? op->from.c_str() : "");
        return;
    }
    // The stack's operation is released before the friend drops its shared pointer; an operation
    // no entry holds is left untouched.
    sal_op_release(op);
    fr->insub.reset();
}

void CorePresence::presenceNotifyReceived(SalOp* op, bool terminated, int status) {
    // Only friends are searched, so a NOTIFY for an operation no friend holds changes no status.
    auto fr = core_find_friend_by_out_subscribe(friends, op);
    if (fr) {
        fr->status = core_online_status_from_network(status);
        fr->subscribe_active = true;
        if (hooks_.presenceChanged) hooks_.presenceChanged(*fr);
    } else {
        core_message("But this person is not part of our friend list, so we don't care.");
    }
    // An ended subscription releases the operation whether or not a friend held it, and that
    // friend then has no outgoing subscription.
    if (terminated) {
        if (fr) {
            fr->outsub.reset();
            fr->subscribe_active = false;
        }
        sal_op_release(op);
    }
}

void CorePresence::textReceived(const std::string& from, const std::string& message) {
    const auto sender = sender_address(from);
    if (!sender) {
        core_error("Cannot read the sender of a text message: [%s]", from.c_str());
        return;
    }
    CoreChatRoom* room = nullptr;
    // Rooms are matched by user name only, so the same user from another domain reuses the first
    // room found.
    for (const auto& candidate : chatRooms) {
        if (candidate->peerAddress && same_user(*candidate->peerAddress, *sender)) {
            room = candidate.get();
            break;
        }
    }
    // A new room keeps the sender's printed address, or the raw from text when the address cannot
    // be printed.
    if (!room) {
        auto created = std::make_unique<CoreChatRoom>();
        created->peer = sender->asString().value_or(from);
        created->peerAddress = sender;
        room = created.get();
        chatRooms.push_back(std::move(created));
    }
    if (hooks_.textReceived) hooks_.textReceived(*room, from, message);
}

void CorePresence::notifyAll(int status) {
    core_message("Notifying all friends that we are in status %i", status);
    // Null entries and friends without an incoming subscription are skipped.
    for (const auto& fr : friends)
        if (fr && fr->insub) core_friend_notify(*fr, status);
}

void CorePresence::closeSubscriptions() {
    // Outgoing subscriptions are unsubscribed and marked inactive, and incoming ones get a closing
    // NOTIFY. The friend entries and the operations they hold are kept.
    for (const auto& fr : friends) {
        if (!fr) continue;
        if (fr->outsub) {
            sal_unsubscribe(fr->outsub.get());
            fr->subscribe_active = false;
        }
        if (fr->insub) sal_notify_close(fr->insub.get());
    }
}

// Each slot captures presence by reference and drops the string arguments CorePresence does not
// use.
void core_presence_install(SalCallbackTable& table, CorePresence& presence) {
    table.subscribe_received = [&presence](SalOp* op, const std::string& from) {
        presence.subscriptionReceived(op, from);
    };
    table.subscribe_closed = [&presence](SalOp* op, const std::string&) {
        presence.subscriptionClosed(op);
    };
    table.notify_presence = [&presence](SalOp* op, bool terminated, int status,
                                        const std::string&) {
        presence.presenceNotifyReceived(op, terminated, status);
    };
    table.text_received = [&presence](Sal*, const std::string& from, const std::string& text) {
        presence.textReceived(from, text);
    };
}
