// Requests outside any call: OPTIONS pings and their answers, and the requests the server
// sends on its own (MESSAGE, OPTIONS, REFER, UPDATE, anything else).
#include <strings.h>
#include <sys/socket.h>

#include <cstring>

#include "voip/signalling/sal/CoreLog.h"
#include "voip/signalling/sal/SalInternal.h"
#include "voip/signalling/sal/SalReferTarget.h"

using namespace sal_detail;

namespace {

constexpr const char* kAllowedMethods =
    "INVITE, ACK, BYE, CANCEL, OPTIONS, MESSAGE, SUBSCRIBE, NOTIFY, INFO";

struct SalOutOfDialogFromDeleter {
    void operator()(osip_from_t* from) const { osip_from_free(from); }
};

// Host and port of a SIP address text (the proxy of a registration), port 5060 when it names
// none.
bool host_and_port_of(const std::string& text, std::string& host, int& port) {
    osip_from_t* parsed = nullptr;
    if (text.empty() || osip_from_init(&parsed) != OSIP_SUCCESS) return false;
    std::unique_ptr<osip_from_t, SalOutOfDialogFromDeleter> owned(parsed);
    if (osip_from_parse(parsed, text.c_str()) != OSIP_SUCCESS || parsed->url == nullptr ||
        parsed->url->host == nullptr) {
        return false;
    }
    host = parsed->url->host;
    port = parsed->url->port != nullptr && parsed->url->port[0] != '\0'
               ? osip_atoi(parsed->url->port)
               : 5060;
    return true;
}

// A REFER outside any call moves the user's call elsewhere: only the operator's server may
// send one. The datagram's real source is compared with the proxy of every registration;
// the Via text is the sender's own claim and proves nothing.
bool from_operator_server(Sal& sal, const ua::Event& event) {
    if (event.sourceHost.empty()) return false;
    // The server is at the address the stack sends to (a name's, looked up in the socket's
    // family); no name is looked up here.
    for (const SalOpPtr& op : sal.registers) {
        std::string host;
        int port = 0;
        std::string address;
        int addressPort = 0;
        if (!host_and_port_of(op->route, host, port) ||
            !sal.stack().knownAddressOf(host, port, address, addressPort))
            continue;
        if (address == event.sourceHost && addressPort == event.sourcePort) return true;
    }
    return false;
}

// The call's far end asked for a transfer that is not over: its final NOTIFY still waits to
// go, or the call core still works on it.
bool transfer_under_way(Sal& sal, SalOp& op) {
    if (!op.pending_sipfrag.empty()) return true;
    return sal.callbacks.transfer_under_way && sal.callbacks.transfer_under_way(&op);
}

void answer_options(Sal& sal, int tid) {
    ua::Engine& stack = sal.stack();
    ua::StackLock lock(stack);
    ua::MessagePtr answer;
    if (stack.buildAnswer(tid, 200, answer) != 0 || !answer) return;
    osip_message_set_header(answer.get(), "Allow", kAllowedMethods);
    osip_message_set_header(answer.get(), "Accept", "application/sdp");
    stack.sendAnswer(tid, 200, std::move(answer));
}

}  // namespace

