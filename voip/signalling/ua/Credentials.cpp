/*
 * Keeps the credentials that answer digest challenges, one entry per user name and realm. It
 * rejects any text that is not safe in a header, and overwrites a password's bytes before it is
 * dropped, replaced or rejected.
 */
#include "voip/signalling/ua/Credentials.h"

#include <algorithm>

#include "voip/signalling/ua/MessageFactory.h"

namespace ua {

CredentialStore::~CredentialStore() { clear(); }

void CredentialStore::wipe(std::string& text) {
    // Writes through a volatile pointer so the zeroing is not dropped as dead stores before
    // clear().
    volatile char* bytes = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
    text.clear();
}

int CredentialStore::add(Credential credential) {
    if (!MessageFactory::text_is_header_safe(credential.username) ||
        !MessageFactory::text_is_header_safe(credential.userid) ||
        !MessageFactory::text_is_header_safe(credential.realm) ||
        !MessageFactory::text_is_header_safe(credential.password)) {
        // The refused credential came in by value, so its password copy is wiped too.
        wipe(credential.password);
        return -1;
    }
    for (Credential& entry : entries_) {
        // The same user and realm replaces the old entry whole, user id included, after the old
        // password is wiped.
        if (entry.username == credential.username && entry.realm == credential.realm) {
            wipe(entry.password);
            entry = std::move(credential);
            return 0;
        }
    }
    entries_.push_back(std::move(credential));
    return 0;
}

void CredentialStore::clear() {
    for (Credential& entry : entries_) wipe(entry.password);
    entries_.clear();
}

std::optional<Credential> CredentialStore::find(const std::string& realm) const {
    // An exact realm match wins over the first entry with an empty realm. The result is a copy,
    // password included.
    const auto exact = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Credential& c) { return c.realm == realm; });
    if (exact != entries_.end()) return *exact;
    const auto any = std::find_if(entries_.begin(), entries_.end(),
                                  [](const Credential& c) { return c.realm.empty(); });
    if (any != entries_.end()) return *any;
    return std::nullopt;
}

}  // namespace ua
