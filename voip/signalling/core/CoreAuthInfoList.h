#pragma once
// The call core's credentials, in the order they were added, and the rules for choosing
// the one that answers a challenge.
#include "voip/signalling/core/CoreAuthInfo.h"

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CoreConfig;

// A request the signalling layer holds until credentials for it are known.
struct CorePendingAuth {
    // What the server asked for.
    std::optional<std::string> realm;
    std::optional<std::string> username;
    // Hands the credential to the request, which is sent again with it.
    std::function<void(const CoreAuthInfo&)> authenticate;
};

class CoreAuthInfoList {
public:
    // Set by the call core once its signalling layer exists.
    struct Hooks {
        // The requests waiting for credentials (sal_get_pending_auths).
        std::function<std::vector<CorePendingAuth>()> pendingAuths;
        // Runs after every change (the core writes the list to its configuration).
        std::function<void(const CoreAuthInfoList&)> changed;
    };

    void setHooks(Hooks hooks);

    // The credential for a challenge, or nullptr; see the rules in the implementation.
    // Texts compare exactly and none equals only none.
    CoreAuthInfo* find(const char* realm, const char* username);
    // Replaces the credential for the same realm and user name with a copy of `info` (the
    // caller keeps its own), then answers every waiting request that it or another stored
    // credential now fits, adding 1 to the use count of the one given.
    void add(const CoreAuthInfo& info);
    void clear();

    // Writes every credential into "auth_info_0", "auth_info_1", ... and clears the
    // section after the last one.
    void writeConfig(CoreConfig* config) const;

    std::size_t size() const { return infos_.size(); }
    const std::list<std::unique_ptr<CoreAuthInfo>>& infos() const { return infos_; }

private:
    CoreAuthInfo* findWithoutRealm(const char* username);
    void retryPendingAuths();

    std::list<std::unique_ptr<CoreAuthInfo>> infos_;
    Hooks hooks_;
};