namespace sal_detail {

void answer_request(Sal& sal, int tid, int status) {
    ua::Engine& stack = sal.stack();
    ua::StackLock lock(stack);
    stack.sendAnswer(tid, status, nullptr);
}

void answer_request_with_header(Sal& sal, int tid, int status, const char* name,
                                const char* value) {
    ua::Engine& stack = sal.stack();
    ua::StackLock lock(stack);
    ua::MessagePtr answer;
    if (stack.buildAnswer(tid, status, answer) != 0 || !answer) return;
    osip_message_set_header(answer.get(), name, value);
    stack.sendAnswer(tid, status, std::move(answer));
}

void answer_request_allowing(Sal& sal, int tid, int status, const char* allow) {
    answer_request_with_header(sal, tid, status, "Allow", allow);
}

void answer_options_request(Sal& sal, int tid) { answer_options(sal, tid); }

void other_request_reply(Sal& sal, const ua::Event& event) {
    if (!event.response) {
        core_warning("There is no call-id in this response !");
        return;
    }
    const SalOpPtr op = find_op(sal, event);
    if (!op) {
        core_warning("other_request_reply(): Receiving response to unknown request.");
        return;
    }
    update_contact_from_response(*op, event.response.get());
    if (event.request && event.request->sip_method != nullptr &&
        strcmp(event.request->sip_method, "OPTIONS") == 0) {
        sal.callbacks.ping_reply(op.get());
    }
}

void process_refer(Sal& sal, SalOp* op, const ua::Event& event) {
    core_message("Receiving REFER request !");
    const osip_message_t* request = event.request.get();
    const std::vector<std::string> referTos = header_values(request, "refer-to", "r");
    if (referTos.size() != 1) {
        // A 202 would promise a transfer that cannot happen, or one of two (RFC 3515 2.4.1).
        core_warning("A REFER with %zu Refer-To headers refused.", referTos.size());
        answer_request(sal, event.tid, 400);
        return;
    }
    const std::string& referTo = referTos.front();
    const SalReferTarget referTarget = SalReferTarget::read(referTo);
    if (referTarget.kind() == SalReferTarget::Kind::Malformed) {
        core_warning("Refer-To %s does not parse", referTo.c_str());
        answer_request(sal, event.tid, 400);
        return;
    }
    if (referTarget.kind() == SalReferTarget::Kind::UnsupportedScheme) {
        // A 202 would promise a call that cannot be placed, and calling it as something
        // else would reach someone not asked for (RFC 3515 2.4.2: a URI we cannot reach is
        // not accepted); the answer names why.
        core_warning("Refer-To %s names a %s: URI, which cannot be called from here.",
                     referTo.c_str(), referTarget.scheme().c_str());
        answer_request(sal, event.tid, 416);
        return;
    }
    if (op != nullptr && transfer_under_way(sal, *op)) {
        // One transfer at a time in a call: the first one goes on untouched, and its far end
        // may ask again once it has heard how the first ended.
        core_warning("REFER while a transfer is under way in this call: refused.");
        answer_request(sal, event.tid, 491);
        return;
    }
    if (op != nullptr) {
        // This REFER's alone: an earlier transfer's headers do not go with its new call.
        if (!referTarget.replaces().empty()) core_message("Found replaces in Refer-To");
        op->replaces = referTarget.replaces();
        op->referred_by = referTarget.referredBy();
    }
    const std::string& target = referTarget.callee();
    if (op == nullptr) {
        // Outside a call no NOTIFY can tell the outcome: the 202 goes only when the REFER
        // is acted on, and the refusal names what is taken here.
        if (sal.callbacks.refer_received && sal.callbacks.refer_received(&sal, nullptr, target)) {
            answer_request(sal, event.tid, 202);
        } else {
            core_warning("REFER outside a call refused: nothing here acts on it.");
            answer_request_allowing(sal, event.tid, 405, kAllowedMethods);
        }
        return;
    }
    answer_request(sal, event.tid, 202);
    op->refer_subscribed = true;
    ++op->refers_accepted;
    op->refer_unsubscribed = false;
    op->refer_id = request->cseq != nullptr && request->cseq->number != nullptr
                       ? std::string(request->cseq->number)
                       : std::string();
    op->refer_sipfrag.clear();
    if (sal.callbacks.refer_received) sal.callbacks.refer_received(&sal, op, target);
}

void process_out_of_dialog_request(Sal& sal, const ua::Event& event) {
    core_message("in other_request");
    const osip_message_t* request = event.request.get();
    if (request == nullptr || request->sip_method == nullptr) return;
    const std::string method = request->sip_method;
    if (method == "MESSAGE") {
        const auto body = body_text(request);
        if (body) {
            sal.callbacks.text_received(&sal, from_text(request), *body);
        } else {
            core_error("Could not get text message from SIP body");
        }
        answer_request(sal, event.tid, 200);
    } else if (method == "OPTIONS") {
        answer_options(sal, event.tid);
    } else if (method.rfind("REFER", 0) == 0) {
        if (!from_operator_server(sal, event)) {
            core_warning("Ignored REFER not coming from the operator's server (%s:%i).",
                         event.sourceHost.c_str(), event.sourcePort);
            return;
        }
        process_refer(sal, nullptr, event);
    } else if (method.rfind("UPDATE", 0) == 0) {
        core_message("Processing incoming UPDATE");
        // An UPDATE lives only inside a dialog (RFC 3311): here it matched none, so nothing
        // was updated.
        answer_request(sal, event.tid, 481);
    } else {
        core_message("Unsupported request received:\n%s", ua::message_to_text(request).c_str());
        answer_request(sal, event.tid, 501);
    }
}

}  // namespace sal_detail

int sal_ping(SalOp* op, const std::string& from, const std::string& to) {
    Sal* sal = op->root;
    if (sal == nullptr) return -1;
    op->from = from;
    op->to = to;
    fix_route(*op);
    ua::Engine& stack = sal->stack();
    ua::StackLock lock(stack);
    ua::MessagePtr options;
    if (stack.buildOptions(options, to, from, op->route) != 0 || !options) return -1;
    if (sal->session_expires != 0) {
        osip_message_set_header(options.get(), "Session-expires", "200");
        osip_message_set_supported(options.get(), "timer");
    }
    op->call_id = call_id_text(options.get());
    op->request_method = "OPTIONS";
    append_once(sal->other_transactions, op);
    return stack.sendRequest(std::move(options)) >= 0 ? 0 : -1;
}
