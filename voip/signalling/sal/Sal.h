#pragma once
// The signalling layer: the only part of the call core that talks to the SIP stack. The
// call core drives it through the sal_* functions below and hears back through the
// callback table; sal_process_event, run by the core's iteration, turns the stack's events
// into those callbacks.
//
// Threads: every sal_* function runs on the call core's thread. Calls into the stack that
// build and send messages hold the stack's lock; no callback is made while it is held.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "voip/signalling/sal/SalCallbackTable.h"
#include "voip/signalling/sal/SalOperation.h"
#include "voip/signalling/ua/Config.h"
#include "voip/signalling/ua/Engine.h"

class Sal {
public:
    explicit Sal(ua::Config config = {});
    ~Sal();
    Sal(const Sal&) = delete;
    Sal& operator=(const Sal&) = delete;

    ua::Engine& stack() { return *stack_; }

    SalCallbackTable callbacks;
    // Operations the stack knows, by kind.
    std::vector<SalOpPtr> calls;
    std::vector<SalOpPtr> registers;
    std::vector<SalOpPtr> out_subscribes;
    std::vector<SalOpPtr> in_subscribes;
    std::vector<SalOpPtr> pending_auths;       // waiting for credentials
    std::vector<SalOpPtr> other_transactions;  // out-of-dialog requests, by Call-ID

    bool running = false;
    int session_expires = 0;  // 0: no session timers
    int keepalive_period = 30;
    void* user_pointer = nullptr;  // the call core, not owned
    std::string root_ca;
    bool one_matching_codec = false;
    bool double_reg = false;
    bool use_rports = true;
    bool use_101 = true;
    bool reuse_authorization = false;
    bool verify_server_certs = true;

    // Subscription and presence events (outgoing and incoming subscriptions, NOTIFY of
    // a subscription) go to this handler; without one they are logged and dropped.
    std::function<void(Sal& sal, const ua::Event& event)> subscription_events;

    // Bookkeeping of every operation made on this context, so that none keeps a dangling
    // root when the context goes first. Used by SalOperation only.
    void adopt(SalOperation* op) { everyOp_.insert(op); }
    void forget(SalOperation* op) { everyOp_.erase(op); }

private:
    std::unique_ptr<ua::Engine> stack_;
    std::unordered_set<SalOperation*> everyOp_;
};

using SalPtr = std::unique_ptr<Sal>;

// --- Context -----------------------------------------------------------------------------
SalPtr sal_init(ua::Config config = {});
// Quits the stack, reports call_released for every call still listed, then frees the context.
void sal_uninit(SalPtr sal);
void sal_set_callbacks(Sal* sal, const SalCallbackTable& table);
void sal_set_user_pointer(Sal* sal, void* user_pointer);
void* sal_get_user_pointer(const Sal* sal);
// Listens on UDP at the address and port; another transport is logged and UDP is used,
// secure UDP is refused. 0, or the stack's error (-1).
int sal_listen_port(Sal* sal, const std::string& addr, int port, SalTransport transport,
                    bool is_secure);
int sal_unlisten_ports(Sal* sal);
// The port the stack listens on, 0 when it does not.
int sal_get_listening_port(Sal* sal);

void sal_set_keepalive_period(Sal* sal, unsigned int value);
void sal_use_session_timers(Sal* sal, int expires);
void sal_use_one_matching_codec_policy(Sal* sal, bool one_matching_codec);
void sal_use_double_registrations(Sal* sal, bool enabled);
void sal_use_rport(Sal* sal, bool use_rports);
void sal_use_101(Sal* sal, bool use_101);
void sal_reuse_authorization(Sal* sal, bool enabled);
void sal_verify_server_certificates(Sal* sal, bool verify);
void sal_set_root_ca(Sal* sal, const std::string& rootca);
void sal_set_user_agent(Sal* sal, const std::string& user_agent);
// No text: the brand reads "unknow".
void sal_set_brand(Sal* sal, const std::optional<std::string>& brand);
void sal_set_second_brand(Sal* sal, const std::optional<std::string>& brand);
// The local address the default route of that family uses. 0, or -1 (ip empty, an error
// logged) when there is none: the address is never guessed.
int sal_get_default_local_ip(Sal* sal, int address_family, std::string& ip);
std::vector<SalOpPtr> sal_get_pending_auths(Sal* sal);
// The event pump: handles every queued stack event, then lets the stack refresh what is
// due. Returns 0.
int sal_process_event(Sal* sal);

// --- Operations ----------------------------------------------------------------------------
SalOpPtr sal_op_new(Sal* sal);
// Takes the operation out of the stack and the context's lists; its fields are cleared.
// The object itself goes when its last holder lets go.
void sal_op_release(SalOp* op);

