// Calls as the call core drives them: placing, accepting, ringing, declining, ending and
// updating a call, the media descriptions of both sides, and the refer that moves a call.
#include <cstring>

#include "voip/signalling/sal/CoreLog.h"
#include "voip/signalling/sal/OfferAnswer.h"
#include "voip/signalling/sal/SalInternal.h"
#include "voip/signalling/sal/SalReplaces.h"
#include "voip/signalling/sal/SdpConversion.h"

using namespace sal_detail;

namespace {

constexpr const char* kSdpType = "application/sdp";

// Adds the Session-expires header and "Supported: timer" only when session timers are on
// (session_expires non-zero). Both the initial INVITE and the re-INVITE use it.
void add_session_timer_headers(const Sal& sal, osip_message_t* message) {
    if (sal.session_expires == 0) return;
    osip_message_set_header(message, "Session-expires", "200");
    osip_message_set_supported(message, "timer");
}

// An empty optional (the SDP could not be printed) leaves the message without a body, and it is
// still sent.
void set_sdp(osip_message_t* message, const std::optional<std::string>& sdp) {
    if (sdp) set_body(message, *sdp, kSdpType);
}

// Runs only when the call core set a contact. If the stack refuses it, the message keeps the
// stack's own Contact and still goes out.
void replace_contact_if_set(const SalOp& op, osip_message_t* message) {
    if (op.contact.empty()) return;
    if (!replace_contacts(message, op.contact))
        core_warning("Contact %s refused, the stack's own stays", op.contact.c_str());
}

}  // namespace

namespace sal_detail {

// Builds and sends the answer on the operation's transaction, holding the stack lock for both
// steps. A non-empty contact replaces the Contact, which is how 302 and 380 redirects carry their
// target. A refused contact sends nothing and returns -1. Otherwise the result is the stack's own
// send result.
int answer_without_body(SalOp& op, int status, const std::string& contact) {
    ua::Engine& stack = op.root->stack();
    ua::StackLock lock(stack);
    ua::MessagePtr answer;
    if (stack.callBuildAnswer(op.tid, status, answer) != 0 || !answer) {
        core_error("Fail to build answer for call: err=%i", status);
        return -1;
    }
    if (!contact.empty() && !replace_contacts(answer.get(), contact)) {
        core_warning("Redirect target %s refused", contact.c_str());
        return -1;
    }
    return stack.callSendAnswer(op.tid, status, std::move(answer));
}

}  // namespace sal_detail

namespace {

// A NOTIFY about the progress of the call a REFER asked for. A final status in the sipfrag
// ends the REFER's implicit subscription (RFC 3515 2.4.7): the far end waits for nothing more;
// so does the one NOTIFY that answers the far end's own end of it. Once it has ended nothing
// more is sent.
int send_notify_for_refer(SalOp& op, const std::string& sipfrag) {
    // Once the final NOTIFY has gone, this returns 0 without sending, and the sipfrag is dropped
    // rather than kept.
    if (!op.refer_subscribed) {
        core_message("The refer subscription has ended: no NOTIFY for %s", sipfrag.c_str());
        return 0;
    }
    // The NOTIFY is final when the far end has ended the subscription, or when the sipfrag is not
    // a 1xx; rfind at position 0 tests the prefix. For example, "SIP/2.0 100 Trying" stays active,
    // while "SIP/2.0 200 Ok" or "SIP/2.0 503 ..." terminates.
    const bool final = op.refer_unsubscribed || sipfrag.rfind("SIP/2.0 1", 0) != 0;
    ua::Engine& stack = op.root->stack();
    ua::StackLock lock(stack);
    ua::MessagePtr notify;
    const auto state = final ? ua::SubscriptionStatusTerminated : ua::SubscriptionStatusActive;
    // On a build failure nothing is recorded; notify_refer_or_keep then keeps the sipfrag as
    // pending.
    if (stack.callBuildNotify(op.did, state, notify) != 0 || !notify) {
        core_warning("Could not build NOTIFY for refer.");
        return -1;
    }
    // After the first REFER of the dialog its NOTIFYs name the REFER they tell of (RFC 3515
    // 2.4.6).
    const std::string event = op.refers_accepted > 1 ? "refer;id=" + op.refer_id : "refer";
    osip_message_set_header(notify.get(), "Event", event.c_str());
    set_body(notify.get(), sipfrag, "message/sipfrag");
    // A send failure leaves refer_sipfrag and refer_subscribed as they were.
    if (stack.callSendRequest(op.did, std::move(notify)) < 0) return -1;
    // The last sipfrag sent is kept so end_refer_subscription can repeat it in the final NOTIFY.
    op.refer_sipfrag = sipfrag;
    if (final) op.refer_subscribed = false;
    return 0;
}

}  // namespace

