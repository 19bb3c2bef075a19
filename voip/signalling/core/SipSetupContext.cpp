/*
 * Passes each account operation of one account to the optional hooks of its SipSetup descriptor. A
 * hook that is not set gives -1, nullptr or nothing. Building a context runs the descriptor's
 * initInstance hook and destroying it runs uninitInstance. loginAccount records the address's
 * domain and user name, and getProxy later falls back to that domain. The sip_setup_context_*
 * functions wrap the methods and turn a null context into -1, nullptr or 0.
 */
#include "voip/signalling/core/SipSetupContext.h"

#include "voip/signalling/core/CoreAddress.h"
#include "voip/signalling/sal/CoreLog.h"

SipSetupContext::SipSetupContext(SipSetup& setup, SipSetupProxyConfig& proxyConfig)
    : setup_(setup), proxyConfig_(proxyConfig) {
    if (setup_.initInstance) setup_.initInstance(*this);
}

SipSetupContext::~SipSetupContext() {
    if (setup_.uninitInstance) setup_.uninitInstance(*this);
}

int SipSetupContext::loginAccount(const char* uri, const char* passwd) {
    // A null uri is treated like text that does not parse, so it never reaches CoreAddress::parse.
    const auto address = uri != nullptr ? CoreAddress::parse(uri) : nullptr;
    if (!address) {
        core_warning("Fail to parse %s", uri != nullptr ? uri : "(null)");
        return -1;
    }
    domain_ = address->domain().value_or("");
    username_ = address->username().value_or("");
    if (!setup_.loginAccount) return -1;
    return setup_.loginAccount(*this, uri, passwd);
}

int SipSetupContext::getProxy(const char* domain, std::string& proxy) {
    if (!setup_.getProxy) return -1;
    // With no domain given, the domain of the last login is used; it is an empty string if nobody
    // has logged in.
    return setup_.getProxy(*this, domain != nullptr ? std::string(domain) : domain_, proxy);
}

void SipSetupContext::logoutAccount() {
    if (setup_.logoutAccount) setup_.logoutAccount(*this);
}

std::unique_ptr<BuddyLookupRequest> SipSetupContext::createBuddyLookupRequest() {
    if (!setup_.createBuddyLookupRequest) return nullptr;
    return setup_.createBuddyLookupRequest(*this);
}

int SipSetupContext::buddyLookupSubmit(BuddyLookupRequest& request) {
    if (!setup_.buddyLookupSubmit) return -1;
    return setup_.buddyLookupSubmit(*this, request);
}

int SipSetupContext::buddyLookupFree(std::unique_ptr<BuddyLookupRequest> request) {
    if (!setup_.buddyLookupFree) return -1;
    // The hook takes ownership of the request. Without a hook, the request is destroyed when this
    // function returns, because the unique_ptr parameter goes out of scope.
    return setup_.buddyLookupFree(*this, std::move(request));
}

std::unique_ptr<SipSetupContext> sip_setup_context_new(SipSetup* setup,
                                                       SipSetupProxyConfig* proxyConfig) {
    // The context keeps references to both objects, so they must outlive it; null pointers give no
    // context.
    if (setup == nullptr || proxyConfig == nullptr) return nullptr;
    return std::make_unique<SipSetupContext>(*setup, *proxyConfig);
}

SipSetupProxyConfig* sip_setup_context_get_proxy_config(const SipSetupContext* context) {
    return context != nullptr ? &context->proxyConfig() : nullptr;
}

unsigned sip_setup_context_get_capabilities(const SipSetupContext* context) {
    return context != nullptr ? context->capabilities() : 0;
}

int sip_setup_context_login_account(SipSetupContext* context, const char* uri,
                                    const char* passwd) {
    return context != nullptr ? context->loginAccount(uri, passwd) : -1;
}

int sip_setup_context_get_proxy(SipSetupContext* context, const char* domain,
                                std::string& proxy) {
    return context != nullptr ? context->getProxy(domain, proxy) : -1;
}

// Gives 0 for any non-null context, including one whose manager has no logout hook.
int sip_setup_context_logout_account(SipSetupContext* context) {
    if (context == nullptr) return -1;
    context->logoutAccount();
    return 0;
}

std::unique_ptr<BuddyLookupRequest> sip_setup_context_create_buddy_lookup_request(
    SipSetupContext* context) {
    return context != nullptr ? context->createBuddyLookupRequest() : nullptr;
}

int sip_setup_context_buddy_lookup_submit(SipSetupContext* context,
                                          BuddyLookupRequest* request) {
    // The method takes a reference, so a null request is turned away here.
    if (context == nullptr || request == nullptr) return -1;
    return context->buddyLookupSubmit(*request);
}

int sip_setup_context_buddy_lookup_free(SipSetupContext* context,
                                        std::unique_ptr<BuddyLookupRequest> request) {
    if (context == nullptr) return -1;
    return context->buddyLookupFree(std::move(request));
}
