/*
 * Keeps the call core's SIP accounts: it builds them, stores them in the configuration and reads
 * them back, registers, retries and logs out, and handles the signalling layer's registration and
 * authentication callbacks. The setters fill a CoreProxyConfig, callcore_add_proxy_config gives it
 * to the core marked as committed, and core_proxy_config_update, run on each iteration, then sends
 * the REGISTER and publishes presence. The registration op's user pointer leads each answer back
 * to its account, whose state changes go through core_proxy_config_set_state to the application's
 * vtable. A removed account moves to removed_proxies, where its deletion_date makes late answers
 * be ignored, until it is freed. Each change to the list or a server refreshes the stack's trusted
 * servers and rewrites the configuration.
 */
#include "voip/signalling/core/CoreProxyConfig.h"

#include <algorithm>
#include <string>

#include "voip/signalling/core/CallCore.h"
#include "voip/signalling/core/CoreAddress.h"
#include "voip/signalling/core/CoreAuthInfo.h"
#include "voip/signalling/core/CoreCall.h"
#include "voip/signalling/core/CoreNumberNormalizer.h"
#include "voip/signalling/core/SipSetupRegistry.h"
#include "voip/signalling/sal/CoreLog.h"
#include "voip/signalling/ua/Engine.h"

namespace {

// Length to which callcore_set_account cuts the quoted realm of a new credential.
constexpr std::size_t kRealmMax = 126;

// Gives "" for an absent value, so calls that need a C string always get one.
const char* text_or_empty(const std::optional<std::string>& text) {
    return text ? text->c_str() : "";
}

// Sections are "proxy_0", "proxy_1", and so on, numbered by the account's position in
// core->proxies.
std::string section_name(int index) { return "proxy_" + std::to_string(index); }

// The op's user pointer counts as an account only when its magic field matches. Otherwise, or with
// no pointer, the result is null, and the callbacks log a warning and return.
CoreProxyConfig* proxy_of(SalOp* op) {
    auto* cfg = static_cast<CoreProxyConfig*>(sal_op_get_user_pointer(op));
    if (cfg == nullptr || cfg->magic != CoreProxyConfig::kMagic) return nullptr;
    return cfg;
}

// "host:port" (or the bare host) of a proxy or route URI; empty when it does not parse.
std::string server_of(const std::optional<std::string>& uri) {
    if (!uri) return {};
    const auto address = CoreAddress::parse(*uri);
    const auto host = address ? address->domain() : std::nullopt;
    if (!host || host->empty()) return {};
    // An IPv6 literal holds ':' and so is bracketed. For example, host "::1" with port 5060 gives
    // "[::1]:5060".
    const std::string shown = host->find(':') != std::string::npos ? "[" + *host + "]" : *host;
    // A port of 0 or below means the URI gave none, and only the host is returned.
    return address->port() > 0 ? shown + ":" + std::to_string(address->port()) : shown;
}

// The core is found through the Sal's user pointer rather than the account's lc, so it is
// available even when the op's user pointer is not an account.
CallCore* core_proxy_config_core_of(SalOp* op) {
    Sal* sal = sal_op_get_sal(op);
    return sal ? static_cast<CallCore*>(sal_get_user_pointer(sal)) : nullptr;
}

// None and Cleared do not count. callcore_get_register_state reports them as None, and
// callcore_unregister_all skips accounts in them.
bool is_registering_state(int state) {
    return state == ProxyRegisterOk || state == ProxyRegisterFailed ||
           state == ProxyRegisterProgress;
}

// The section is emptied first, so a key that is no longer set (such as a route now absent) does
// not linger from an earlier write.
void write_proxy_config(CoreConfig* config, const CoreProxyConfig& cfg, int index) {
    const std::string section = section_name(index);
    const char* name = section.c_str();
    core_config_clean_section(config, name);
    if (cfg.type) core_config_set_string(config, name, "type", cfg.type->c_str());
    if (cfg.reg_proxy) core_config_set_string(config, name, "reg_proxy", cfg.reg_proxy->c_str());
    if (cfg.reg_route) core_config_set_string(config, name, "reg_route", cfg.reg_route->c_str());
    if (cfg.reg_identity)
        core_config_set_string(config, name, "reg_identity", cfg.reg_identity->c_str());
    core_config_set_int(config, name, "reg_expires", cfg.expires);
    core_config_set_int(config, name, "reg_sendregister", cfg.reg_sendregister ? 1 : 0);
    core_config_set_int(config, name, "publish", cfg.publish ? 1 : 0);
    core_config_set_int(config, name, "dial_escape_plus", cfg.dial_escape_plus ? 1 : 0);
    core_config_set_string(config, name, "dial_prefix",
                           cfg.dial_prefix ? cfg.dial_prefix->c_str() : nullptr);
}

// The REGISTER's contact: the identity with the local address towards the proxy and the
// core's SIP port, without display name.
std::string registration_contact(CallCore* core, const CoreProxyConfig& cfg) {
    // When the identity does not parse, the contact is empty, and send_register leaves the op's
    // contact unset.
    auto contact = CoreAddress::parse(text_or_empty(cfg.reg_identity));
    if (!contact) return {};
    std::string proxyHost;
    if (auto proxy = CoreAddress::parse(text_or_empty(cfg.reg_proxy))) {
        proxyHost = proxy->domain().value_or("");
    }
    // The local address is the one towards the proxy's host. When reg_proxy does not parse, that
    // host is empty.
    const std::string localIp = callcore_get_local_ip_for(core, proxyHost);
    contact->setDisplayName(nullptr);
    contact->setDomain(localIp.c_str());
    contact->setPort(callcore_get_sip_port(core));
    contact->clean();
    return contact->asStringUriOnly().value_or("");
}

// Runs only for an account with a type and no context yet. An unknown type leaves the account
// without a context. The context is kept even when the identity is missing, so later commits skip
// this step.
void activate_setup_manager(CoreProxyConfig& cfg) {
    if (!cfg.type || cfg.ssctx) return;
    SipSetup* setup = sip_setup_lookup(cfg.type->c_str());
    if (setup == nullptr) return;
    cfg.ssctx = sip_setup_context_new(setup, &cfg);
    if (!cfg.reg_identity) {
        core_warning("Invalid identity for this proxy configuration.");
        return;
    }
    const unsigned caps = sip_setup_context_get_capabilities(cfg.ssctx.get());
    // When both capabilities are set, automatic login is tried and the proxy is not asked for.
    if (caps & SIP_SETUP_CAP_AUTOMATIC_LOGIN) {
        if (sip_setup_context_login_account(cfg.ssctx.get(), cfg.reg_identity->c_str(), nullptr) !=
            0) {
            core_display_warning(cfg.lc, "Could not login as " + *cfg.reg_identity);
        }
    } else if (caps & SIP_SETUP_CAP_PROXY_PROVIDER) {
        std::string proxy;
        if (sip_setup_context_get_proxy(cfg.ssctx.get(), nullptr, proxy) == 0) {
            // The provider's proxy replaces reg_proxy, so the REGISTER that send_register sends
            // next in the same update goes to it.
            core_proxy_config_set_server_addr(&cfg, proxy.c_str());
        } else {
            core_warning("Could not retrieve proxy uri !");
        }
    }
}

void send_register(CoreProxyConfig& cfg) {
    CallCore* core = cfg.lc;
    // A fresh REGISTER ends any logout and drops any planned retry.
    cfg.logged_out = false;
    cfg.retry.reset();
    // The new operation takes over; answers to the old one's un-REGISTER no longer come here.
    cfg.unregister_pending = false;
    // The previous registration op is released before a new one replaces it, and the new op's user
    // pointer leads its answers back to this account.
    if (cfg.op) sal_op_release(cfg.op.get());
    cfg.op = sal_op_new(core->sal.get());
    const std::string contact = registration_contact(core, cfg);
    if (!contact.empty()) sal_op_set_contact(cfg.op.get(), contact);
    sal_op_set_user_pointer(cfg.op.get(), &cfg);
    // A 0 return only means the request went out. The state stays Progress until
    // core_sal_registration_success or core_sal_registration_failure sets it.
    if (sal_register(cfg.op.get(), text_or_empty(cfg.reg_proxy), text_or_empty(cfg.reg_identity),
                     cfg.expires) == 0) {
        core_proxy_config_set_state(&cfg, ProxyRegisterProgress, "Registration in progress");
    } else {
        core_proxy_config_set_state(&cfg, ProxyRegisterFailed, "Registration failed");
    }
}

// Registering needs the register flag. When the core is set to register only with the network up,
// it also needs the network to be reachable.
bool may_register_now(const CoreProxyConfig& cfg) {
    const CallCore* core = cfg.lc;
    return cfg.reg_sendregister &&
           (!core->sip_conf.register_only_when_network_is_up || core->network_reachable);
}

// The lapsed registration is sent again as a refresh of the same one (same Call-ID, RFC 3261
// 10.2.4), so the registrar replaces its binding instead of keeping a second.
void register_again(CoreProxyConfig& cfg) {
    if (cfg.logged_out || !may_register_now(cfg)) return;  // a login or the network's return registers
    // With no op there is nothing to refresh, so the account is committed, and the next update
    // runs the full send_register.
    if (!cfg.op) {
        cfg.commit = true;
        return;
    }
    core_message("Registering again on %s", text_or_empty(cfg.reg_proxy));
    if (sal_register(cfg.op.get(), text_or_empty(cfg.reg_proxy), text_or_empty(cfg.reg_identity),
                     cfg.expires) == 0) {
        core_proxy_config_set_state(&cfg, ProxyRegisterProgress, "Registration in progress");
        return;
    }
    core_proxy_config_set_state(&cfg, ProxyRegisterFailed, "Registration failed");
    // When the refresh cannot even be sent, another try is planned from now, with 0 passed as the
    // server's retry-after.
    cfg.retry.plan(cfg.lc->clockNow(), 0);
}

// An account that publishes announces the core's presence mode once, when it is committed.
void publish_presence(CoreProxyConfig& cfg) {
    // Needs the core's publish hook and an identity. publish_op stays set after the attempt, so
    // core_proxy_config_update does not publish again.
    CallCore* core = cfg.lc;
    if (!core->presence.publish || !cfg.reg_identity) return;
    cfg.publish_op = sal_op_new(core->sal.get());
    if (core->presence.publish(cfg.publish_op.get(), *cfg.reg_identity, core->presence_mode) != 0)
        core_warning("Could not publish the presence of %s", cfg.reg_identity->c_str());
}

}  // namespace

