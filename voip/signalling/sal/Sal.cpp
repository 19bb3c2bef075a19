/*
 * Ties a ua::Engine, created with the context and tracing through sal_trace_bridge, to the
 * context's settings, callback table and lists of operations. Most setters only store a field.
 * sal_listen_port and sal_set_keepalive_period push values into the stack. Operations are
 * shared-owned. sal_op_release takes an operation out of the stack and every list, clears its data
 * and marks it released. The destructor stops the stack and clears root on each operation left in
 * everyOp_, so none reaches a freed context.
 */
#include "voip/signalling/sal/Sal.h"

#include <sys/socket.h>

#include <algorithm>

#include "voip/signalling/sal/CoreLog.h"
#include "voip/signalling/sal/NetworkHelpers.h"
#include "voip/signalling/sal/SalInternal.h"

using namespace sal_detail;

namespace {

void apply_trace_bridge(ua::Engine& stack) { stack.setTraceSink(&sal_trace_bridge); }

}  // namespace

Sal::Sal(ua::Config config) : stack_(std::make_unique<ua::Engine>(config)) {
    // Tracing is hooked up before anything else runs on the stack.
    apply_trace_bridge(*stack_);
    sal_callback_table_fill_defaults(callbacks);
}

Sal::~Sal() {
    // The stack is stopped before the operations are detached.
    stack_->quit();
    // Operations the call core still holds outlive the context: they must not reach back.
    for (SalOperation* op : everyOp_) op->root = nullptr;
    everyOp_.clear();
}

// ---------------------------------------------------------------------------------------
// Context

SalPtr sal_init(ua::Config config) { return std::make_unique<Sal>(config); }

void sal_uninit(SalPtr sal) {
    if (!sal) return;
    sal->stack().quit();
    // A copy is iterated, so a callback that changes sal->calls does not disturb the loop.
    const std::vector<SalOpPtr> calls = sal->calls;
    for (const SalOpPtr& op : calls) sal->callbacks.call_released(op.get());
    // The destructor runs here, after every call_released callback.
    sal.reset();
}

void sal_set_callbacks(Sal* sal, const SalCallbackTable& table) {
    sal->callbacks = table;
    // The whole table is replaced first, and the defaults are filled in afterwards.
    sal_callback_table_fill_defaults(sal->callbacks);
}

void sal_set_user_pointer(Sal* sal, void* user_pointer) { sal->user_pointer = user_pointer; }

void* sal_get_user_pointer(const Sal* sal) { return sal->user_pointer; }

// A transport other than UDP still listens, with a warning, but without the keepalive option. The
// secure check comes after the options, so they are already applied when -1 is returned.
int sal_listen_port(Sal* sal, const std::string& addr, int port, SalTransport transport,
                    bool is_secure) {
    ua::Engine& stack = sal->stack();
    if (transport == SalTransportUDP) {
        stack.setOption(ua::Option::UdpKeepAlive, sal->keepalive_period);
    } else {
        core_warning("unexpected proto, using datagram");
    }
    stack.setOption(ua::Option::UseRport, sal->use_rports ? 1 : 0);
    stack.setOption(ua::Option::DontSend101, sal->use_101 ? 0 : 1);
    const int family = addr.find(':') != std::string::npos ? AF_INET6 : AF_INET;
    if (is_secure) {
        core_fatal("SIP over DTLS is not supported yet.");
        return -1;
    }
    const int err = stack.listen(addr, port, family);
    if (err == 0) sal->running = true;
    return err;
}

int sal_unlisten_ports(Sal* sal) {
    // Stops the stack only if a listen succeeded. The result is always 0.
    if (sal->running) sal->stack().quit();
    sal->running = false;
    return 0;
}

int sal_get_listening_port(Sal* sal) {
    return sal->stack().listening() ? sal->stack().boundPort() : 0;
}

void sal_set_keepalive_period(Sal* sal, unsigned int value) {
    sal->keepalive_period = static_cast<int>(value);
    // Takes effect at once, whereas rport and 101 settings are only pushed at the next
    // sal_listen_port.
    sal->stack().setOption(ua::Option::UdpKeepAlive, sal->keepalive_period);
}

void sal_use_session_timers(Sal* sal, int expires) { sal->session_expires = expires; }
void sal_use_one_matching_codec_policy(Sal* sal, bool value) { sal->one_matching_codec = value; }
void sal_use_double_registrations(Sal* sal, bool enabled) { sal->double_reg = enabled; }
// Stored only. The stack sees it at the next sal_listen_port.
void sal_use_rport(Sal* sal, bool use_rports) { sal->use_rports = use_rports; }
void sal_use_101(Sal* sal, bool use_101) { sal->use_101 = use_101; }
void sal_reuse_authorization(Sal* sal, bool enabled) { sal->reuse_authorization = enabled; }
void sal_verify_server_certificates(Sal* sal, bool verify) { sal->verify_server_certs = verify; }
void sal_set_root_ca(Sal* sal, const std::string& rootca) { sal->root_ca = rootca; }

void sal_set_user_agent(Sal* sal, const std::string& user_agent) {
    if (sal->stack().setUserAgent(user_agent) != 0)
        core_warning("User agent text refused: it holds control characters");
}

void sal_set_brand(Sal* sal, const std::optional<std::string>& brand) {
    std::optional<std::string_view> text;
    // With no brand, an empty optional goes to the stack.
    if (brand) text = *brand;
    if (sal->stack().setBrand(text) != 0)
        core_warning("Brand text refused: it holds control characters");
}

