/*
 * Scans a friend list linearly and returns the first match, either by address or by the identity
 * of a subscription operation. Null entries and friends without an address are skipped. Address
 * text is parsed and compared host first, with the user part compared only after the host matches.
 */
#include "voip/signalling/presence/CoreFriendLookup.h"

#include <optional>
#include <string>

#include "voip/signalling/core/CoreAddress.h"

namespace {

// Lowers only ASCII A to Z, so other bytes must match exactly. Strings of different length never
// match.
bool equal_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool same_optional_ignoring_case(const std::optional<std::string>& a,
                                 const std::optional<std::string>& b) {
    // Two absent values count as equal; one absent value never equals a present one.
    if (!a || !b) return !a && !b;
    return equal_ignoring_case(*a, *b);
}

}  // namespace

std::shared_ptr<CoreFriend> core_friend_list_get_by_address(const CoreFriendList& friends,
                                                            const char* address) {
    if (!address) return nullptr;
    const auto parsed = CoreAddress::parse(address);
    if (!parsed) return nullptr;
    const auto host = parsed->domain();
    // Text without a host matches no friend, whatever its user part.
    if (!host) return nullptr;
    const auto user = parsed->username();
    for (const auto& fr : friends) {
        if (!fr || !fr->uri) continue;
        const auto friendHost = fr->uri->domain();
        if (!friendHost || !equal_ignoring_case(*friendHost, *host)) continue;
        if (same_optional_ignoring_case(fr->uri->username(), user)) return fr;
    }
    return nullptr;
}

std::shared_ptr<CoreFriend> core_find_friend(const CoreFriendList& friends,
                                             const CoreAddress& address) {
    for (const auto& fr : friends)
        if (fr && fr->uri && fr->uri->weakEqual(address)) return fr;
    return nullptr;
}

std::shared_ptr<CoreFriend> core_find_friend_by_inc_subscribe(const CoreFriendList& friends,
                                                              const SalOperation* op) {
    // The early return keeps a null op from matching friends whose subscription handle is empty.
    if (!op) return nullptr;
    for (const auto& fr : friends)
        if (fr && fr->insub.get() == op) return fr;
    return nullptr;
}

std::shared_ptr<CoreFriend> core_find_friend_by_out_subscribe(const CoreFriendList& friends,
                                                              const SalOperation* op) {
    if (!op) return nullptr;
    for (const auto& fr : friends)
        if (fr && fr->outsub.get() == op) return fr;
    return nullptr;
}
