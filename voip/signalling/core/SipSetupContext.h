#pragma once
// One setup manager serving one account. Created when an account that names a manager is
// activated and freed with the account; freeing runs the manager's uninit hook.
#include "voip/signalling/core/SipSetup.h"

#include <any>
#include <memory>
#include <string>

class SipSetupContext {
public:
    // Runs the manager's init hook for the account.
    SipSetupContext(SipSetup& setup, SipSetupProxyConfig& proxyConfig);
    ~SipSetupContext();
    SipSetupContext(const SipSetupContext&) = delete;
    SipSetupContext& operator=(const SipSetupContext&) = delete;

    SipSetup& setup() const { return setup_; }
    SipSetupProxyConfig& proxyConfig() const { return proxyConfig_; }
    unsigned capabilities() const { return setup_.capabilities; }

    // Of the address last logged in with.
    const std::string& domain() const { return domain_; }
    const std::string& username() const { return username_; }

    // The manager's own data.
    std::any data;

    // Parses the address (warning "Fail to parse %s", -1), keeps its domain and user name
    // and hands it to the manager's login hook; -1 without one.
    int loginAccount(const char* uri, const char* passwd);
    // The manager's proxy for the domain (the login's when none); -1 without the hook.
    int getProxy(const char* domain, std::string& proxy);
    void logoutAccount();

    std::unique_ptr<BuddyLookupRequest> createBuddyLookupRequest();
    int buddyLookupSubmit(BuddyLookupRequest& request);
    int buddyLookupFree(std::unique_ptr<BuddyLookupRequest> request);

private:
    SipSetup& setup_;
    SipSetupProxyConfig& proxyConfig_;
    std::string domain_;
    std::string username_;
};

std::unique_ptr<SipSetupContext> sip_setup_context_new(SipSetup* setup,
                                                       SipSetupProxyConfig* proxyConfig);
SipSetupProxyConfig* sip_setup_context_get_proxy_config(const SipSetupContext* context);
unsigned sip_setup_context_get_capabilities(const SipSetupContext* context);
int sip_setup_context_login_account(SipSetupContext* context, const char* uri,
                                    const char* passwd);
int sip_setup_context_get_proxy(SipSetupContext* context, const char* domain,
                                std::string& proxy);
int sip_setup_context_logout_account(SipSetupContext* context);
std::unique_ptr<BuddyLookupRequest> sip_setup_context_create_buddy_lookup_request(
    SipSetupContext* context);
int sip_setup_context_buddy_lookup_submit(SipSetupContext* context,
                                          BuddyLookupRequest* request);
int sip_setup_context_buddy_lookup_free(SipSetupContext* context,
                                        std::unique_ptr<BuddyLookupRequest> request);