void sal_set_second_brand(Sal* sal, const std::optional<std::string>& brand) {
    std::optional<std::string_view> text;
    if (brand) text = *brand;
    if (sal->stack().setSecondBrand(text) != 0)
        core_warning("Second brand text refused: it holds control characters");
}

// The context is not used. ip is left empty on failure.
int sal_get_default_local_ip(Sal*, int address_family, std::string& ip) {
    if (local_ip_via_connect(address_family, ip) == 0) return 0;
    ip.clear();
    core_error("Could not find default routable ip address !");
    return -1;
}

// Returns a separate vector, so changes the caller makes to it leave the pending list unchanged.
std::vector<SalOpPtr> sal_get_pending_auths(Sal* sal) { return sal->pending_auths; }

// ---------------------------------------------------------------------------------------
// Operations

SalOpPtr sal_op_new(Sal* sal) { return std::make_shared<SalOperation>(sal); }

void sal_op_release(SalOp* op) {
    if (op == nullptr) return;
    // Keeps the object alive while it leaves the lists that may hold the last reference.
    const SalOpPtr self = op->shared_from_this();
    op->sdp_answer.reset();
    op->pending_auth.reset();
    if (Sal* sal = op->root) {
        // rid, sid and cid are -1 when unset, so only the stack entries the operation holds are
        // removed.
        if (op->rid != -1) {
            sal->stack().registrationRemove(op->rid);
            remove_from(sal->registers, op);
        }
        // A released subscription (a re-subscribe releases the one it replaces) leaves the
        // stack, so its peer is heard no more and subscriptions do not pile up there.
        if (op->sid != -1) sal->stack().subscriptionRemove(op->sid);
        if (op->cid != -1) core_message("Cleaning cid %i", op->cid);
        remove_from(sal->calls, op);
        remove_from(sal->out_subscribes, op);
        remove_from(sal->in_subscribes, op);
        remove_from(sal->pending_auths, op);
        remove_from(sal->other_transactions, op);
        remove_from(sal->registers, op);
    }
    op->result.reset();
    op->call_id.clear();
    op->replaces.clear();
    op->referred_by.clear();
    op->auth_info.reset();
    op->route.clear();
    op->contact.clear();
    op->from.clear();
    op->to.clear();
    op->origin.clear();
    op->source_host.clear();
    op->remote_ua.clear();
    op->local_media.reset();
    op->remote_media.reset();
    // All ids go back to -1, so a second release skips the stack removals and only finds the lists
    // already empty of this op.
    op->rid = op->cid = op->did = op->tid = op->sid = op->nid = -1;
    op->released = true;
}

void sal_op_set_route(SalOp* op, const std::string& route) { op->route = route; }
const std::string& sal_op_get_route(const SalOp* op) { return op->route; }
// The proxy is the same field as the route.
const std::string& sal_op_get_proxy(const SalOp* op) { return op->route; }
int sal_op_get_retry_after(const SalOp* op) { return op->retry_after; }
void sal_op_set_contact(SalOp* op, const std::string& contact) { op->contact = contact; }
const std::string& sal_op_get_contact(const SalOp* op) { return op->contact; }
void sal_op_set_from(SalOp* op, const std::string& from) { op->from = from; }
const std::string& sal_op_get_from(const SalOp* op) { return op->from; }
void sal_op_set_to(SalOp* op, const std::string& to) { op->to = to; }
const std::string& sal_op_get_to(const SalOp* op) { return op->to; }
const std::string& sal_op_get_network_origin(const SalOp* op) { return op->origin; }
const std::string& sal_op_get_source_host(const SalOp* op) { return op->source_host; }
const std::string& sal_op_get_remote_ua(const SalOp* op) { return op->remote_ua; }
void sal_op_set_user_pointer(SalOp* op, void* user_pointer) { op->user_pointer = user_pointer; }
void* sal_op_get_user_pointer(const SalOp* op) { return op->user_pointer; }
Sal* sal_op_get_sal(const SalOp* op) { return op->root; }

SalMediaDescriptionPtr sal_call_get_remote_media_description(const SalOp* op) {
    return op->remote_media;
}

bool sal_call_autoanswer_asked(const SalOp* op) { return op->auto_answer_asked; }

// ---------------------------------------------------------------------------------------
// Trace bridge

int sal_trace_level_to_log_level(int stackLevel) {
    // Any level not listed here becomes debug output.
    switch (stackLevel) {
        case ua::TraceFatal:
            return CoreLogFatal;
        case ua::TraceBug:
        case ua::TraceError:
            return CoreLogError;
        case ua::TraceWarning:
            return CoreLogWarning;
        case ua::TraceInfo1:
        case ua::TraceInfo2:
        case ua::TraceInfo3:
        case ua::TraceInfo4:
            return CoreLogMessage;
        case ua::TraceCallFlow:
            return CoreLogReport;
        default:
            return CoreLogDebug;
    }
}

// The level is checked before any trimming. One trailing "\n" or "\r\n" is removed, because the
// log adds its own line end.
void sal_trace_bridge(int stackLevel, const std::string& line) {
    const int level = sal_trace_level_to_log_level(stackLevel);
    if (!CoreLog::enabled(level)) return;
    std::string_view text(line);
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    }
    CoreLog::write(level, text);
}