namespace sal_detail {

// Yields an empty optional, with an error logged, when printing fails. Callers hand it to set_sdp,
// which then adds no body.
std::optional<std::string> sdp_text_of(const SalMediaDescription& md) {
    auto text = sal_media_description_to_sdp_text(md);
    if (!text) core_error("Fail to print sdp message !");
    return text;
}

// Needs both descriptions; without either, result and sdp_answer stay as they were. When we
// offered, it only negotiates into result. When we answer, it negotiates under the
// one-matching-codec policy, prints the answer text, then writes the remote side's parameters into
// result.
void sdp_process(Sal& sal, SalOp& op) {
    if (!op.local_media || !op.remote_media) return;
    core_message("Doing SDP offer/answer process of type %s",
                 op.sdp_offering ? "outgoing" : "incoming");
    // Each run replaces the previous result with a fresh description.
    op.result = sal_media_description_new();
    if (op.sdp_offering) {
        oa_negotiate_outgoing(*op.local_media, *op.remote_media, *op.result);
        return;
    }
    oa_negotiate_incoming(*op.local_media, *op.remote_media, *op.result, sal.one_matching_codec);
    // The answer text is printed here, before the remote addresses are copied in. The SDP sent
    // therefore carries our negotiated values, while result carries the remote ones.
    op.sdp_answer = sdp_text_of(*op.result);
    // The call core must see the remote side's parameters in the result.
    const SalMediaDescription& remote = *op.remote_media;
    SalMediaDescription& result = *op.result;
    result.addr = remote.addr;
    result.bandwidth = remote.bandwidth;
    // Only streams present on both sides are touched. With 3 result streams and 2 remote ones,
    // stream index 2 is left as negotiated.
    const int streams = std::min(result.nstreams, remote.nstreams);
    for (int i = 0; i < streams; ++i) {
        SalStreamDescription& stream = result.streams[i];
        // A stream refused in negotiation keeps port 0 rather than taking the offered port.
        if (stream.port == 0) continue;
        const SalStreamDescription& offered = remote.streams[i];
        stream.addr = offered.addr;
        stream.port = offered.port;
        stream.ptime = offered.ptime;
        stream.bandwidth = offered.bandwidth;
        // For SRTP streams only the first crypto entry is taken from the offer.
        if (stream.proto == SalProtoRtpSavp) stream.crypto[0] = offered.crypto[0];
    }
}

}  // namespace sal_detail

int sal_call(SalOp* op, const std::string& from, const std::string& to) {
    Sal* sal = op->root;
    if (sal == nullptr) return -1;
    op->from = from;
    op->to = to;
    fix_route(*op);
    // Cleared so a new call is treated as live by Replaces matching and authentication.
    op->terminated = false;
    ua::Engine& stack = sal->stack();
    ua::MessagePtr invite;
    ua::StackLock lock(stack);
    // The stack lock is held from here through the send.
    if (stack.callBuildInitialInvite(invite, to, from, op->route, "Phone call") != 0 || !invite) {
        core_error("Could not create call. Error %d (from=%s to=%s route=%s)", -1, from.c_str(),
                   to.c_str(), op->route.c_str());
        return -1;
    }
    osip_message_set_header(invite.get(), "Allow", kCallAllow);
    replace_contact_if_set(*op, invite.get());
    add_session_timer_headers(*sal, invite.get());
    // Without local media the INVITE carries no offer. The offer then comes in the far end's 200
    // and our answer goes in the ACK.
    if (op->local_media) {
        set_sdp(invite.get(), sdp_text_of(*op->local_media));
        op->sdp_offering = true;
    } else {
        op->sdp_offering = false;
    }
    // Replaces and Referred-By come from sal_call_set_referer; Referred-By is only added together
    // with Replaces.
    if (!op->replaces.empty()) {
        osip_message_set_header(invite.get(), "Replaces", op->replaces.c_str());
        if (!op->referred_by.empty())
            osip_message_set_header(invite.get(), "Referred-By", op->referred_by.c_str());
    }
    // Recorded before sending, so sal_call_id works once the stack has released the call. It stays
    // set even if the send fails.
    op->call_id = call_id_text(invite.get());
    const int cid = stack.callSendInitialInvite(std::move(invite));
    if (cid < 0) {
        core_error("Fail to send invite ! Error code %d", cid);
        return -1;
    }
    // Only a sent INVITE puts the call in the calls list, so sal_call_match_replaces can find it.
    op->cid = cid;
    append_once(sal->calls, op);
    return 0;
}