CoreProxyConfig::CoreProxyConfig() = default;

// The setup context is destroyed before the registration and publish ops are released.
CoreProxyConfig::~CoreProxyConfig() {
    ssctx.reset();
    if (op) sal_op_release(op.get());
    if (publish_op) sal_op_release(publish_op.get());
}

void CoreProxyConfig::enableRegister(bool enable) { reg_sendregister = enable; }

int CoreProxyConfig::setIdentity(const std::string& identity) {
    return core_proxy_config_set_identity(this, identity.c_str());
}

void CoreProxyConfig::addAuthInfo(const CoreAuthInfo& info) {
    // Credentials go to the core's list. An account not yet given to a core drops them.
    if (lc) lc->auth_infos.add(info);
}

// Marks the account committed, so the next update registers it with whatever the setup manager
// changed.
int CoreProxyConfig::done() {
    commit = true;
    if (lc) callcore_refresh_trusted_servers(lc);  // the server may have changed
    if (lc) callcore_write_proxy_configs(lc);
    return 0;
}

std::unique_ptr<CoreProxyConfig> core_proxy_config_new() {
    return std::make_unique<CoreProxyConfig>();
}

// The identity is kept as given, and realm is taken from its domain. On failure both keep their
// earlier values.
int core_proxy_config_set_identity(CoreProxyConfig* cfg, const char* identity) {
    if (cfg == nullptr || identity == nullptr) return -1;
    const auto address = CoreAddress::parse(identity);
    if (!address || !address->username()) {
        core_warning("Invalid sip identity: %s", identity);
        return -1;
    }
    cfg->reg_identity = identity;
    cfg->realm = address->domain();
    return 0;
}

