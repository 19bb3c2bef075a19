#pragma once
// The call core: the library's model of one SIP user agent with its settings, its account,
// its calls and its codecs. The session layer owns one instance, starts it with
// callcore_init, iterates it every 10 ms on its core thread and stops it with
// callcore_uninit. Below it lies the signalling layer (Sal); media is handed to the media
// engine through the forwarders of CoreMediaEngine.h.
//
// Locking: the core is entered from the core thread (iteration and every signalling
// callback, which run inside the iteration) and from application threads (register, call,
// hang up). Every callcore_* entry takes the core's own lock (CallCoreLock) for its whole
// run, so the two sides never overlap. Lock order: the core lock first, then the SIP
// stack's lock (taken inside the signalling layer and for state changes); the stack's own
// thread never takes the core lock, and the signalling layer calls back without holding
// the stack lock, so the order cannot invert.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Clock.h"
#include "voip/signalling/core/CoreAuthInfoList.h"
#include "voip/signalling/core/CoreCodecs.h"
#include "voip/signalling/core/CoreConfig.h"
#include "voip/signalling/core/SessionEvent.h"
#include "voip/signalling/core/RtpPortPair.h"
#include "voip/signalling/sal/Sal.h"
#include "voip/signalling/sal/SalPayloadList.h"

class CallCore;
class CoreCall;
class CoreProxyConfig;

// What the core tells its owner. Every slot is optional; an empty one is skipped. Slots 6,
// 10, 15 and 17 of the original table were never called and are left out, and so is 11 (the
// state of a transfer a call of ours asked for): this side asks for no transfer.
struct CallCoreCallbacks {
    std::function<void(CallCore*, int state, const char* message)> global_state_changed;  // 0
    std::function<void(CallCore*, CoreProxyConfig*, int state, const char* message)>
        registration_state_changed;  // 1
    std::function<void(CallCore*, CoreCall*, int state, const char* message)>
        call_state_changed;                                                             // 2
    std::function<void(CallCore*, const char* from, int status)> notify_presence_recv;  // 3
    std::function<void(CallCore*, const char* url)> new_subscription_request;           // 4
    std::function<void(CallCore*, const char* realm, const char* username)>
        auth_info_requested;                                                              // 5
    std::function<void(CallCore*, const char* from, const char* message)> text_received;  // 7
    std::function<void(CallCore*, CoreCall*, int dtmf)> dtmf_received;                    // 8
    std::function<void(CallCore*, const char* referTo)> refer_received;                   // 9
    std::function<void(CallCore*, const char* from)> buddy_info_updated;                  // 12
    std::function<void(CallCore*, CoreCall*, const char* from, const char* event)>
        notify_recv;                                                            // 13
    std::function<void(CallCore*, const char* text, int code)> display_status;  // 14
    std::function<void(CallCore*, const char* text)> display_warning;           // 16
    std::function<void(CallCore*)> show;                                        // 18

    // Media of a call, as the session layer starts and stops it. Empty: the core starts the
    // engine's audio itself with the payload type, remote address and port (local port 0,
    // the engine's default) and stops it the same way.
    std::function<int(int localPort, const char* remoteAddress, int remotePort, int rtcpPort,
                      int payloadType)>
        start_media_audio;
    std::function<int()> stop_media_audio;
};

// Presence work that lives with the friend list. Set on the instance before callcore_init
// (start does not clear them); each hook is optional.
struct CorePresenceHooks {
    // Fills the presence, subscription and text slots of the signalling table before the
    // core installs it.
    std::function<void(CallCore*, SalCallbackTable&)> install_callbacks;
    // Every friend with an incoming subscription hears the status: 5 (on the phone) when a
    // call is created, the core's presence mode when the last call ends.
    std::function<void(CallCore*, int status)> notify_all_friends;
    // The presence work of each iteration.
    std::function<void(CallCore*)> iterate;
    // Whether that work has something left to do at the next iteration (a lookup to submit
    // or to collect); the core thread keeps its short round while it does.
    std::function<bool(CallCore*)> busy;
    // Once, more than 3 s after the network came up.
    std::function<void(CallCore*)> send_initial_subscribes;
    // Publishes the status from the account's identity to itself through the operation;
    // 0 or -1.
    std::function<int(SalOp* op, const std::string& identity, int status)> publish;
};