int sal_call_accept(SalOp* op) {
    Sal* sal = op->root;
    if (sal == nullptr) return -1;
    ua::Engine& stack = sal->stack();
    ua::StackLock lock(stack);
    ua::MessagePtr answer;
    if (stack.callBuildAnswer(op->tid, 200, answer) != 0 || !answer) {
        core_error("Fail to build answer for call: err=%i", -1);
        return -1;
    }
    // "Supported: timer" is added only when timers are on here and the INVITE said it supports
    // them.
    if (sal->session_expires != 0 && op->supports_session_timers)
        osip_message_set_supported(answer.get(), "timer");
    replace_contact_if_set(*op, answer.get());
    if (!op->local_media) {
        core_warning("You are accepting a call but not defined any media capabilities !");
    } else if (op->sdp_offering) {
        // The INVITE came without SDP: our offer goes in the 200, the answer in the ACK.
        set_sdp(answer.get(), sdp_text_of(*op->local_media));
    } else {
        // Uses an answer already computed, or computes one now. It is reset after use so a later
        // answer is computed afresh. If offer/answer cannot run, the 200 goes without a body.
        if (!op->sdp_answer) sdp_process(*sal, *op);
        set_sdp(answer.get(), op->sdp_answer);
        op->sdp_answer.reset();
    }
    return stack.callSendAnswer(op->tid, 200, std::move(answer)) == 0 ? 0 : -1;
}

int sal_call_notify_ringing(SalOp* op, bool early_media) {
    Sal* sal = op->root;
    if (sal == nullptr) return -1;
    // Without early media, a bodiless 180 is sent.
    if (!early_media) return answer_without_body(*op, 180);
    // With early media, offer/answer runs again on every call, and the 183 carries the answer. The
    // stack's raw send result is returned.
    sdp_process(*sal, *op);
    ua::Engine& stack = sal->stack();
    ua::StackLock lock(stack);
    ua::MessagePtr answer;
    if (stack.callBuildAnswer(op->tid, 183, answer) != 0 || !answer) {
        core_error("Fail to build answer for call: err=%i", 183);
        return -1;
    }
    set_sdp(answer.get(), op->sdp_answer);
    op->sdp_answer.reset();
    return stack.callSendAnswer(op->tid, 183, std::move(answer));
}

// The reason maps to a final status: Busy gives 486, TemporarilyUnavailable 480, DoNotDisturb 600,
// and Media 415. A redirect containing "sip:" gives 302, e.g. "sip:bob@host"; any other target,
// such as "tel:+1..." or "sips:x", gives 380. An empty target or any other reason ends the call
// instead.
int sal_call_decline(SalOp* op, SalCallReason reason, const std::string& redirect) {
    switch (reason) {
        case SalCallReasonBusy:
            return answer_without_body(*op, 486);
        case SalCallReasonTemporarilyUnavailable:
            return answer_without_body(*op, 480);
        case SalCallReasonDoNotDisturb:
            return answer_without_body(*op, 600);
        case SalCallReasonMedia:
            return answer_without_body(*op, 415);
        case SalCallReasonRedirect:
            if (!redirect.empty()) {
                const int status = redirect.find("sip:") != std::string::npos ? 302 : 380;
                return answer_without_body(*op, status, redirect);
            }
            break;
        default:
            break;
    }
    return sal_call_terminate(op);
}

int sal_call_terminate(SalOp* op) {
    Sal* sal = op->root;
    if (sal == nullptr) return -1;
    ua::Engine& stack = sal->stack();
    int err;
    {
        ua::StackLock lock(stack);
        // The saved credentials are loaded again so a challenged BYE can be answered. They are
        // cleared afterwards unless authorization is reused.
        if (op->auth_info) {
            stack.addAuthenticationInfo(op->auth_info->username, op->auth_info->userid,
                                        op->auth_info->password, op->auth_info->realm);
        }
        err = stack.callTerminate(op->cid, op->did);
        if (!sal->reuse_authorization) stack.clearAuthenticationInfo();
    }
    if (err != 0)
        core_warning("Exosip could not terminate the call: cid=%i did=%i", op->cid, op->did);
    // The call is marked terminated even when the stack failed to end it.
    op->terminated = true;
    return err == 0 ? 0 : -1;
}