// Null or empty clears the proxy and returns 0. Text without "sip:" anywhere in it is tried first
// with "sip:" in front, then as given. For example, "proxy.example.net:5070" is stored as
// "sip:proxy.example.net:5070", written back as a URI only.
int core_proxy_config_set_server_addr(CoreProxyConfig* cfg, const char* server) {
    if (cfg == nullptr) return -1;
    if (server == nullptr || *server == '\0') {
        cfg->reg_proxy.reset();
        return 0;
    }
    std::unique_ptr<CoreAddress> address;
    if (std::string_view(server).find("sip:") == std::string_view::npos) {
        address = CoreAddress::parse(std::string("sip:") + server);
    }
    if (!address) address = CoreAddress::parse(server);
    if (!address) {
        core_warning("Could not parse %s", server);
        return -1;
    }
    address->clean();
    cfg->reg_proxy = address->asStringUriOnly();
    return 0;
}

// The route is only checked for parsing and is stored as text (with "sip:" added when missing),
// not rebuilt from the parsed address.
int core_proxy_config_set_route(CoreProxyConfig* cfg, const char* route) {
    if (cfg == nullptr) return -1;
    if (route == nullptr || *route == '\0') {
        cfg->reg_route.reset();
        return 0;
    }
    std::string text = route;
    if (text.find("sip:") == std::string::npos) text = "sip:" + text;
    if (!CoreAddress::parse(text)) {
        core_warning("Could not parse %s", route);
        return -1;
    }
    cfg->reg_route = text;
    return 0;
}

