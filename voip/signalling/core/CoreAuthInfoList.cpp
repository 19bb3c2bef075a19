/*
 * Keeps the stored credentials in insertion order and looks them up by user name and realm. Adding
 * one replaces the credential find() returns for it, stores a fresh copy, retries the pending
 * authentications the hooks report and then reports the change.
 */
#include "voip/signalling/core/CoreAuthInfoList.h"

#include "voip/signalling/sal/CoreLog.h"

#include <string_view>

namespace {

// Both absent count as equal. Absent against a given text never matches.
bool core_auth_info_list_same_text(const std::optional<std::string>& stored, const char* wanted) {
    if (!stored || wanted == nullptr) return !stored && wanted == nullptr;
    return *stored == wanted;
}

// A realm as it is compared when the exact texts differ: at most 127 characters, without a
// leading double quote and cut at the next one.
std::string_view unquoted_realm(std::string_view realm) {
    // Example: a realm written with its quotes, "r1", becomes r1 and so matches a stored r1. Text
    // after a second quote, as in "a"b, is cut off, leaving a.
    realm = realm.substr(0, 127);
    if (!realm.empty() && realm.front() == '"') realm.remove_prefix(1);
    return realm.substr(0, realm.find('"'));
}

bool realm_matches(const std::string& stored, const char* wanted) {
    return stored == wanted || unquoted_realm(stored) == unquoted_realm(wanted);
}

const char* core_auth_info_list_text_or_null(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

} // namespace

void CoreAuthInfoList::setHooks(Hooks hooks) { hooks_ = std::move(hooks); }

// Two or more credentials with this user name, whatever their realms, give nullptr with a warning
// rather than a guess.
CoreAuthInfo* CoreAuthInfoList::findWithoutRealm(const char* username) {
    CoreAuthInfo* found = nullptr;
    for (const auto& info : infos_) {
        if (!core_auth_info_list_same_text(info->username, username)) continue;
        if (found != nullptr) {
            core_warning("There are several auth info for username '%s'",
                         username != nullptr ? username : "");
            return nullptr;
        }
        found = info.get();
    }
    return found;
}

// With a realm, a credential for that realm (compared exactly, or else without quotes)
// wins over one without realm, which serves as the fallback; among equals the last one
// counts.
CoreAuthInfo* CoreAuthInfoList::find(const char* realm, const char* username) {
    if (realm == nullptr) return findWithoutRealm(username);
    CoreAuthInfo* match = nullptr;
    CoreAuthInfo* fallback = nullptr;
    for (const auto& info : infos_) {
        if (!core_auth_info_list_same_text(info->username, username)) continue;
        if (!info->realm) {
            fallback = info.get();
        } else if (realm_matches(*info->realm, realm)) {
            match = info.get();
        }
    }
    return match != nullptr ? match : fallback;
}

void CoreAuthInfoList::add(const CoreAuthInfo& info) {
    // With a realm, find() may return the realm-less fallback. So adding a credential with a realm
    // also replaces a realm-less one for the same user.
    if (CoreAuthInfo* old = find(core_auth_info_list_text_or_null(info.realm), core_auth_info_list_text_or_null(info.username))) {
        infos_.remove_if([old](const auto& stored) { return stored.get() == old; });
    }
    infos_.push_back(info.cloneCredentials());
    retryPendingAuths();
    if (hooks_.changed) hooks_.changed(*this);
}

void CoreAuthInfoList::retryPendingAuths() {
    if (!hooks_.pendingAuths) return;
    for (const CorePendingAuth& pending : hooks_.pendingAuths()) {
        // Each pending request takes the credential find() picks for its realm and user, and each
        // hand-over counts in usecount.
        CoreAuthInfo* info = find(core_auth_info_list_text_or_null(pending.realm), core_auth_info_list_text_or_null(pending.username));
        if (info == nullptr || !pending.authenticate) continue;
        pending.authenticate(*info);
        ++info->usecount;
    }
}

// Does not call the changed hook.
void CoreAuthInfoList::clear() { infos_.clear(); }

void CoreAuthInfoList::writeConfig(CoreConfig* config) const {
    int index = 0;
    for (const auto& info : infos_) core_auth_info_write_config(config, info.get(), index++);
    // Clears the slot after the last written one, so a credential left there from a longer list
    // does not follow the new ones.
    core_auth_info_write_config(config, nullptr, index);
}
