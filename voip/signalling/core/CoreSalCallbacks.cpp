#include "voip/signalling/core/CoreSalCallbacks.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "voip/signalling/core/CallCore.h"
#include "voip/signalling/core/CallEndReasons.h"
#include "voip/signalling/core/CoreAddress.h"
#include "voip/signalling/core/CoreCall.h"
#include "voip/signalling/core/CoreMediaEngine.h"
#include "voip/signalling/core/CoreProxyConfig.h"
#include "voip/signalling/core/CoreTransfer.h"
#include "voip/signalling/sal/CoreLog.h"

namespace {

CallCore* core_sal_callbacks_core_of(SalOp* op) {
    Sal* sal = op ? sal_op_get_sal(op) : nullptr;
    return sal ? static_cast<CallCore*>(sal_get_user_pointer(sal)) : nullptr;
}

// What the far end hears of a transfer it asked for in a call that cannot be paused for it.
constexpr int kReferNotPausedStatus = 503;

// The answer of a far end that knows the call (dialog) no more.
constexpr int kNoSuchCallStatus = 481;

// Why our re-INVITE failed, as the user is told: its status and phrase, or that none came.
std::string update_failure_text(int status, const std::string& details) {
    if (status <= 0) return "no answer";
    return details.empty() ? std::to_string(status) : std::to_string(status) + " " + details;
}

// The call is over at the far end: the user is told why (`endCode`) and its media stops.
void end_call_as_told(CallCore* core, CoreCall* call, int endCode) {
    const CoreStatusText status = core_call_terminated_status(endCode);
    core_display_call_status(core, call, status.text, status.code);
    core_call_stop_media_streams(call);
    core_call_set_state(call, CoreCallEnd, "Call ended");
}

bool config_flag(CallCore* core, const char* key) {
    return core_config_get_int(core->config.get(), "sip", key, 1) != 0;
}

void show(CallCore* core) {
    if (core->vtable.show) core->vtable.show(core);
}

void decline_busy(SalOp* op) {
    sal_call_decline(op, SalCallReasonBusy, "");
    sal_op_release(op);
}

bool has_call_with_remote(CallCore* core, const CoreAddress& from) {
    core_warning(" searching for already_a_call_with_remote_address.");
    for (const auto& call : core->calls) {
        const auto remote = CoreAddress::parse(call->remote_address);
        if (remote && remote->weakEqual(from)) {
            core_warning("already_a_call_with_remote_address found.");
            return true;
        }
    }
    return false;
}

// The agreed description of the operation, when it has a usable one.
SalMediaDescriptionPtr agreed(SalOp* op) {
    SalMediaDescriptionPtr md = sal_call_get_final_media_description(op);
    if (md && sal_media_description_empty(*md)) return nullptr;
    return md;
}

// Answers a re-INVITE with the local description and starts media with the result. False
// when that media could not start and the call was aborted.
bool answer_and_start(CoreCall* call) {
    sal_call_set_local_media_description(call->op.get(), call->localdesc);
    sal_call_accept(call->op.get());
    if (SalMediaDescriptionPtr md = agreed(call->op.get())) {
        call->resultdesc = md;
        return core_call_start_media_or_abort(call);
    }
    return true;
}

std::string host_of(const std::string& address) {
    const auto parsed = CoreAddress::parse(address);
    return parsed ? parsed->domain().value_or("") : std::string();
}

// A Replaces header is honoured only when the INVITE came from the operator's server, that
// is from the host of the account's proxy: anyone else could take over our call. The host
// is the datagram's sender; the Via (and its received parameter) is written by the sender.
bool from_operator_server(CallCore* core, SalOp* op) {
    if (core->default_proxy == nullptr || !core->default_proxy->reg_proxy) return false;
    const std::string& source = sal_op_get_source_host(op);
    return !source.empty() && source == host_of(*core->default_proxy->reg_proxy);
}

// The final answer refusing an INVITE whose Replaces cannot be honoured: 403 from anyone but
// the operator's server, then by what the header names: 481 for no dialog of ours (or the
// peer's early one), 486 for early-only on a confirmed dialog, 603 for one that is ending,
// 400 for a header without Call-ID and both tags. 0 when the Replaces may go ahead.
int replaces_refusal(CallCore* core, SalOp* op, SalReplacesMatch match) {
    if (match == SalReplacesAbsent) return 0;
    if (!from_operator_server(core, op)) return 403;
    switch (match) {
        case SalReplacesFound:
            return 0;
        case SalReplacesEarlyOnly:
            return 486;
        case SalReplacesEnded:
            return 603;
        case SalReplacesMalformed:
            return 400;
        default:
            return 481;
    }
}

// Refuses (and releases) an INVITE whose Replaces cannot be honoured; the application
// sees nothing of it. False when the INVITE may go on.
bool refused_for_replaces(CallCore* core, SalOp* op) {
    SalOp* replacedOp = nullptr;
    SalReplacesMatch match = sal_call_match_replaces(op, &replacedOp);
    if (match == SalReplacesFound && core_call_of(replacedOp) == nullptr)
        match = SalReplacesNoDialog;
    const int status = replaces_refusal(core, op, match);
    if (status == 0) return false;
    core_warning("Replaces refused with %d (match %d, from %s).", status, static_cast<int>(match),
                 sal_op_get_source_host(op).c_str());
    sal_call_refuse(op, status);
    sal_op_release(op);
    return true;
}

void replace_call(CallCore* core, CoreCall* call, CoreCall* replaced) {
    core_message(
        "Call %p replaces call %p. This last one is going to be terminated "
        "automatically.",
        static_cast<void*>(call), static_cast<void*>(replaced));
    callcore_terminate_call(core, replaced);
    callcore_accept_call(core, call);
}

void ring(CallCore* core, CoreCall* call) {
    const bool earlyMedia = config_flag(core, "incoming_calls_early_media");
    sal_call_notify_ringing(call->op.get(), earlyMedia);
    if (!earlyMedia) return;
    core_call_set_state(call, CoreCallIncomingEarlyMedia, "Incoming call early media");
    // The 183 carries our answer, but no media starts before the call is answered: a started
    // stream would send what the microphone hears to whoever rang.
    if (SalMediaDescriptionPtr md = agreed(call->op.get())) call->resultdesc = md;
}

// The call takes the media its last offer/answer exchange agreed, and the state and status
// that say so.
void take_agreed_media(CallCore* core, CoreCall* call, const SalMediaDescriptionPtr& md) {
    call->resultdesc = md;
    if (sal_media_description_has_dir(*md, SalStreamSendOnly) ||
        sal_media_description_has_dir(*md, SalStreamInactive)) {
        core_display_status(core, "Call with " + call->remote_address + " is paused.", 0);
        if (!core_call_start_media_or_abort(call)) return;
        core_call_set_state(call, CoreCallPaused, "Call paused");
        if (call->refer_pending) core_transfer_start(core, call);
        return;
    }
    if (sal_media_description_has_dir(*md, SalStreamRecvOnly)) {
        core_display_status(core, "Connected. By " + call->remote_address + " - on hold.", 200);
        if (!core_call_start_media_or_abort(call)) return;
        core_call_set_state(call, CoreCallPausedByRemote, "Call paused by remote");
        return;
    }
    if (call->state == CoreCallStreamsRunning) {
        core_call_set_state(call, CoreCallUpdated, "Call updated");
    } else if (call->state == CoreCallResuming) {
        core_display_status(core, "Call resumed.", 0);
        if (std::exchange(call->back_from_transfer, false)) core_call_tell_connected(call);
    } else {
        core_display_status(core, "Connected. By " + call->remote_address + ".", 200);
    }
    if (!core_call_start_media_or_abort(call)) return;
    core->current_call = call;
    core_call_set_state(call, CoreCallStreamsRunning, "Streams running");
}

// Our pause or resume met a 491 and waits to go again; the far end's own offer, answered
// from it meanwhile (RFC 3264 6.1 lets an answer hold or resume), made the change: the call
// is as that exchange left it, and ours does not go again. Going back to the state before
// ours when it was later refused would leave the user and the media at odds with what the
// far end was last told.
void take_update_made_by_far_end(CallCore* core, CoreCall* call) {
    SalMediaDescriptionPtr md = agreed(call->op.get());
    if (!md) return;
    core_message("Our update was made by the far end's own re-INVITE.");
    sal_call_update_made(call->op.get());
    take_agreed_media(core, call, md);
}

}  // namespace

