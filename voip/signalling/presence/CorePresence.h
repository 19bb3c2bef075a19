#pragma once
// The call core's side of presence and text messages: its friends, the subscribers that are
// not friends, and one chat room per peer. The signalling layer's presence callbacks land
// here (core_presence_install fills those slots of the callback table); the core reaches
// back through a few hooks for what only it knows (the account that serves a domain, its
// own presence, its application callbacks).
//
// Everything runs on the core thread, except notifyAll, which also runs on the thread that
// places or ends a call (under the core's lock).
//
// The core's part: keep one CorePresence with its hooks filled; after sal_init call
// sal_presence_install and core_presence_install on its callback table (text_received then
// reaches the core's own callback through hooks.textReceived); read the "friend_%i" sections
// at start with addFriend(..., true) and applyPendingFriends once the network is up; call
// notifyAll(5) when a call is created and notifyAll(presence mode) when the last one ends;
// buddyLookupStep in each iteration; closeSubscriptions at shutdown.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "voip/signalling/core/SipSetup.h"
#include "voip/signalling/presence/CoreFriendLookup.h"
#include "voip/signalling/sal/SalCallbackTable.h"

class CallCore;
class CoreAddress;
class Sal;
class SipSetupContext;
struct BuddyLookupRequest;

// How a friend is reached: the account that serves its domain.
struct CoreFriendRoute {
    std::string route;                   // the account's proxy
    std::string identity;                // the account's identity, our From
    std::optional<std::string> contact;  // the registration's contact, when it has one
};

struct CoreChatRoom {
    std::string peer;                          // the sender's address text
    std::shared_ptr<CoreAddress> peerAddress;  // parsed, without parameters
};

class CorePresence {
public:
    struct Hooks {
        // The registered contact of the account serving the sender's domain, if any.
        std::function<std::optional<std::string>(const CoreAddress& sender)> contactForDomain;
        // The core's own presence status (on the phone during a call, else its presence
        // mode).
        std::function<int()> ownStatus;
        // Application callbacks; empty ones are skipped.
        std::function<void(CoreFriend& fr, const std::string& from)> newSubscription;
        std::function<void(CoreFriend& fr)> presenceChanged;
        std::function<void(CoreChatRoom& room, const std::string& from, const std::string& message)>
            textReceived;
        std::function<void(CoreFriend& fr)> buddyInfoUpdated;

        // The core the friends are bound to, and its signalling context.
        CallCore* core = nullptr;
        std::function<Sal*()> sal;
        // The account serving the friend's domain (the default account when its realm is
        // that domain, else the first whose realm is), or none.
        std::function<std::optional<CoreFriendRoute>(const CoreAddress& friendAddress)>
            routeForFriend;
        // The core's primary contact, our From when no account serves the friend.
        std::function<std::string()> primaryContact;
        // Rewrites the friends configuration (the core skips it while starting up).
        std::function<void()> writeFriendsConfig;
        // The default account's setup manager, when it has one, and whether an address is
        // served by the default account.
        std::function<SipSetupContext*()> defaultAccountSetup;
        std::function<bool(const CoreAddress& address)> servedByDefaultAccount;
    };

    CorePresence();
    explicit CorePresence(Hooks hooks);
    // Replaces the hooks (for a state made before the core it serves).
    void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
    CorePresence(const CorePresence&) = delete;
    CorePresence& operator=(const CorePresence&) = delete;

    // --- From the signalling layer ---
    void subscriptionReceived(SalOp* op, const std::string& from);
    void subscriptionClosed(SalOp* op);
    void presenceNotifyReceived(SalOp* op, bool terminated, int status);
    void textReceived(const std::string& from, const std::string& message);

    // --- From the core ---
    // Every friend and subscriber with an incoming subscription is notified of `status`.
    void notifyAll(int status);
    // At shutdown: outgoing subscriptions ended, incoming ones told we are gone.
    void closeSubscriptions();
    // Notifies a friend's pending incoming subscription as its policy says.
    void applyPendingSubscription(CoreFriend& fr);

    // callcore_add_friend: 0, or -1 for a friend bound to a core, without address, or
    // already in the list. While the core starts up the friend waits to be applied.
    int addFriend(const std::shared_ptr<CoreFriend>& fr, bool coreStartingUp);
    // core_friend_apply: binds the friend, writes the configuration, answers a pending
    // subscription and subscribes to the friend's presence when asked.
    void applyFriend(CoreFriend& fr);
    // core_friend_done: a bound friend is applied again.
    void friendDone(CoreFriend* fr);
    // Applies every friend marked for commit.
    void applyPendingFriends();
    // A new outgoing subscription to the friend's presence.
    void subscribeToFriend(CoreFriend& fr);
    // Replaces the key; a bound friend's configuration is rewritten.
    void setRefKey(CoreFriend& fr, const char* key);
    // One step of the buddy lookup through the default account's setup manager.
    void buddyLookupStep();
    // Whether buddyLookupStep has a lookup to submit or one to collect.
    bool buddyLookupPending() const;

    // Set when a friend is applied; the buddy lookup step clears it.
    bool buddyListChanged = false;
    std::vector<std::unique_ptr<BuddyLookupRequest>> pendingLookups;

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
// The same, the table's slots sharing the presence state.
void core_presence_install(SalCallbackTable& table, const std::shared_ptr<CorePresence>& presence);