void core_proxy_config_enable_register(CoreProxyConfig* cfg, bool enable) {
    if (cfg) cfg->reg_sendregister = enable;
}

void core_proxy_config_set_state(CoreProxyConfig* cfg, int state, const char* message) {
    if (cfg == nullptr) return;
    cfg->state = state;
    // A null message is stored as empty but passed on as null to registration_state_changed.
    cfg->state_message = message ? message : "";
    CallCore* core = cfg->lc;
    if (core && core->vtable.registration_state_changed)
        core->vtable.registration_state_changed(core, cfg, state, message);
}

std::string core_proxy_config_normalize_number(const CoreProxyConfig* cfg,
                                               const std::string& number, std::size_t size) {
    // Without an account, no prefix and no "00" escape apply, and the number is only flattened and
    // cut.
    CoreNumberRules rules;
    if (cfg) {
        rules.dialPrefix = cfg->dial_prefix;
        rules.dialEscapePlus = cfg->dial_escape_plus;
    }
    return core_normalize_number(number, rules, size);
}

void core_proxy_config_update(CoreProxyConfig* cfg) {
    if (cfg == nullptr || cfg->lc == nullptr) return;
    CallCore* core = cfg->lc;
    // A planned retry is checked on every update, whether or not the account is committed.
    if (cfg->retry.takeDue(core->clockNow())) register_again(*cfg);
    if (!cfg->commit) return;
    // Resolved again before each registration: a name that did not resolve while the network
    // was down does now.
    callcore_refresh_trusted_servers(core);
    activate_setup_manager(*cfg);
    if (may_register_now(*cfg)) send_register(*cfg);
    if (cfg->publish && !cfg->publish_op) publish_presence(*cfg);
    // The commit is cleared whether or not a REGISTER went out, so a later commit, login or retry
    // must register.
    cfg->commit = false;
}

std::string core_proxy_config_get_contact(const CoreProxyConfig* cfg) {
    // The contact is given only while the state is Ok. After a failure or an unregistration it is
    // empty again.
    if (cfg == nullptr || !cfg->op || cfg->state != ProxyRegisterOk) return {};
    return sal_op_get_contact(cfg->op.get());
}

const char* core_proxy_config_get_domain(const CoreProxyConfig* cfg) {
    return cfg && cfg->realm ? cfg->realm->c_str() : nullptr;
}

// Collects the distinct "host:port" of every reg_proxy and reg_route in core->proxies. Values that
// do not parse are left out, and a server shared by two accounts is listed once.
void callcore_refresh_trusted_servers(CallCore* core) {
    if (core == nullptr || !core->sal) return;
    std::vector<std::string> servers;
    for (const auto& cfg : core->proxies) {
        for (const auto* uri : {&cfg->reg_proxy, &cfg->reg_route}) {
            const std::string server = server_of(*uri);
            if (!server.empty() &&
                std::find(servers.begin(), servers.end(), server) == servers.end())
                servers.push_back(server);
        }
    }
    ua::Engine& stack = core->sal->stack();
    // Names are looked up on the stack's resolver, never here: the core's thread and whoever
    // waits on its lock go on however slow the resolver is.
    if (stack.setTrustedServers(servers) != 0) {
        core_warning("The SIP server of the account is no host; requests keep coming only "
                     "from the servers known before.");
    }
    // Required even when setting the list failed, so the stack goes on accepting only the servers
    // it knew before.
    stack.requireTrustedServers(true);
}