void core_sal_call_received(SalOp* op) {
    CallCore* core = core_sal_callbacks_core_of(op);
    if (core == nullptr) return;
    const SalOpPtr keep = op->shared_from_this();
    if (callcore_get_calls_nb(core) >= core->max_calls ||
        callcore_engine_get_state() == qx_media_engine::MediaEngineStateInCall) {
        decline_busy(op);
        return;
    }
    const auto from = CoreAddress::parse(sal_op_get_from(op));
    const auto to = CoreAddress::parse(sal_op_get_to(op));
    if (!from || !to) {
        core_warning("Incoming call with unparsable From or To, declined.");
        sal_call_decline(op, SalCallReasonUnknown, "");
        sal_op_release(op);
        return;
    }
    const bool collides =
        has_call_with_remote(core, *from) && config_flag(core, "prevent_colliding_calls");
    const bool pending = std::any_of(core->calls.begin(), core->calls.end(),
                                     [](const auto& c) { return core_call_is_pending(c.get()); });
    if (collides || pending) {
        core_warning(
            "Receiving another call while one is ringing or initiated, refusing this one "
            "with busy message.");
        decline_busy(op);
        return;
    }
    if (refused_for_replaces(core, op)) return;

    auto call = core_call_new_incoming(core, *from, *to, keep);
    sal_call_set_local_media_description(op, call->localdesc);
    SalMediaDescriptionPtr md = sal_call_get_final_media_description(op);
    // An offer whose media address is a name or a malformed number could only ring into a
    // call without voice: refused like an offer without a common codec.
    if (md && (sal_media_description_empty(*md) || !core_call_media_address_valid(*md))) {
        sal_call_decline(op, SalCallReasonMedia, "");
        sal_op_release(op);
        call->op.reset();
        return;
    }

    core->calls.push_back(call);
    const char* ending = sal_call_autoanswer_asked(op) ? " and asked autoanswer." : ".";
    core_display_status(core, call->remote_address + " is contacting you" + ending, 101);
    if (core->calls.size() == 1) core->current_call = call.get();
    core_call_set_state(call.get(), CoreCallIncomingReceived, "Incoming call");
    if (call->state != CoreCallIncomingReceived) return;

    // Checked again: the application may have ended the replaced call meanwhile.
    CoreCall* replaced = core_call_of(sal_call_get_replaces(op));
    if (replaced != nullptr && config_flag(core, "auto_answer_replacing_calls")) {
        replace_call(core, call.get(), replaced);
    } else {
        ring(core, call.get());
    }
}

