/*
 * Keeps the stack's calls as Call records keyed by cid, and drives each through its INVITE,
 * CANCEL, ACK, BYE and re-INVITE exchanges, started and answered through StackCore. Results of our
 * transactions come in through onInviteAnswer, onRequestAnswer and the failure and ended
 * callbacks, matched to a call by the TransactionOwner's cid. Requests from the far end come in
 * through onInvite, onCancel, onAck and onInDialogRequest, matched by dialog. Each step raises
 * events for the layer above. A call is erased only in maybeRelease, once it is over, has no live
 * transaction and no 2xx awaiting its ACK; runTimers, given the current time, resends
 * unacknowledged 2xx answers and sends re-INVITEs held back after a 491.
 */
#include "voip/signalling/ua/Calls.h"

#include <strings.h>

#include <cstdint>
#include <cstring>

#include <algorithm>

#include "voip/signalling/ua/AddressText.h"
#include "voip/signalling/ua/OwnedEntries.h"
#include "voip/signalling/ua/Registrations.h"
#include "voip/signalling/ua/ReinviteGlare.h"

namespace ua {

namespace {

// Bound on remembered hung-up strays: past 64 the oldest is forgotten, and a later copy of its 2xx
// would get a fresh ACK and BYE again.
constexpr std::size_t kStrayMemory = 64;
// Reason phrase given to the 101 answers that open the callee's dialog.
constexpr const char* kDialogEstablishment = "Dialog Establishment";
// RFC 3261 14.2: the Retry-After of a 500 to an overlapping re-INVITE, drawn up to this.
constexpr std::uint32_t kOverlapRetryAfterS = 10;

// Copies the branch so it can be compared as text; a message without a Via or branch gives empty
// text, so two such messages compare equal.
std::string top_branch(const osip_message_t* message) {
    const char* branch = top_via_branch(message);
    return branch != nullptr ? branch : "";
}

// Any Authorization or Proxy-Authorization header counts; the request must not be null.
bool carries_credentials(const osip_message_t* request) {
    return osip_list_size(&request->authorizations) > 0 ||
           osip_list_size(&request->proxy_authorizations) > 0;
}

// Maps a status to an event by its class, with separate events for requests inside a call.
// Example: 486 with insideCall false passes the 1xx, 2xx and 3xx tests and stops at status < 500,
// giving EventCallRequestFailure; 603 reaches the last line, giving EventCallGlobalFailure.
EventType answer_event(int status, bool insideCall) {
    if (status < 200) return insideCall ? EventCallMessageProceeding : EventCallProceeding;
    if (status < 300) return insideCall ? EventCallMessageAnswered : EventCallAnswered;
    if (status < 400) return insideCall ? EventCallMessageRedirected : EventCallRedirected;
    if (status < 500) return insideCall ? EventCallMessageRequestFailure : EventCallRequestFailure;
    if (status < 600) return insideCall ? EventCallMessageServerFailure : EventCallServerFailure;
    return insideCall ? EventCallMessageGlobalFailure : EventCallGlobalFailure;
}

}  // namespace

// State of one call. It can be ended long before its record goes: maybeRelease erases it only once
// over is set, liveTids is empty and pending2xx is null.
struct Calls::Call {
    int cid = -1;
    bool outgoing = true;
    MessagePtr invite;     // the initial INVITE as last sent or as received
    int inviteTid = -1;    // its transaction
    std::string identity;  // our address: From of an outgoing call, To of an incoming one
    std::unique_ptr<Dialog> dialog;
    // Transactions of this call that have not yet ended; the call cannot be released until this
    // set is empty.
    std::set<int> liveTids;
    bool provisional = false;   // a 1xx came for our INVITE
    bool finalAnswer = false;   // the initial INVITE has its final answer
    bool cancelWanted = false;  // ended before any 1xx: CANCEL as soon as one comes
    bool terminated = false;    // ended by this side
    bool over = false;          // only ending transactions are left
    // Incoming side.
    std::string localTag;
    // Where the initial INVITE came from, copied from its transaction owner. localOf prefers it
    // for an incoming call, and sendAnswer falls back to it once the transaction owner is gone.
    std::string sourceHost;
    int sourcePort = 0;
    int serverInviteTid = -1;  // INVITE or re-INVITE waiting for our final answer
    MessagePtr pending2xx;     // our 2xx to an INVITE until its ACK
    MessagePtr last2xx;        // our last 2xx to an INVITE, kept for that INVITE's copies
    std::string pendingHost;
    int pendingPort = 0;
    // Resend schedule of pending2xx: the first resend comes after T1, each interval then doubles
    // up to 8*T1, and the 2xx is given up 64*T1 after it went.
    StackCore::Clock::time_point nextResend{};
    StackCore::Clock::time_point giveUpAt{};
    std::chrono::milliseconds resendInterval{0};
    int byeTid = -1;  // our BYE until its final answer
    // Our BYE was challenged and has not gone again with credentials: the far end may keep
    // the call up until its own time-out unless it does before the call is released.
    bool byeAwaitsCredentials = false;
    // Outgoing side: the INVITE whose 2xx wants an ACK, and the ACK sent for it.
    int answeredInviteCseq = -1;
    // Sent again for each copy of the 2xx it acknowledged, and kept in strayHungUp_ when the call
    // is released.
    MessagePtr lastAck;
    // Our re-INVITE until its final answer; one that met a 491, kept until it goes again.
    int reinviteTid = -1;
    // A copy of the re-INVITE that met a 491. At glareRetryAt its offer is carried into a fresh
    // re-INVITE; glareRetries counts the tries against kReinviteGlareRetries.
    MessagePtr glareRetry;
    StackCore::Clock::time_point glareRetryAt{};
    int glareRetries = 0;
    // Its 2xx as an answered call, while the far end's name is looked up.
    EventPtr answerAwaitingPeer;
};

Calls::Calls(StackCore& core) : core_(core) {}
Calls::~Calls() = default;

// Drops every call and every remembered stray without raising any event for them.
void Calls::clear() {
    calls_.clear();
    strayHungUp_.clear();
}

// False for an unknown cid, or for an outgoing call that has no dialog yet (before a provisional
// above 100 or a 2xx). ending covers both our hang-up and any other end.
bool Calls::dialogIds(int cid, CallDialogIds& out) const {
    const auto found = calls_.find(cid);
    if (found == calls_.end() || !found->second->dialog) return false;
    const Call& call = *found->second;
    out.callId = call.dialog->callId();
    out.localTag = call.dialog->localTag();
    out.remoteTag = call.dialog->remoteTag();
    out.confirmed = call.dialog->confirmed();
    out.outgoing = call.outgoing;
    out.ending = call.terminated || call.over;
    return true;
}

// Read from the initial INVITE, so it is known even before a dialog exists; empty for an unknown
// cid.
std::string Calls::callIdOf(int cid) const {
    const auto found = calls_.find(cid);
    if (found == calls_.end()) return {};
    return call_id_of(found->second->invite.get());
}

// A linear search over all calls; ended calls still waiting for release count as held.
bool Calls::holds(const std::string& callId) const {
    return std::any_of(calls_.begin(), calls_.end(), [&callId](const auto& entry) {
        return call_id_of(entry.second->invite.get()) == callId;
    });
}

// Only an ending call (terminated or over) gives its transactions; a live call with that Call-ID
// gives an empty list, the same as an unknown Call-ID.
std::vector<int> Calls::endingTransactionsOf(const std::string& callId) const {
    for (const auto& [cid, call] : calls_) {
        if ((call->terminated || call->over) && call_id_of(call->invite.get()) == callId)
            return {call->liveTids.begin(), call->liveTids.end()};
    }
    return {};
}

// Live means a dialog exists and neither side has ended the call.
bool Calls::live(const Call& call) { return call.dialog && !call.terminated && !call.over; }

// Our BYE is still in flight: its tid is recorded and its transaction has not ended. byeTid is
// reset on the BYE's final answer, so a challenged BYE no longer counts.
bool Calls::byeUnanswered(const Call& call) {
    return call.dialog && call.byeTid >= 0 && call.liveTids.count(call.byeTid) > 0;
}

// A BYE from the far end for a call whose own BYE is still unanswered, so both sides hung up at
// once.
bool Calls::crossingBye(const Call& call, const osip_message_t* message) {
    return MSG_IS_REQUEST(message) && is_method(message, "BYE") && byeUnanswered(call) &&
           call.dialog->matchesRequest(message);
}

// With lookUpNow false the peer is learned, but no name lookup starts even when the next hop needs
// one.
void Calls::learnPeer(Call& call, bool lookUpNow) {
    if (!call.dialog) return;
    call.dialog->learnPeer(core_.addressFamily());
    if (lookUpNow && call.dialog->peerAwaitsLookUp()) core_.lookUpName(call.dialog->nextHopHost());
}

// Every dialog takes the resolved address. An answer held back by handOnAnswer is raised only if
// its call is still live and its peer no longer waits for a lookup.
void Calls::takeLookedUp(const std::string& host, const SocketAddress& address) {
    for (auto& [cid, call] : calls_) {
        if (!call->dialog) continue;
        call->dialog->takeLookedUp(host, address);
        if (call->answerAwaitingPeer && live(*call) && !call->dialog->peerAwaitsLookUp())
            core_.raise(std::move(call->answerAwaitingPeer));
    }
}

// Failed calls are collected first because failUnreachable can erase a call through maybeRelease,
// which would break the loop over calls_.
void Calls::lookUpFailed(const std::string& host) {
    std::vector<int> failed;
    for (auto& [cid, call] : calls_) {
        if (call->answerAwaitingPeer && live(*call) && call->dialog->peerAwaitsLookUp() &&
            call->dialog->nextHopHost() == host) {
            failed.push_back(cid);
        }
    }
    for (const int cid : failed) failUnreachable(*find(cid));
}

// Ends an answered call whose next hop could not be resolved. The held 2xx event is dropped, and a
// 408 built against the initial INVITE, with the host named in its reason phrase, is raised as a
// request failure instead. If the 408 cannot be built, the event is still raised, without an
// answer. The call is released at once if nothing else holds it.
void Calls::failUnreachable(Call& call) {
    const std::string host = call.dialog->nextHopHost();
    core_.tracer().tracef(TraceWarning, "Far end's host %s not found: call %i given up\n",
                          host.c_str(), call.cid);
    call.answerAwaitingPeer.reset();
    call.over = true;
    MessagePtr answer;
    if (core_.factory().buildDefaultAnswer(call.invite.get(), 408, call.dialog->remoteTag(),
                                           answer) == 0) {
        osip_free(answer->reason_phrase);
        answer->reason_phrase = osip_strdup(("Far end's host " + host + " not found").c_str());
    }
    core_.raise(event(EventCallRequestFailure, -1, call, answer.get()));
    maybeRelease(call.cid);
}

// Collects next-hop hosts still waiting for a lookup, both for live calls and for ended calls
// whose BYE is still unanswered.
void Calls::hostsAwaitingLookUp(std::set<std::string>& out) const {
    for (const auto& [cid, call] : calls_) {
        if ((live(*call) || byeUnanswered(*call)) && call->dialog->peerAwaitsLookUp())
            out.insert(call->dialog->nextHopHost());
    }
}

// A message with this Call-ID may go unless its call has ended with no BYE of ours in flight. A
// call with no dialog yet, or an unknown Call-ID, allows it; only the first call with that Call-ID
// decides.
bool Calls::maySend(const std::string& callId) const {
    for (const auto& [cid, call] : calls_) {
        if (call_id_of(call->invite.get()) != callId) continue;
        return !call->dialog || live(*call) || byeUnanswered(*call);
    }
    return true;
}

// Stops at the first dialog that knows the host, and that dialog fills out.
bool Calls::knownAddressOf(const std::string& host, SocketAddress& out) const {
    return std::any_of(calls_.begin(), calls_.end(), [&](const auto& entry) {
        return entry.second->dialog && entry.second->dialog->knownAddressOf(host, out);
    });
}

// Records the address the far end sent its request from, taken from the transaction owner; it does
// nothing without a dialog or an owner.
void Calls::learnRequestSource(Call& call, int tid) {
    const TransactionOwner* owner = core_.owner(tid);
    if (call.dialog && owner != nullptr) call.dialog->noteRequestSource(owner->source);
}

// True when a call that is live, or whose BYE is unanswered, has its far end at that address.
bool Calls::livePeerAt(const SocketAddress& from) const {
    return std::any_of(calls_.begin(), calls_.end(), [&from](const auto& entry) {
        const Call& call = *entry.second;
        return (live(call) || byeUnanswered(call)) && call.dialog->farEndAt(from);
    });
}

// Only calls whose far end is at that address are considered. A crossing BYE counts even for a
// call we are ending; any other request must match a live call's dialog. Of answers, only a resent
// 2xx to an INVITE that matches a live dialog counts.
bool Calls::livePeerMessage(const osip_message_t* message, const SocketAddress& from) const {
    const bool resent2xx = MSG_IS_RESPONSE(message) && message->status_code >= 200 &&
                           message->status_code < 300 &&
                           strcasecmp(cseq_method(message).c_str(), "INVITE") == 0;
    for (const auto& [cid, call] : calls_) {
        if (!call->dialog || !call->dialog->farEndAt(from)) continue;
        if (crossingBye(*call, message)) return true;
        if (!live(*call)) continue;
        if (MSG_IS_REQUEST(message) ? call->dialog->matchesRequest(message)
                                    : resent2xx && call->dialog->matchesAnswer(message)) {
            return true;
        }
    }
    return false;
}

// Looser than livePeerMessage: only the Call-ID and the sender's address are compared, not tags or
// sequence numbers.
bool Calls::livePeerCallId(const osip_message_t* request, const SocketAddress& from) const {
    const std::string callId = call_id_of(request);
    return std::any_of(calls_.begin(), calls_.end(), [&](const auto& entry) {
        const Call& call = *entry.second;
        return live(call) && call.dialog->farEndAt(from) && call.dialog->callId() == callId;
    });
}

Calls::Call* Calls::find(int cid) { return find_owned(calls_, cid); }

Calls::Call* Calls::findByDid(int did) { return find_owned_by_dialog(calls_, did); }

Calls::Call* Calls::findByServerTid(int tid) {
    return find_owned_if(calls_, [tid](const Call& call) { return call.serverInviteTid == tid; });
}

Calls::Call* Calls::findByRequest(const osip_message_t* request) {
    return find_owned_if(calls_, [request](const Call& call) {
        return call.dialog && call.dialog->matchesRequest(request);
    });
}

// Every call event carries the cid and the dialog id, or -1 without a dialog. When the core's
// event has no request, a copy of the initial INVITE is attached.
EventPtr Calls::event(EventType type, int tid, const Call& call, const osip_message_t* response) {
    EventPtr made = core_.makeEvent(type, tid, response);
    made->cid = call.cid;
    made->did = call.dialog ? call.dialog->id() : -1;
    if (!made->request) made->request = clone_message(call.invite.get());
    return made;
}

// Picks the host that selects our local address: the dialog's next hop, else the INVITE's
// Request-URI host. For an incoming call, the address its INVITE came from overrides both.
LocalEndpoint Calls::localOf(const Call& call) const {
    std::string host = call.dialog ? call.dialog->nextHopHost() : "";
    if (host.empty() && call.invite && call.invite->req_uri != nullptr &&
        call.invite->req_uri->host != nullptr) {
        host = call.invite->req_uri->host;
    }
    if (!call.outgoing && !call.sourceHost.empty()) host = call.sourceHost;
    return core_.localEndpoint(host);
}

// Example: user 201 with a local endpoint of host h and port 5060 gives <sip:201@h:5060>; without
// a user the "201@" part is left out.
std::string Calls::contactOf(const Call& call) const {
    const LocalEndpoint local = localOf(call);
    const std::string user = uri_user_of(call.identity);
    return "<sip:" + (user.empty() ? std::string() : user + "@") + host_for_uri(local.host) + ":" +
           std::to_string(local.port) + ">";
}

// Marks a transaction as the call's: it joins liveTids, and its owner gets the call's cid, dialog
// id and re-INVITE flag. For an incoming call the owner also gets our local tag, so later answers
// in it carry that tag. A negative tid is ignored.
void Calls::track(Call& call, int tid, bool reinvite) {
    if (tid < 0) return;
    call.liveTids.insert(tid);
    if (TransactionOwner* owner = core_.owner(tid)) {
        owner->cid = call.cid;
        owner->did = call.dialog ? call.dialog->id() : -1;
        owner->reinvite = reinvite;
        if (!call.localTag.empty()) owner->localTag = call.localTag;
    }
}

bool Calls::answerCopyOfAnsweredInvite(const Call& call, int tid, const osip_message_t* request) {
    // RFC 3261 13.3.1.4, RFC 6026 7.1: the INVITE sent again (our 2xx lost, or its Timer A
    // while the 2xx travels) is answered by the same 2xx; it is not a new request of the
    // dialog, so neither its CSeq nor its Contact is taken.
    const osip_message_t* answered = call.last2xx.get();
    // A copy is recognised only by the same CSeq number and the same top Via branch as the INVITE
    // last answered with a 2xx.
    if (answered == nullptr || cseq_number(answered) != cseq_number(request) ||
        top_branch(answered) != top_branch(request)) {
        return false;
    }
    core_.answerInTransaction(tid, clone_message(answered));
    return true;
}

// Builds a 500 with our local tag and a Retry-After between 0 and 10 seconds, taken as the random
// value modulo 11 (e.g. 25 gives 3). If the answer cannot be built, nothing is sent.
void Calls::refuseOverlappingInvite(int tid, const osip_message_t* request) {
    const TransactionOwner* owner = core_.owner(tid);
    MessagePtr answer;
    if (core_.factory().buildDefaultAnswer(request, 500, owner != nullptr ? owner->localTag : "",
                                           answer) != 0) {
        return;
    }
    const std::string wait = std::to_string(core_.random().next32() % (kOverlapRetryAfterS + 1));
    osip_message_set_header(answer.get(), "Retry-After", wait.c_str());
    core_.answerInTransaction(tid, std::move(answer));
}

// runTimers uses this to hold a 491 retry back while the far end's re-INVITE waits for our final
// answer or our 2xx waits for its ACK.
bool Calls::inviteTransactionOpen(const Call& call) {
    // Ours cannot be in progress here: a newer offer of ours drops the one that met a 491.
    return call.serverInviteTid >= 0 || call.pending2xx != nullptr;
}

// Sends a plain answer with that status, carrying our local tag from the owner when there is one;
// if the answer cannot be built, nothing is sent.
void Calls::answerRequest(int tid, const osip_message_t* request, int status) {
    const TransactionOwner* owner = core_.owner(tid);
    MessagePtr answer;
    if (core_.factory().buildDefaultAnswer(request, status, owner != nullptr ? owner->localTag : "",
                                           answer) == 0) {
        core_.answerInTransaction(tid, std::move(answer));
    }
}

// --- Outgoing calls ------------------------------------------------------------------------

int Calls::buildInitialInvite(MessagePtr& out, const std::string& to, const std::string& from,
                              const std::string& route, const std::string& subject) {
    // out is cleared first, so it stays empty on any -1. A subject that is not header-safe is
    // refused before anything is built. The local address is chosen for the route's host when
    // there is a route, else for the target's host.
    out.reset();
    if (!MessageFactory::text_is_header_safe(subject)) return -1;
    const std::string host = uri_host_of(route.empty() ? to : route);
    const LocalEndpoint local = core_.localEndpoint(host);
    MessagePtr invite;
    if (core_.factory().buildOutOfDialogRequest(invite, "INVITE", "", to, from, route, local) !=
        0) {
        return -1;
    }
    const std::string contact = core_.contactFor(from, host);
    if (osip_message_set_contact(invite.get(), contact.c_str()) != OSIP_SUCCESS) return -1;
    if (!subject.empty()) osip_message_set_header(invite.get(), "Subject", subject.c_str());
    out = std::move(invite);
    return 0;
}

// Starts an INVITE transaction for the call, whether it is a first attempt, a retry with
// credentials or a redirect. A copy is kept as call.invite because the message is moved into the
// transaction. The answer flags, over included, are reset for the new attempt.
int Calls::startInvite(Call& call, MessagePtr invite) {
    call.invite = clone_message(invite.get());
    TransactionOwner owner;
    owner.kind = TransactionOwner::Kind::Invite;
    owner.cid = call.cid;
    owner.did = call.dialog ? call.dialog->id() : -1;
    const int tid = core_.startTransaction(std::move(invite), owner);
    if (tid < 0) return -1;
    call.inviteTid = tid;
    call.liveTids.insert(tid);
    call.provisional = false;
    call.finalAnswer = false;
    call.over = false;
    return tid;
}

// The call is stored before its transaction starts, because startInvite needs its cid; if the
// start fails it is erased again and -1 returned. Each new call takes the next value of nextCid_.
int Calls::sendInitialInvite(MessagePtr invite) {
    if (!invite || !is_method(invite.get(), "INVITE") || invite->from == nullptr) return -1;
    auto call = std::make_unique<Call>();
    call->cid = nextCid_++;
    call->outgoing = true;
    char* from = nullptr;
    if (osip_from_to_str(invite->from, &from) == OSIP_SUCCESS && from != nullptr) {
        call->identity = from;
        osip_free(from);
    }
    Call& stored = *call;
    calls_[stored.cid] = std::move(call);
    if (startInvite(stored, std::move(invite)) < 0) {
        calls_.erase(stored.cid);
        return -1;
    }
    return stored.cid;
}

// The CANCEL copies the INVITE's Request-URI, From, To, Call-ID, CSeq number and top Via, so it
// matches that INVITE's transaction, and it carries the INVITE's Route set. If any required copy
// fails, nothing is sent.
void Calls::sendCancel(Call& call) {
    const osip_message_t* invite = call.invite.get();
    if (invite == nullptr) return;
    osip_message_t* raw = nullptr;
    if (osip_message_init(&raw) != OSIP_SUCCESS) return;
    MessagePtr cancel(raw);
    osip_message_set_method(raw, osip_strdup("CANCEL"));
    osip_message_set_version(raw, osip_strdup("SIP/2.0"));
    osip_uri_t* uri = nullptr;
    if (osip_uri_clone(invite->req_uri, &uri) != OSIP_SUCCESS) return;
    osip_message_set_uri(raw, uri);
    if (osip_from_clone(invite->from, &raw->from) != OSIP_SUCCESS ||
        osip_to_clone(invite->to, &raw->to) != OSIP_SUCCESS ||
        osip_call_id_clone(invite->call_id, &raw->call_id) != OSIP_SUCCESS) {
        return;
    }
    const std::string cseq = std::to_string(cseq_number(invite)) + " CANCEL";
    osip_message_set_cseq(raw, cseq.c_str());
    auto* via = static_cast<osip_via_t*>(osip_list_get(&invite->vias, 0));
    osip_via_t* viaCopy = nullptr;
    if (via == nullptr || osip_via_clone(via, &viaCopy) != OSIP_SUCCESS) return;
    osip_list_add(&raw->vias, viaCopy, -1);
    for (int i = 0; i < osip_list_size(&invite->routes); ++i) {
        osip_route_t* copy = nullptr;
        if (osip_route_clone(static_cast<osip_route_t*>(osip_list_get(&invite->routes, i)),
                             &copy) == OSIP_SUCCESS) {
            osip_list_add(&raw->routes, copy, -1);
        }
    }
    osip_message_set_max_forwards(raw, "70");
    TransactionOwner owner;
    owner.kind = TransactionOwner::Kind::Cancel;
    owner.cid = call.cid;
    const int tid = core_.startTransaction(std::move(cancel), owner);
    if (tid >= 0) call.liveTids.insert(tid);
}

// Starts a BYE built from the dialog, with addEmodel applied. The call is marked over, and any 2xx
// awaiting its ACK is dropped so it is no longer resent.
int Calls::sendBye(Call& call) {
    if (!call.dialog) return -1;
    MessagePtr bye = call.dialog->buildRequest("BYE", core_.factory(), localOf(call), "");
    if (!bye) return -1;
    core_.factory().addEmodel(bye.get());
    TransactionOwner owner;
    owner.kind = TransactionOwner::Kind::InDialog;
    owner.cid = call.cid;
    owner.did = call.dialog->id();
    const int tid = core_.startTransaction(std::move(bye), owner);
    if (tid < 0) return -1;
    call.liveTids.insert(tid);
    call.byeTid = tid;
    call.pending2xx.reset();
    call.over = true;
    return 0;
}

// The ACK goes before the BYE, so the 2xx is acknowledged before the call is torn down.
void Calls::acknowledgeAndHangUp(Call& call, const osip_message_t* answer) {
    sendAck(call, cseq_number(answer));
    sendBye(call);
}

// Sent outside any transaction and kept as lastAck, so each later copy of that 2xx gets the same
// ACK. The call must have a dialog.
void Calls::sendAck(Call& call, int cseq) {
    MessagePtr ack = call.dialog->buildRequest("ACK", core_.factory(), localOf(call), "", cseq);
    if (ack) {
        core_.sendStateless(ack.get(), "", 0);
        call.lastAck = std::move(ack);
    }
}

// While the far end's next hop still waits for a name lookup, the answered event is parked in
// answerAwaitingPeer. takeLookedUp raises it later, or lookUpFailed turns it into a 408 failure.
void Calls::handOnAnswer(Call& call, EventPtr answered) {
    if (call.dialog->peerAwaitsLookUp()) {
        core_.tracer().tracef(TraceInfo1, "Call %i answered: its far end's name is looked up\n",
                              call.cid);
        call.answerAwaitingPeer = std::move(answered);
        return;
    }
    core_.raise(std::move(answered));
}

// Keyed by Call-ID, "/", To tag; at most kStrayMemory entries are kept, and the oldest is dropped
// first.
void Calls::rememberHungUp(const std::string& key, const osip_message_t* ack) {
    strayHungUp_.push_back({key, clone_message(ack)});
    if (strayHungUp_.size() > kStrayMemory) strayHungUp_.pop_front();
}

// Answers a 2xx that matches no call. A key seen before with the same CSeq gets its remembered ACK
// again. A new key gets an ACK and a BYE built from a throwaway dialog made from the answer, and
// is remembered. A seen key with another CSeq gets a fresh ACK only, with no second BYE.
void Calls::hangUpStray(const osip_message_t* answer) {
    const std::string key = call_id_of(answer) + "/" + to_tag(answer);
    const auto seen = std::find_if(strayHungUp_.begin(), strayHungUp_.end(),
                                   [&key](const HungUp& earlier) { return earlier.key == key; });
    if (seen != strayHungUp_.end() && seen->ack &&
        cseq_number(seen->ack.get()) == cseq_number(answer)) {
        core_.sendStateless(seen->ack.get(), "", 0);
        return;
    }
    std::unique_ptr<Dialog> dialog = Dialog::asCaller(-1, answer);
    if (!dialog) return;
    const LocalEndpoint local = core_.localEndpoint(dialog->nextHopHost());
    MessagePtr ack = dialog->buildRequest("ACK", core_.factory(), local, "", cseq_number(answer));
    if (ack) core_.sendStateless(ack.get(), "", 0);
    if (seen != strayHungUp_.end()) return;
    rememberHungUp(key, ack.get());
    MessagePtr bye = dialog->buildRequest("BYE", core_.factory(), local, "");
    if (!bye) return;
    core_.factory().addEmodel(bye.get());
    core_.tracer().trace(TraceWarning, "2xx for a call that is over: ACK and BYE\n");
    TransactionOwner owner;
    owner.kind = TransactionOwner::Kind::StrayBye;
    core_.startTransaction(std::move(bye), owner);
}

// A 2xx for a call that is gone is hung up as a stray; other answers for a gone call are ignored.
void Calls::onInviteAnswer(int tid, const TransactionOwner& owner, const osip_message_t* answer) {
    Call* call = find(owner.cid);
    if (call == nullptr) {
        if (answer->status_code >= 200 && answer->status_code < 300) hangUpStray(answer);
        return;
    }
    const int status = answer->status_code;
    // Answers to a re-INVITE: a final answer frees the re-INVITE slot, and a 491 may be held for a
    // retry instead of being reported. A 2xx updates the remote target and records its CSeq so
    // buildAck can acknowledge it; it is acknowledged here only when the call has already ended.
    if (owner.reinvite) {
        if (status >= 200 && tid == call->reinviteTid) call->reinviteTid = -1;
        if (status == 491 && scheduleGlareRetry(*call, tid)) return;
        if (status >= 200 && status < 300) {
            call->dialog->updateRemoteTarget(answer);
            learnPeer(*call);
            call->answeredInviteCseq = cseq_number(answer);
            if (call->terminated || call->over) {
                // Answered after the call ended (our BYE waited for this answer): acknowledged
                // all the same, before that BYE leaves; the layer above, told the call ended,
                // hears nothing of it.
                sendAck(*call, cseq_number(answer));
                return;
            }
        }
        const EventType type =
            status >= 200 && status < 300 ? EventCallAnswered : answer_event(status, true);
        core_.raise(event(type, tid, *call, answer));
        return;
    }
    // Provisional answer: the first one above 100 opens the dialog, since a 100 opens none. A
    // hang-up that waited for a 1xx sends its CANCEL now, and a call we ended raises no more
    // events.
    if (status < 200) {
        if (status > 100 && !call->dialog) {
            call->dialog = Dialog::asCaller(core_.nextDialogId(), answer);
            learnPeer(*call);
        }
        call->provisional = true;
        if (call->cancelWanted) {
            call->cancelWanted = false;
            sendCancel(*call);
        }
        if (!call->terminated) {
            core_.raise(
                event(status == 100 ? EventCallProceeding : EventCallRinging, tid, *call, answer));
        }
        return;
    }
    call->finalAnswer = true;
    if (status < 300) {
        if (call->dialog && !call->dialog->matchesAnswer(answer)) {
            if (call->dialog->confirmed()) {
                // Another branch answered as well: this call keeps its first dialog.
                hangUpStray(answer);
                return;
            }
            // The branch that rang is not the one that answered: the answer's dialog wins.
            call->dialog = Dialog::asCaller(call->dialog->id(), answer);
        }
        if (!call->dialog) call->dialog = Dialog::asCaller(core_.nextDialogId(), answer);
        if (!call->dialog) {
            // A 2xx without a To tag opens no dialog: nothing can follow it.
            core_.tracer().trace(TraceError, "2xx to INVITE without To tag: call given up\n");
            call->over = true;
            maybeRelease(call->cid);
            return;
        }
        // The 2xx confirms the dialog and gives the remote target; answeredInviteCseq lets
        // buildAck acknowledge it later.
        call->dialog->confirm();
        call->dialog->updateRemoteTarget(answer);
        learnPeer(*call);
        call->answeredInviteCseq = cseq_number(answer);
        if (call->terminated || call->over) {
            // Ended before its 2xx came, by our hang-up or by the far end's BYE in the early
            // dialog: the 2xx is acknowledged all the same, and the call nobody wants any
            // more is ended (RFC 3261 13.2.2.4). The layer above, told it ended, hears nothing.
            acknowledgeAndHangUp(*call, answer);
            return;
        }
        handOnAnswer(*call, event(EventCallAnswered, tid, *call, answer));
        return;
    }
    // 3xx to 6xx: the call is over and reported by class (e.g. 404 gives EventCallRequestFailure),
    // then released if nothing else holds it.
    call->over = true;
    core_.raise(event(answer_event(status, false), tid, *call, answer));
    maybeRelease(call->cid);
}

// The transaction ended without a final answer. For an initial INVITE the call ends with
// EventCallTimeout; for a re-INVITE only EventCallMessageRequestFailure is raised and the call
// goes on. timedOut is set either way, and maybeRelease acts only on a call that is already over.
void Calls::onInviteFailure(int tid, const TransactionOwner& owner) {
    Call* call = find(owner.cid);
    if (call == nullptr) return;
    if (tid == call->reinviteTid) call->reinviteTid = -1;
    EventPtr made = event(owner.reinvite ? EventCallMessageRequestFailure : EventCallTimeout, tid,
                          *call, nullptr);
    made->timedOut = true;
    if (!owner.reinvite) {
        call->finalAnswer = true;
        call->over = true;
    }
    core_.raise(std::move(made));
    maybeRelease(owner.cid);
}

// Only in-dialog requests are reported here. A final answer to our BYE clears byeTid;
// byeAwaitsCredentials is set when a 401 or 407 challenged a BYE sent without credentials.
void Calls::onRequestAnswer(int tid, const TransactionOwner& owner, const osip_message_t* answer) {
    if (owner.kind != TransactionOwner::Kind::InDialog) return;
    Call* call = find(owner.cid);
    if (call == nullptr) return;
    if (tid == call->byeTid && answer->status_code >= 200) {
        call->byeTid = -1;
        const osip_message_t* bye = core_.transactionRequest(tid);
        call->byeAwaitsCredentials = (answer->status_code == 401 || answer->status_code == 407) &&
                                     bye != nullptr && !carries_credentials(bye);
    }
    core_.raise(event(answer_event(answer->status_code, true), tid, *call, answer));
}

// The timed-out request is reported, but the call itself is not ended here.
void Calls::onRequestFailure(int tid, const TransactionOwner& owner) {
    if (owner.kind != TransactionOwner::Kind::InDialog) return;
    Call* call = find(owner.cid);
    if (call == nullptr) return;
    EventPtr made = event(EventCallMessageRequestFailure, tid, *call, nullptr);
    made->timedOut = true;
    core_.raise(std::move(made));
}

// --- Incoming calls ------------------------------------------------------------------------

void Calls::onInvite(int tid, const osip_message_t* request) {
    // A To tag marks a re-INVITE. Checks run in order: an unknown or over call gets 481; a copy of
    // the answered INVITE gets the same 2xx; a sequence the dialog refuses gets 500; our own
    // pending re-INVITE gives 491; the far end's earlier pending one gives 500 with Retry-After.
    if (!to_tag(request).empty()) {
        Call* call = findByRequest(request);
        if (call == nullptr || call->over) {
            answerRequest(tid, request, 481);
            return;
        }
        if (answerCopyOfAnsweredInvite(*call, tid, request)) return;
        if (!call->dialog->acceptRemoteSequence(request)) {
            answerRequest(tid, request, 500);
            return;
        }
        if (call->reinviteTid >= 0) {
            // Ours crossed it and waits for its answer (RFC 3261 14.2): the far end tries
            // again after its own wait.
            answerRequest(tid, request, 491);
            return;
        }
        if (call->serverInviteTid >= 0) {
            // Its earlier one still waits for our final answer (RFC 3261 14.2): that one
            // keeps its place, this one is to come again later.
            refuseOverlappingInvite(tid, request);
            return;
        }
        // Accepted: it becomes the call's open server INVITE, tracked as a re-INVITE, and updates
        // the remote target before EventCallReinvite is raised.
        call->serverInviteTid = tid;
        track(*call, tid, true);
        learnRequestSource(*call, tid);
        call->dialog->updateRemoteTarget(request);
        learnPeer(*call);
        core_.raise(event(EventCallReinvite, tid, *call, nullptr));
        return;
    }
    // An INVITE whose transaction is gone (after our 2xx) coming again: the 2xx answers it.
    for (auto& [cid, existing] : calls_) {
        if (existing->outgoing || !existing->invite) continue;
        // A copy has the same Call-ID, From tag and CSeq as an incoming call's initial INVITE. If
        // no kept 2xx matches it, it gets 500 rather than opening a second call.
        if (call_id_of(existing->invite.get()) == call_id_of(request) &&
            from_tag(existing->invite.get()) == from_tag(request) &&
            cseq_number(existing->invite.get()) == cseq_number(request)) {
            if (!answerCopyOfAnsweredInvite(*existing, tid, request))
                answerRequest(tid, request, 500);
            return;
        }
    }
    // A new incoming call. Its local tag is made now, so every answer of the call carries the same
    // one.
    auto call = std::make_unique<Call>();
    call->cid = nextCid_++;
    call->outgoing = false;
    call->invite = clone_message(request);
    call->inviteTid = tid;
    call->serverInviteTid = tid;
    call->localTag = core_.factory().newTag();
    char* to = nullptr;
    if (request->to != nullptr && osip_to_to_str(request->to, &to) == OSIP_SUCCESS &&
        to != nullptr) {
        call->identity = to;
        osip_free(to);
    }
    if (const TransactionOwner* owner = core_.owner(tid)) {
        call->sourceHost = owner->sourceHost;
        call->sourcePort = owner->sourcePort;
    }
    // The dialog is built from a 101 made here with our tag. If either the 101 or the dialog
    // cannot be built, the INVITE gets 400 and no call is stored.
    MessagePtr early;
    if (core_.factory().buildDefaultAnswer(request, 101, call->localTag, early) != 0) {
        answerRequest(tid, request, 400);
        return;
    }
    osip_free(early->reason_phrase);
    early->reason_phrase = osip_strdup(kDialogEstablishment);
    call->dialog = Dialog::asCallee(core_.nextDialogId(), request, early.get());
    if (!call->dialog) {
        answerRequest(tid, request, 400);
        return;
    }
    Call& stored = *call;
    calls_[stored.cid] = std::move(call);
    // Stored first, because the calls that follow use the stored call's dialog and cid; no name
    // lookup starts yet.
    learnPeer(stored, /*lookUpNow=*/false);
    learnRequestSource(stored, tid);
    track(stored, tid, false);
    // The 101 is sent only when send101_ is set, but EventCallInvite is raised either way.
    if (send101_) {
        osip_message_set_contact(early.get(), contactOf(stored).c_str());
        core_.answerInTransaction(tid, std::move(early));
    }
    core_.raise(event(EventCallInvite, tid, stored, nullptr));
}

// For a call's server INVITE, the answer carries our local tag; a 101 gets the
// dialog-establishment reason phrase, and 101 to 299 get our Contact. For another request of a
// call (owner kind Incoming, cid above 0) a plain answer is built. -1 when the transaction has no
// request.
int Calls::buildAnswer(int tid, int status, MessagePtr& out) {
    out.reset();
    Call* call = findByServerTid(tid);
    const osip_message_t* request = core_.transactionRequest(tid);
    if (request == nullptr) return -1;
    if (call == nullptr) {
        // Another request inside a call (INFO, NOTIFY, REFER...): a plain answer.
        const TransactionOwner* owner = core_.owner(tid);
        if (owner == nullptr || owner->cid <= 0 ||
            owner->kind != TransactionOwner::Kind::Incoming) {
            return -1;
        }
        return core_.factory().buildDefaultAnswer(request, status, owner->localTag, out);
    }
    if (core_.factory().buildDefaultAnswer(request, status, call->localTag, out) != 0) return -1;
    if (status == 101) {
        osip_free(out->reason_phrase);
        out->reason_phrase = osip_strdup(kDialogEstablishment);
    }
    if (status > 100 && status < 300) osip_message_set_contact(out.get(), contactOf(*call).c_str());
    return 0;
}

// Builds the answer here when none is given. Answers to other requests of a call go straight into
// their transaction. A 2xx to a server INVITE is kept twice: last2xx for copies of that INVITE,
// and pending2xx, resent by runTimers until its ACK. Example with T1 = 500 ms: the first resend
// comes after 0.5 s, the next intervals are 1, 2, 4 and 4 s, and the 2xx is given up at 32 s.
int Calls::sendAnswer(int tid, int status, MessagePtr answer) {
    if (!answer && buildAnswer(tid, status, answer) != 0) return -1;
    Call* call = findByServerTid(tid);
    if (call == nullptr) {
        const TransactionOwner* owner = core_.owner(tid);
        if (owner == nullptr || owner->cid <= 0 || !answer) return -1;
        return core_.answerInTransaction(tid, std::move(answer));
    }
    if (!MSG_IS_RESPONSE(answer.get())) return -1;
    const int code = answer->status_code;
    const bool initial = tid == call->inviteTid;
    const TransactionOwner* owner = core_.owner(tid);
    // Host and port are read before the answer is handed to the transaction, from the owner while
    // it exists, else from the initial INVITE's source.
    const std::string host = owner != nullptr ? owner->sourceHost : call->sourceHost;
    const int port = owner != nullptr ? owner->sourcePort : call->sourcePort;
    MessagePtr sent = code >= 200 && code < 300 ? clone_message(answer.get()) : nullptr;
    if (core_.answerInTransaction(tid, std::move(answer)) != 0) return -1;
    if (sent) call->last2xx = clone_message(sent.get());
    // Any final answer frees the server INVITE slot, so a later re-INVITE is accepted; a 3xx to
    // 6xx to a re-INVITE leaves the call as it was.
    if (code >= 200) call->serverInviteTid = -1;
    if (code >= 200 && code < 300) {
        // Sent again until its ACK comes: the transaction ends with the 2xx.
        call->pending2xx = std::move(sent);
        call->pendingHost = host;
        call->pendingPort = port;
        const auto t1 = std::chrono::milliseconds(core_.t1Ms());
        call->resendInterval = t1;
        call->nextResend = core_.now() + t1;
        call->giveUpAt = core_.now() + 64 * t1;
        if (initial) call->finalAnswer = true;
        call->dialog->confirm();
        learnPeer(*call);
    } else if (code >= 300 && initial) {
        call->finalAnswer = true;
        call->over = true;
    }
    return 0;
}

// Only an ACK that matches a call's dialog and the CSeq of the 2xx awaiting it counts; any other
// ACK is ignored. A call already over is released now that its 2xx is acknowledged; otherwise the
// ACK is raised with a copy of its message.
void Calls::onAck(const osip_message_t* ack) {
    Call* call = findByRequest(ack);
    if (call == nullptr || !call->pending2xx ||
        cseq_number(ack) != cseq_number(call->pending2xx.get()))
        return;
    call->pending2xx.reset();
    if (call->over) {
        maybeRelease(call->cid);
        return;
    }
    EventPtr made = event(EventCallAck, -1, *call, nullptr);
    made->ack = clone_message(ack);
    core_.raise(std::move(made));
}

// Matches the CANCEL to an incoming call's initial INVITE by Call-ID, From tag, CSeq number and
// top Via branch; false when no call matches. The CANCEL always gets 200, and only an INVITE
// without a final answer also gets 487, ending the call.
bool Calls::onCancel(int tid, const osip_message_t* request) {
    Call* call = nullptr;
    for (auto& [cid, existing] : calls_) {
        if (existing->outgoing || !existing->invite) continue;
        const osip_message_t* invite = existing->invite.get();
        if (call_id_of(invite) == call_id_of(request) && from_tag(invite) == from_tag(request) &&
            cseq_number(invite) == cseq_number(request) &&
            top_branch(invite) == top_branch(request)) {
            call = existing.get();
            break;
        }
    }
    if (call == nullptr) return false;
    track(*call, tid, false);
    answerRequest(tid, request, 200);
    if (call->finalAnswer) return true;
    MessagePtr terminated;
    if (buildAnswer(call->inviteTid, 487, terminated) == 0) {
        sendAnswer(call->inviteTid, 487, std::move(terminated));
    }
    call->finalAnswer = true;
    call->over = true;
    EventPtr made = event(EventCallCancelled, tid, *call, nullptr);
    made->request = clone_message(request);
    core_.raise(std::move(made));
    return true;
}

// A sequence the dialog refuses gets 500. A BYE is answered 200 at once: a 2xx awaiting its ACK is
// dropped, an unanswered initial INVITE gets 487, and the call is over. Other methods are raised
// for the layer above to answer, a NOTIFY with its Subscription-State attached.
bool Calls::onInDialogRequest(int tid, const osip_message_t* request) {
    Call* call = findByRequest(request);
    if (call == nullptr) return false;
    if (!call->dialog->acceptRemoteSequence(request)) {
        answerRequest(tid, request, 500);
        return true;
    }
    track(*call, tid, false);
    learnRequestSource(*call, tid);
    if (is_method(request, "BYE")) {
        answerRequest(tid, request, 200);
        call->pending2xx.reset();
        if (!call->outgoing && !call->finalAnswer && call->serverInviteTid >= 0) {
            MessagePtr terminated;
            if (buildAnswer(call->serverInviteTid, 487, terminated) == 0) {
                sendAnswer(call->serverInviteTid, 487, std::move(terminated));
            }
        }
        call->finalAnswer = true;
        call->over = true;
        core_.raise(event(EventCallClosed, tid, *call, nullptr));
        // Ours that wait behind one in flight would only meet a 481 there. The BYE's server
        // transaction keeps the call until they are freed.
        core_.dropWaitingRequests(call->dialog->callId(), call->dialog->localTag(),
                                  call->dialog->remoteTag());
        return true;
    }
    EventPtr made = event(EventCallMessageNew, tid, *call, nullptr);
    if (is_method(request, "NOTIFY")) made->subscriptionStatus = subscription_status_of(request);
    core_.raise(std::move(made));
    return true;
}

// --- Inside a call -------------------------------------------------------------------------

int Calls::buildAck(int did, MessagePtr& out) {
    // An ACK for the last 2xx to our INVITE, using answeredInviteCseq as its CSeq; -1 before any
    // such 2xx has come.
    out.reset();
    Call* call = findByDid(did);
    if (call == nullptr || call->answeredInviteCseq < 0) return -1;
    out = call->dialog->buildRequest("ACK", core_.factory(), localOf(*call), "",
                                     call->answeredInviteCseq);
    return out ? 0 : -1;
}

// The given ACK is sent statelessly and kept as lastAck for later copies of the 2xx.
int Calls::sendAck(int did, MessagePtr ack) {
    Call* call = findByDid(did);
    if (call == nullptr || !ack || !is_method(ack.get(), "ACK")) return -1;
    if (core_.sendStateless(ack.get(), "", 0) != 0) return -1;
    call->lastAck = std::move(ack);
    return 0;
}

int Calls::buildRequest(int did, const std::string& method, MessagePtr& out) {
    out.reset();
    Call* call = findByDid(did);
    if (call == nullptr || call->over) return -1;
    // Methods that can change the remote target carry our Contact; a BYE gets addEmodel, as in
    // sendBye.
    const bool withContact =
        strcasecmp(method.c_str(), "INVITE") == 0 || strcasecmp(method.c_str(), "REFER") == 0 ||
        strcasecmp(method.c_str(), "NOTIFY") == 0 || strcasecmp(method.c_str(), "UPDATE") == 0;
    out = call->dialog->buildRequest(method, core_.factory(), localOf(*call),
                                     withContact ? contactOf(*call) : "");
    if (out && strcasecmp(method.c_str(), "BYE") == 0) core_.factory().addEmodel(out.get());
    return out ? 0 : -1;
}

// Subscription-State text: pending, terminated with reason noresource, and active for any other
// state.
int Calls::buildNotify(int did, SubscriptionStatus state, MessagePtr& out) {
    if (buildRequest(did, "NOTIFY", out) != 0) return -1;
    const char* text = state == SubscriptionStatusPending      ? "pending"
                       : state == SubscriptionStatusTerminated ? "terminated;reason=noresource"
                                                               : "active";
    osip_message_set_header(out.get(), "Subscription-State", text);
    return 0;
}

// Refused for an unknown dialog, a message that is not a request, or a call already over.
int Calls::sendRequest(int did, MessagePtr request) {
    Call* call = findByDid(did);
    if (call == nullptr || !request || !MSG_IS_REQUEST(request.get()) || call->over) return -1;
    if (is_method(request.get(), "INVITE")) {
        // A newer offer of the layer above: one waiting to go again after a 491 is stale.
        call->glareRetry.reset();
        call->glareRetries = 0;
    }
    return startInDialog(*call, std::move(request));
}

// Forgets a re-INVITE held after a 491, so runTimers will not send it; -1 when none is held.
int Calls::dropReinviteRetry(int did) {
    Call* call = findByDid(did);
    if (call == nullptr || !call->glareRetry) return -1;
    core_.tracer().tracef(
        TraceInfo1, "re-INVITE of call %i made by the far end's: not sent again\n", call->cid);
    call->glareRetry.reset();
    call->glareRetries = 0;
    return 0;
}

// An INVITE gets Kind::Invite with the reinvite flag; other methods get Kind::InDialog, which
// onRequestAnswer requires. A BYE ends the call on this side: over is set, any pending 2xx is
// dropped, and the credentials flag is cleared for this new BYE.
int Calls::startInDialog(Call& call, MessagePtr request) {
    TransactionOwner owner;
    owner.cid = call.cid;
    owner.did = call.dialog->id();
    const bool invite = is_method(request.get(), "INVITE");
    const bool bye = is_method(request.get(), "BYE");
    owner.kind = invite ? TransactionOwner::Kind::Invite : TransactionOwner::Kind::InDialog;
    owner.reinvite = invite;
    const int tid = core_.startTransaction(std::move(request), owner);
    if (tid < 0) return -1;
    call.liveTids.insert(tid);
    if (invite) call.reinviteTid = tid;
    if (bye) {
        call.byeTid = tid;
        call.byeAwaitsCredentials = false;
        call.pending2xx.reset();
        call.over = true;
    }
    return tid;
}

// Holds a copy of the re-INVITE that met a 491 until reinvite_glare_wait has passed, a wait that
// depends on which side placed the call. It is refused when the call is not live, the request is
// gone, or kReinviteGlareRetries tries have been used; false lets the 491 be reported.
bool Calls::scheduleGlareRetry(Call& call, int tid) {
    const osip_message_t* sent = core_.transactionRequest(tid);
    if (!live(call) || sent == nullptr || call.glareRetries >= kReinviteGlareRetries) return false;
    call.glareRetry = clone_message(sent);
    if (!call.glareRetry) return false;
    ++call.glareRetries;
    const auto wait = reinvite_glare_wait(call.outgoing, core_.random());
    call.glareRetryAt = core_.now() + wait;
    core_.tracer().tracef(TraceInfo1, "re-INVITE of call %i met a 491: sent again in %lli ms\n",
                          call.cid, static_cast<long long>(wait.count()));
    return true;
}

// The held copy is taken out first, so a failure here is not tried again; a fresh re-INVITE is
// built from the dialog and given the earlier offer by carry_reinvite_offer.
void Calls::sendGlareRetry(Call& call) {
    const MessagePtr earlier = std::move(call.glareRetry);
    if (!live(call) || !earlier) return;
    MessagePtr again =
        call.dialog->buildRequest("INVITE", core_.factory(), localOf(call), contactOf(call));
    if (!again || !carry_reinvite_offer(earlier.get(), again.get()) ||
        startInDialog(call, std::move(again)) < 0) {
        core_.tracer().tracef(TraceWarning, "re-INVITE of call %i could not go again\n", call.cid);
    }
}

// Ends the call by the means its state allows. A 2xx held for a lookup is acknowledged and then
// followed by a BYE. An outgoing call without a final answer is cancelled, at once if a 1xx came,
// else as soon as one comes. An unanswered incoming call is declined with 603, and an established
// call gets a BYE. -1 for an unknown call or one already ending.
int Calls::terminate(int cid, int did) {
    Call* call = cid > 0 ? find(cid) : findByDid(did);
    if (call == nullptr || call->over || call->terminated) return -1;
    call->terminated = true;
    if (call->answerAwaitingPeer) {
        // Ended before its 2xx was handed on: acknowledged, then hung up.
        call->answerAwaitingPeer.reset();
        sendAck(*call, call->answeredInviteCseq);
        return sendBye(*call);
    }
    if (call->outgoing && !call->finalAnswer) {
        if (call->provisional) {
            sendCancel(*call);
        } else {
            call->cancelWanted = true;
        }
        return 0;
    }
    if (!call->outgoing && !call->finalAnswer) {
        MessagePtr decline;
        if (buildAnswer(call->inviteTid, 603, decline) != 0) return -1;
        sendAnswer(call->inviteTid, 603, std::move(decline));
        return 0;
    }
    return sendBye(*call);
}

// Sends the challenged request again with credentials from digest. An initial INVITE goes again as
// a new attempt of the same call. Any other in-dialog request takes the dialog's next CSeq before
// it is authorised. A result of 0 from authorize counts as failure.
int Calls::resendWithCredentials(const Event& event, DigestAuthenticator& digest,
                                 const CredentialStore& credentials) {
    Call* call = event.cid > 0 ? find(event.cid) : findByDid(event.did);
    if (call == nullptr && event.request && is_method(event.request.get(), "BYE")) {
        // Its record went with the call once the BYE's transaction ended (see maybeRelease):
        // nothing is left to build the BYE in, and the caller hears it failed.
        core_.tracer().tracef(TraceWarning,
                              "Credentials for the BYE of call %i came after the call was "
                              "released: the BYE is not sent again\n",
                              event.cid);
        return -1;
    }
    if (call == nullptr || !event.request || !event.response) return -1;
    const bool initialInvite =
        is_method(event.request.get(), "INVITE") && to_tag(event.request.get()).empty();
    if (initialInvite) {
        if (!call->outgoing || call->terminated || !call->invite) return -1;
        MessagePtr next = next_attempt(call->invite.get(), core_.factory());
        if (!next || digest.authorize(next.get(), event.response.get(), credentials) == 0)
            return -1;
        return startInvite(*call, std::move(next)) < 0 ? -1 : 0;
    }
    if (!call->dialog) return -1;
    const bool bye = is_method(event.request.get(), "BYE");
    // Our BYE goes again once with credentials, though the call has ended for the layer above
    // (RFC 3261 22.2): otherwise the far end keeps the call up until its own time-out. A BYE
    // that already carried them and is challenged again ends as it is.
    if (bye && (call->byeTid >= 0 || carries_credentials(event.request.get()))) return -1;
    MessagePtr next = next_attempt(event.request.get(), core_.factory());
    if (!next) return -1;
    const int number = call->dialog->takeNextSequence();
    osip_free(next->cseq->number);
    next->cseq->number = osip_strdup(std::to_string(number).c_str());
    if (digest.authorize(next.get(), event.response.get(), credentials) == 0) return -1;
    if (bye) return startInDialog(*call, std::move(next)) < 0 ? -1 : 0;
    return sendRequest(call->dialog->id(), std::move(next)) < 0 ? -1 : 0;
}

// Sends the initial INVITE again, with the first Contact of the 3xx as its Request-URI, as a new
// attempt of the same outgoing call. -1 when the call has ended or the answer has no Contact with
// a URI.
int Calls::followRedirect(const Event& event) {
    Call* call = find(event.cid);
    if (call == nullptr || !call->outgoing || call->terminated || !call->invite ||
        !event.response) {
        return -1;
    }
    osip_contact_t* contact = nullptr;
    if (osip_message_get_contact(event.response.get(), 0, &contact) < 0 || contact == nullptr ||
        contact->url == nullptr) {
        return -1;
    }
    MessagePtr next = next_attempt(call->invite.get(), core_.factory());
    osip_uri_t* target = nullptr;
    if (!next || osip_uri_clone(contact->url, &target) != OSIP_SUCCESS) return -1;
    osip_uri_free(next->req_uri);
    next->req_uri = target;
    return startInvite(*call, std::move(next)) < 0 ? -1 : 0;
}

// --- Answers without a transaction, ends, timers ----------------------------------------------

void Calls::onStrayAnswer(const osip_message_t* answer) {
    if (answer->status_code < 200 || answer->status_code >= 300 ||
        strcasecmp(cseq_method(answer).c_str(), "INVITE") != 0) {
        return;
    }
    for (auto& [cid, call] : calls_) {
        if (!call->dialog || !call->dialog->matchesAnswer(answer)) continue;
        if (call->lastAck && cseq_number(call->lastAck.get()) == cseq_number(answer)) {
            core_.sendStateless(call->lastAck.get(), "", 0);
        }
        return;
    }
    hangUpStray(answer);
}

// Removes the tid from the call's live set and from its server and re-INVITE slots, then releases
// the call if that tid was the last thing holding it.
void Calls::onTransactionEnded(int tid, const TransactionOwner& owner) {
    Call* call = find(owner.cid);
    if (call == nullptr) return;
    call->liveTids.erase(tid);
    if (call->serverInviteTid == tid) call->serverInviteTid = -1;
    if (call->reinviteTid == tid) call->reinviteTid = -1;
    maybeRelease(owner.cid);
}

// EventCallReleased is raised before the record is erased, because building the event reads the
// call. The last ACK of an outgoing call is remembered, so a late copy of its 2xx gets that ACK
// instead of a new hang-up.
void Calls::maybeRelease(int cid) {
    Call* call = find(cid);
    if (call == nullptr || !call->over || !call->liveTids.empty() || call->pending2xx) return;
    if (call->outgoing && call->dialog && call->lastAck) {
        // Its 2xx may still come again after it has gone: the same ACK answers that copy, and
        // the call is not hung up a second time.
        rememberHungUp(call->dialog->callId() + "/" + call->dialog->remoteTag(),
                       call->lastAck.get());
    }
    if (call->byeAwaitsCredentials) {
        core_.tracer().tracef(TraceWarning,
                              "Call %i released while its challenged BYE waits for credentials: "
                              "the far end may keep the call up until its own time-out\n",
                              cid);
    }
    core_.raise(event(EventCallReleased, -1, *call, nullptr));
    calls_.erase(cid);
}

// For each call, a held re-INVITE goes once it is due and no INVITE transaction is open. A 2xx
// awaiting its ACK is resent at doubling intervals capped at 8*T1; at giveUpAt it is dropped and
// the call hung up. Those calls are released only after the loop, because maybeRelease erases
// entries from calls_.
void Calls::runTimers(StackCore::Clock::time_point now) {
    std::vector<int> ended;
    for (auto& [cid, call] : calls_) {
        if (call->glareRetry && now >= call->glareRetryAt && !inviteTransactionOpen(*call))
            sendGlareRetry(*call);
        if (!call->pending2xx) continue;
        if (now >= call->giveUpAt) {
            // No ACK ever came: the call cannot go on.
            core_.tracer().tracef(TraceWarning, "No ACK for the 2xx of call %i: hanging up\n", cid);
            call->pending2xx.reset();
            if (!call->over) sendBye(*call);
            ended.push_back(cid);
            continue;
        }
        if (now < call->nextResend) continue;
        core_.sendStateless(call->pending2xx.get(), call->pendingHost, call->pendingPort);
        const auto t2 = std::chrono::milliseconds(8 * core_.t1Ms());
        call->resendInterval = std::min(call->resendInterval * 2, t2);
        call->nextResend = now + call->resendInterval;
    }
    for (const int cid : ended) maybeRelease(cid);
}

// True when a 2xx resend or a held re-INVITE falls due within that span from now.
bool Calls::timerWithin(StackCore::Clock::time_point now, std::chrono::milliseconds within) const {
    for (const auto& [cid, call] : calls_) {
        if (call->pending2xx && call->nextResend <= now + within) return true;
        if (call->glareRetry && call->glareRetryAt <= now + within) return true;
    }
    return false;
}

}  // namespace ua
