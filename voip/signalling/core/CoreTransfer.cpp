#include "voip/signalling/core/CoreTransfer.h"

#include <algorithm>
#include <utility>

#include "voip/signalling/core/CallCore.h"
#include "voip/signalling/core/CoreCall.h"
#include "voip/signalling/core/CoreCallState.h"
#include "voip/signalling/sal/CoreLog.h"

namespace {

// Told for a new call that could not even be placed.
constexpr int kNotPlacedStatus = 503;
// Told for a transfer the user stopped before its new call was answered.
constexpr int kStoppedStatus = 487;

SalOp* referer_op(const CoreCall* call) {
    if (call == nullptr || !call->referer || call->referer_told) return nullptr;
    return call->referer->op.get();
}

}  // namespace

void core_transfer_accepted(CoreCall* referer) {
    if (referer->op) sal_call_notify_refer_state(referer->op.get(), nullptr);
}

void core_transfer_start(CallCore* core, CoreCall* referer) {
    core_message("Starting new call to refered address %s", referer->refer_to.c_str());
    referer->refer_pending = false;
    // The media engine has one channel: the paused call gives it up for the new one, and
    // takes it again if it is resumed.
    core_call_stop_media_streams(referer);
    if (callcore_invite_refered(core, referer) != nullptr) return;
    core_warning("The refered address %s could not be called.", referer->refer_to.c_str());
    core_transfer_take_back(core, referer);
    // After the resume: the stack sends a re-INVITE before other requests started with it,
    // and the far end takes a dialog's requests in the order of their CSeq.
    if (referer->op) sal_call_notify_refer_failure(referer->op.get(), kNotPlacedStatus);
}

void core_transfer_take_back(CallCore* core, CoreCall* referer) {
    if (!referer->paused_automatically) return;
    if (referer->state == CoreCallPaused) {
        referer->back_from_transfer = true;
        callcore_resume_call(core, referer);
        return;
    }
    if (referer->state != CoreCallStreamsRunning && referer->state != CoreCallPausedByRemote)
        return;
    referer->paused_automatically = false;
    if (core->current_call == nullptr) core->current_call = referer;
    core_call_tell_connected(referer);
    core_call_start_media_or_abort(referer);
}

void core_transfer_stop(CallCore* core, CoreCall* referer) {
    if (std::exchange(referer->refer_pending, false)) {
        if (referer->op) sal_call_notify_refer_failure(referer->op.get(), kStoppedStatus);
        return;
    }
    const auto placed = std::find_if(core->calls.begin(), core->calls.end(), [&](const auto& call) {
        return call->referer.get() == referer && !call->referer_told;
    });
    if (placed != core->calls.end()) callcore_terminate_call(core, placed->get());
}

void core_transfer_connected(CoreCall* call) {
    if (SalOp* op = referer_op(call)) {
        sal_call_notify_refer_state(op, call->op.get());
        call->referer_told = true;
    }
}

void core_transfer_failed(CoreCall* call, int status) {
    if (SalOp* op = referer_op(call)) {
        sal_call_notify_refer_failure(op, status);
        call->referer_told = true;
    }
}

bool core_transfer_under_way(const CallCore* core, const CoreCall* referer) {
    if (referer->refer_pending) return true;
    return std::any_of(core->calls.begin(), core->calls.end(), [&](const auto& call) {
        return call->referer.get() == referer && !call->referer_told &&
               !core_call_state_is_ended(call->state);
    });
}