// An account without a proxy or an identity is refused with a warning shown to the user, and it is
// destroyed here, since this function owns it.
int callcore_add_proxy_config(CallCore* core, std::unique_ptr<CoreProxyConfig> cfg) {
    if (core == nullptr || !cfg) return -1;
    if (!cfg->reg_proxy) {
        core_display_warning(core,
                             "The sip proxy address you entered is invalid, it must start "
                             "with \"sip:\" followed by a hostname.");
        return -1;
    }
    if (!cfg->reg_identity) {
        core_display_warning(core,
                             "The sip identity you entered is invalid.\nIt should look "
                             "like sip:username@proxydomain, such as sip:alice@example.net");
        return -1;
    }
    cfg->lc = core;
    // Committed, so the next core_proxy_config_update registers it if registering is enabled and
    // allowed.
    cfg->commit = true;
    core->proxies.push_back(std::move(cfg));
    callcore_refresh_trusted_servers(core);
    callcore_write_proxy_configs(core);
    return 0;
}

// Null clears the default. An account that is not in the list also clears it, but returns without
// rewriting the configuration.
void callcore_set_default_proxy(CallCore* core, CoreProxyConfig* cfg) {
    if (core == nullptr) return;
    if (cfg != nullptr) {
        const auto it = std::find_if(core->proxies.begin(), core->proxies.end(),
                                     [cfg](const auto& p) { return p.get() == cfg; });
        if (it == core->proxies.end()) {
            core_warning("Bad proxy address: it is not in the list !");
            core->default_proxy = nullptr;
            return;
        }
    }
    core->default_proxy = cfg;
    callcore_write_proxy_configs(core);
}

// The core keeps ownership through removed_proxies, so answers to the un-REGISTER still find the
// account. Its deletion_date makes the callbacks ignore them, except for clearing
// unregister_pending.
void callcore_remove_proxy_config(CallCore* core, CoreProxyConfig* cfg) {
    if (core == nullptr || cfg == nullptr) return;
    const auto it = std::find_if(core->proxies.begin(), core->proxies.end(),
                                 [cfg](const auto& p) { return p.get() == cfg; });
    if (it == core->proxies.end()) {
        core_warning(
            "callcore_remove_proxy_config: CoreProxyConfig %p is not known by CallCore "
            "(programming error?)",
            static_cast<void*>(cfg));
        return;
    }
    std::unique_ptr<CoreProxyConfig> removed = std::move(*it);
    core->proxies.erase(it);
    removed->deletion_date = core->now();
    // An un-REGISTER goes out only for an account registered Ok with registering enabled and an
    // op. unregister_pending records whether it was sent.
    if (removed->state == ProxyRegisterOk && removed->reg_sendregister && removed->op) {
        removed->unregister_pending = sal_unregister(removed->op.get()) == 0;
    }
    if (core->default_proxy == cfg) core->default_proxy = nullptr;
    core->removed_proxies.push_back(std::move(removed));
    callcore_refresh_trusted_servers(core);
    callcore_write_proxy_configs(core);
}

// Frees accounts removed strictly more than kRemovedProxyLifetimeSeconds ago. For example, an
// account removed at t=100 is freed by a call at t=106 or later, and kept at t=105.
void callcore_clear_removed_proxies(CallCore* core) {
    const std::int64_t now = core->now();
    auto& removed = core->removed_proxies;
    for (auto it = removed.begin(); it != removed.end();) {
        if (now - (*it)->deletion_date > kRemovedProxyLifetimeSeconds) {
            core_message("clearing proxy config for [%s]", text_or_empty((*it)->reg_proxy));
            it = removed.erase(it);
        } else {
            ++it;
        }
    }
}

void callcore_write_proxy_configs(CallCore* core) {
    // Nothing is written during startup, so the adds made while reading the configuration do not
    // rewrite it.
    if (core == nullptr || core->state == CoreGlobalStartup) return;
    CoreConfig* config = core->config.get();
    int index = 0;
    int defaultIndex = -1;
    for (const auto& cfg : core->proxies) {
        if (cfg.get() == core->default_proxy) defaultIndex = index;
        write_proxy_config(config, *cfg, index++);
    }
    // Reading stops at the first missing section, so cleaning the one after the last account ends
    // the stored list there.
    core_config_clean_section(config, section_name(index).c_str());
    // Stores -1 when there is no default or it is not in the list.
    core_config_set_int(config, "sip", "default_proxy", defaultIndex);
}

