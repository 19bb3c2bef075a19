/*
 * Builds the presence state of a call core and ties the two together in both directions. hooks_for
 * gives the CorePresence lambdas that read the core (its SAL, calls, proxies, config and vtable),
 * and callcore_attach_presence fills the core's presence entries with lambdas that call into the
 * presence. The core's entries hold the presence by shared_ptr, while the hooks hold only a raw
 * core pointer and a weak_ptr to the presence. Friends are read from the configuration when
 * install_callbacks runs, applied when send_initial_subscribes runs, and their subscriptions
 * closed by uninit before the base class tears the core down.
 */
#include "voip/signalling/session/PresenceCallCore.h"

#include <string>

#include "voip/signalling/core/CoreAddress.h"
#include "voip/signalling/core/CoreProxyConfig.h"
#include "voip/signalling/presence/CoreFriendConfig.h"
#include "voip/signalling/presence/SalPresence.h"
#include "voip/signalling/sal/CoreLog.h"

namespace {

// The proxy config the core's lookup gives for the address's domain; null when the address has no
// domain.
CoreProxyConfig* account_for(CallCore* core, const CoreAddress& address) {
    const auto domain = address.domain();
    return domain ? callcore_lookup_known_proxy(core, *domain) : nullptr;
}

// No account and an empty contact string both come out as nullopt, so callers see a single "no
// contact" case.
std::optional<std::string> registration_contact(const CoreProxyConfig* cfg) {
    if (!cfg) return std::nullopt;
    std::string contact = core_proxy_config_get_contact(cfg);
    if (contact.empty()) return std::nullopt;
    return contact;
}

// self is weak because these hooks end up stored inside the presence itself; a strong pointer
// would keep it alive for ever.
CorePresence::Hooks hooks_for(CallCore* core, const std::weak_ptr<CorePresence>& self) {
    CorePresence::Hooks hooks;
    hooks.core = core;
    hooks.sal = [core] { return core->sal.get(); };
    hooks.ownStatus = [core] {
        // Any call in progress overrides the chosen mode: with one entry in core->calls the status
        // given is on-the-phone.
        return core->calls.empty() ? core->presence_mode : kCorePresenceOnThePhone;
    };
    hooks.contactForDomain = [core](const CoreAddress& sender) {
        return registration_contact(account_for(core, sender));
    };
    hooks.routeForFriend = [core](const CoreAddress& address) -> std::optional<CoreFriendRoute> {
        CoreProxyConfig* cfg = account_for(core, address);
        if (!cfg) return std::nullopt;
        // A missing route or identity becomes an empty string; only the contact stays optional.
        return CoreFriendRoute{cfg->reg_route.value_or(""), cfg->reg_identity.value_or(""),
                               registration_contact(cfg)};
    };
    hooks.primaryContact = [core] { return callcore_get_primary_contact(core); };
    hooks.writeFriendsConfig = [core, self] {
        auto presence = self.lock();
        // Nothing is written while the core is still starting, nor once the presence is gone.
        if (!presence || core->state == CoreGlobalStartup) return;
        core_friends_write_config(core->config.get(), presence->friends);
    };
    hooks.defaultAccountSetup = [core]() -> SipSetupContext* {
        return core->default_proxy ? core->default_proxy->ssctx.get() : nullptr;
    };
    hooks.servedByDefaultAccount = [core](const CoreAddress& address) {
        // The default_proxy check is needed: without it, an address with no account and a core
        // with no default would compare null == null and count as served.
        return core->default_proxy && account_for(core, address) == core->default_proxy;
    };
    hooks.newSubscription = [core](CoreFriend&, const std::string& from) {
        if (core->vtable.new_subscription_request)
            core->vtable.new_subscription_request(core, from.c_str());
    };
    hooks.presenceChanged = [core](CoreFriend& fr) {
        if (!core->vtable.notify_presence_recv || !fr.uri) return;
        // A URI that cannot be printed is handed on as an empty string.
        const std::string from = fr.uri->asString().value_or("");
        core->vtable.notify_presence_recv(core, from.c_str(), fr.status);
    };
    hooks.buddyInfoUpdated = [core](CoreFriend& fr) {
        if (!core->vtable.buddy_info_updated || !fr.uri) return;
        const std::string from = fr.uri->asString().value_or("");
        core->vtable.buddy_info_updated(core, from.c_str());
    };
    hooks.textReceived = [core](CoreChatRoom&, const std::string& from,
                                const std::string& message) {
        if (core->vtable.text_received)
            core->vtable.text_received(core, from.c_str(), message.c_str());
    };
    return hooks;
}

// The friends of the configuration, waiting to be applied once the network is up.
void read_friends(CallCore* core, CorePresence& presence) {
    // Sections are read by rising index until the first one that yields no friend, so a gap ends
    // the list.
    for (int index = 0;; ++index) {
        auto fr = core_friend_new_from_config_file(core->config.get(), index);
        if (!fr) break;
        presence.addFriend(std::shared_ptr<CoreFriend>(std::move(fr)), true);
    }
}

}  // namespace

// A null core gives null. The lambdas below capture the shared presence, so the core's entries
// keep it alive after this returns.
std::shared_ptr<CorePresence> callcore_attach_presence(CallCore* core) {
    if (!core) return nullptr;
    auto presence = std::make_shared<CorePresence>();
    presence->setHooks(hooks_for(core, presence));
    core->presence.install_callbacks = [presence](CallCore* c, SalCallbackTable& table) {
        sal_presence_install(c->sal.get());
        core_presence_install(table, presence);
        read_friends(c, *presence);
    };
    core->presence.notify_all_friends = [presence](CallCore*, int status) {
        presence->notifyAll(status);
    };
    core->presence.iterate = [presence](CallCore*) { presence->buddyLookupStep(); };
    core->presence.busy = [presence](CallCore*) { return presence->buddyLookupPending(); };
    core->presence.publish = [](SalOp* op, const std::string& identity, int status) {
        return sal_publish(op, identity, identity, status);
    };
    core->presence.send_initial_subscribes = [presence](CallCore*) {
        presence->applyPendingFriends();
    };
    return presence;
}

PresenceCallCore::PresenceCallCore(ua::Config stackConfig)
    : CallCoreSession(std::move(stackConfig)), presence_(callcore_attach_presence(&core())) {}

void PresenceCallCore::uninit() {
    {
        CallCoreLock lock(core().mutex());
        // Subscriptions are closed under the core's lock and only while the SAL still exists,
        // before the base uninit runs.
        if (core().sal) presence_->closeSubscriptions();
    }
    CallCoreSession::uninit();
}
