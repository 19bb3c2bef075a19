#pragma once
// Setup managers: named back-ends an account may name by type, which can log the account
// in, supply its proxy address or look up buddies for the friend list. A descriptor is a
// static object per manager; the registry (SipSetupRegistry.h) lists the known ones.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct CoreAuthInfo;
class SipSetupContext;

// What a setup manager may do with the account (proxy configuration) it serves; the call
// core's account implements it.
class SipSetupProxyConfig {
public:
    virtual ~SipSetupProxyConfig() = default;
    virtual void enableRegister(bool enable) = 0;
    // 0, or -1 for an identity that is not a SIP address with a user part.
    virtual int setIdentity(const std::string& identity) = 0;
    // Adds the credential to the account's call core (which keeps its own copy).
    virtual void addAuthInfo(const CoreAuthInfo& info) = 0;
    // Applies the changed settings.
    virtual int done() = 0;
};

enum SipSetupCapability : unsigned {
    SIP_SETUP_CAP_PROXY_PROVIDER = 1,
    SIP_SETUP_CAP_BUDDY_LOOKUP = 8,
    SIP_SETUP_CAP_AUTOMATIC_LOGIN = 16,
    SIP_SETUP_CAP_LOGIN = 32,
};

struct BuddyInfo {
    // SIP address of the person, the key the friend list is searched with.
    std::string sipUri;
    std::string displayName;
    std::vector<std::uint8_t> imageData;
};

enum BuddyLookupStatus : int {
    BuddyLookupNone = 0,
    BuddyLookupConnecting = 1,
    BuddyLookupConnected = 2,
    BuddyLookupReceivingResponse = 3,
    BuddyLookupDone = 4,
    BuddyLookupFailed = 5,
};

struct BuddyLookupRequest {
    std::optional<std::string> key;
    int maxResults = 0;
    int status = BuddyLookupNone;
    std::vector<BuddyInfo> results;
};

struct SipSetup {
    // Type name, compared ignoring case.
    std::string name;
    // SipSetupCapability bits.
    unsigned capabilities = 0;
    // Set by the first lookup, cleared at unregistration.
    bool initialized = false;

    // Every hook is optional.
    std::function<void()> init;
    std::function<void()> exit;
    std::function<void(SipSetupContext&)> initInstance;
    std::function<void(SipSetupContext&)> uninitInstance;
    // (context, address text, password or none) -> 0 or -1.
    std::function<int(SipSetupContext&, const std::string&, const char*)> loginAccount;
    // (context, domain, proxy out) -> 0 or -1.
    std::function<int(SipSetupContext&, const std::string&, std::string&)> getProxy;
    std::function<void(SipSetupContext&)> logoutAccount;
    std::function<std::unique_ptr<BuddyLookupRequest>(SipSetupContext&)> createBuddyLookupRequest;
    std::function<int(SipSetupContext&, BuddyLookupRequest&)> buddyLookupSubmit;
    std::function<int(SipSetupContext&, std::unique_ptr<BuddyLookupRequest>)> buddyLookupFree;
};

void buddy_lookup_request_set_key(BuddyLookupRequest& request, const char* key);
void buddy_lookup_request_set_max_results(BuddyLookupRequest& request, int maxResults);
