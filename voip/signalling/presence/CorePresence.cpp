/*
 * Keeps the presence state of one call core: its friends, the senders who subscribed without being
 * friends, the chat rooms and the buddy lookups in progress. core_presence_install routes the
 * signalling layer's callbacks to the handlers here. Hooks supply what the core knows, such as its
 * own status, routes, contacts and config writes. A friend is bound to the core by applyFriend,
 * which sends any pending notify and its own SUBSCRIBE. buddyLookupStep is polled to submit
 * lookups for friends and collect the finished ones.
 */
#include "voip/signalling/presence/CorePresence.h"

#include "voip/signalling/core/CoreAddress.h"
#include "voip/signalling/core/SipSetupContext.h"
#include "voip/signalling/presence/CoreFriendConfig.h"
#include "voip/signalling/presence/CoreSubscribePolicy.h"
#include "voip/signalling/presence/PresenceStatus.h"
#include "voip/signalling/presence/SalPresence.h"
#include "voip/signalling/sal/CoreLog.h"

namespace {

std::shared_ptr<CoreAddress> sender_address(const std::string& from) {
    // Parameters are stripped so the sender compares like friend addresses, which are cleaned when
    // they are made.
    std::shared_ptr<CoreAddress> address = CoreAddress::parse(from);
    if (address) address->clean();
    return address;
}

// shared_from_this requires the SalOp to be owned by a shared_ptr already.
SalOpPtr hold(SalOp* op) { return op ? op->shared_from_this() : nullptr; }

bool same_user(const CoreAddress& a, const CoreAddress& b) {
    const auto userA = a.username();
    const auto userB = b.username();
    // Both user parts must be present and equal, compared case-sensitively, so an address without
    // a user matches nothing.
    return userA && userB && *userA == *userB;
}

}  // namespace

CorePresence::CorePresence() = default;

CorePresence::CorePresence(Hooks hooks) : hooks_(std::move(hooks)) {}

void core_friend_notify(CoreFriend& fr, int status) {
    const std::string who = fr.uri ? fr.uri->asString().value_or("unknown") : "unknown";
    core_message("Want to notify %s, insub=%p", who.c_str(), static_cast<void*>(fr.insub.get()));
    if (fr.insub) sal_notify_presence(fr.insub.get(), core_online_status_for_wire(status), {});
}

void CorePresence::applyPendingSubscription(CoreFriend& fr) {
    if (!fr.inc_subscribe_pending) return;
    // Without an ownStatus hook the core counts as online. The friend's policy maps that status to
    // the one announced.
    const int own = hooks_.ownStatus ? hooks_.ownStatus() : CoreStatusOnline;
    core_friend_notify(fr, core_subscribe_policy_status_to_notify(fr.pol, own));
    // Clearing the flag after notifying keeps a second apply from notifying again.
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
    if (hooks_.contactForDomain) {
        if (auto contact = hooks_.contactForDomain(*sender)) {
            // The contact is set on the operation before the accept below, so the answer carries
            // it.
            op->contact = *contact;
            core_message("Contact for next subscribe answer has been fixed using proxy to %s",
                         contact->c_str());
        }
    }
    if (auto fr = core_find_friend(friends, *sender)) {
        // Friend path: store the operation, mark it pending, accept, then notify at once as the
        // friend's policy allows.
        fr->insub = hold(op);
        fr->inc_subscribe_pending = true;
        sal_subscribe_accept(op);
        applyPendingSubscription(*fr);
        return;
    }
    if (auto known = core_find_friend(subscribers, *sender)) {
        // A stored subscriber with deny policy is declined again without asking anyone.
        if (known->pol == CoreSPDeny) {
            core_message("Rejecting %s because we already rejected it once.", senderText.c_str());
            sal_subscribe_decline(op);
        } else {
            core_message("New subscriber found in friend list, in %s state.",
                         std::string(core_subscribe_policy_to_string(known->pol)).c_str());
        }
        return;
    }
    // A new sender is accepted and kept as a subscriber with accept policy. The newSubscription
    // hook sees it before the first notify.
    sal_subscribe_accept(op);
    auto subscriber = std::make_shared<CoreFriend>();
    subscriber->uri = sender;
    subscriber->pol = CoreSPAccept;
    subscriber->insub = hold(op);
    subscriber->inc_subscribe_pending = true;
    subscribers.push_back(subscriber);
    if (hooks_.newSubscription) hooks_.newSubscription(*subscriber, from);
    // The 202 promises a NOTIFY at once (RFC 6665 4.2.1.2): the subscriber hears our status
    // as its accept policy says, as a friend would.
    applyPendingSubscription(*subscriber);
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
    sal_op_release(op);
    fr->insub.reset();
}

