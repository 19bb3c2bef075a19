#pragma once
// An account of the call core: one SIP identity with the proxy it registers at, and its
// registration state. The library keeps exactly one: every registration request of the
// application replaces the account. Registration itself runs on the core thread: the
// account's update step sends the REGISTER, the signalling layer's answers set its state.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "voip/signalling/core/RegistrationRetry.h"
#include "voip/signalling/core/SipSetup.h"
#include "voip/signalling/core/SipSetupContext.h"
#include "voip/signalling/sal/Sal.h"

class CallCore;
class CoreConfig;

// Seconds a replaced or removed account is kept (its un-REGISTER's answers still find it).
inline constexpr std::int64_t kRemovedProxyLifetimeSeconds = 5;

enum ProxyRegisterState : int {
    ProxyRegisterNone = 10,
    ProxyRegisterOk = 11,
    ProxyRegisterFailed = 12,
    ProxyRegisterProgress = 13,
    ProxyRegisterCleared = 14,
};

enum ProxyRegisterError : int {
    ProxyErrorNone = 0,
    ProxyErrorNoResponse = 1,
    ProxyErrorForbidden = 2,
};

class CoreProxyConfig : public SipSetupProxyConfig {
public:
    static constexpr int kMagic = 31097;

    CoreProxyConfig();
    ~CoreProxyConfig() override;

    int magic = kMagic;
    CallCore* lc = nullptr;
    std::optional<std::string> reg_proxy;  // the proxy as a SIP URI
    std::optional<std::string> reg_identity;
    std::optional<std::string> reg_route;
    std::optional<std::string> realm;  // domain of the identity
    int expires = 3600;
    SalOpPtr op;  // the registration
    std::unique_ptr<SipSetupContext> ssctx;
    std::optional<std::string> dial_prefix;
    int state = ProxyRegisterNone;
    std::string state_message;
    // Logged out (its un-REGISTER sent) and not registering again since: answers to its
    // earlier REGISTERs leave it unregistered, and its failures show nothing.
    bool logged_out = false;
    // An un-REGISTER of a logout or of the account's removal went out and its final answer
    // (the one after any challenge) has not come: the core's stop waits for it.
    bool unregister_pending = false;
    // Registered at least once since its login: when its registration lapses (a refresh
    // unanswered or refused) it registers again on its own, as `retry` plans, until it is
    // registered again or logged out.
    bool registered_once = false;
    RegistrationRetry retry;
    SalOpPtr publish_op;
    bool commit = false;
    bool reg_sendregister = false;
    bool publish = false;
    bool dial_escape_plus = false;
    std::int64_t deletion_date = 0;
    int error = ProxyErrorNone;
    std::optional<std::string> type;

    // What a setup manager may change.
    void enableRegister(bool enable) override;
    int setIdentity(const std::string& identity) override;
    void addAuthInfo(const CoreAuthInfo& info) override;
    int done() override;
};

std::unique_ptr<CoreProxyConfig> core_proxy_config_new();
// Logs "Invalid sip identity: %s" and gives -1 for a text without a user part.
int core_proxy_config_set_identity(CoreProxyConfig* cfg, const char* identity);
// Empty clears it; "sip:" is put in front when that parses; -1 ("Could not parse %s").
int core_proxy_config_set_server_addr(CoreProxyConfig* cfg, const char* server);
int core_proxy_config_set_route(CoreProxyConfig* cfg, const char* route);
void core_proxy_config_enable_register(CoreProxyConfig* cfg, bool enable);
void core_proxy_config_set_state(CoreProxyConfig* cfg, int state, const char* message);
// The user part a dialled number becomes under this account.
std::string core_proxy_config_normalize_number(const CoreProxyConfig* cfg,
                                               const std::string& number, std::size_t size);
// The update step run by each iteration for a committed account.
void core_proxy_config_update(CoreProxyConfig* cfg);
// The contact of the registration, once the server has answered; empty before.
std::string core_proxy_config_get_contact(const CoreProxyConfig* cfg);
const char* core_proxy_config_get_domain(const CoreProxyConfig* cfg);

// --- The core's accounts -------------------------------------------------------------------
// Replaces every account by one for (proxy, identity) with the credential of user id and
// password; 0, or -1 when the proxy or the identity is empty.
int callcore_set_account(CallCore* core, const char* proxy, const char* identity,
                         const char* userId, const char* password, const char* host, int unused,
                         bool sendRegister);
// 11, 12 or 13 as the first account has it; 10 for anything else.
int callcore_get_register_state(CallCore* core);
// Logs every account out: each one registering sends its un-REGISTER and from then on reads
// as unregistered (14), whether or not the server ever answers.
void callcore_unregister_all(CallCore* core);
int callcore_add_proxy_config(CallCore* core, std::unique_ptr<CoreProxyConfig> cfg);
void callcore_set_default_proxy(CallCore* core, CoreProxyConfig* cfg);
void callcore_remove_proxy_config(CallCore* core, CoreProxyConfig* cfg);
// Writes the account list to the configuration (not while the core starts up).
void callcore_write_proxy_configs(CallCore* core);
// Reads the accounts of the configuration (at start).
void callcore_read_proxy_configs(CallCore* core);
// Frees removed accounts whose removal is older than 5 s.
void callcore_clear_removed_proxies(CallCore* core);
// The account serving that domain, or none.
// SIP datagrams are taken only from the registrars and routes of the proxy configurations
// (resolved); with none, from nobody. Called whenever the list or a server changes.
void callcore_refresh_trusted_servers(CallCore* core);
CoreProxyConfig* callcore_lookup_known_proxy(CallCore* core, const std::string& domain);

// --- Signalling callbacks of registration and authentication --------------------------------
void core_sal_registration_success(SalOp* op, bool registered);
void core_sal_registration_failure(SalOp* op, SalCallError error, SalCallReason reason,
                                   const std::string& details, int code);
void core_sal_auth_requested(SalOp* op, const std::string& realm, const std::string& username);
void core_sal_auth_success(SalOp* op, const std::string& realm, const std::string& username);

// How often one credential is answered before the request is failed, and the window.
inline constexpr int kAuthMaxUses = 3;
inline constexpr std::int64_t kAuthRetryWindowSeconds = 31;