inline constexpr int kCorePresenceOnThePhone = 5;

enum CoreGlobalState : int {
    CoreGlobalOff = 0,
    CoreGlobalStartup = 1,
    CoreGlobalOn = 2,
    CoreGlobalShutdown = 3,
};

enum CoreCallDir : int { CoreCallOutgoing = 0, CoreCallIncoming = 1 };

enum CoreCallStatus : int {
    CoreCallSuccess = 0,
    CoreCallAborted = 1,
    CoreCallMissed = 2,
    CoreCallDeclined = 3,
};

// One record of the call history.
struct CoreCallLog {
    int dir = CoreCallOutgoing;
    int status = CoreCallAborted;
    std::string from;
    std::string to;
    std::string start_date;  // local time, "%c"
    int duration = 0;        // seconds
    std::optional<std::string> refkey;
    float quality = -1.0f;
    bool video_enabled = false;
};

struct CoreNetConfig {
    int download_bw = 0;  // kbit/s, 0: no limit
    int upload_bw = 0;
    std::optional<std::string> stun_server;
    std::optional<std::string> nat_address;
    int firewall_policy = 0;  // 1: use the NAT address
    bool nat_sdp_only = false;
    int download_ptime = 0;
    bool auto_net_state_mon = true;
};

struct CoreRtpConfig {
    int audio_rtp_port = 15004;
    int video_rtp_port = 16004;
    bool nortp_xmit_on_audio_mute = false;
};

struct CoreTransports {
    int udp_port = 0;
    int tcp_port = 0;
    int dtls_port = 0;  // never used
    int tls_port = 0;
};

struct CoreSipConfig {
    std::optional<std::string> contact;          // configured primary contact
    std::optional<std::string> guessed_contact;  // with the local address put in
    bool guess_hostname = true;
    bool loopback_only = false;
    bool ipv6_enabled = false;
    bool sdp_200_ack = false;
    bool register_only_when_network_is_up = true;
    bool ping_with_options = false;
    bool use_info = false;
    bool use_rfc2833 = false;
    bool only_one_codec = true;
    int inc_timeout = 120;         // seconds an incoming call may ring
    int keepalive_period = 20000;  // ms
    CoreTransports transports;
};

class CallCore {
public:
    CallCore();
    ~CallCore();
    CallCore(const CallCore&) = delete;
    CallCore& operator=(const CallCore&) = delete;

    // Serialises every entry into the core (see the top of this file).
    std::recursive_mutex& mutex() { return mutex_; }

    CallCoreCallbacks vtable;
    SalPtr sal;
    std::unique_ptr<CoreConfig> config;
    int state = CoreGlobalOff;
    void* data = nullptr;

    CoreNetConfig net_conf;
    CoreRtpConfig rtp_conf;
    CoreSipConfig sip_conf;
    // Holds an audio port pair (RTP, RTP + 1) for a new call from its choice until the call
    // ends, or nullopt when another program holds either port: a call offers no pair the
    // media engine could not open. The machine's own sockets by default; tests may answer
    // for the machine.
    std::function<std::optional<RtpPortPair>(int rtpPort)> hold_audio_ports = RtpPortPair::hold;

    CoreCodecs codecs;
    SalPayloadList audio_codecs;
    SalPayloadList video_codecs;

    std::vector<std::unique_ptr<CoreProxyConfig>> proxies;
    std::vector<std::unique_ptr<CoreProxyConfig>> removed_proxies;
    CoreProxyConfig* default_proxy = nullptr;
    CoreAuthInfoList auth_infos;