std::string sal_call_id(SalOp* op) {
    if (op == nullptr) return {};
    // Kept from the INVITE: a call that failed by its timer or a send error is already
    // released by the stack when its failure comes up, and the stack knows it no more.
    if (!op->call_id.empty()) return op->call_id;
    // Before the INVITE has gone, the cid is negative and the result is empty.
    if (op->root == nullptr || op->cid < 0) return {};
    return op->root->stack().callCallId(op->cid);
}

bool sal_call_end_on_the_wire(Sal* sal, const std::string& callId) {
    // An empty Call-ID is false without asking the stack.
    return sal != nullptr && !callId.empty() && sal->stack().callEndOnTheWire(callId);
}

int sal_call_update(SalOp* op, const std::string& subject) {
    Sal* sal = op->root;
    if (sal == nullptr) return -1;
    ua::Engine& stack = sal->stack();
    ua::StackLock lock(stack);
    ua::MessagePtr reinvite;
    if (stack.callBuildRequest(op->did, "INVITE", reinvite) != 0 || !reinvite) return -1;
    // A subject that is not header-safe is silently left out.
    if (!subject.empty() && ua::MessageFactory::text_is_header_safe(subject))
        osip_message_set_header(reinvite.get(), "Subject", subject.c_str());
    osip_message_set_header(reinvite.get(), "Allow", kCallAllow);
    add_session_timer_headers(*sal, reinvite.get());
    // The offer rule is the same as for sal_call: with no local media the re-INVITE carries no
    // offer.
    if (op->local_media) {
        set_sdp(reinvite.get(), sdp_text_of(*op->local_media));
        op->sdp_offering = true;
    } else {
        op->sdp_offering = false;
    }
    return stack.callSendRequest(op->did, std::move(reinvite)) >= 0 ? 0 : -1;
}

void sal_call_update_made(SalOp* op) {
    Sal* sal = op->root;
    if (sal == nullptr) return;
    // Drops the stack's pending resend of this dialog's re-INVITE.
    sal->stack().callDropReinviteRetry(op->did);
}

int sal_call_set_local_media_description(SalOp* op, SalMediaDescriptionPtr desc) {
    op->local_media = std::move(desc);
    // An answer computed against the old capabilities would be stale.
    if (op->remote_media) op->sdp_answer.reset();
    return 0;
}

SalMediaDescriptionPtr sal_call_get_final_media_description(SalOp* op) {
    // Negotiates only when no result exists yet; otherwise the existing result is returned. The
    // result is null while either description is missing.
    if (op->root != nullptr && op->local_media && op->remote_media && !op->result)
        sdp_process(*op->root, *op);
    return op->result;
}

namespace {

// How the dialog a Replaces header names may be replaced: a confirmed one unless the header
// asks for an early one only; an early one only when this side started it (the peer's early
// dialog is no call of ours to hand over yet); never one that is ending.
SalReplacesMatch replaceable(const SalOp& call, const ua::CallDialogIds& dialog,
                             const SalReplaces& replaces) {
    // A call that is terminated or ending gives Ended. An early dialog gives Found only if we made
    // it, else NoDialog. A confirmed one gives EarlyOnly when the header asks for early only, else
    // Found.
    if (call.terminated || dialog.ending) return SalReplacesEnded;
    if (!dialog.confirmed) return dialog.outgoing ? SalReplacesFound : SalReplacesNoDialog;
    return replaces.earlyOnly() ? SalReplacesEarlyOnly : SalReplacesFound;
}

}  // namespace

