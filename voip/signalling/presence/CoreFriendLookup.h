#pragma once
// Finding a friend in a list of friend records: by address, as the presence handlers and
// the buddy lookup do, or by one of its subscription operations.
#include <memory>
#include <vector>

#include "voip/signalling/presence/CoreFriend.h"

using CoreFriendList = std::vector<std::shared_ptr<CoreFriend>>;

// The first friend whose host equals the text's ignoring case and whose user part is equal
// ignoring case, or absent in both. nullptr when the text does not parse or has no host.
std::shared_ptr<CoreFriend> core_friend_list_get_by_address(const CoreFriendList& friends,
                                                            const char* address);

// The first friend whose address is weakly equal (same user, host and port).
std::shared_ptr<CoreFriend> core_find_friend(const CoreFriendList& friends,
                                             const CoreAddress& address);

std::shared_ptr<CoreFriend> core_find_friend_by_inc_subscribe(const CoreFriendList& friends,
                                                              const SalOperation* op);
std::shared_ptr<CoreFriend> core_find_friend_by_out_subscribe(const CoreFriendList& friends,
                                                              const SalOperation* op);