    std::vector<std::shared_ptr<CoreCall>> calls;
    // Calls that have ended (state 12 or 13) and wait for the signalling layer to release
    // their dialogue (state 18).
    std::vector<std::shared_ptr<CoreCall>> ended_calls;
    CoreCall* current_call = nullptr;
    // While a status about one call is shown (its end or failure): that call's Call-ID, so the
    // one who shows it can tell which call it was. Empty otherwise.
    std::string status_call_id;
    int max_calls = 1;
    std::deque<CoreCallLog> call_logs;
    int max_call_logs = 15;

    int presence_mode = 1;
    CorePresenceHooks presence;
    std::int64_t netup_time = 0;
    bool network_reachable = false;
    bool initial_subscribes_sent = false;
    std::vector<std::function<void()>> hooks;
    // Passes of callcore_iterate since the start: what the core thread's wake-ups cost.
    std::uint64_t iterations = 0;

    // The session layer's members: its event queue (oldest first) under its own mutex.
    std::deque<SessionEvent> events;
    std::mutex events_mutex;
    bool incoming_call_flag = false;

    // Time of the core; the process clock at start (tests install a manual one).
    std::shared_ptr<platform::Clock> clock;
    // Whole seconds of the core's clock.
    std::int64_t now() const;
    // The core's clock, to its own precision.
    platform::Clock::TimePoint clockNow() const;

private:
    std::recursive_mutex mutex_;
};

using CallCoreLock = std::lock_guard<std::recursive_mutex>;

// --- Life cycle ----------------------------------------------------------------------------
// Starts the core; the configuration path (and the factory path) may be none or empty, in
// which case every setting takes its default. ua::Config is the SIP stack's set-up (tests
// pass their trusted server). 0, or -1 for a core that is none.
int callcore_init(CallCore* core, const CallCoreCallbacks* callbacks, const char* configPath,
                  const char* factoryPath, void* userData, ua::Config stackConfig = {});
void callcore_iterate(CallCore* core);
// How long the core thread may wait after an iteration at most, when a signalling event or a
// request of the application (both wake it) comes no sooner. Nullopt: until one comes (no
// call timer running, no account change to send, no removed account to clear, no hook, no
// presence work, the initial subscriptions sent; a call in progress that waits for its peer
// alone included). The time to the next call timer when one runs (every round under a manual
// clock, which a test moves without waking anyone). One 10 ms round for any other work, and
// for a core that is not started.
std::optional<std::chrono::milliseconds> callcore_next_wait(CallCore* core);
void callcore_uninit(CallCore* core);
void callcore_set_network_reachable(CallCore* core, bool reachable);

// Session events kept for the session layer. -1 for no core or no event (remove: also for
// an empty queue), else 0. Remove takes the oldest event out (the one the event thread has
// just delivered).
int callcore_post_event(CallCore* core, const SessionEvent* event);
int callcore_remove_event(CallCore* core, SessionEvent* removed);

// The call-quality report for the Emodel header of the next BYE; -1 for none.
int callcore_set_emodel_report(CallCore* core, const char* report);
// Log lines to the file (the standard output when none) with the level mask; -1 when the
// file cannot be opened.
int callcore_set_log(const char* file, int mask);

// --- Accessors -----------------------------------------------------------------------------
int callcore_get_sip_port(const CallCore* core);
int callcore_get_audio_port(const CallCore* core);
CoreCall* callcore_get_current_call(const CallCore* core);
int callcore_get_media_encryption(const CallCore* core);
// The primary contact, with the local address and SIP port when guessing the host name.
std::string callcore_get_primary_contact(CallCore* core);
// The local address towards a host (the default route's address for a name); the loopback
// flag is set when none can be found.
std::string callcore_get_local_ip_for(CallCore* core, const std::string& destination);

// --- Status texts --------------------------------------------------------------------------
void core_display_status(CallCore* core, const std::string& text, int code);
// A status about one call: status_call_id names the call while it is shown.
void core_display_call_status(CallCore* core, CoreCall* call, const std::string& text, int code);
void core_display_warning(CallCore* core, const std::string& text);
void core_set_global_state(CallCore* core, int state, const char* message);

// --- Hooks run by each iteration -----------------------------------------------------------
void callcore_add_iterate_hook(CallCore* core, std::function<void()> hook);
