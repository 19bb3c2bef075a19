#pragma once
// A stored credential: user name, realm, authentication user id and password (or the
// precomputed digest), with the bookkeeping of the authentication callbacks. The password
// and the digest are wiped from memory with the record.
#include "voip/signalling/core/SecretText.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CoreConfig;

struct CoreAuthInfo {
    // Each text absent when none or empty was given.
    CoreAuthInfo(const char* username, const char* userid, const char* passwd, const char* ha1,
                 const char* realm);

    // The five texts, with fresh bookkeeping (not used, not working).
    std::unique_ptr<CoreAuthInfo> cloneCredentials() const;

    std::optional<std::string> username;
    // None matches any realm.
    std::optional<std::string> realm;
    // Authentication user id, when it differs from the user name.
    std::optional<std::string> userid;
    SecretText passwd;
    // Precomputed digest of user, realm and password.
    SecretText ha1;

    // Times the credential was handed to the signalling layer.
    int usecount = 0;
    // Seconds, of the last time it was handed over.
    std::int64_t lastUseTime = 0;
    // Set once a request authenticated with it succeeded.
    bool works = false;
};

// Empty texts count as absent.
std::unique_ptr<CoreAuthInfo> core_auth_info_new(const char* username, const char* userid,
                                                 const char* passwd, const char* ha1,
                                                 const char* realm);
// Section "auth_info_<index>": nullptr when it is missing, else a credential from the keys
// username, userid, passwd, ha1 and realm.
std::unique_ptr<CoreAuthInfo> core_auth_info_new_from_config_file(const CoreConfig* config,
                                                                  int index);
// Clears section "auth_info_<index>" and, with a credential, writes its present fields.
// The configuration lives in memory only; CoreConfig::writeFile never writes passwd or ha1.
void core_auth_info_write_config(CoreConfig* config, const CoreAuthInfo* info, int index);
// "auth_info_<index>".
std::string core_auth_info_section_name(int index);