void callcore_read_proxy_configs(CallCore* core) {
    const CoreConfig* config = core->config.get();
    for (int index = 0;; ++index) {
        const std::string section = section_name(index);
        const char* name = section.c_str();
        if (!core_config_has_section(config, name)) break;
        auto cfg = core_proxy_config_new();
        // The setters' results are not checked here. A section without a usable identity or proxy
        // is refused by callcore_add_proxy_config.
        core_proxy_config_set_identity(
            cfg.get(), core_config_get_string(config, name, "reg_identity", nullptr));
        core_proxy_config_set_server_addr(
            cfg.get(), core_config_get_string(config, name, "reg_proxy", nullptr));
        core_proxy_config_set_route(cfg.get(),
                                    core_config_get_string(config, name, "reg_route", nullptr));
        const int expires = core_config_get_int(config, name, "reg_expires", 600);
        // A missing or negative value gives 600 seconds, not the class default of 3600.
        cfg->expires = expires < 0 ? 600 : expires;
        cfg->reg_sendregister = core_config_get_int(config, name, "reg_sendregister", 0) != 0;
        cfg->publish = core_config_get_int(config, name, "publish", 0) != 0;
        cfg->dial_escape_plus = core_config_get_int(config, name, "dial_escape_plus", 0) != 0;
        if (const char* prefix = core_config_get_string(config, name, "dial_prefix", nullptr))
            cfg->dial_prefix = prefix;
        if (const char* type = core_config_get_string(config, name, "type", nullptr))
            cfg->type = type;
        callcore_add_proxy_config(core, std::move(cfg));
    }
    const int defaultIndex = core_config_get_int(config, "sip", "default_proxy", -1);
    // A stored index outside the account list leaves no default.
    if (defaultIndex >= 0 && defaultIndex < static_cast<int>(core->proxies.size()))
        callcore_set_default_proxy(core,
                                   core->proxies[static_cast<std::size_t>(defaultIndex)].get());
}

CoreProxyConfig* callcore_lookup_known_proxy(CallCore* core, const std::string& domain) {
    if (core == nullptr || domain.empty()) return nullptr;
    // The default account is checked first, so it wins when several accounts share the domain.
    if (core->default_proxy && core->default_proxy->realm == domain) return core->default_proxy;
    for (const auto& cfg : core->proxies) {
        if (cfg->realm == domain) return cfg.get();
    }
    return nullptr;
}

int callcore_set_account(CallCore* core, const char* proxy, const char* identity,
                         const char* userId, const char* password, const char* host, int,
                         bool sendRegister) {
    if (core == nullptr || proxy == nullptr || *proxy == '\0' || identity == nullptr ||
        *identity == '\0')
        return -1;
    CallCoreLock lock(core->mutex());
    if (password != nullptr && *password != '\0') {
        if (const auto address = CoreAddress::parse(identity)) {
            const std::string authUserId =
                address->username().value_or("") + "@" + address->domain().value_or("");
            std::string realm = "\"" + std::string(host ? host : "") + "\"";
            if (realm.size() > kRealmMax) realm.resize(kRealmMax);
            const CoreAuthInfo info(userId, authUserId.c_str(), password, nullptr, realm.c_str());
            core->auth_infos.add(info);
        }
    }
    while (!core->proxies.empty()) callcore_remove_proxy_config(core, core->proxies.front().get());

    auto cfg = core_proxy_config_new();
    core_proxy_config_set_identity(cfg.get(), identity);
    core_proxy_config_set_server_addr(cfg.get(), proxy);
    if (sendRegister) core_proxy_config_enable_register(cfg.get(), true);
    CoreProxyConfig* added = cfg.get();
    // When the new account is refused, the result is -1, and the old accounts are already removed.
    if (callcore_add_proxy_config(core, std::move(cfg)) != 0) return -1;
    callcore_set_default_proxy(core, added);
    return 0;
}

int callcore_get_register_state(CallCore* core) {
    if (core == nullptr) return ProxyRegisterNone;
    CallCoreLock lock(core->mutex());
    if (core->proxies.empty()) return ProxyRegisterNone;
    // Only the first account counts.
    const int state = core->proxies.front()->state;
    return is_registering_state(state) ? state : ProxyRegisterNone;
}

