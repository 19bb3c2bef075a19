#pragma once
// The call core's side of presence and text messages: its friends, the subscribers that are
// not friends, and one chat room per peer. The signalling layer's presence callbacks land
// here (core_presence_install fills those slots of the callback table); the core reaches
// back through a few hooks for what only it knows (the account that serves a domain, its
// own presence, its application callbacks).
//
// Everything runs on the core thread, except notifyAll, which also runs on the thread that
// places or ends a call (under the core's lock).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "voip/signalling/CoreFriendLookup.h"
#include "voip/signalling/SalCallbackTable.h"

class CoreAddress;

struct CoreChatRoom {
    std::string peer;                          // the sender's address text
    std::shared_ptr<CoreAddress> peerAddress;  // parsed, without parameters
};

class CorePresence {
public:
    struct Hooks {
        // The registered contact of the account serving the sender's domain, if any.
        std::function<std::optional<std::string>(const CoreAddress& sender)> contactForDomain;
        // The core's own presence status (its presence mode).
        std::function<int()> ownStatus;
        // Application callbacks; empty ones are skipped.
        std::function<void(CoreFriend& fr, const std::string& from)> newSubscription;
        std::function<void(CoreFriend& fr)> presenceChanged;
        std::function<void(CoreChatRoom& room, const std::string& from, const std::string& message)>
            textReceived;
    };

    explicit CorePresence(Hooks hooks = {});
    CorePresence(const CorePresence&) = delete;
    CorePresence& operator=(const CorePresence&) = delete;

    // --- From the signalling layer ---
    void subscriptionReceived(SalOp* op, const std::string& from);
    void subscriptionClosed(SalOp* op);
    void presenceNotifyReceived(SalOp* op, bool terminated, int status);
    void textReceived(const std::string& from, const std::string& message);

    // --- From the core ---
    // Every friend with an incoming subscription is notified of `status`.
    void notifyAll(int status);
    // At shutdown: outgoing subscriptions ended, incoming ones told we are gone.
    void closeSubscriptions();
    // Notifies a friend's pending incoming subscription as its policy says.
    void applyPendingSubscription(CoreFriend& fr);

    CoreFriendList friends;
    CoreFriendList subscribers;
    std::vector<std::unique_ptr<CoreChatRoom>> chatRooms;

private:
    Hooks hooks_;
};

// NOTIFY of our status to the friend's incoming subscription, if it has one.
void core_friend_notify(CoreFriend& fr, int status);

// Fills the signalling layer's presence and text slots so that they reach `presence`, which
// must outlive the table's use.
void core_presence_install(SalCallbackTable& table, CorePresence& presence);
