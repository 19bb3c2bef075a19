#pragma once
// A friend of the call core: a SIP address whose presence we follow, or a party that
// subscribed to ours without being a friend (the core's subscriber list). The record is
// plain data; the operations that bind, apply, subscribe and notify belong to the call
// core, which owns the lists the records live in.
//
// The address, the two subscription operations and the buddy information are shared
// handles so that this record can be declared without the types behind them; whoever
// creates them supplies the deleter (core_address_new's result converts directly).
#include <memory>
#include <optional>
#include <string>

#include "voip/signalling/presence/CoreSubscribePolicy.h"
#include "voip/signalling/presence/PresenceStatus.h"

class CoreAddress;
class SalOperation;
class CallCore;
struct BuddyInfo;

struct CoreFriend {
    // The friend's address without header or URI parameters.
    std::shared_ptr<CoreAddress> uri;
    // The friend's subscription to our presence (incoming SUBSCRIBE).
    std::shared_ptr<SalOperation> insub;
    // Our subscription to the friend's presence.
    std::shared_ptr<SalOperation> outsub;
    // Policy for incoming subscriptions.
    CoreSubscribePolicy pol = CoreSPWait;
    // The friend's online status (CoreOnlineStatus).
    int status = CoreStatusOffline;
    // The core the friend is bound to; not owned.
    CallCore* lc = nullptr;
    // Filled by a setup manager's buddy lookup.
    std::shared_ptr<BuddyInfo> info;
    // Caller-defined reference key.
    std::optional<std::string> refkey;
    // Follow the friend's presence.
    bool subscribe = false;
    // An outgoing subscription has been sent.
    bool subscribe_active = false;
    // An incoming subscription waits for the policy to be applied.
    bool inc_subscribe_pending = false;
    // To be applied when the core has started.
    bool commit = false;
};

// The state of a friend made from an address (core_friend_new_with_addr): accept incoming
// subscriptions, offline until told otherwise, and subscribe to its presence. The caller
// puts the parsed address, stripped of its parameters, into `uri`.
inline CoreFriend core_friend_defaults_for_address() {
    CoreFriend fr;
    fr.pol = CoreSPAccept;
    fr.status = CoreStatusOffline;
    fr.subscribe = true;
    return fr;
}