void core_sal_call_ringing(SalOp* op) {
    CallCore* core = core_sal_callbacks_core_of(op);
    CoreCall* call = core_call_of(op);
    if (core == nullptr || call == nullptr) return;
    SalMediaDescriptionPtr md = agreed(op);
    if (!md) {
        core_message("Remote ringing...");
        if (call->state != CoreCallOutgoingRinging)
            core_display_status(core, "Remote ringing...", 183);
        core_call_set_state(call, CoreCallOutgoingRinging, "Remote ringing");
        return;
    }
    if (call->state != CoreCallOutgoingEarlyMedia) core_display_status(core, "Early media.", 180);
    core_call_set_state(call, CoreCallOutgoingEarlyMedia, "Early media");
    core_message("Doing early media...");
    call->resultdesc = md;
    // Early media that cannot start is not the end of the call: the answer tries again.
    core_call_start_media_streams(call);
}

void core_sal_call_accepted(SalOp* op) {
    CallCore* core = core_sal_callbacks_core_of(op);
    CoreCall* call = core_call_of(op);
    if (core == nullptr || call == nullptr) {
        core_warning("No call to accept.");
        return;
    }
    // The answer to our offer has come; a later ACK (of a re-INVITE from the other side)
    // carries nothing for this exchange.
    call->media_pending = false;
    if (call->state >= CoreCallOutgoingProgress && call->state <= CoreCallOutgoingEarlyMedia) {
        core_call_set_state(call, CoreCallConnected, "Connected");
        core_transfer_connected(call);
    }
    SalMediaDescriptionPtr md = agreed(op);
    if (!md || !core_call_media_usable(*md)) {
        // Without an agreed codec no media could flow: the call is ended with a reason rather
        // than left connected in silence.
        core_error("Incompatible SDP offer received in 200Ok, need to abort the call");
        callcore_abort_call(core, call, "No codec intersection");
        return;
    }
    if (!core_call_media_address_valid(*md)) {
        // Media cannot be sent to a name or a malformed number: ended with a reason rather
        // than left connected in silence.
        core_error("Remote media address in 200Ok is not numeric, need to abort the call");
        callcore_abort_call(core, call, "Invalid media address");
        return;
    }
    take_agreed_media(core, call, md);
}

