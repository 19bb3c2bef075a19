#pragma once
// Credentials the stack answers digest challenges with: user name, the name used in the
// digest (user id), password and realm. The password stays here: it only ever goes out
// hashed inside a digest, and is wiped from memory when forgotten.
#include <optional>
#include <string>
#include <vector>

namespace ua {

struct Credential {
    std::string username;
    std::string userid;  // name put in the digest; username when empty
    std::string password;
    std::string realm;  // empty: any realm

    const std::string& digestUser() const { return userid.empty() ? username : userid; }
};

class CredentialStore {
public:
    CredentialStore() = default;
    ~CredentialStore();
    CredentialStore(const CredentialStore&) = delete;
    CredentialStore& operator=(const CredentialStore&) = delete;

    // Adds (or replaces the entry of the same user and realm). -1 for texts holding control
    // characters.
    int add(Credential credential);
    void clear();
    bool empty() const { return entries_.empty(); }
    // The entry for the realm: one of that realm first, else one for any realm.
    std::optional<Credential> find(const std::string& realm) const;

private:
    static void wipe(std::string& text);
    std::vector<Credential> entries_;
};

}  // namespace ua
