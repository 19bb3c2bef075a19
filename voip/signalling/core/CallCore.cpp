/*
 * Runs the life of the SIP call core. callcore_init resets the core, loads the configuration and
 * creates the signalling layer with its callback table. It then reads the network, RTP, SIP,
 * account, credential and call-log settings and marks the network up, which opens a random UDP
 * transport. callcore_iterate drives one round under the core lock, and callcore_next_wait tells
 * the driving thread how long it may sleep before the next one. callcore_uninit ends calls, writes
 * settings back, waits up to two seconds for un-REGISTER answers and frees everything, while the
 * session event queue has its own mutex.
 */
#include "voip/signalling/core/CallCore.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Random.h"
#include "voip/signalling/core/CoreAddress.h"
#include "voip/signalling/core/CoreCall.h"
#include "voip/signalling/core/CoreMediaEngine.h"
#include "voip/signalling/core/CoreProxyConfig.h"
#include "voip/signalling/core/CoreSalCallbacks.h"
#include "voip/signalling/core/SipSetupRegistry.h"
#include "voip/signalling/sal/CoreLog.h"
#include "voip/signalling/sal/NetworkHelpers.h"

namespace {

// Used when no valid contact is configured; its host part is replaced when the hostname is
// guessed.
constexpr const char* kDefaultContact = "sip:toto@unknown-host";
// Parsed instead when the configured or default contact does not parse, so a contact can still be
// built.
constexpr const char* kUnparsableContact = "sip:unknown@unkwownhost";
constexpr const char* kLoopbackAddress = "127.0.0.1";
// Ports are drawn as 1024 plus a random value masked with 0xDFF, so they lie between 1024 and
// 4607.
constexpr int kUdpPortBase = 1024;
constexpr std::uint32_t kUdpPortMask = 0xDFF;
// A drawn port that is taken is drawn again this many times before the core gives up.
constexpr int kUdpPortDraws = 8;
// Shutdown waits at most this long for un-REGISTER answers, running the stack every 10 ms.
constexpr auto kUnregisterWait = std::chrono::seconds(2);
constexpr auto kUnregisterPoll = std::chrono::milliseconds(10);
// The friends' first subscriptions wait this long after the network came up (whole seconds).
constexpr std::int64_t kInitialSubscribeDelaySeconds = 3;

// Any state not listed reads as Off.
const char* global_state_text(int state) {
    switch (state) {
        case CoreGlobalStartup:
            return "Starting up";
        case CoreGlobalOn:
            return "Ready";
        case CoreGlobalShutdown:
            return "Shutting down";
        default:
            return "Off";
    }
}

// Tells an absent key (nullopt) apart from an empty one, and copies the text out of the
// configuration.
std::optional<std::string> config_text(const CoreConfig* config, const char* section,
                                       const char* key) {
    const char* value = core_config_get_string(config, section, key, nullptr);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// Returns each field to its starting value before a new init, so nothing of an earlier run
// survives. The event queue is cleared under its own mutex, because posting takes only that one.
void reset_core(CallCore* core) {
    core->vtable = CallCoreCallbacks{};
    core->sal.reset();
    core->config.reset();
    core->state = CoreGlobalOff;
    core->data = nullptr;
    core->net_conf = CoreNetConfig{};
    core->rtp_conf = CoreRtpConfig{};
    core->sip_conf = CoreSipConfig{};
    core->codecs = CoreCodecs{};
    core->audio_codecs.clear();
    core->video_codecs.clear();
    core->proxies.clear();
    core->removed_proxies.clear();
    core->default_proxy = nullptr;
    core->auth_infos = CoreAuthInfoList{};
    core->calls.clear();
    core->ended_calls.clear();
    core->current_call = nullptr;
    core->max_calls = 1;
    core->call_logs.clear();
    core->max_call_logs = 15;
    core->presence_mode = 1;
    core->netup_time = 0;
    core->network_reachable = false;
    core->initial_subscribes_sent = false;
    core->hooks.clear();
    core->iterations = 0;
    {
        std::lock_guard eventsLock(core->events_mutex);
        core->events.clear();
    }
    core->incoming_call_flag = false;
}

void read_net_settings(CallCore* core) {
    const CoreConfig* config = core->config.get();
    CoreNetConfig& net = core->net_conf;
    // Bandwidths default to 0, and the STUN server and NAT address stay empty when their keys are
    // absent.
    net.download_bw = core_config_get_int(config, "net", "download_bw", 0);
    net.upload_bw = core_config_get_int(config, "net", "upload_bw", 0);
    net.stun_server = config_text(config, "net", "stun_server");
    net.nat_address = config_text(config, "net", "nat_address");
    net.firewall_policy = core_config_get_int(config, "net", "firewall_policy", 0);
    net.nat_sdp_only = core_config_get_int(config, "net", "nat_sdp_only", 0) != 0;
    net.download_ptime = core_config_get_int(config, "net", "download_ptime", 0);
}

void read_rtp_settings(CallCore* core) {
    const CoreConfig* config = core->config.get();
    CoreRtpConfig& rtp = core->rtp_conf;
    rtp.audio_rtp_port = core_config_get_int(config, "rtp", "audio_rtp_port", 15004);
    const int video = core_config_get_int(config, "rtp", "video_rtp_port", 16004);
    // A video port of 0 falls back to 16004, while an audio port of 0 is kept as read.
    rtp.video_rtp_port = video == 0 ? 16004 : video;
    rtp.nortp_xmit_on_audio_mute =
        core_config_get_int(config, "rtp", "rtp_no_xmit_on_audio_mute", 0) != 0;
}

void read_sip_settings(CallCore* core) {
    const CoreConfig* config = core->config.get();
    CoreSipConfig& sip = core->sip_conf;
    Sal* sal = core->sal.get();
    sip.use_info = core_config_get_int(config, "sip", "use_info", 0) != 0;
    // The configured value only chooses between session timers at 200 and none at 0.
    sal_use_session_timers(sal,
                           core_config_get_int(config, "sip", "use_session_timers", 0) ? 200 : 0);
    sal_use_rport(sal, core_config_get_int(config, "sip", "use_rport", 1) != 0);
    sal_use_101(sal, core_config_get_int(config, "sip", "use_101", 1) != 0);
    sal_reuse_authorization(sal, core_config_get_int(config, "sip", "reuse_authorization", 0) != 0);
    sip.use_rfc2833 = core_config_get_int(config, "sip", "use_rfc2833", 0) != 0;
    // The root CA defaults to rootca.pem and is passed to the stack as given.
    sal_set_root_ca(sal, core_config_get_string(config, "sip", "root_ca", "rootca.pem"));
    sal_verify_server_certificates(
        sal, core_config_get_int(config, "sip", "verify_server_certs", 1) != 0);
    sip.contact = config_text(config, "sip", "contact");
    // A contact that does not parse is dropped, so the primary contact later falls back to the
    // default one.
    if (sip.contact && !CoreAddress::parse(*sip.contact)) sip.contact.reset();
    sip.guess_hostname = core_config_get_int(config, "sip", "guess_hostname", 1) != 0;
    sip.inc_timeout = core_config_get_int(config, "sip", "inc_timeout", 120);
    sip.sdp_200_ack = core_config_get_int(config, "sip", "sdp_200_ack", 0) != 0;
    sip.register_only_when_network_is_up =
        core_config_get_int(config, "sip", "register_only_when_network_is_up", 1) != 0;
    sip.ping_with_options = core_config_get_int(config, "sip", "ping_with_options", 0) != 0;
    core->net_conf.auto_net_state_mon =
        core_config_get_int(config, "sip", "auto_net_state_mon", 1) != 0;
    sip.keepalive_period = core_config_get_int(config, "sip", "keepalive_period", 20000);
    // Negative periods are sent as 0 rather than wrapping: -1 becomes 0, not 4294967295.
    sal_set_keepalive_period(sal, static_cast<unsigned>(std::max(sip.keepalive_period, 0)));
    sip.only_one_codec = core_config_get_int(config, "sip", "only_one_codec", 1) != 0;
    sal_use_one_matching_codec_policy(sal, sip.only_one_codec);
    sal_use_double_registrations(
        sal, core_config_get_int(config, "sip", "use_double_registrations", 0) != 0);
    core->max_call_logs = core_config_get_int(config, "misc", "history_max_size", 15);
    // callcore_init overrides this with 1 at its end.
    core->max_calls = core_config_get_int(config, "misc", "max_calls", 10);
}

void read_auth_infos(CallCore* core) {
    // Entries are read by index from 0 and reading stops at the first missing one, so entries
    // after a gap are never loaded.
    for (int index = 0;; ++index) {
        auto info = core_auth_info_new_from_config_file(core->config.get(), index);
        if (!info) break;
        core->auth_infos.add(*info);
    }
}

void read_call_logs(CallCore* core) {
    const CoreConfig* config = core->config.get();
    // Logs come from call_log_0, call_log_1 and so on, up to the first missing section.
    for (int index = 0;; ++index) {
        const std::string section = "call_log_" + std::to_string(index);
        const char* name = section.c_str();
        if (!core_config_has_section(config, name)) break;
        CoreCallLog log;
        log.dir = core_config_get_int(config, name, "dir", 0);
        log.status = core_config_get_int(config, name, "status", 0);
        log.from = core_config_get_string(config, name, "from", "");
        log.to = core_config_get_string(config, name, "to", "");
        // The start date is cut to 128 characters; a missing quality reads as -1.
        log.start_date =
            std::string(core_config_get_string(config, name, "start_date", "")).substr(0, 128);
        log.duration = core_config_get_int(config, name, "duration", 0);
        log.refkey = config_text(config, name, "refkey");
        log.quality = core_config_get_float(config, name, "quality", -1.0f);
        log.video_enabled = core_config_get_int(config, name, "video_enabled", 0) != 0;
        core->call_logs.push_back(std::move(log));
    }
}

void install_auth_hooks(CallCore* core) {
    CoreAuthInfoList::Hooks hooks;
    // Lists each stack operation waiting for credentials, with the realm and user name it was
    // challenged for. An operation whose request cannot be read is skipped, and empty texts stay
    // unset.
    hooks.pendingAuths = [core] {
        std::vector<CorePendingAuth> pending;
        if (!core->sal) return pending;
        for (const SalOpPtr& op : sal_get_pending_auths(core->sal.get())) {
            CorePendingAuth entry;
            std::string realm;
            std::string username;
            if (sal_op_get_auth_requested(op.get(), realm, username) != 0) continue;
            if (!realm.empty()) entry.realm = realm;
            if (!username.empty()) entry.username = username;
            // The answer holds the operation's shared pointer and the challenged realm, and wipes
            // its password copy once it is handed to the stack.
            entry.authenticate = [op, realm](const CoreAuthInfo& info) {
                SalAuthInfo answer;
                answer.username = info.username.value_or("");
                answer.userid = info.userid.value_or("");
                answer.password = info.passwd.value();
                answer.realm = realm;
                sal_op_authenticate(op.get(), answer);
                SecretText::wipe(answer.password);
            };
            pending.push_back(std::move(entry));
        }
        return pending;
    };
    hooks.changed = [core](const CoreAuthInfoList& list) {
        // Changes made while starting, such as those from read_auth_infos, are not written back to
        // the configuration.
        if (core->state != CoreGlobalStartup) list.writeConfig(core->config.get());
    };
    core->auth_infos.setHooks(std::move(hooks));
}

int draw_udp_port() {
    return kUdpPortBase + static_cast<int>(platform::Random::shared().next32() & kUdpPortMask);
}

// Tries up to eight random ports on every local address. When all are taken the UDP port is left
// at 0, which callcore_get_sip_port skips in favour of TCP or TLS.
void open_transports(CallCore* core) {
    CoreTransports& transports = core->sip_conf.transports;
    const char* address = core->sip_conf.ipv6_enabled ? "::0" : "0.0.0.0";
    for (int draw = 0; draw < kUdpPortDraws; ++draw) {
        transports.udp_port = draw_udp_port();
        core_message("udp port = %i", transports.udp_port);
        if (sal_listen_port(core->sal.get(), address, transports.udp_port, SalTransportUDP,
                            false) == 0) {
            // The transport moves to a random port when the drawn one is held by another
            // program; our Contact must name the port we listen on, or the server's requests
            // go to that other program.
            if (const int bound = sal_get_listening_port(core->sal.get()); bound > 0) transports.udp_port = bound;
            return;
        }
        core_display_warning(core, "Could not start udp transport on port " +
                                       std::to_string(transports.udp_port) +
                                       ", maybe this port is already used.");
    }
    transports.udp_port = 0;
}

void start_network(CallCore* core) {
    // Accounts that are registered, registering or failed and have an operation get an un-REGISTER
    // before the ports close; every registering account gets commit set.
    for (const auto& cfg : core->proxies) {
        if (!cfg->reg_sendregister) continue;
        if ((cfg->state == ProxyRegisterOk || cfg->state == ProxyRegisterFailed ||
             cfg->state == ProxyRegisterProgress) &&
            cfg->op)
            sal_unregister(cfg->op.get());
        cfg->commit = true;
    }
    // Old ports are closed before new ones open, so each call moves the UDP transport to a fresh
    // random port.
    sal_unlisten_ports(core->sal.get());
    open_transports(core);
    sal_set_user_agent(core->sal.get(), core_user_agent());
    const CoreDeviceFacts facts = core_device_facts();
    // Empty brand texts are passed as none rather than as empty strings.
    sal_set_brand(core->sal.get(), facts.firstBrand.empty()
                                       ? std::nullopt
                                       : std::optional<std::string>(facts.firstBrand));
    sal_set_second_brand(core->sal.get(), facts.secondBrand.empty()
                                              ? std::nullopt
                                              : std::optional<std::string>(facts.secondBrand));
}

bool numeric_host(const std::string& host, int& family) {
    // The buffer is sized for an IPv6 address so it holds either result; only the family is kept.
    unsigned char buffer[sizeof(in6_addr)];
    if (inet_pton(AF_INET, host.c_str(), buffer) == 1) {
        family = AF_INET;
        return true;
    }
    if (inet_pton(AF_INET6, host.c_str(), buffer) == 1) {
        family = AF_INET6;
        return true;
    }
    return false;
}

// An account still registered or registering, or an un-REGISTER sent before the stop (a
// logout's, a replaced account's) still unanswered. Until that answer comes, a challenge to
// it is still to be answered with the credentials, which only this core can do.
bool waiting_for_unregistration(const CallCore* core) {
    for (const auto& cfg : core->proxies) {
        if (cfg->unregister_pending) return true;
        if (cfg->reg_sendregister &&
            (cfg->state == ProxyRegisterOk || cfg->state == ProxyRegisterProgress))
            return true;
    }
    return std::any_of(core->removed_proxies.begin(), core->removed_proxies.end(),
                       [](const auto& cfg) { return cfg->unregister_pending; });
}

void write_settings_back(CallCore* core) {
    CoreConfig* config = core->config.get();
    // Only these settings go back to the configuration; the others stay as read.
    core_config_set_int(config, "net", "download_bw", core->net_conf.download_bw);
    core_config_set_int(config, "net", "upload_bw", core->net_conf.upload_bw);
    core_config_set_int(config, "net", "firewall_policy", core->net_conf.firewall_policy);
    core_config_set_int(config, "rtp", "audio_rtp_port", core->rtp_conf.audio_rtp_port);
    core_config_set_int(config, "rtp", "video_rtp_port", core->rtp_conf.video_rtp_port);
    int index = 0;
    for (const auto& codec : core->audio_codecs) {
        const std::string section = "audio_codec_" + std::to_string(index++);
        core_config_set_string(config, section.c_str(), "mime", codec->mime_type);
        core_config_set_int(config, section.c_str(), "rate", codec->clock_rate);
        core_config_set_int(config, section.c_str(), "enabled",
                            core_payload_enabled(*codec) ? 1 : 0);
    }
    // Clears the section just after the last one written: three codecs fill audio_codec_0 to
    // audio_codec_2, and audio_codec_3 is cleaned.
    core_config_clean_section(config, ("audio_codec_" + std::to_string(index)).c_str());
    core_config_set_int(config, "sip", "sip_port", core->sip_conf.transports.udp_port);
    core_config_set_int(config, "sip", "inc_timeout", core->sip_conf.inc_timeout);
    core_config_set_int(config, "sip", "guess_hostname", core->sip_conf.guess_hostname ? 1 : 0);
}

void unregister_before_stop(CallCore* core) {
    bool sent = false;
    // Accounts in the Ok, Progress or Failed state that have an operation get an un-REGISTER; the
    // others are only waited for.
    for (const auto& cfg : core->proxies) {
        if (cfg->reg_sendregister && cfg->op &&
            (cfg->state == ProxyRegisterOk || cfg->state == ProxyRegisterProgress ||
             cfg->state == ProxyRegisterFailed)) {
            sal_unregister(cfg->op.get());
            sent = true;
        }
    }
    // With nothing sent and nothing waiting, shutdown goes on at once.
    if (!sent && !waiting_for_unregistration(core)) return;
    // Let the un-REGISTERs go out and their answers come in, for at most 2 s. A logged-out
    // account's un-REGISTER went out before the stop and is not sent again: it is waited for.
    const auto deadline = std::chrono::steady_clock::now() + kUnregisterWait;
    while (std::chrono::steady_clock::now() < deadline) {
        sal_process_event(core->sal.get());
        // The stack runs before each check so answers can arrive and clear the pending states.
        if (!waiting_for_unregistration(core)) break;
        std::this_thread::sleep_for(kUnregisterPoll);
    }
}

}  // namespace

CallCore::CallCore() = default;

// A core that is still running is torn down here, just as by an explicit callcore_uninit.
CallCore::~CallCore() {
    if (state != CoreGlobalOff) callcore_uninit(this);
}

// Whole seconds since the clock's epoch; every second-based deadline in the core is compared with
// this.
std::int64_t CallCore::now() const {
    return std::chrono::duration_cast<std::chrono::seconds>(clockNow().time_since_epoch()).count();
}

platform::Clock::TimePoint CallCore::clockNow() const {
    // Falls back to the shared clock when none is set.
    return (clock ? clock : platform::Clock::shared())->now();
}

void core_display_status(CallCore* core, const std::string& text, int code) {
    if (core == nullptr) return;
    core_message("display status: %s (%d)", text.c_str(), code);
    if (core->vtable.display_status) core->vtable.display_status(core, text.c_str(), code);
}

void core_display_call_status(CallCore* core, CoreCall* call, const std::string& text, int code) {
    if (core == nullptr) return;
    // The call's id sits in status_call_id only while the display callback runs. The outer value
    // is restored afterwards, so nested displays each keep their own id. It is empty when there is
    // no call or operation.
    std::string outer = std::exchange(
        core->status_call_id, call != nullptr && call->op ? sal_call_id(call->op.get()) : "");
    core_display_status(core, text, code);
    core->status_call_id = std::move(outer);
}

void core_display_warning(CallCore* core, const std::string& text) {
    if (core == nullptr) return;
    core_warning("%s", text.c_str());
    if (core->vtable.display_warning) core->vtable.display_warning(core, text.c_str());
}

void core_set_global_state(CallCore* core, int state, const char* message) {
    // The state is stored before the callback, so the callback already reads the new state.
    core->state = state;
    if (core->vtable.global_state_changed) core->vtable.global_state_changed(core, state, message);
}

int callcore_init(CallCore* core, const CallCoreCallbacks* callbacks, const char* configPath,
                  const char* factoryPath, void* userData, ua::Config stackConfig) {
    if (core == nullptr) return -1;
    // The core lock is held for the whole init, so no round or other call sees a half-built core.
    CallCoreLock lock(core->mutex());
    // Initialising a running core first tears it down.
    if (core->state != CoreGlobalOff) callcore_uninit(core);
    reset_core(core);
    core_warning("callcore_init is beginning!!");
    core->clock = platform::Clock::shared();
    // The Startup state keeps the credential hook from writing the configuration while it is being
    // read.
    core->state = CoreGlobalStartup;
    core->data = userData;
    if (callbacks) core->vtable = *callbacks;
    core_set_global_state(core, CoreGlobalStartup, global_state_text(CoreGlobalStartup));
    resolver_setup();
    core->codecs.assignStandardPayloads();

    // An empty path counts as none; the factory file is then read into the same configuration.
    core->config = core_config_new(configPath && *configPath ? configPath : nullptr);
    if (factoryPath && *factoryPath) core_config_read_file(core->config.get(), factoryPath);

    core_message("sal_init is IN!!");
    core->sal = sal_init(std::move(stackConfig));
    // Lets the signalling callbacks find this core.
    sal_set_user_pointer(core->sal.get(), core);
    SalCallbackTable table = core_sal_callbacks();
    // Presence may fill its own slots in the table before the table is handed to the stack.
    if (core->presence.install_callbacks) core->presence.install_callbacks(core, table);
    sal_set_callbacks(core->sal.get(), table);
    core_message("sal_init is OUT!!");
    sip_setup_register_all();
    install_auth_hooks(core);

    read_net_settings(core);
    read_rtp_settings(core);
    core->audio_codecs = CoreCodecs::buildList(core->config.get(), SalAudio);
    core->video_codecs = CoreCodecs::buildList(core->config.get(), SalVideo);
    // SIP settings are read after the stack exists, because they set options on it directly.
    read_sip_settings(core);
    callcore_read_proxy_configs(core);
    callcore_refresh_trusted_servers(core);  // none configured: requests from nobody
    read_auth_infos(core);
    read_call_logs(core);

    core_message("config_read is OK!!");
    core_display_status(core, "Ready", 200);
    core_set_global_state(core, CoreGlobalOn, global_state_text(CoreGlobalOn));
    // Limits the core to one call, whatever misc/max_calls said.
    core->max_calls = 1;
    // Marking the network up opens the UDP transport and sets netup_time, from which the first
    // subscriptions are timed.
    callcore_set_network_reachable(core, true);
    core_set_started(true);
    core_message("callcore_init is OK!!");
    return 0;
}

void callcore_set_network_reachable(CallCore* core, bool reachable) {
    // Does nothing when there is no stack, as before init or after uninit.
    if (core == nullptr || !core->sal) return;
    CallCoreLock lock(core->mutex());
    // An explicit call turns automatic network monitoring off for the rest of the run.
    if (core->net_conf.auto_net_state_mon) {
        core_message("Disabling automatic network state monitoring");
        core->net_conf.auto_net_state_mon = false;
    }
    core_message("Network state is now [%s]", reachable ? "UP" : "DOWN");
    for (const auto& cfg : core->proxies) {
        if (!cfg->reg_sendregister) continue;
        // When the network is up, each registering account gets commit set; when it is down, the
        // account goes to state None with a reason the application can show.
        if (reachable) {
            cfg->commit = true;
        } else {
            core_proxy_config_set_state(cfg.get(), ProxyRegisterNone,
                                        "Registration impossible (network down)");
        }
    }
    // Recorded for both up and down.
    core->netup_time = core->now();
    core->network_reachable = reachable;
    if (reachable) {
        start_network(core);
    } else {
        sal_unlisten_ports(core->sal.get());
    }
}

void callcore_iterate(CallCore* core) {
    if (core == nullptr) return;
    // Held for the whole round: the signalling callbacks run inside it, so an application
    // thread's call into the core waits for the round to end.
    CallCoreLock lock(core->mutex());
    if (!core->sal) return;
    ++core->iterations;
    const std::int64_t now = core->now();
    sal_process_event(core->sal.get());
    std::vector<CoreProxyConfig*> proxies;
    // The accounts are walked from a snapshot of pointers taken before any update runs.
    for (const auto& cfg : core->proxies) proxies.push_back(cfg.get());
    for (CoreProxyConfig* cfg : proxies) core_proxy_config_update(cfg);
    callcore_clear_removed_proxies(core);
    callcore_check_call_timers(core, now);
    // Hooks run from a copy, so a hook added during a round first runs in the next one.
    const auto hooks = core->hooks;
    for (const auto& hook : hooks) hook();
    if (core->presence.iterate) core->presence.iterate(core);
    // Sent once per run, in the first round more than three seconds after netup_time: with netup
    // at 100, that is the round at 104.
    if (!core->initial_subscribes_sent && core->network_reachable &&
        now - core->netup_time > kInitialSubscribeDelaySeconds) {
        core->initial_subscribes_sent = true;
        if (core->presence.send_initial_subscribes) core->presence.send_initial_subscribes(core);
    }
}

namespace {

// When (on the core's clock) the earliest of the core's own timed work is due: a replaced
// account dropped, the friends' first subscriptions, a call's timer, a lapsed registration tried
// again. None when nothing waits for a time.
std::optional<platform::Clock::TimePoint> next_timed_work(const CallCore* core) {
    std::optional<platform::Clock::TimePoint> next;
    // Keeps the earliest due time over every kind of timed work.
    const auto earliest = [&next](platform::Clock::TimePoint due) {
        if (!next || due < *next) next = due;
    };
    // Those kept in whole seconds are done by the first pass whose second is past the limit.
    const auto second = [](std::int64_t due) {
        // Turns a whole-second value into a time point on the core's clock.
        return platform::Clock::TimePoint{} + std::chrono::seconds(due);
    };
    if (const auto call = callcore_next_call_timer(core)) earliest(second(*call));
    for (const auto& removed : core->removed_proxies)
        earliest(second(removed->deletion_date + kRemovedProxyLifetimeSeconds + 1));
    if (!core->initial_subscribes_sent && core->network_reachable)
        earliest(second(core->netup_time + kInitialSubscribeDelaySeconds + 1));
    for (const auto& cfg : core->proxies)
        if (const auto due = cfg->retry.dueAt()) earliest(*due);
    return next;
}

}  // namespace

std::optional<std::chrono::milliseconds> callcore_next_wait(CallCore* core) {
    // Short rounds are used whenever work needs polling rather than a deadline.
    constexpr std::chrono::milliseconds kRound{10};
    if (core == nullptr) return kRound;
    CallCoreLock lock(core->mutex());
    if (!core->sal) return kRound;
    // While hooks are installed, accounts wait to commit or presence is busy, the 10 ms round is
    // kept.
    if (!core->hooks.empty()) return kRound;
    for (const auto& cfg : core->proxies) {
        if (cfg->commit) return kRound;
    }
    if (core->presence.busy && core->presence.busy(core)) return kRound;
    // Work that waits for a time sleeps until it is due, as a call's timers do: after each
    // registration the replaced account, and after the start the first subscriptions, would
    // otherwise keep the thread on 10-ms rounds for seconds.
    const std::optional<platform::Clock::TimePoint> due = next_timed_work(core);
    // With nothing waiting for a time there is no deadline to give.
    if (!due) return std::nullopt;
    const auto clock = core->clock ? core->clock : platform::Clock::shared();
    // A manual clock keeps the 10 ms rounds.
    if (clock->isManual()) return kRound;
    // Rounds up and never waits less than 10 ms: work due in 250.4 ms waits 251 ms, and work due
    // in 3 ms or already past waits 10 ms.
    return std::max(kRound, std::chrono::ceil<std::chrono::milliseconds>(*due - clock->now()));
}

void callcore_uninit(CallCore* core) {
    if (core == nullptr) return;
    CallCoreLock lock(core->mutex());
    // A second uninit, or one on a core that never started, does nothing.
    if (core->state == CoreGlobalOff && !core->sal) return;
    core->hooks.clear();
    // Each call once, in list order; a call always leaves the list when it is terminated,
    // and may have ended with another before its turn (a transfer's new call with its
    // referer).
    const std::vector<std::shared_ptr<CoreCall>> calls = core->calls;
    for (const auto& call : calls) {
        if (core_call_state_is_ended(call->state)) continue;
        callcore_terminate_call(core, call.get());
        // One round runs after each termination, so the stack processes it before the next call is
        // ended.
        callcore_iterate(core);
    }
    core_set_global_state(core, CoreGlobalShutdown, global_state_text(CoreGlobalShutdown));
    // Settings are saved before the accounts and the stack are freed.
    if (core->config) write_settings_back(core);
    // Un-REGISTERs need both the accounts and the stack, so they come before either is freed.
    if (core->sal) unregister_before_stop(core);
    core->default_proxy = nullptr;
    core->proxies.clear();
    core->removed_proxies.clear();
    core->auth_infos.clear();
    core->call_logs.clear();
    core->current_call = nullptr;
    core->ended_calls.clear();
    // The stack is freed only after the un-REGISTER wait and before the configuration is dropped.
    if (core->sal) sal_uninit(std::move(core->sal));
    sip_setup_unregister_all();
    core->config.reset();
    core->codecs.releaseAssigned();
    core->audio_codecs.clear();
    core->video_codecs.clear();
    core_set_global_state(core, CoreGlobalOff, global_state_text(CoreGlobalOff));
    {
        std::lock_guard eventsLock(core->events_mutex);
        core->events.clear();
    }
    core_set_started(false);
}

int callcore_post_event(CallCore* core, const SessionEvent* event) {
    // Takes only the event mutex, never the core lock, so posting does not wait for a running
    // round; the event is copied in.
    if (core == nullptr || event == nullptr) return -1;
    std::lock_guard eventsLock(core->events_mutex);
    core->events.push_back(*event);
    return 0;
}

int callcore_remove_event(CallCore* core, SessionEvent* removed) {
    if (core == nullptr) return -1;
    std::lock_guard eventsLock(core->events_mutex);
    // Events come out in the order they were posted. An empty queue returns -1, and a null removed
    // just drops the front event.
    if (core->events.empty()) return -1;
    if (removed) *removed = std::move(core->events.front());
    core->events.pop_front();
    return 0;
}

int callcore_set_emodel_report(CallCore* core, const char* report) {
    if (core == nullptr || report == nullptr) return -1;
    CallCoreLock lock(core->mutex());
    // Without a stack there is nothing to give the report to.
    if (!core->sal) return -1;
    ua::StackLock stackLock(core->sal->stack());  // second, after the core lock
    return core->sal->stack().setEmodelReport(report) == 0 ? 0 : -1;
}

int callcore_set_log(const char* file, int mask) {
    // The handler owns the stream through this pointer, so a file stays open while the handler is
    // installed. stdout gets a deleter that never closes it.
    std::shared_ptr<FILE> out;
    if (file != nullptr) {
        out.reset(std::fopen(file, "a+"), [](FILE* f) {
            if (f) std::fclose(f);
        });
        // When the file cannot be opened, the mask and handler are left as they were.
        if (!out) return -1;
    } else {
        out.reset(stdout, [](FILE*) {});
    }
    CoreLog::setMask(mask);
    CoreLog::setHandler([out](int level, const std::string& text) {
        const std::time_t now =
            std::chrono::system_clock::to_time_t(platform::Clock::shared()->wallNow());
        std::tm local{};
        // Each line is stamped with local wall-clock time and flushed at once.
        localtime_r(&now, &local);
        std::fputs(core_log_line(level, text, local).c_str(), out.get());
        std::fflush(out.get());
    });
    return 0;
}

int callcore_get_sip_port(const CallCore* core) {
    if (core == nullptr) return 0;
    const CoreTransports& t = core->sip_conf.transports;
    // Prefers a positive UDP port, then a positive TCP port, and otherwise returns the TLS value
    // as it is.
    if (t.udp_port > 0) return t.udp_port;
    if (t.tcp_port > 0) return t.tcp_port;
    return t.tls_port;
}

int callcore_get_audio_port(const CallCore* core) {
    return core ? core->rtp_conf.audio_rtp_port : 0;
}

CoreCall* callcore_get_current_call(const CallCore* core) {
    return core ? core->current_call : nullptr;
}

// Reports 0 for any core.
int callcore_get_media_encryption(const CallCore*) { return 0; }

std::string callcore_get_local_ip_for(CallCore* core, const std::string& destination) {
    // With firewall policy 1 and a configured NAT address, that address is returned before any
    // lookup.
    if (core->net_conf.firewall_policy == 1 && core->net_conf.nat_address)
        return *core->net_conf.nat_address;
    std::string ip;
    int family = AF_INET;
    int result = -1;
    // A numeric destination is reached through a socket of its own family. Anything else, the
    // empty text included, asks the stack for its default IPv4 address.
    if (numeric_host(destination, family)) {
        result = local_ip_via_connect(family, ip, destination.c_str());
    } else if (core->sal) {
        result = sal_get_default_local_ip(core->sal.get(), AF_INET, ip);
    }
    // A failure sets loopback_only, which makes the primary contact guess again the next time.
    if (result != 0 || ip.empty()) {
        core_warning("Local loopback network only !");
        core->sip_conf.loopback_only = true;
        return kLoopbackAddress;
    }
    return ip;
}

std::string callcore_get_primary_contact(CallCore* core) {
    const std::string configured = core->sip_conf.contact.value_or(kDefaultContact);
    // Without hostname guessing, the configured or default contact is used unchanged.
    if (!core->sip_conf.guess_hostname) return configured;
    // A guessed contact is cached and reused until a guess falls back to loopback.
    if (core->sip_conf.guessed_contact && !core->sip_conf.loopback_only)
        return *core->sip_conf.guessed_contact;
    auto address = CoreAddress::parse(configured);
    if (!address) {
        core_error("Could not parse identity contact !");
        address = CoreAddress::parse(kUnparsableContact);
    }
    // Cleared before guessing, so only a failing lookup sets it again.
    core->sip_conf.loopback_only = false;
    const std::string ip = callcore_get_local_ip_for(core, "");
    // The domain becomes the local IP and the port the listening SIP port; only the URI part is
    // cached.
    address->setDomain(ip.c_str());
    address->setPort(callcore_get_sip_port(core));
    core->sip_conf.guessed_contact = address->asStringUriOnly().value_or(configured);
    return *core->sip_conf.guessed_contact;
}

void callcore_add_iterate_hook(CallCore* core, std::function<void()> hook) {
    // Empty hooks are ignored; while any hook is installed, callcore_next_wait keeps 10 ms rounds.
    if (core == nullptr || !hook) return;
    CallCoreLock lock(core->mutex());
    core->hooks.push_back(std::move(hook));
}