void core_sal_call_ack(SalOp* op) {
    CallCore* core = core_sal_callbacks_core_of(op);
    CoreCall* call = core_call_of(op);
    if (core == nullptr || call == nullptr) {
        core_warning("No call to be ACK'd");
        return;
    }
    if (!call->media_pending) return;
    call->media_pending = false;
    SalMediaDescriptionPtr md = agreed(op);
    if (!md) {
        core_error("Incompatible SDP response received in ACK, need to abort the call");
        callcore_abort_call(core, call, "No codec intersection");
        return;
    }
    if (!core_call_media_address_valid(*md)) {
        core_error("Remote media address in ACK is not numeric, need to abort the call");
        callcore_abort_call(core, call, "Invalid media address");
        return;
    }
    if (call->state == CoreCallStreamsRunning)
        core_call_set_state(call, CoreCallUpdated, "Call updated");
    call->resultdesc = md;
    if (!core_call_start_media_or_abort(call)) return;
    core_call_set_state(call, CoreCallStreamsRunning, "Connected (streams running)");
}

void core_sal_call_updating(SalOp* op) {
    CallCore* core = core_sal_callbacks_core_of(op);
    CoreCall* call = core_call_of(op);
    if (core == nullptr || call == nullptr) return;
    SalMediaDescriptionPtr remote = sal_call_get_remote_media_description(op);
    if (!remote) {
        if (!answer_and_start(call)) return;
        call->media_pending = true;  // the remote answer comes in the ACK
        return;
    }
    const bool remoteHolds = sal_media_description_has_dir(*remote, SalStreamSendOnly) ||
                             sal_media_description_has_dir(*remote, SalStreamInactive);
    switch (call->state) {
        case CoreCallConnected:
        case CoreCallStreamsRunning:
            if (remoteHolds) {
                if (!answer_and_start(call)) return;
                core_display_status(core, "We are paused by other party.", 0);
                core_call_set_state(call, CoreCallPausedByRemote, "Call paused by remote");
            } else {
                core_display_status(core, "Call is updated by remote.", 0);
                core_call_set_state(call, CoreCallUpdatedByRemote, "Call updated by remote");
                callcore_accept_call_update(core, call, nullptr);
            }
            break;
        case CoreCallPausedByRemote:
            if (sal_media_description_has_dir(*remote, SalStreamSendRecv) ||
                sal_media_description_has_dir(*remote, SalStreamRecvOnly)) {
                if (!answer_and_start(call)) return;
                core_display_status(core, "We have been resumed.", 0);
                core_call_set_state(call, CoreCallStreamsRunning, "Connected (streams running)");
            }
            break;
        case CoreCallPausing:
        case CoreCallResuming:
            if (!answer_and_start(call)) return;
            take_update_made_by_far_end(core, call);
            break;
        default:
            answer_and_start(call);
            break;
    }
}