void sal_op_set_route(SalOp* op, const std::string& route);
const std::string& sal_op_get_route(const SalOp* op);
const std::string& sal_op_get_proxy(const SalOp* op);
// Seconds the registrar asked to wait before registering again (the Retry-After of its last
// refusal of this registration); 0 when it gave none.
int sal_op_get_retry_after(const SalOp* op);
void sal_op_set_contact(SalOp* op, const std::string& contact);
const std::string& sal_op_get_contact(const SalOp* op);
void sal_op_set_from(SalOp* op, const std::string& from);
const std::string& sal_op_get_from(const SalOp* op);
void sal_op_set_to(SalOp* op, const std::string& to);
const std::string& sal_op_get_to(const SalOp* op);
const std::string& sal_op_get_network_origin(const SalOp* op);
// Numeric host an incoming call's INVITE came from (the datagram's sender, not its Via).
const std::string& sal_op_get_source_host(const SalOp* op);
const std::string& sal_op_get_remote_ua(const SalOp* op);
void sal_op_set_user_pointer(SalOp* op, void* user_pointer);
void* sal_op_get_user_pointer(const SalOp* op);
Sal* sal_op_get_sal(const SalOp* op);
SalMediaDescriptionPtr sal_call_get_remote_media_description(const SalOp* op);
bool sal_call_autoanswer_asked(const SalOp* op);

// --- Registrations -------------------------------------------------------------------------
int sal_register(SalOp* op, const std::string& proxy, const std::string& from, int expires);
int sal_unregister(SalOp* op);

// --- Calls ---------------------------------------------------------------------------------
int sal_call(SalOp* op, const std::string& from, const std::string& to);
int sal_call_accept(SalOp* op);
int sal_call_notify_ringing(SalOp* op, bool early_media);
int sal_call_decline(SalOp* op, SalCallReason reason, const std::string& redirect);
// 0, or -1 when the stack could not end the call.
int sal_call_terminate(SalOp* op);
// The Call-ID of the call's INVITE, as built here or received; kept after the stack has
// released the call. Empty before the call has an INVITE.
std::string sal_call_id(SalOp* op);
// Whether the call with that Call-ID is ending and still has its end on the wire (see
// ua::Engine).
bool sal_call_end_on_the_wire(Sal* sal, const std::string& callId);
int sal_call_update(SalOp* op, const std::string& subject);
// Our update that met a 491 was made by the far end's own offer, answered from our local
// description meanwhile: it is not sent again.
void sal_call_update_made(SalOp* op);
int sal_call_set_local_media_description(SalOp* op, SalMediaDescriptionPtr desc);
SalMediaDescriptionPtr sal_call_get_final_media_description(SalOp* op);
// Matches the Replaces header of an incoming INVITE against the dialogs of the other calls:
// Call-ID, to-tag (our tag) and from-tag (the peer's) must all match one. *replaced (when
// given) is set to the call on SalReplacesFound and to none otherwise.
SalReplacesMatch sal_call_match_replaces(SalOp* op, SalOp** replaced);
// The call the Replaces header names when it matches a whole dialog; none otherwise.
SalOp* sal_call_get_replaces(SalOp* op);
// Final answer of that status (400 to 699) to an incoming INVITE, without body. 0 or -1.
int sal_call_refuse(SalOp* op, int status);
int sal_call_set_referer(SalOp* op, SalOp* referer);
// Tells the far end of call op how the call its REFER asked for goes (RFC 3515): "100
// Trying" without a new call or while it has no dialog, "200 Ok" once it has one; the final
// NOTIFY ends the REFER's implicit subscription.
int sal_call_notify_refer_state(SalOp* op, SalOp* newcall);
// Tells the far end of call op that the call its REFER asked for failed with that final
// status (300 to 699; any other is told as 503), ending the implicit subscription.
int sal_call_notify_refer_failure(SalOp* op, int status);

// --- Authentication ------------------------------------------------------------------------
void sal_op_authenticate(SalOp* op, const SalAuthInfo& info);
void sal_op_cancel_authentication(SalOp* op);
int sal_op_get_auth_requested(SalOp* op, std::string& realm, std::string& username);

// --- Out of dialog -------------------------------------------------------------------------
// Sends OPTIONS; the answer comes back as ping_reply. 0 or -1.
int sal_ping(SalOp* op, const std::string& from, const std::string& to);

// --- Trace bridge --------------------------------------------------------------------------
// The call core's log level for a stack trace level.
int sal_trace_level_to_log_level(int stackLevel);
// Passes one stack trace line to the core's log: mapped level, when it is in the mask, one
// trailing LF and a CR before it removed.
void sal_trace_bridge(int stackLevel, const std::string& line);