void callcore_unregister_all(CallCore* core) {
    if (core == nullptr) return;
    CallCoreLock lock(core->mutex());
    // The core enters its shutdown state before any account is logged out.
    core_set_global_state(core, CoreGlobalShutdown, "Shutting down");
    for (const auto& cfg : core->proxies) {
        if (!cfg->reg_sendregister || !is_registering_state(cfg->state)) continue;
        // Without an op no un-REGISTER goes out, but the account is still marked as logged out.
        if (cfg->op) cfg->unregister_pending = sal_unregister(cfg->op.get()) == 0;
        cfg->logged_out = true;
        cfg->registered_once = false;
        cfg->retry.reset();
        // Logged out from here on, not once the server answers: a server that keeps silent
        // would otherwise keep the account registered for the whole un-REGISTER time-out, and
        // the next login would find nothing to register and call on this account.
        core_proxy_config_set_state(cfg.get(), ProxyRegisterCleared, "Unregistration in progress");
    }
    // The glue turns this status into the unregistered event now, whether or not an
    // un-REGISTER went out: a logout does not wait for a server that may never answer. The
    // server's answer, when it comes, says so once more ("Unregistration on <proxy> done.");
    // its silence ends as a failure of the un-REGISTER, which shows nothing.
    core_display_status(core, "Unregistration on done.", 200);
}

// --- Signalling callbacks ---------------------------------------------------------------------

void core_sal_registration_success(SalOp* op, bool registered) {
    CoreProxyConfig* cfg = proxy_of(op);
    CallCore* core = core_proxy_config_core_of(op);
    if (cfg == nullptr || core == nullptr) {
        core_warning("Registration success for unknown proxy config.");
        return;
    }
    // Any un-REGISTER answer clears the pending flag, even for a removed account, so the core's
    // stop does not wait for it.
    if (!registered) cfg->unregister_pending = false;
    if (cfg->deletion_date != 0) {
        core_message("Registration success for removed proxy config, ignored");
        return;
    }
    if (registered && cfg->logged_out) {
        // The REGISTER the logout overtook: the account stays logged out.
        core_message("Registration success after unregistration, ignored");
        return;
    }
    // Any accepted answer clears an earlier error.
    cfg->error = ProxyErrorNone;
    const std::string proxy = sal_op_get_proxy(op);
    if (registered) {
        cfg->registered_once = true;
        cfg->retry.reset();
        core_proxy_config_set_state(cfg, ProxyRegisterOk, "Registration sucessful");
        core_display_status(core, "Registration on " + proxy + " successful.", 200);
    } else {
        core_proxy_config_set_state(cfg, ProxyRegisterCleared, "Unregistration done");
        core_display_status(core, "Unregistration on " + proxy + " done.", 200);
    }
}

void core_sal_registration_failure(SalOp* op, SalCallError error, SalCallReason reason,
                                   const std::string& details, int code) {
    CoreProxyConfig* cfg = proxy_of(op);
    CallCore* core = core_proxy_config_core_of(op);
    if (cfg == nullptr || core == nullptr) {
        core_warning("Registration failed for unknown proxy config.");
        return;
    }
    // Read before it is cleared, so the refusal message below can tell the un-REGISTER's failure
    // from a REGISTER's.
    const bool unregistering = cfg->unregister_pending;
    cfg->unregister_pending = false;
    if (cfg->deletion_date != 0) {
        core_message("Registration failed for removed proxy config, ignored");
        return;
    }
    // An empty reason counts as a time-out and is shown as "no response timeout".
    const std::string text = details.empty() ? "no response timeout" : details;
    // A refresh that fails shows: from then on the server no longer sends us the account's
    // calls. The un-REGISTER of a logout, already reported done, shows only a refusal, with the
    // server's status, so that whoever waits for its answer learns at once that one came; its
    // silence still shows nothing.
    if (!cfg->logged_out) {
        core_display_status(core, "Registration on " + sal_op_get_proxy(op) + " failed: " + text,
                            code);
    } else if (unregistering && error != SalCallErrorNoResponse) {
        const std::string status =
            details.empty() ? std::to_string(code) : std::to_string(code) + " " + details;
        core_display_status(
            core, "Unregistration on " + sal_op_get_proxy(op) + " refused: " + status, code);
    }
    // Only a failure whose reason is Forbidden counts. Other refusals and time-outs may be
    // retried.
    const bool forbidden = error == SalCallErrorFailure && reason == SalCallReasonForbidden;
    // A registration that lapsed is tried again; one the server forbids is not: the same
    // credentials would only be refused again until the user logs in anew.
    if (cfg->registered_once && !cfg->logged_out && !forbidden) {
        const platform::Clock::TimePoint now = core->clockNow();
        // The retry is planned with the server's retry-after, and the log gives the resulting
        // delay in seconds.
        const auto due = cfg->retry.plan(now, sal_op_get_retry_after(op));
        core_message("Registration on %s lapsed, registering again in %.1f s",
                     sal_op_get_proxy(op).c_str(),
                     std::chrono::duration<double>(due - now).count());
    }
    // The application is asked for new credentials for the realm and user name the server
    // challenged.
    if (forbidden) {
        cfg->error = ProxyErrorForbidden;
        core_proxy_config_set_state(cfg, ProxyRegisterFailed, text.c_str());
        if (core->vtable.auth_info_requested) {
            std::string realm;
            std::string username;
            sal_op_get_auth_requested(op, realm, username);
            core->vtable.auth_info_requested(core, realm.c_str(), username.c_str());
        }
    } else {
        // Failures other than a time-out keep the account's previous error value.
        if (error == SalCallErrorNoResponse) cfg->error = ProxyErrorNoResponse;
        core_proxy_config_set_state(cfg, ProxyRegisterFailed, text.c_str());
    }
}