void core_sal_call_terminated(SalOp* op, const std::string&, int endCode) {
    CallCore* core = core_sal_callbacks_core_of(op);
    CoreCall* call = core_call_of(op);
    if (core == nullptr || call == nullptr) return;
    if (core_call_state_is_ended(call->state)) {
        core_warning("call_terminated: ignoring.");
        return;
    }
    const std::shared_ptr<CoreCall> keep = call->shared_from_this();
    core_message("Current call terminated...");
    show(core);
    end_call_as_told(core, call, endCode);
}

void core_sal_call_failure(SalOp* op, SalCallError error, SalCallReason reason,
                           const std::string& details, int code) {
    CallCore* core = core_sal_callbacks_core_of(op);
    CoreCall* call = core_call_of(op);
    if (core == nullptr || call == nullptr) {
        core_warning("Call faillure reported on already cleaned call ?");
        return;
    }
    const std::shared_ptr<CoreCall> keep = call->shared_from_this();
    show(core);
    const CoreCallFailureOutcome outcome =
        core_call_failure_outcome(error, reason, details.empty() ? nullptr : details.c_str(), code);
    if (outcome.shown)
        core_display_call_status(core, call, outcome.shown->text, outcome.shown->code);
    core_call_stop_media_streams(call);
    if (call->referer) core_transfer_take_back(core, call->referer.get());
    // After the resume (see core_sal_refer_received on the order). The far end that asked
    // for the call hears the status the user is told (a call given up here has no answer's
    // status: the user's 408 is the far end's too).
    core_transfer_failed(call, outcome.shown ? outcome.shown->code : code);
    if (outcome.declined) call->log.status = CoreCallDeclined;
    core_call_set_state(call, outcome.state,
                        outcome.stateMessage ? outcome.stateMessage->c_str() : "");
}

void core_sal_call_update_failed(SalOp* op, int status, const std::string& details) {
    CallCore* core = core_sal_callbacks_core_of(op);
    CoreCall* call = core_call_of(op);
    if (core == nullptr || call == nullptr) return;
    const std::shared_ptr<CoreCall> keep = call->shared_from_this();
    if (status == kNoSuchCallStatus) {
        // The far end knows the call no more (RFC 3261 12.2.1.2): it is over there already.
        core_warning("Our re-INVITE met a 481: the call is over.");
        sal_call_terminate(op);
        end_call_as_told(core, call, kNoSuchCallStatus);
        return;
    }
    const int before = call->state;
    if (!core_call_update_undone(core, call)) {
        core_warning("A re-INVITE failed (%d) in state %s, nothing to undo.", status,
                     core_call_state_to_string(before));
        return;
    }
    call->back_from_transfer = false;
    const std::string why = update_failure_text(status, details);
    if (before == CoreCallPausing && call->refer_pending) {
        // The far end asked for the transfer and would not be held for it: the new call is
        // placed all the same, our media stopped as for the pause.
        core_message("The pause for the transfer was refused (%s): transferring anyway.",
                     why.c_str());
        if (core->current_call == call) core->current_call = nullptr;
        core_transfer_start(core, call);
        return;
    }
    const std::string text =
        before == CoreCallPausing
            ? "Could not pause the call (" + why + "): still connected."
            : "Could not resume the call (" + why + "): on hold, still connected.";
    core_display_call_status(core, call, text, kConnectedCode);
}

void core_sal_call_released(SalOp* op) {
    CoreCall* call = core_call_of(op);
    if (call == nullptr) {
        core_warning("call_released() for already destroyed call ?");
        return;
    }
    core_call_set_state(call, CoreCallReleased, "Call released");
}