SalReplacesMatch sal_call_match_replaces(SalOp* op, SalOp** replaced) {
    if (replaced != nullptr) *replaced = nullptr;
    if (op->replaces.empty()) return SalReplacesAbsent;
    const auto replaces = SalReplaces::parse(op->replaces);
    if (!replaces) {
        core_warning("Replaces header without Call-ID and both tags: %s", op->replaces.c_str());
        return SalReplacesMalformed;
    }
    if (op->root == nullptr) return SalReplacesNoDialog;
    // The first call whose dialog the header names decides the result. The op itself, calls with
    // cid <= 0, and calls the stack no longer knows are skipped.
    for (const SalOpPtr& call : op->root->calls) {
        if (call.get() == op || call->cid <= 0) continue;
        ua::CallDialogIds dialog;
        if (!op->root->stack().callDialogIds(call->cid, dialog)) continue;
        if (!replaces->names(dialog.callId, dialog.localTag, dialog.remoteTag)) continue;
        const SalReplacesMatch match = replaceable(*call, dialog, *replaces);
        // *replaced is set only on Found; every other result leaves it null.
        if (match == SalReplacesFound && replaced != nullptr) *replaced = call.get();
        return match;
    }
    return SalReplacesNoDialog;
}

SalOp* sal_call_get_replaces(SalOp* op) {
    SalOp* replaced = nullptr;
    sal_call_match_replaces(op, &replaced);
    return replaced;
}

int sal_call_refuse(SalOp* op, int status) {
    // Without a context, or with a status outside 400 to 699, it returns -1 and nothing is sent.
    if (op->root == nullptr || status < 400 || status > 699) return -1;
    return answer_without_body(*op, status);
}

int sal_call_set_referer(SalOp* op, SalOp* referer) {
    if (referer == nullptr) return -1;
    // Both fields are copied even when empty, overwriting what op had. sal_call then puts them in
    // the INVITE.
    op->replaces = referer->replaces;
    op->referred_by = referer->referred_by;
    return 0;
}

namespace {

void notify_refer_or_keep(SalOp& op, const std::string& sipfrag) {
    // Only a build or send failure keeps the sipfrag, replacing any earlier pending one.
    // send_pending_sipfrag sends it later.
    if (send_notify_for_refer(op, sipfrag) != 0) {
        // The NOTIFY before it is still unanswered: this one goes when that answer comes.
        op.pending_sipfrag = sipfrag;
    }
}

}  // namespace

int sal_call_notify_refer_state(SalOp* op, SalOp* newcall) {
    if (op->root == nullptr) return -1;
    // Without a new call, 100 Trying is sent directly and not kept on failure.
    if (newcall == nullptr) return send_notify_for_refer(*op, "SIP/2.0 100 Trying\r\n");
    // A new call without a cid, or already terminated, sends nothing.
    if (newcall->cid == -1 || newcall->terminated) return 0;
    const std::string sipfrag =
        newcall->did == -1 ? "SIP/2.0 100 Trying\r\n" : "SIP/2.0 200 Ok\r\n";
    notify_refer_or_keep(*op, sipfrag);
    return 0;
}

int sal_call_notify_refer_failure(SalOp* op, int status) {
    if (op->root == nullptr) return -1;
    // For example, 200 becomes 503, while 486 gives "SIP/2.0 486" plus osip's reason phrase, or
    // "Failure" when osip has none.
    if (status < 300 || status > 699) status = 503;
    const char* phrase = osip_message_get_reason(status);
    const std::string sipfrag = "SIP/2.0 " + std::to_string(status) + " " +
                                (phrase != nullptr ? phrase : "Failure") + "\r\n";
    notify_refer_or_keep(*op, sipfrag);
    return 0;
}

namespace sal_detail {

void end_refer_subscription(SalOp& op) {
    // Set first, so the NOTIFY below is final whatever its status. If the final NOTIFY already
    // went, nothing is sent.
    op.refer_unsubscribed = true;
    std::string sipfrag = std::move(op.pending_sipfrag);
    // A moved-from string is left unspecified; clearing makes it surely empty.
    op.pending_sipfrag.clear();
    // The pending sipfrag comes first, then the last one sent, then 100 Trying.
    if (sipfrag.empty()) sipfrag = op.refer_sipfrag;
    if (sipfrag.empty()) sipfrag = "SIP/2.0 100 Trying\r\n";
    notify_refer_or_keep(op, sipfrag);
}

void send_pending_sipfrag(SalOp& op) {
    if (op.pending_sipfrag.empty()) return;
    const std::string sipfrag = std::move(op.pending_sipfrag);
    op.pending_sipfrag.clear();
    // A second failure here is not kept again.
    send_notify_for_refer(op, sipfrag);
}

}  // namespace sal_detail