namespace {

// A call's ping op may be challenged too. Such a challenge is neither answered nor cancelled.
bool is_ping_operation(CallCore* core, const SalOp* op) {
    return std::any_of(core->calls.begin(), core->calls.end(),
                       [op](const auto& call) { return call->ping_op.get() == op; });
}

}  // namespace

void core_sal_auth_requested(SalOp* op, const std::string& realm, const std::string& username) {
    CallCore* core = core_proxy_config_core_of(op);
    if (core == nullptr) return;
    if (is_ping_operation(core, op)) {
        core_message("auth_requested(): ignored for ping request.");
        return;
    }
    core_message("auth_requested() for realm=%s, username=%s", realm.c_str(), username.c_str());
    // An empty realm or user name is looked up as null.
    CoreAuthInfo* info = core->auth_infos.find(realm.empty() ? nullptr : realm.c_str(),
                                               username.empty() ? nullptr : username.c_str());
    const std::int64_t now = core->now();
    // A credential used up kAuthMaxUses times may be used again once the window has passed since
    // its last use. For example, with its last use at t=100, it is reset at t=131 but not at
    // t=130.
    if (info != nullptr && info->usecount >= kAuthMaxUses &&
        now - info->lastUseTime >= kAuthRetryWindowSeconds) {
        info->usecount = 0;
    }
    if (info != nullptr && info->usecount < kAuthMaxUses) {
        core_message("auth_requested(): authenticating realm=%s, username=%s", realm.c_str(),
                     username.c_str());
        SalAuthInfo answer;
        answer.username = info->username.value_or("");
        answer.userid = info->userid.value_or("");
        answer.password = info->passwd.value();
        // The realm as the server wrote it; the stored one may carry quotes.
        answer.realm = realm;
        sal_op_authenticate(op, answer);
        // The password copy handed to the stack is wiped right after the call.
        SecretText::wipe(answer.password);
        // Each answer counts, until core_sal_auth_success resets the count.
        ++info->usecount;
        info->lastUseTime = now;
        return;
    }
    // No credential, or one the server keeps refusing: the request fails now instead of
    // waiting for ever for an answer that cannot come.
    if (core->vtable.auth_info_requested)
        core->vtable.auth_info_requested(core, realm.c_str(), username.c_str());
    // The challenge is cancelled whether or not the application was told.
    sal_op_cancel_authentication(op);
}

void core_sal_auth_success(SalOp* op, const std::string& realm, const std::string& username) {
    CallCore* core = core_proxy_config_core_of(op);
    if (core == nullptr) return;
    CoreAuthInfo* info = core->auth_infos.find(realm.empty() ? nullptr : realm.c_str(),
                                               username.empty() ? nullptr : username.c_str());
    if (info == nullptr) return;
    core_message("%s/%s authentication works.", realm.c_str(), username.c_str());
    // Marks the credential as working, so it can later be told apart from one that was never
    // accepted.
    info->works = true;
    // Only answers the server keeps refusing count against the limit.
    info->usecount = 0;
}
