/*
 * Provides the SipLogin setup manager. Its descriptor wires three hooks: initInstance turns
 * registration off, loginAccount sets the identity and an optional credential and turns
 * registration on, and logoutAccount turns it off again. The descriptor is built once, on the
 * first call to sip_login_setup.
 */
#include "voip/signalling/core/SipLogin.h"

#include "voip/signalling/core/CoreAddress.h"
#include "voip/signalling/core/CoreAuthInfo.h"
#include "voip/signalling/core/SipSetupContext.h"
#include "voip/signalling/sal/CoreLog.h"

#include <cctype>

namespace {

// The cast to unsigned char avoids undefined behaviour of toupper on negative char values.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

void init_instance(SipSetupContext& context) { context.proxyConfig().enableRegister(false); }

int login_account(SipSetupContext& context, const std::string& uri, const char* passwd) {
    const auto address = CoreAddress::parse(uri);
    if (!address) return -1;
    // Only an address that already has a display name gets it replaced with one made from the user
    // part; an address without one keeps none.
    if (address->displayName()) {
        const std::string name = sip_login_display_name(address->username().value_or(""));
        address->setDisplayName(name.c_str());
    }
    const auto identity = address->asString();
    if (!identity) return -1;
    SipSetupProxyConfig& proxyConfig = context.proxyConfig();
    proxyConfig.setIdentity(*identity);
    // An empty password adds no credential, just as no password at all.
    if (passwd != nullptr && *passwd != '\0') {
        const auto username = address->username();
        // The user name is nullptr when the address has no user part.
        const CoreAuthInfo info(username ? username->c_str() : nullptr, nullptr, passwd,
                                nullptr, nullptr);
        proxyConfig.addAuthInfo(info);
    }
    // Registration is turned on and done() called last, so the account registers with the identity
    // and credential just set.
    proxyConfig.enableRegister(true);
    proxyConfig.done();
    core_message("SipLogin: done");
    return 0;
}

void logout_account(SipSetupContext& context) {
    context.proxyConfig().enableRegister(false);
    context.proxyConfig().done();
}

SipSetup make_sip_login() {
    SipSetup setup;
    setup.name = "SipLogin";
    setup.capabilities = SIP_SETUP_CAP_LOGIN;
    setup.initInstance = init_instance;
    setup.loginAccount = login_account;
    setup.logoutAccount = logout_account;
    return setup;
}

} // namespace

SipSetup& sip_login_setup() {
    // A function-local static is built once and returns the same object on every call, so its
    // initialized flag persists.
    static SipSetup setup = make_sip_login();
    return setup;
}

std::string sip_login_display_name(std::string_view user) {
    std::string name;
    bool dotSeen = false;
    bool upperNext = true;
    for (const char c : user) {
        if (c == '.') {
            // A second dot ends the name: "a.b.c" gives "A B".
            if (dotSeen) break;
            dotSeen = true;
            // The character after the dot is capitalised; a dot at the start gives a leading
            // blank, so ".bob" gives " Bob".
            upperNext = true;
            name.push_back(' ');
            continue;
        }
        name.push_back(upperNext ? upper(c) : c);
        upperNext = false;
    }
    return name;
}
