#pragma once
// Making friend records: from an address text, from a "friend_%i" section of the call
// core's configuration, and writing them back there. Section keys: `url` (the address),
// `pol` (a policy word), `subscribe` (0 or 1) and `refkey` (optional).
#include <memory>
#include <vector>

#include "voip/signalling/presence/CoreFriend.h"

class CoreConfig;

// A friend for the address, stripped of its parameters: policy accept, offline, subscribe
// on. nullptr for none or an address that does not parse ("Cannot create friend for
// address [%s]" is logged with the text, or "null").
std::unique_ptr<CoreFriend> core_friend_new_with_addr(const char* address);

// The friend of section "friend_<index>"; nullptr when the section or its url is missing or
// the url does not parse. A missing policy is wait, as is an unknown word (logged).
std::unique_ptr<CoreFriend> core_friend_new_from_config_file(const CoreConfig* config, int index);

// Writes the friend into section "friend_<index>"; without a friend the section is cleared.
// When the address cannot be printed nothing is written. A friend without reference key
// leaves no `refkey` behind from an earlier friend of that index.
void core_friend_write_to_config_file(CoreConfig* config, const CoreFriend* fr, int index);

// Every friend in list order from index 0, then the section after the last is cleared so a
// friend removed from the end does not come back at the next start.
void core_friends_write_config(CoreConfig* config,
                               const std::vector<std::shared_ptr<CoreFriend>>& friends);

// Replaces the reference key (none clears it).
void core_friend_set_ref_key(CoreFriend& fr, const char* key);
void core_friend_set_inc_subscribe_policy(CoreFriend& fr, CoreSubscribePolicy policy);