void CorePresence::presenceNotifyReceived(SalOp* op, bool terminated, int status) {
    auto fr = core_find_friend_by_out_subscribe(friends, op);
    if (fr) {
        // The network status is mapped to the core's value, and any notify marks the outgoing
        // subscription active.
        fr->status = core_online_status_from_network(status);
        fr->subscribe_active = true;
        if (hooks_.presenceChanged) hooks_.presenceChanged(*fr);
    } else {
        core_message("But this person is not part of our friend list, so we don't care.");
    }
    if (terminated) {
        // On termination the friend drops its handle and the operation is released, even when no
        // friend owned it.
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
    for (const auto& candidate : chatRooms) {
        if (candidate->peerAddress && same_user(*candidate->peerAddress, *sender)) {
            room = candidate.get();
            break;
        }
    }
    if (!room) {
        auto created = std::make_unique<CoreChatRoom>();
        // The room's peer text is the cleaned address, or the raw sender text when the address
        // cannot be printed.
        created->peer = sender->asString().value_or(from);
        created->peerAddress = sender;
        room = created.get();
        chatRooms.push_back(std::move(created));
    }
    if (hooks_.textReceived) hooks_.textReceived(*room, from, message);
}

void CorePresence::notifyAll(int status) {
    // Both friends and subscribers are walked; only entries holding an incoming subscription are
    // notified.
    core_message("Notifying all friends that we are in status %i", status);
    // Subscribers that are not friends were promised the changes of our status as well.
    for (const CoreFriendList* list : {&friends, &subscribers})
        for (const auto& fr : *list)
            if (fr && fr->insub) core_friend_notify(*fr, status);
}

void CorePresence::closeSubscriptions() {
    // Unsubscribes outgoing subscriptions and closes incoming ones, but keeps both handles on the
    // friend.
    for (const auto& fr : friends) {
        if (!fr) continue;
        if (fr->outsub) {
            sal_unsubscribe(fr->outsub.get());
            fr->subscribe_active = false;
        }
        if (fr->insub) sal_notify_close(fr->insub.get());
    }
}

int CorePresence::addFriend(const std::shared_ptr<CoreFriend>& fr, bool coreStartingUp) {
    if (!fr) return -1;
    // A friend with lc set is already bound to a core and is refused.
    if (fr->lc != nullptr) {
        core_error("assert lf->lc==NULLfailed");
        return -1;
    }
    if (!fr->uri) {
        core_error("assert lf->uri!=NULLfailed");
        return -1;
    }
    for (const auto& known : friends) {
        // Duplicates are checked by pointer, so a second record with the same address is still
        // accepted.
        if (known == fr) {
            core_warning("Friend %s already in list, ignored.",
                         fr->uri->asString().value_or("unknown").c_str());
            return -1;
        }
    }
    friends.push_back(fr);
    // During startup, applying waits for applyPendingFriends.
    if (coreStartingUp) {
        fr->commit = true;
    } else {
        applyFriend(*fr);
    }
    return 0;
}

// Binds the friend to the core, saves the friend list and sends any pending notify. It subscribes
// if asked and not already active, and marks the buddy list changed so buddyLookupStep looks it
// up.
void CorePresence::applyFriend(CoreFriend& fr) {
    if (!fr.uri) {
        core_warning("No sip url defined.");
        return;
    }
    fr.lc = hooks_.core;
    if (hooks_.writeFriendsConfig) hooks_.writeFriendsConfig();
    applyPendingSubscription(fr);
    if (fr.subscribe && !fr.subscribe_active) {
        core_message("Sending a new SUBSCRIBE");
        subscribeToFriend(fr);
    }
    core_message("core_friend_apply() done.");
    buddyListChanged = true;
    fr.commit = false;
}

void CorePresence::friendDone(CoreFriend* fr) {
    if (!fr) {
        core_error("assert fr!=NULLfailed");
        return;
    }
    // Only a friend already bound to a core is applied again.
    if (fr->lc) applyFriend(*fr);
}

void CorePresence::applyPendingFriends() {
    for (const auto& fr : friends)
        if (fr && fr->commit) applyFriend(*fr);
}

void CorePresence::subscribeToFriend(CoreFriend& fr) {
    Sal* sal = hooks_.sal ? hooks_.sal() : nullptr;
    if (!fr.uri || !sal) return;
    const std::string target = fr.uri->asString().value_or("");
    std::string from;
    std::string route;
    std::optional<std::string> contact;
    std::optional<CoreFriendRoute> served;
    // A served route sets the route and identity, and possibly the contact. Otherwise the From is
    // the primary contact, or empty without that hook.
    if (hooks_.routeForFriend) served = hooks_.routeForFriend(*fr.uri);
    if (served) {
        route = served->route;
        from = served->identity;
        if (served->contact) {
            contact = served->contact;
            core_message("Contact for subscribe has been fixed using proxy to %s",
                         contact->c_str());
        }
    } else {
        from = hooks_.primaryContact ? hooks_.primaryContact() : std::string();
    }
    if (fr.outsub) {
        // An existing outgoing operation is released before it is replaced. A first subscription
        // starts the friend as offline.
        sal_op_release(fr.outsub.get());
    } else {
        fr.status = CoreStatusOffline;
    }
    SalOpPtr op = sal_op_new(sal);
    op->route = route;
    if (contact) op->contact = *contact;
    fr.outsub = op;
    sal_subscribe_presence(op.get(), from, target);
    fr.subscribe_active = true;
}

void CorePresence::setRefKey(CoreFriend& fr, const char* key) {
    core_friend_set_ref_key(fr, key);
    // The config is written only for a friend bound to a core.
    if (fr.lc && hooks_.writeFriendsConfig) hooks_.writeFriendsConfig();
}

namespace {
bool can_look_up_buddies(SipSetupContext* context) {
    // The default account must have a context whose manager reports the buddy-lookup capability.
    return context && (sip_setup_context_get_capabilities(context) & SIP_SETUP_CAP_BUDDY_LOOKUP);
}
}  // namespace

bool CorePresence::buddyLookupPending() const {
    if (!pendingLookups.empty()) return true;
    // Work is pending while requests are outstanding, or when the list changed and the default
    // account can run lookups.
    if (!buddyListChanged || !hooks_.defaultAccountSetup) return false;
    return can_look_up_buddies(hooks_.defaultAccountSetup());
}

void CorePresence::buddyLookupStep() {
    SipSetupContext* context = hooks_.defaultAccountSetup ? hooks_.defaultAccountSetup() : nullptr;
    // One lookup is submitted for each friend that has a user part, has no BuddyInfo yet and is
    // served by the default account, asking for at most one result. The flag is cleared so the
    // next step does not submit again.
    if (buddyListChanged && can_look_up_buddies(context)) {
        for (const auto& fr : friends) {
            if (!fr || fr->info || !fr->uri || !fr->uri->username()) continue;
            if (!hooks_.servedByDefaultAccount || !hooks_.servedByDefaultAccount(*fr->uri))
                continue;
            auto request = sip_setup_context_create_buddy_lookup_request(context);
            if (!request) continue;
            const auto key = fr->uri->asString();
            buddy_lookup_request_set_key(*request, key ? key->c_str() : nullptr);
            buddy_lookup_request_set_max_results(*request, 1);
            sip_setup_context_buddy_lookup_submit(context, request.get());
            pendingLookups.push_back(std::move(request));
        }
        buddyListChanged = false;
    }
    for (auto it = pendingLookups.begin(); it != pendingLookups.end();) {
        BuddyLookupRequest& request = **it;
        // Requests that are neither Done nor Failed stay for a later step.
        if (request.status != BuddyLookupDone && request.status != BuddyLookupFailed) {
            ++it;
            continue;
        }
        if (!request.results.empty()) {
            const BuddyInfo& found = request.results.front();
            // Only the first result is used; it is matched back to a friend by its address text
            // and copied into that friend's info.
            if (auto fr = core_friend_list_get_by_address(friends, found.sipUri.c_str())) {
                fr->info = std::make_shared<BuddyInfo>(found);
                core_message("%s has a BuddyInfo assigned with image %p", found.sipUri.c_str(),
                             static_cast<const void*>(fr->info->imageData.data()));
                if (hooks_.buddyInfoUpdated) hooks_.buddyInfoUpdated(*fr);
            } else {
                core_warning("Could not any friend with uri %s", found.sipUri.c_str());
            }
        }
        // The request is moved out before it is erased. Without a context, it is destroyed when
        // this loop iteration ends.
        std::unique_ptr<BuddyLookupRequest> done = std::move(*it);
        it = pendingLookups.erase(it);
        if (context) sip_setup_context_buddy_lookup_free(context, std::move(done));
    }
}

// The callbacks capture a reference, so the CorePresence must outlive the table's use of them.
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

// The callbacks share ownership and keep the presence alive. A null presence leaves the table
// unchanged.
void core_presence_install(SalCallbackTable& table, const std::shared_ptr<CorePresence>& presence) {
    if (!presence) return;
    table.subscribe_received = [presence](SalOp* op, const std::string& from) {
        presence->subscriptionReceived(op, from);
    };
    table.subscribe_closed = [presence](SalOp* op, const std::string&) {
        presence->subscriptionClosed(op);
    };
    table.notify_presence = [presence](SalOp* op, bool terminated, int status, const std::string&) {
        presence->presenceNotifyReceived(op, terminated, status);
    };
    table.text_received = [presence](Sal*, const std::string& from, const std::string& text) {
        presence->textReceived(from, text);
    };
}
