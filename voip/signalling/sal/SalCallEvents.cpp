// Call events of the stack: new and changed calls, progress, answers, failures, ACK, the
// end of a call, and the requests received inside a call.
#include <strings.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "voip/signalling/sal/CoreLog.h"
#include "voip/signalling/sal/FailureReasons.h"
#include "voip/signalling/sal/OfferAnswer.h"
#include "voip/signalling/sal/SalInternal.h"
#include "voip/signalling/sal/SdpConversion.h"
#include "voip/signalling/ua/Subscriptions.h"

using namespace sal_detail;

namespace {

// The SDP body of a message as the remote description; false when it has none.
bool take_remote_sdp(SalOp& op, const osip_message_t* message) {
    if (!has_sdp_body(message)) return false;
    const auto body = body_text(message);
    SalMediaDescriptionPtr md = sal_media_description_from_sdp_text(*body);
    if (!md) {
        core_warning("The SDP of the peer cannot be read, ignored");
        return false;
    }
    op.remote_media = std::move(md);
    return true;
}

// A new offer from the peer (INVITE, re-INVITE): sdp_offering tells whether we offer.
void take_offer(SalOp& op, const osip_message_t* request) {
    op.sdp_offering = !take_remote_sdp(op, request);
}

// SDP of a provisional or final answer to our INVITE.
void take_answer_sdp(Sal& sal, SalOp& op, const osip_message_t* response) {
    if (!take_remote_sdp(op, response)) return;
    if (op.local_media) sdp_process(sal, op);
}

void terminate_in_stack(Sal& sal, int cid, int did) {
    ua::StackLock lock(sal.stack());
    sal.stack().callTerminate(cid, did);
}

void new_call(Sal& sal, const ua::Event& event) {
    core_message("CALL_NEW\n");
    const osip_message_t* invite = event.request.get();
    if (invite == nullptr) return;
    const SalOpPtr op = sal_op_new(&sal);
    op->origin = network_origin(invite);
    op->source_host = event.sourceHost;
    take_remote_ua(*op, invite);
    if (const auto replaces = header_value(invite, "replaces")) op->replaces = *replaces;
    take_offer(*op, invite);
    op->from = from_text(invite);
    op->to = to_text(invite);
    op->call_id = call_id_text(invite);
    if (const auto callInfo = header_value(invite, "call-info");
        callInfo && callInfo->find("answer-after=") != std::string::npos) {
        op->auto_answer_asked = true;
        core_message("The caller asked to automatically answer the call(Emergency?)\n");
    }
    op->tid = event.tid;
    op->cid = event.cid;
    op->did = event.did;
    sal.calls.push_back(op);
    sal.callbacks.call_received(op.get());
}

void reinvite(Sal& sal, const ua::Event& event) {
    const SalOpPtr op = find_call_by_cid(sal, event.cid);
    if (!op) {
        core_warning("Reinvite for non-existing operation !");
        return;
    }
    op->reinvite = true;
    op->tid = event.tid;
    SalMediaDescriptionPtr lastRemote = std::exchange(op->remote_media, nullptr);
    SalMediaDescriptionPtr lastResult = std::exchange(op->result, nullptr);
    take_offer(*op, event.request.get());
    if (op->local_media && op->remote_media &&
        oa_audio_refused(*op->local_media, *op->remote_media)) {
        // Answered with the audio refused (m=audio 0), the call would stay up with nothing
        // flowing: the offer is refused instead (RFC 3261 14.2), and the session goes on as
        // it was (RFC 3264 8), its media untouched.
        core_warning("Re-INVITE offers no codec of ours: refused, the call goes on as it was.");
        answer_without_body(*op, 488);
        op->remote_media = std::move(lastRemote);
        op->result = std::move(lastResult);
        op->sdp_offering = false;
        return;
    }
    sal.callbacks.call_updating(op.get());
}

// Progress of our INVITE. Null when the call is unknown or was ended here meanwhile (the
// stack is then told to end it).
SalOpPtr call_proceeding(Sal& sal, const ua::Event& event) {
    const SalOpPtr op = find_call_by_cid(sal, event.cid);
    if (!op || op->terminated) {
        core_warning("This call has been already terminated.");
        terminate_in_stack(sal, event.cid, event.did);
        return nullptr;
    }
    if (event.did > 0) op->did = event.did;
    if (event.response) update_contact_from_response(*op, event.response.get());
    return op;
}

void ringing(Sal& sal, const ua::Event& event) {
    core_message("CALL_RINGING");
    const SalOpPtr op = call_proceeding(sal, event);
    if (op) {
        take_remote_ua(*op, event.response.get());
        take_answer_sdp(sal, *op, event.response.get());
        sal.callbacks.call_ringing(op.get());
    }
    authentication_ok(sal, event);
}

void answered(Sal& sal, const ua::Event& event) {
    core_message("CALL_ANSWERED\n");
    const SalOpPtr op = find_call_by_cid(sal, event.cid);
    bool acknowledged = false;
    if (op && !op->terminated) {
        op->did = event.did;
        take_remote_ua(*op, event.response.get());
        // Whose offer this 2xx closes is told by the INVITE it answers, not by the last
        // exchange: a re-INVITE of ours sent again after a 491 still carries our offer when
        // the far end's own re-INVITE came in between.
        if (event.request) op->sdp_offering = has_sdp_body(event.request.get());
        take_answer_sdp(sal, *op, event.response.get());
        ua::Engine& stack = sal.stack();
        ua::StackLock lock(stack);
        ua::MessagePtr ack;
        if (stack.callBuildAck(op->did, ack) == 0 && ack) {
            if (!op->contact.empty()) replace_contacts(ack.get(), op->contact);
            if (op->sdp_answer) {
                set_body(ack.get(), *op->sdp_answer, "application/sdp");
                op->sdp_answer.reset();
            }
            acknowledged = stack.callSendAck(op->did, std::move(ack)) == 0;
        }
    }
    if (acknowledged) {
        sal.callbacks.call_accepted(op.get());
    } else {
        core_warning("This call has been already terminated.");
        terminate_in_stack(sal, event.cid, event.did);
    }
    authentication_ok(sal, event);
}

bool call_failed(Sal& sal, ua::EventPtr& event) {
    core_message("CALL_REQUESTFAILURE or GLOBALFAILURE or SERVERFAILURE\n");
    const int status = answer_status(*event);
    if (status == 401 || status == 407) {
        if (event->authenticationExhausted) {
            const SalOpPtr op = find_call_by_cid(sal, event->cid);
            if (op) sal_op_cancel_authentication(op.get());
            return false;
        }
        return process_authentication(sal, event);
    }
    if (status == 422) {
        ua::StackLock lock(sal.stack());
        sal.stack().defaultAction(*event);
        return false;
    }
    sal_call_failure(sal, *event);
    return false;
}

void ack_received(Sal& sal, const ua::Event& event) {
    core_message("CALL_ACK");
    const SalOpPtr op = find_call_by_cid(sal, event.cid);
    if (!op) {
        core_warning("ack for non-existing call !");
        return;
    }
    if (op->terminated) {
        core_warning("ack for terminated call, ignoring");
        return;
    }
    if (op->sdp_offering && take_remote_sdp(*op, event.ack.get())) sdp_process(sal, *op);
    op->reinvite = false;
    if (sal.callbacks.call_ack) sal.callbacks.call_ack(op.get());
}

void closed(Sal& sal, const ua::Event& event) {
    core_message("CALL_CLOSED or CANCELLED\n");
    const SalOpPtr op = find_call_by_cid(sal, event.cid);
    if (!op) {
        core_warning("Call terminated for already closed call ?");
        return;
    }
    std::string peer = from_text(event.request.get());
    if (peer.empty()) peer = op->from;
    const auto reason = header_value(event.request.get(), "reason");
    int code = reason ? reason_cause_value(reason->c_str()) : -1;
    if (code < 0 && event.response) code = event.response->status_code;
    op->reason_header = reason.value_or("");
    sal.callbacks.call_terminated(op.get(), peer, code);
    op->reason_header.clear();
    op->terminated = true;
}

void released(Sal& sal, const ua::Event& event) {
    core_message("CALL_RELEASED\n");
    const SalOpPtr op = find_call_by_cid(sal, event.cid);
    if (!op) {
        core_warning("No op associated to this call_released()");
        return;
    }
    if (!op->terminated) sal_call_failure(sal, event);
    sal.callbacks.call_released(op.get());
}

// --- Requests inside a call ----------------------------------------------------------------

// The DTMF of a dtmf-relay body: the first non-blank character after "Signal" (or
// "signal"), an equals sign and optional blanks.
std::optional<char> dtmf_of(const std::string& body) {
    std::size_t at = body.find("Signal");
    if (at == std::string::npos) at = body.find("signal");
    if (at == std::string::npos) return std::nullopt;
    std::size_t i = at + 6;
    auto skip_blanks = [&] {
        while (i < body.size() && (body[i] == ' ' || body[i] == '\t')) ++i;
    };
    skip_blanks();
    if (i >= body.size() || body[i] != '=') return std::nullopt;
    ++i;
    skip_blanks();
    if (i >= body.size() || std::isspace(static_cast<unsigned char>(body[i]))) return std::nullopt;
    return body[i];
}

void info_received(Sal& sal, SalOp* op, const ua::Event& event) {
    const osip_message_t* request = event.request.get();
    const std::string subtype = content_subtype(request);
    const auto body = body_text(request);
    if (subtype.empty()) {
        answer_request(sal, event.tid, 200);
    } else if (subtype == "media_control+xml") {
        if (op == nullptr) {
            core_warning("media control xml received without operation context!");
            answer_request(sal, event.tid, 481);
            return;
        }
        if (body && body->find("picture_fast_update") != std::string::npos) {
            core_message("Receiving VFU request !");
            if (sal.callbacks.vfu_request) {
                sal.callbacks.vfu_request(op);
                answer_request(sal, event.tid, 200);
                return;
            }
        }
        answer_request(sal, event.tid, 501);
    } else if (subtype == "dtmf-relay") {
        if (op == nullptr) {
            core_warning("media dtmf relay received without operation context!");
            answer_request(sal, event.tid, 481);
            return;
        }
        if (!body) {
            core_warning("SIP INFO with dtmf relay has no body.");
            answer_request(sal, event.tid, 400);
            return;
        }
        if (const auto dtmf = dtmf_of(*body)) {
            core_message("Receiving dtmf %c via SIP INFO.", *dtmf);
            sal.callbacks.dtmf_received(op, *dtmf);
        } else {
            core_warning("Could not extract the dtmf name from the SIP INFO.");
        }
        answer_request(sal, event.tid, 200);
    } else {
        core_message("Unhandled SIP INFO.");
        answer_request(sal, event.tid, 501);
    }
}

bool is_refer_event(const std::string& eventName) {
    return strncasecmp(eventName.c_str(), "refer", 5) == 0 &&
           (eventName.size() == 5 || eventName[5] == ';' || eventName[5] == ' ');
}

// The Event header under its name or its compact form "o" (RFC 6665 8.2.1).
std::optional<std::string> event_of(const osip_message_t* request) {
    const std::vector<std::string> values = header_values(request, "event", "o");
    if (values.empty()) return std::nullopt;
    return values.front();
}

// The id parameter of a refer Event header (RFC 3515 2.4.6); empty when it names none.
std::string event_id(const std::string& eventValue) {
    std::size_t at = eventValue.find(';');
    while (at != std::string::npos) {
        std::size_t start = at + 1;
        while (start < eventValue.size() && (eventValue[start] == ' ' || eventValue[start] == '\t'))
            ++start;
        at = eventValue.find(';', start);
        const std::string param =
            eventValue.substr(start, at == std::string::npos ? at : at - start);
        const std::size_t equals = param.find('=');
        if (equals == std::string::npos) continue;
        std::string name = param.substr(0, equals);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        if (strcasecmp(name.c_str(), "id") != 0) continue;
        std::string value = param.substr(equals + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t") + 1);
        return value;
    }
    return {};
}

bool expires_now(const osip_message_t* request) {
    const auto expires = header_value(request, "expires");
    return expires && !expires->empty() &&
           expires->find_first_not_of(" \t0") == std::string::npos &&
           expires->find('0') != std::string::npos;
}

// A SUBSCRIBE of the refer package in a call: the far end ends the implicit subscription of
// its REFER with Expires 0 (RFC 3515 2.4.4), answered 200 and one NOTIFY "terminated" with
// the sipfrag as it stands; nothing more goes for that REFER, and the call it asked for goes
// on. A subscription that is not on (ended, never made, another id, the call over) is 481.
// A refresh is refused as before: this side keeps no expiry for the subscription.
void refer_subscribe_received(Sal& sal, SalOp* op, const ua::Event& event,
                              const std::string& eventValue) {
    const osip_message_t* request = event.request.get();
    if (!expires_now(request)) {
        answer_request(sal, event.tid, 489);
        return;
    }
    const std::string id = event_id(eventValue);
    if (op == nullptr || op->terminated || !op->refer_subscribed ||
        (!id.empty() && id != op->refer_id)) {
        core_message("SUBSCRIBE ending a refer subscription that is not on: 481.");
        answer_request(sal, event.tid, 481);
        return;
    }
    answer_request_with_header(sal, event.tid, 200, "Expires", "0");
    end_refer_subscription(*op);
}

void notify_received(Sal& sal, SalOp* op, const ua::Event& event) {
    core_message("Receiving NOTIFY request !");
    const osip_message_t* request = event.request.get();
    const auto eventName = event_of(request);
    if (eventName && is_refer_event(*eventName)) {
        // This side sends no REFER, so no refer subscription of ours exists for the NOTIFY
        // to report on (RFC 6665 4.1.3); the call is not the far end's to end this way.
        core_warning("NOTIFY for a REFER we never sent: refused.");
        answer_request(sal, event.tid, 481);
        return;
    }
    if (eventName && op != nullptr) sal.callbacks.notify(op, from_text(request), *eventName);
    answer_request(sal, event.tid, 200);
}

// Methods of SIP and its extensions that this side knows, whether a call takes them or not.
constexpr std::array<std::string_view, 14> kKnownMethods = {
    "INVITE",    "ACK",    "BYE",     "CANCEL", "OPTIONS", "REGISTER", "PRACK",
    "SUBSCRIBE", "NOTIFY", "PUBLISH", "INFO",   "REFER",   "MESSAGE",  "UPDATE",
};

// A request inside a call that the call does not take still gets its final answer: a
// SUBSCRIBE 489, no event package but the refer one being served inside a call (RFC 6665),
// and that one only ended there; a method
// we know 405 with the methods a call takes (RFC 3261 8.2.1); any other 501.
void refuse_in_call_request(Sal& sal, int tid, const std::string& method) {
    core_message("Refusing %s inside a call", method.c_str());
    if (method == "SUBSCRIBE") {
        answer_request(sal, tid, 489);
    } else if (std::find(kKnownMethods.begin(), kKnownMethods.end(), method) !=
               kKnownMethods.end()) {
        answer_request_allowing(sal, tid, 405, kCallAllow);
    } else {
        answer_request(sal, tid, 501);
    }
}

void in_call_request(Sal& sal, const ua::Event& event) {
    core_message("EXOSIP_CALL_MESSAGE_NEW");
    const osip_message_t* request = event.request.get();
    if (request == nullptr || request->sip_method == nullptr) {
        core_warning("call_message_new: No request ?");
        return;
    }
    const SalOpPtr op = find_call_by_cid(sal, event.cid);
    const std::string method = request->sip_method;
    if (method == "INFO") {
        info_received(sal, op.get(), event);
    } else if (method == "MESSAGE") {
        if (const auto body = body_text(request)) {
            sal.callbacks.text_received(&sal, from_text(request), *body);
        } else {
            core_error("Could not get text message from SIP body");
        }
        answer_request(sal, event.tid, 200);
    } else if (method == "REFER") {
        process_refer(sal, op.get(), event);
    } else if (method == "NOTIFY") {
        notify_received(sal, op.get(), event);
    } else if (method == "OPTIONS") {
        answer_options_request(sal, event.tid);
    } else if (const auto eventName = event_of(request);
               method == "SUBSCRIBE" && eventName && is_refer_event(*eventName)) {
        refer_subscribe_received(sal, op.get(), event, *eventName);
    } else {
        refuse_in_call_request(sal, event.tid, method);
    }
}

bool is_invite(const osip_message_t* request) {
    return request != nullptr && request->sip_method != nullptr &&
           strcmp(request->sip_method, "INVITE") == 0;
}

bool is_notify(const osip_message_t* request) {
    return request != nullptr && request->sip_method != nullptr &&
           strcmp(request->sip_method, "NOTIFY") == 0;
}

// A refer NOTIFY of ours refused as ending the subscription there (RFC 6665 4.2.2), or never
// answered: nothing more is notified for that REFER.
void notify_failed(Sal& sal, const ua::Event& event) {
    const SalOpPtr op = find_call_by_cid(sal, event.cid);
    const int status = answer_status(event);
    if (!op || (status != 0 && !ua::notify_failure_ends_subscription(status))) return;
    core_warning("Our refer NOTIFY failed with %d: the subscription is over.", status);
    op->refer_subscribed = false;
    op->pending_sipfrag.clear();
}

// Our re-INVITE was refused or never answered (RFC 3261 14.1: the session stays as it was
// before it).
void update_failed(Sal& sal, const ua::Event& event) {
    const SalOpPtr op = find_call_by_cid(sal, event.cid);
    if (!op || op->terminated) return;
    const int status = answer_status(event);
    core_warning("Our re-INVITE failed with %d.", status);
    if (sal.callbacks.call_update_failed) {
        const std::string details = sal_failure_details(event.response.get()).value_or("");
        sal.callbacks.call_update_failed(op.get(), status, details);
    }
}

void in_call_answer(Sal& sal, const ua::Event& event) {
    core_message("EXOSIP_CALL_MESSAGE_ANSWERED ");
    if (!event.request || event.request->sip_method == nullptr ||
        strcmp(event.request->sip_method, "NOTIFY") != 0) {
        return;
    }
    if (const SalOpPtr op = find_call_by_cid(sal, event.cid)) send_pending_sipfrag(*op);
}

}  // namespace

namespace sal_detail {

void sal_call_failure(Sal& sal, const ua::Event& event) {
    const SalOpPtr op = find_call_by_cid(sal, event.cid);
    if (!op) {
        core_warning("Call failure reported for a closed call, ignored.");
        return;
    }
    const SalFailure failure = sal_call_failure_for(event.response.get());
    if (!failure.report) return;
    const std::string details = sal_failure_details(event.response.get()).value_or("");
    op->terminated = true;
    sal.callbacks.call_failure(op.get(), failure.error, failure.reason, details, failure.code);
}

void sal_in_call_request_failed(Sal& sal, const ua::Event& event) {
    if (is_invite(event.request.get())) update_failed(sal, event);
    if (is_notify(event.request.get())) notify_failed(sal, event);
}

bool process_call_event(Sal& sal, ua::EventPtr& event) {
    switch (event->type) {
        case ua::EventCallInvite:
            new_call(sal, *event);
            break;
        case ua::EventCallReinvite:
            reinvite(sal, *event);
            break;
        case ua::EventCallNoAnswer:
        case ua::EventCallTimeout:
            core_message("CALL_TIMEOUT or NOANSWER\n");
            sal_call_failure(sal, *event);
            break;
        case ua::EventCallProceeding:
            core_message("CALL_PROCEEDING");
            call_proceeding(sal, *event);
            break;
        case ua::EventCallRinging:
            ringing(sal, *event);
            break;
        case ua::EventCallAnswered:
            answered(sal, *event);
            break;
        case ua::EventCallRedirected: {
            core_message("CALL_REDIRECTED");
            ua::StackLock lock(sal.stack());
            sal.stack().defaultAction(*event);
            break;
        }
        case ua::EventCallRequestFailure:
        case ua::EventCallServerFailure:
        case ua::EventCallGlobalFailure:
            return call_failed(sal, event);
        case ua::EventCallAck:
            ack_received(sal, *event);
            break;
        case ua::EventCallCancelled:
        case ua::EventCallClosed:
            closed(sal, *event);
            break;
        case ua::EventCallMessageNew:
            in_call_request(sal, *event);
            break;
        case ua::EventCallMessageAnswered:
            in_call_answer(sal, *event);
            break;
        case ua::EventCallMessageRedirected:
        case ua::EventCallMessageRequestFailure:
        case ua::EventCallMessageServerFailure:
        case ua::EventCallMessageGlobalFailure: {
            const int status = answer_status(*event);
            if (status == 401 || status == 407) return process_authentication(sal, event);
            sal_in_call_request_failed(sal, *event);
            break;
        }
        case ua::EventCallReleased:
            released(sal, *event);
            break;
        default:
            core_message("Unhandled exosip event ! %i", static_cast<int>(event->type));
            break;
    }
    return false;
}

}  // namespace sal_detail