bool core_sal_refer_received(Sal* sal, SalOp* op, const std::string& referTo) {
    CallCore* core = sal ? static_cast<CallCore*>(sal_get_user_pointer(sal)) : nullptr;
    if (core == nullptr) return false;
    CoreCall* call = core_call_of(op);
    if (call == nullptr) {
        // Outside a call only the application's refer callback could act on it.
        if (!core->vtable.refer_received) return false;
        core->vtable.refer_received(core, referTo.c_str());
        return true;
    }
    call->refer_to = referTo;
    call->refer_pending = true;
    core_call_set_state(call, CoreCallRefered, "Refered");
    core_display_status(core, "We are transferred to " + referTo, 0);
    if (call->state == CoreCallPaused) {
        core_transfer_accepted(call);
        core_transfer_start(core, call);
        return true;
    }
    core_message("Automatically pausing current call to accept transfer.");
    if (callcore_pause_call(core, call) != 0) {
        // No pause will be answered to start the new call from: the transfer ends here.
        call->refer_pending = false;
        sal_call_notify_refer_failure(call->op.get(), kReferNotPausedStatus);
        return true;
    }
    call->paused_automatically = true;
    // After the pause: the stack sends a re-INVITE before other requests started with it,
    // and the far end takes a dialog's requests in the order of their CSeq.
    core_transfer_accepted(call);
    return true;
}

bool core_sal_transfer_under_way(SalOp* op) {
    const CallCore* core = core_sal_callbacks_core_of(op);
    const CoreCall* call = core_call_of(op);
    return core != nullptr && call != nullptr && core_transfer_under_way(core, call);
}

void core_sal_ping_reply(SalOp* op) {
    core_message("ping reply !");
    CallCore* core = core_sal_callbacks_core_of(op);
    CoreCall* call = core_call_of(op);
    if (core == nullptr || call == nullptr) {
        core_warning("ping reply without call attached...");
        return;
    }
    if (call->state == CoreCallOutgoingInit) callcore_start_invite(core, call, nullptr);
}

void core_sal_dtmf_received(SalOp* op, char dtmf) {
    CallCore* core = core_sal_callbacks_core_of(op);
    CoreCall* call = core_call_of(op);
    if (core && core->vtable.dtmf_received) core->vtable.dtmf_received(core, call, dtmf);
}

SalCallbackTable core_sal_callbacks() {
    SalCallbackTable table;
    table.call_received = core_sal_call_received;
    table.call_ringing = core_sal_call_ringing;
    table.call_accepted = core_sal_call_accepted;
    table.call_ack = core_sal_call_ack;
    table.call_updating = core_sal_call_updating;
    table.call_terminated = core_sal_call_terminated;
    table.call_failure = core_sal_call_failure;
    table.call_released = core_sal_call_released;
    table.call_update_failed = core_sal_call_update_failed;
    table.auth_requested = core_sal_auth_requested;
    table.auth_success = core_sal_auth_success;
    table.registration_success = core_sal_registration_success;
    table.registration_failure = core_sal_registration_failure;
    table.vfu_request = [](SalOp*) {};
    table.dtmf_received = core_sal_dtmf_received;
    table.refer_received = core_sal_refer_received;
    table.transfer_under_way = core_sal_transfer_under_way;
    table.text_received = [](Sal* sal, const std::string& from, const std::string& text) {
        auto* core = sal ? static_cast<CallCore*>(sal_get_user_pointer(sal)) : nullptr;
        if (core && core->vtable.text_received)
            core->vtable.text_received(core, from.c_str(), text.c_str());
    };
    table.notify = [](SalOp* op, const std::string& from, const std::string& event) {
        core_message("get a %s notify from %s", event.c_str(), from.c_str());
        CallCore* core = core_sal_callbacks_core_of(op);
        if (core && core->vtable.notify_recv)
            core->vtable.notify_recv(core, core_call_of(op), from.c_str(), event.c_str());
    };
    table.ping_reply = core_sal_ping_reply;
    return table;
}
