/*
 * Keeps the stack's SIP subscriptions in two maps owned here: outgoing ones, made by our SUBSCRIBE
 * and keyed by sid, and incoming ones, made by a peer's SUBSCRIBE and keyed by nid. An outgoing
 * subscription is built and sent, gets its dialog from a 2xx or from its first NOTIFY, and is
 * refreshed by refreshDue shortly before its granted time runs out. Each NOTIFY in it is answered
 * 200 here before its event is raised. An incoming subscription is answered by the layer above
 * through buildAnswer and sendAnswer, and notified through buildNotify and sendNotify, which may
 * hold a NOTIFY until the subscriber's name is looked up. NOTIFY answers, NOTIFY failures and
 * expireDue end incoming subscriptions through endIncoming, which raises the release event and
 * then drops the requests still waiting in the dialog.
 */
#include "voip/signalling/ua/Subscriptions.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "voip/signalling/ua/AddressText.h"
#include "voip/signalling/ua/OwnedEntries.h"
#include "voip/signalling/ua/ReceivedMessageCheck.h"
#include "voip/signalling/ua/Registrations.h"

namespace ua {

namespace {

// Seconds assumed when a SUBSCRIBE carries no usable Expires, both for an incoming SUBSCRIBE and
// for the expires an outgoing one records.
constexpr int kDefaultIncomingExpires = 3600;
// How long, in T1, a subscription without time granted waits for its one NOTIFY: as long as a
// request waits for the layer above's answer.
constexpr int kFinalNotifyT1s = 32;

// The Expires of a message, when it is delta-seconds, else the fallback. A time beyond what
// the stack counts is shortened to the longest it counts, as a notifier may shorten it; an
// incoming SUBSCRIBE with another value never gets here (it is refused 400).
int expires_of(const osip_message_t* message, int fallback) {
    const std::string value = header_value(message, "Expires");
    const std::optional<std::uint32_t> seconds = delta_seconds(value);
    if (!seconds) return fallback;
    // Example: a value of 4294967295 becomes 2147483647, so the int can hold it.
    return static_cast<int>(std::min<std::uint32_t>(*seconds, std::numeric_limits<int>::max()));
}

// Maps a status to one of six consecutive EventType values that start at the proceeding one, so it
// depends on the enum listing them in that order. Example: 486 gives base+3 (the 4xx event), 302
// gives base+2, and anything from 600 up, 700 included, gives base+5.
EventType family_event(int status, EventType proceeding) {
    const int base =
        static_cast<int>(proceeding);  // proceeding, answered, redirected, 4xx, 5xx, 6xx
    if (status < 200) return static_cast<EventType>(base);
    if (status < 300) return static_cast<EventType>(base + 1);
    if (status < 400) return static_cast<EventType>(base + 2);
    if (status < 500) return static_cast<EventType>(base + 3);
    if (status < 600) return static_cast<EventType>(base + 4);
    return static_cast<EventType>(base + 5);
}

// Refresh point for a grant: 90% of it, with the margin raised to at least one second when the
// grant is over two seconds. Example: 3600 gives grantedAt+3240s; 5 gives a 500 ms margin raised
// to 1 s, so 4 s; 2 keeps its 200 ms margin, so 1.8 s.
StackCore::Clock::time_point refresh_time(StackCore::Clock::time_point grantedAt, int granted) {
    // Multiplied as long long, so a grant as large as INT_MAX seconds does not overflow int.
    const auto period = std::chrono::milliseconds(static_cast<long long>(granted) * 1000);
    auto margin = period / 10;
    if (margin < std::chrono::seconds(1) && period > std::chrono::seconds(2)) {
        margin = std::chrono::seconds(1);
    }
    return grantedAt + period - margin;
}

// A subscription's dialog, as the requests of ours waiting in it name it: kept past the
// subscription, whose end drops them.
struct DialogTags {
    std::string callId;
    std::string localTag;
    std::string remoteTag;
};

// Gives empty strings when there is no dialog; the tags are copied out so they outlive the entry
// being erased.
DialogTags tags_of(const Dialog* dialog) {
    if (dialog == nullptr) return {};
    return {dialog->callId(), dialog->localTag(), dialog->remoteTag()};
}

}  // namespace

bool notify_failure_ends_subscription(int status) {
    switch (status) {
        case 404:
        case 405:
        case 408:
        case 410:
        case 416:
        case 489:
        case 501:
        case 604:
            return true;
        default:
            // Any other status ends it only in 480..485 inclusive: 481 ends it, while 486, 491 and
            // 500 do not.
            return status >= 480 && status <= 485;
    }
}

// One subscription we sent. last keeps a copy of the latest SUBSCRIBE: it is what NOTIFYs are
// matched against before there is a dialog, and what a challenge is answered from. inProgress
// holds until the final answer of lastTid, so a late answer to an older transaction does not clear
// it. expires is what we ask for; granted and grantedAt are what the last 2xx gave, and granted is
// 0 when nothing is to be refreshed.
struct Subscriptions::Outgoing {
    int sid = -1;
    std::string event;
    std::string identity;
    std::string host;
    int expires = 0;
    MessagePtr last;  // last SUBSCRIBE sent
    int lastTid = -1;
    bool inProgress = false;
    bool ended = false;
    // Ended by our un-subscribe: its notifier's last NOTIFY is still taken until then.
    StackCore::Clock::time_point lastNotifyDue{};
    int granted = 0;
    StackCore::Clock::time_point grantedAt{};
    std::unique_ptr<Dialog> dialog;
};

// One subscription a peer made with us. pendingTid names the SUBSCRIBE transaction the layer above
// still has to answer, and it is -1 after a final answer. expiresAt is set only when a 2xx is
// sent, so it counts only once accepted. sourceHost comes from the transaction owner and picks the
// local endpoint and Contact of our answers and NOTIFYs.
struct Subscriptions::Incoming {
    int nid = -1;
    std::string event;
    std::string identity;  // our address (To of the SUBSCRIBE)
    std::string sourceHost;
    std::string localTag;
    int expires = kDefaultIncomingExpires;
    StackCore::Clock::time_point expiresAt{};
    bool accepted = false;
    // Its last NOTIFY (state terminated) went out: nothing more is notified, and that NOTIFY's
    // answer or failure ends it (not the answer of one before it, which may come first).
    bool terminating = false;
    int lastNotifyTid = -1;
    MessagePtr lastSubscribe;
    int pendingTid = -1;  // SUBSCRIBE waiting for our answer
    // The latest NOTIFY while the subscriber's name is looked up: its transaction starts once
    // the name is known, so a slow name costs it none of its time.
    MessagePtr notifyAwaitingPeer;
    std::unique_ptr<Dialog> dialog;
};

Subscriptions::Subscriptions(StackCore& core) : core_(core) {}
Subscriptions::~Subscriptions() = default;

// An outgoing subscription stays live after our un-subscribe until lastNotifyDue, so the
// notifier's last NOTIFY is still recognised; an incoming one stops being live as soon as its
// terminating NOTIFY is sent.
std::vector<const Dialog*> Subscriptions::liveDialogs() const {
    std::vector<const Dialog*> dialogs;
    const auto now = core_.now();
    for (const auto& [sid, subscription] : outgoing_)
        if (subscription->dialog && (!subscription->ended || now < subscription->lastNotifyDue))
            dialogs.push_back(subscription->dialog.get());
    for (const auto& [nid, subscription] : incoming_)
        if (subscription->dialog && !subscription->terminating)
            dialogs.push_back(subscription->dialog.get());
    return dialogs;
}

bool Subscriptions::livePeerAt(const SocketAddress& from) const {
    for (const Dialog* dialog : liveDialogs())
        if (dialog->farEndAt(from)) return true;
    return false;
}

bool Subscriptions::livePeerRequest(const osip_message_t* request,
                                    const SocketAddress& from) const {
    for (const Dialog* dialog : liveDialogs())
        if (dialog->farEndAt(from) && dialog->matchesRequest(request)) return true;
    return false;
}

// The dialog works out its next hop for our address family; a name is asked for only when
// lookUpNow is set and the dialog still lacks the address.
void Subscriptions::learnPeer(Dialog& dialog, bool lookUpNow) {
    dialog.learnPeer(core_.addressFamily());
    if (lookUpNow && dialog.peerAwaitsLookUp()) core_.lookUpName(dialog.nextHopHost());
}

// Every dialog with that host takes the address. An incoming NOTIFY held for the look-up starts
// now, and those that fail to start are collected and ended after the loop, because endIncoming
// erases from incoming_ while it is being walked.
void Subscriptions::takeLookedUp(const std::string& host, const SocketAddress& address) {
    for (auto& [sid, subscription] : outgoing_)
        if (subscription->dialog) subscription->dialog->takeLookedUp(host, address);
    std::vector<int> unsent;
    for (auto& [nid, subscription] : incoming_) {
        if (!subscription->dialog) continue;
        subscription->dialog->takeLookedUp(host, address);
        if (subscription->notifyAwaitingPeer && !subscription->dialog->peerAwaitsLookUp()) {
            MessagePtr notify = std::move(subscription->notifyAwaitingPeer);
            // It says how long the subscription has left now, not when it was built.
            if (subscription_status_of(notify.get()) != SubscriptionStatusTerminated) {
                setSubscriptionState(*subscription, subscription_status_of(notify.get()),
                                     notify.get());
            }
            if (startNotify(*subscription, std::move(notify)) < 0) unsent.push_back(nid);
        }
    }
    for (const int nid : unsent) endIncoming(nid);
}

// Collected first and ended after the loop, for the same reason as in takeLookedUp: endIncoming
// erases the map entry.
void Subscriptions::lookUpFailed(const std::string& host) {
    std::vector<int> unreachable;
    for (const auto& [nid, subscription] : incoming_) {
        if (subscription->notifyAwaitingPeer && subscription->dialog->peerAwaitsLookUp() &&
            subscription->dialog->nextHopHost() == host) {
            unreachable.push_back(nid);
        }
    }
    for (const int nid : unreachable) {
        core_.tracer().tracef(TraceWarning,
                              "Subscriber's host %s not found: subscription %i ended\n",
                              host.c_str(), nid);
        endIncoming(nid);
    }
}

// Adds to the caller's set, which keeps each host once.
void Subscriptions::hostsAwaitingLookUp(std::set<std::string>& out) const {
    for (const Dialog* dialog : liveDialogs())
        if (dialog->peerAwaitsLookUp()) out.insert(dialog->nextHopHost());
    // A closing NOTIFY waits for its name too, though its subscription is no longer live.
    for (const auto& [nid, subscription] : incoming_)
        if (subscription->notifyAwaitingPeer && subscription->dialog->peerAwaitsLookUp())
            out.insert(subscription->dialog->nextHopHost());
}

// Outgoing dialogs are asked before incoming ones, and the first that knows the host answers.
bool Subscriptions::knownAddressOf(const std::string& host, SocketAddress& out) const {
    for (const auto& [sid, subscription] : outgoing_)
        if (subscription->dialog && subscription->dialog->knownAddressOf(host, out)) return true;
    for (const auto& [nid, subscription] : incoming_)
        if (subscription->dialog && subscription->dialog->knownAddressOf(host, out)) return true;
    return false;
}

// Drops every subscription at once, with no release events and no waiting requests dropped.
void Subscriptions::clear() {
    outgoing_.clear();
    incoming_.clear();
}

std::string Subscriptions::contactFor(const std::string& identity, const std::string& host) const {
    return core_.contactFor(identity, host);
}

Subscriptions::Outgoing* Subscriptions::findOutgoing(int sid) {
    return find_owned(outgoing_, sid);
}

Subscriptions::Outgoing* Subscriptions::findOutgoingByDid(int did) {
    return find_owned_by_dialog(outgoing_, did);
}

Subscriptions::Incoming* Subscriptions::findIncomingByDid(int did) {
    return find_owned_by_dialog(incoming_, did);
}

// Matches only while pendingTid is set, so once the final answer is sent, buildAnswer and
// sendAnswer for that tid return -1.
Subscriptions::Incoming* Subscriptions::findIncomingByTid(int tid) {
    return find_owned_if(incoming_,
                         [tid](const Incoming& subscription) { return subscription.pendingTid == tid; });
}

// did is -1 while the subscription has no dialog yet, as before the first 2xx or NOTIFY.
void Subscriptions::raiseOutgoing(EventType type, int tid, const Outgoing& subscription,
                                  const osip_message_t* response) {
    EventPtr made = core_.makeEvent(type, tid, response);
    made->sid = subscription.sid;
    made->did = subscription.dialog ? subscription.dialog->id() : -1;
    core_.raise(std::move(made));
}

// --- Outgoing ------------------------------------------------------------------------------

int Subscriptions::buildInitial(MessagePtr& out, const std::string& to, const std::string& from,
                                const std::string& route, const std::string& event, int expires) {
    // out is emptied first, so on every -1 the caller holds nothing.
    out.reset();
    // Refuses an empty Event, a negative expires, and Event text the factory finds unsafe for a
    // header.
    if (event.empty() || expires < 0 || !MessageFactory::text_is_header_safe(event)) return -1;
    // The route's host, when a route is given, chooses the local endpoint and the Contact;
    // otherwise the To's host does.
    const std::string host = uri_host_of(route.empty() ? to : route);
    MessagePtr request;
    if (core_.factory().buildOutOfDialogRequest(request, "SUBSCRIBE", "", to, from, route,
                                                core_.localEndpoint(host)) != 0) {
        return -1;
    }
    osip_message_set_header(request.get(), "Event", event.c_str());
    osip_message_set_expires(request.get(), std::to_string(expires).c_str());
    osip_message_set_contact(request.get(), contactFor(from, host).c_str());
    out = std::move(request);
    return 0;
}

int Subscriptions::sendInitial(MessagePtr request) {
    // The From is required because the subscription's identity is read from it, and that identity
    // later builds the Contact of refreshes.
    if (!request || !is_method(request.get(), "SUBSCRIBE") || request->from == nullptr) return -1;
    auto subscription = std::make_unique<Outgoing>();
    // The sid is taken before the send is tried, so a failed send still uses up a number.
    subscription->sid = nextSid_++;
    subscription->event = header_value(request.get(), "Event");
    // A request without a delta-seconds Expires is recorded as asking for kDefaultIncomingExpires.
    subscription->expires = expires_of(request.get(), kDefaultIncomingExpires);
    char* from = nullptr;
    if (osip_from_to_str(request->from, &from) == OSIP_SUCCESS && from != nullptr) {
        subscription->identity = from;
        osip_free(from);
    }
    if (request->req_uri != nullptr && request->req_uri->host != nullptr) {
        subscription->host = request->req_uri->host;
    }
    // Copied before the request moves into its transaction; the copy is used to match NOTIFYs and
    // to answer a challenge.
    subscription->last = clone_message(request.get());
    if (startSubscribe(*subscription, std::move(request), -1) < 0) return -1;
    const int sid = subscription->sid;
    // Stored only once its transaction has started, so a failed send leaves nothing behind.
    outgoing_[sid] = std::move(subscription);
    return sid;
}

int Subscriptions::buildRefresh(int did, MessagePtr& out) {
    out.reset();
    Outgoing* subscription = findOutgoingByDid(did);
    if (subscription == nullptr) return -1;
    // Sent in the dialog with the expires we asked for last, not what was granted; with no dialog
    // the request cannot be built.
    out = subscription->dialog->buildRequest(
        "SUBSCRIBE", core_.factory(), core_.localEndpoint(subscription->dialog->nextHopHost()),
        contactFor(subscription->identity, subscription->dialog->nextHopHost()));
    if (!out) return -1;
    osip_message_set_header(out.get(), "Event", subscription->event.c_str());
    osip_message_set_expires(out.get(), std::to_string(subscription->expires).c_str());
    return 0;
}

int Subscriptions::sendRefresh(int did, MessagePtr request) {
    Outgoing* subscription = findOutgoingByDid(did);
    if (subscription == nullptr || !request || !is_method(request.get(), "SUBSCRIBE")) return -1;
    // The refresh's own Expires becomes what we ask for, so a refresh with Expires 0 is an
    // un-subscribe, and onSubscribeAnswer ends the subscription on its 2xx.
    subscription->expires = expires_of(request.get(), subscription->expires);
    subscription->last = clone_message(request.get());
    return startSubscribe(*subscription, std::move(request), did);
}

// Drops our state and what waits in its dialog; nothing is sent to the notifier.
int Subscriptions::remove(int sid) {
    if (findOutgoing(sid) == nullptr) return -1;
    forgetOutgoing(sid);
    return 0;
}

int Subscriptions::resendWithCredentials(const Event& event, DigestAuthenticator& digest,
                                         const CredentialStore& credentials) {
    Outgoing* subscription = findOutgoing(event.sid);
    if (subscription == nullptr || !subscription->last || !event.response) return -1;
    // A new attempt is built from the copy of the last SUBSCRIBE we sent.
    MessagePtr next = next_attempt(subscription->last.get(), core_.factory());
    if (!next) return -1;
    // Inside a dialog (the copy has a To tag) the retry takes the dialog's next CSeq, so the
    // notifier does not see the same number twice.
    if (subscription->dialog && !to_tag(next.get()).empty()) {
        const int number = subscription->dialog->takeNextSequence();
        osip_free(next->cseq->number);
        next->cseq->number = osip_strdup(std::to_string(number).c_str());
    }
    // An authorize result of 0 means the request could not be given credentials.
    if (digest.authorize(next.get(), event.response.get(), credentials) == 0) return -1;
    subscription->last = clone_message(next.get());
    return startSubscribe(*subscription, std::move(next), -1) < 0 ? -1 : 0;
}

int Subscriptions::startSubscribe(Outgoing& subscription, MessagePtr request, int did) {
    TransactionOwner owner;
    owner.kind = TransactionOwner::Kind::Subscribe;
    owner.sid = subscription.sid;
    owner.did = did;
    const int tid = core_.startTransaction(std::move(request), owner);
    if (tid < 0) return -1;
    subscription.lastTid = tid;
    subscription.inProgress = true;
    return tid;
}

void Subscriptions::onSubscribeAnswer(int tid, const TransactionOwner& owner,
                                      const osip_message_t* answer) {
    Outgoing* subscription = findOutgoing(owner.sid);
    if (subscription == nullptr) return;
    const int status = answer->status_code;
    // Only the final answer to the latest transaction clears inProgress; provisional answers and
    // answers to older attempts leave it set.
    if (status >= 200 && subscription->lastTid == tid) subscription->inProgress = false;
    if (status >= 200 && status < 300) {
        // The first 2xx makes the dialog unless a NOTIFY that came earlier already made it; either
        // way it is confirmed and takes this answer's target.
        if (!subscription->dialog) {
            subscription->dialog = Dialog::asCaller(core_.nextDialogId(), answer);
        }
        if (subscription->dialog) {
            subscription->dialog->confirm();
            subscription->dialog->updateRemoteTarget(answer);
            learnPeer(*subscription->dialog);
        }
        // The granted time is the answer's Expires, or what we asked for when the answer has none,
        // and 0 for an un-subscribe. Example: asking 3600 and being answered Expires: 600 gives
        // 600, so refreshDue sends the refresh after 540 s.
        subscription->granted =
            subscription->expires > 0 ? expires_of(answer, subscription->expires) : 0;
        subscription->grantedAt = core_.now();
        // An answered un-subscribe marks the subscription ended once, and that mark keeps it out
        // of refreshDue.
        if (subscription->expires == 0 && !subscription->ended) {
            subscription->ended = true;
            // The notifier ends the subscription with a NOTIFY, which may take a transaction's
            // time to come.
            subscription->lastNotifyDue =
                core_.now() + 64 * std::chrono::milliseconds(core_.t1Ms());
        }
    } else if (status >= 300) {
        // A refused SUBSCRIBE leaves nothing granted, so refreshDue stops refreshing it.
        subscription->granted = 0;
    }
    // Raised for every answer, provisional ones too, with did -1 when no dialog exists yet.
    raiseOutgoing(family_event(status, EventSubscriptionProceeding), tid, *subscription, answer);
}

void Subscriptions::onSubscribeFailure(int tid, const TransactionOwner& owner) {
    Outgoing* subscription = findOutgoing(owner.sid);
    if (subscription == nullptr) return;
    if (subscription->lastTid == tid) subscription->inProgress = false;
    // A timeout or failed send also takes back the grant, so no automatic refresh follows; the
    // layer above decides what comes next.
    subscription->granted = 0;
    EventPtr made = core_.makeEvent(EventSubscriptionRequestFailure, tid, nullptr);
    made->sid = subscription->sid;
    made->did = subscription->dialog ? subscription->dialog->id() : -1;
    made->timedOut = true;
    core_.raise(std::move(made));
}

void Subscriptions::refreshDue(StackCore::Clock::time_point now) {
    // Only a subscription that is granted, has a dialog, is not ended and has no SUBSCRIBE in
    // progress is due.
    for (auto& [sid, subscription] : outgoing_) {
        if (subscription->inProgress || subscription->ended || subscription->granted <= 0 ||
            !subscription->dialog) {
            continue;
        }
        if (now < refresh_time(subscription->grantedAt, subscription->granted)) continue;
        // The grant is zeroed before sending, so a refresh that cannot be sent is not tried again
        // on every tick; the 2xx to a refresh sets it again.
        subscription->granted = 0;
        MessagePtr request;
        if (buildRefresh(subscription->dialog->id(), request) != 0 ||
            sendRefresh(subscription->dialog->id(), std::move(request)) < 0) {
            core_.tracer().tracef(TraceError, "Could not refresh subscription %i\n", sid);
        }
    }
}

// True when some outgoing refresh or accepted incoming expiry falls at or before now plus within;
// its outgoing test matches refreshDue's except for the dialog check.
bool Subscriptions::refreshWithin(StackCore::Clock::time_point now,
                                  std::chrono::milliseconds within) const {
    for (const auto& [sid, subscription] : outgoing_) {
        if (subscription->inProgress || subscription->ended || subscription->granted <= 0) continue;
        if (refresh_time(subscription->grantedAt, subscription->granted) <= now + within)
            return true;
    }
    for (const auto& [nid, subscription] : incoming_) {
        if (subscription->accepted && subscription->expiresAt <= now + within) return true;
    }
    return false;
}

// --- Incoming ------------------------------------------------------------------------------

void Subscriptions::onNewSubscribe(int tid, const osip_message_t* request) {
    // An unknown Expires falls back to kDefaultIncomingExpires, and the nid is taken even if the
    // SUBSCRIBE is refused below.
    auto subscription = std::make_unique<Incoming>();
    subscription->nid = nextNid_++;
    subscription->event = header_value(request, "Event");
    subscription->expires = expires_of(request, kDefaultIncomingExpires);
    // Our To tag is chosen once here and goes into the dialog, into each answer and into the
    // transaction owner.
    subscription->localTag = core_.factory().newTag();
    subscription->lastSubscribe = clone_message(request);
    subscription->pendingTid = tid;
    char* to = nullptr;
    if (request->to != nullptr && osip_to_to_str(request->to, &to) == OSIP_SUCCESS &&
        to != nullptr) {
        subscription->identity = to;
        osip_free(to);
    }
    MessagePtr model;
    // A model 200 answer is built only so the callee dialog can be formed from the request and our
    // tag.
    if (core_.factory().buildDefaultAnswer(request, 200, subscription->localTag, model) == 0) {
        subscription->dialog = Dialog::asCallee(core_.nextDialogId(), request, model.get());
    }
    TransactionOwner* owner = core_.owner(tid);
    // A dialog that cannot be formed, or a transaction with no owner, gets a 400 and nothing is
    // kept.
    if (!subscription->dialog || owner == nullptr) {
        MessagePtr refusal;
        if (core_.factory().buildDefaultAnswer(request, 400, subscription->localTag, refusal) ==
            0) {
            core_.answerInTransaction(tid, std::move(refusal));
        }
        return;
    }
    // No look-up yet: the layer above may still refuse the subscription.
    learnPeer(*subscription->dialog, /*lookUpNow=*/false);
    subscription->dialog->noteRequestSource(owner->source);
    subscription->sourceHost = owner->sourceHost;
    // The transaction owner is tied to the subscription, its dialog and our tag, so its later
    // answers carry the same To tag.
    owner->nid = subscription->nid;
    owner->did = subscription->dialog->id();
    owner->localTag = subscription->localTag;
    EventPtr made = core_.makeEvent(EventInSubscriptionNew, tid, nullptr);
    made->nid = subscription->nid;
    made->did = subscription->dialog->id();
    // Stored before the event is raised, so a handler that answers at once finds it by tid.
    incoming_[subscription->nid] = std::move(subscription);
    core_.raise(std::move(made));
}

bool Subscriptions::onInDialogRequest(int tid, const osip_message_t* request) {
    TransactionOwner* owner = core_.owner(tid);
    if (is_method(request, "NOTIFY")) {
        // A NOTIFY belongs to an outgoing subscription when its Call-ID is the same as that of our
        // last SUBSCRIBE and its To tag equals our From tag; once a dialog exists it must also
        // match the dialog fully.
        for (auto& [sid, subscription] : outgoing_) {
            const osip_message_t* sent = subscription->last.get();
            if (sent == nullptr || call_id_of(sent) != call_id_of(request) ||
                from_tag(sent) != to_tag(request)) {
                continue;
            }
            if (subscription->dialog && !subscription->dialog->matchesRequest(request)) continue;
            // A NOTIFY that comes before any 2xx makes the dialog, taking the CSeq of our
            // SUBSCRIBE as our side's number.
            if (!subscription->dialog) {
                subscription->dialog =
                    Dialog::asCallerFromRequest(core_.nextDialogId(), request, cseq_number(sent));
                if (!subscription->dialog) return false;
                learnPeer(*subscription->dialog);
            }
            MessagePtr ok;
            // A NOTIFY whose CSeq the dialog does not accept is answered 500 and still counts as
            // handled, so it is not offered elsewhere.
            if (!subscription->dialog->acceptRemoteSequence(request)) {
                if (core_.factory().buildDefaultAnswer(request, 500, "", ok) == 0) {
                    core_.answerInTransaction(tid, std::move(ok));
                }
                return true;
            }
            if (owner != nullptr) {
                owner->sid = sid;
                owner->did = subscription->dialog->id();
                subscription->dialog->noteRequestSource(owner->source);
            }
            // The stack answers 200 itself, before the layer above hears of the NOTIFY.
            if (core_.factory().buildDefaultAnswer(request, 200, "", ok) == 0) {
                core_.answerInTransaction(tid, std::move(ok));
            }
            EventPtr made = core_.makeEvent(EventSubscriptionNotify, tid, nullptr);
            made->sid = sid;
            made->did = subscription->dialog->id();
            made->subscriptionStatus = subscription_status_of(request);
            const bool terminated = made->subscriptionStatus == SubscriptionStatusTerminated;
            // The sid is copied, because forgetOutgoing erases the map entry that the loop's
            // binding refers to; the function returns right after, so the loop does not go on over
            // the erased entry.
            const int ended = sid;
            core_.raise(std::move(made));
            // Ended by the notifier: nothing of it is left to send or to take.
            if (terminated) forgetOutgoing(ended);
            return true;
        }
        return false;
    }
    if (!is_method(request, "SUBSCRIBE")) return false;
    // A SUBSCRIBE inside an incoming subscription's dialog is a refresh; one that matches no
    // dialog returns false.
    for (auto& [nid, subscription] : incoming_) {
        if (!subscription->dialog || !subscription->dialog->matchesRequest(request)) continue;
        MessagePtr answer;
        // A CSeq that is out of order is answered 500 with our tag and counts as handled.
        if (!subscription->dialog->acceptRemoteSequence(request)) {
            if (core_.factory().buildDefaultAnswer(request, 500, subscription->localTag, answer) ==
                0) {
                core_.answerInTransaction(tid, std::move(answer));
            }
            return true;
        }
        if (owner != nullptr) {
            owner->nid = nid;
            owner->did = subscription->dialog->id();
            owner->localTag = subscription->localTag;
            subscription->dialog->noteRequestSource(owner->source);
        }
        subscription->lastSubscribe = clone_message(request);
        // The refresh's Expires replaces the old value; when it has none the old one stands.
        subscription->expires = expires_of(request, subscription->expires);
        EventPtr made = core_.makeEvent(EventInSubscriptionNew, tid, nullptr);
        made->nid = nid;
        made->did = subscription->dialog->id();
        // Set before the answer below, so that sendAnswer finds this transaction by its tid.
        subscription->pendingTid = tid;
        // Ended by the subscriber: answered here; the layer above sends the NOTIFY of the state
        // as it stands, which says terminated (RFC 6665 4.2.1.4), and that ends it.
        if (subscription->expires == 0) sendAnswer(tid, 200, nullptr);
        core_.raise(std::move(made));
        return true;
    }
    return false;
}

int Subscriptions::buildAnswer(int tid, int status, MessagePtr& out) {
    out.reset();
    Incoming* subscription = findIncomingByTid(tid);
    const osip_message_t* request = core_.transactionRequest(tid);
    if (subscription == nullptr || request == nullptr) return -1;
    if (core_.factory().buildDefaultAnswer(request, status, subscription->localTag, out) != 0)
        return -1;
    // Only a 2xx carries Expires, which is the subscription's expires as last asked, and a Contact
    // chosen for the SUBSCRIBE's source host.
    if (status >= 200 && status < 300) {
        osip_message_set_expires(out.get(), std::to_string(subscription->expires).c_str());
        osip_message_set_contact(
            out.get(), contactFor(subscription->identity, subscription->sourceHost).c_str());
    }
    return 0;
}

int Subscriptions::sendAnswer(int tid, int status, MessagePtr answer) {
    Incoming* subscription = findIncomingByTid(tid);
    if (subscription == nullptr) return -1;
    // With no answer given, the default one for that status is built.
    if (!answer && buildAnswer(tid, status, answer) != 0) return -1;
    if (!MSG_IS_RESPONSE(answer.get())) return -1;
    const int code = answer->status_code;
    // Any final answer frees the transaction, so findIncomingByTid cannot find it again.
    if (code >= 200) subscription->pendingTid = -1;
    if (code >= 200 && code < 300) {
        subscription->accepted = true;
        subscription->dialog->confirm();
        learnPeer(*subscription->dialog);
        // Example: expires 600 gives now+600 s; expires 0 with a T1 of 500 ms gives now+16 s.
        subscription->expiresAt = core_.now() + lifetime(*subscription);
    }
    const int result = core_.answerInTransaction(tid, std::move(answer));
    // A subscription refused before it was ever accepted is erased with no release event; a
    // refused refresh of an accepted one keeps it until expiry.
    if (code >= 300 && !subscription->accepted) incoming_.erase(subscription->nid);
    return result;
}

std::chrono::milliseconds Subscriptions::lifetime(const Incoming& subscription) const {
    if (subscription.expires > 0) return std::chrono::seconds(subscription.expires);
    // Without time granted (a fetch, an unsubscribe) it waits only for its one NOTIFY, as long
    // as a request waits for the layer above's answer.
    return kFinalNotifyT1s * std::chrono::milliseconds(core_.t1Ms());
}

int Subscriptions::buildNotify(int did, SubscriptionStatus state, MessagePtr& out) {
    out.reset();
    Incoming* subscription = findIncomingByDid(did);
    if (subscription == nullptr || subscription->terminating) return -1;
    // The host the SUBSCRIBE came from chooses the local endpoint and Contact when known;
    // otherwise the dialog's next hop does.
    const std::string host = subscription->sourceHost.empty() ? subscription->dialog->nextHopHost()
                                                              : subscription->sourceHost;
    out = subscription->dialog->buildRequest("NOTIFY", core_.factory(), core_.localEndpoint(host),
                                             contactFor(subscription->identity, host));
    if (!out) return -1;
    if (!subscription->event.empty()) {
        osip_message_set_header(out.get(), "Event", subscription->event.c_str());
    }
    setSubscriptionState(*subscription, state, out.get());
    return 0;
}

void Subscriptions::setSubscriptionState(const Incoming& subscription, SubscriptionStatus state,
                                         osip_message_t* notify) const {
    const auto now = core_.now();
    const auto left =
        std::chrono::duration_cast<std::chrono::seconds>(subscription.expiresAt - now);
    // Whole seconds left, rounded down and never below 0. Example: 90.7 s left gives expires=90.
    const std::string remaining = std::to_string(std::max<long long>(left.count(), 0));
    // No time granted (a fetch, an unsubscribe) or none left: its NOTIFY is its last.
    const bool over =
        subscription.expires == 0 || (subscription.accepted && now >= subscription.expiresAt);
    std::string text;
    if (state == SubscriptionStatusTerminated) {
        text = "terminated;reason=noresource";
    } else if (over) {
        text = "terminated;reason=timeout";
    } else if (state == SubscriptionStatusPending) {
        text = "pending;expires=" + remaining;
    } else {
        text = "active;expires=" + remaining;
    }
    // An existing Subscription-State header, as on a held NOTIFY stamped again, gets its value
    // replaced so the NOTIFY carries one state.
    osip_header_t* header = nullptr;
    if (osip_message_header_get_byname(notify, "subscription-state", 0, &header) >= 0 &&
        header != nullptr) {
        osip_free(header->hvalue);
        header->hvalue = osip_strdup(text.c_str());
        return;
    }
    osip_message_set_header(notify, "Subscription-State", text.c_str());
}

int Subscriptions::sendNotify(int did, MessagePtr request) {
    Incoming* subscription = findIncomingByDid(did);
    if (subscription == nullptr || !request || !is_method(request.get(), "NOTIFY")) return -1;
    // A terminated NOTIFY marks the subscription terminating even if it waits for a look-up or
    // fails to start; after that buildNotify returns -1.
    if (subscription_status_of(request.get()) == SubscriptionStatusTerminated)
        subscription->terminating = true;
    if (subscription->dialog->peerAwaitsLookUp()) {
        // Only the latest state matters to the subscriber: it replaces one waiting before it.
        subscription->notifyAwaitingPeer = std::move(request);
        // The name may have been asked and not found before: it is asked again for this one.
        core_.lookUpName(subscription->dialog->nextHopHost());
        return 0;
    }
    return startNotify(*subscription, std::move(request));
}

// lastNotifyTid changes only when the transaction starts, so onNotifyAnswer can tell the
// terminating NOTIFY's answer from an earlier one's.
int Subscriptions::startNotify(Incoming& subscription, MessagePtr request) {
    TransactionOwner owner;
    owner.kind = TransactionOwner::Kind::Notify;
    owner.nid = subscription.nid;
    owner.did = subscription.dialog->id();
    const int tid = core_.startTransaction(std::move(request), owner);
    if (tid >= 0) subscription.lastNotifyTid = tid;
    return tid;
}

int Subscriptions::resendNotifyWithCredentials(const Event& event, DigestAuthenticator& digest,
                                               const CredentialStore& credentials) {
    Incoming* subscription = findIncomingByDid(event.did);
    if (subscription == nullptr || !event.request || !event.response) return -1;
    MessagePtr next = next_attempt(event.request.get(), core_.factory());
    if (!next) return -1;
    // The retry takes the dialog's next CSeq, because the challenged one was already used in this
    // dialog.
    const int number = subscription->dialog->takeNextSequence();
    osip_free(next->cseq->number);
    next->cseq->number = osip_strdup(std::to_string(number).c_str());
    if (digest.authorize(next.get(), event.response.get(), credentials) == 0) return -1;
    // Going through sendNotify, the retry may wait for a look-up, and a terminated state marks the
    // subscription again.
    return sendNotify(event.did, std::move(next)) < 0 ? -1 : 0;
}

void Subscriptions::onNotifyAnswer(int tid, const TransactionOwner& owner,
                                   const osip_message_t* answer) {
    // Raised for every answer, provisional ones too, and even when the subscription is already
    // gone.
    EventPtr made = core_.makeEvent(family_event(answer->status_code, EventNotificationProceeding),
                                    tid, answer);
    made->nid = owner.nid;
    made->did = owner.did;
    core_.raise(std::move(made));
    const auto found = incoming_.find(owner.nid);
    if (found == incoming_.end() || answer->status_code < 200) return;
    // Only a final answer to the terminating NOTIFY itself ends the subscription; the answer to an
    // earlier NOTIFY that comes later does not.
    const bool lastAnswered = found->second->terminating && tid == found->second->lastNotifyTid;
    if (lastAnswered || notify_failure_ends_subscription(answer->status_code))
        endIncoming(owner.nid);
}

void Subscriptions::onNotifyFailure(int tid, const TransactionOwner& owner) {
    EventPtr made = core_.makeEvent(EventNotificationRequestFailure, tid, nullptr);
    made->nid = owner.nid;
    made->did = owner.did;
    made->timedOut = true;
    core_.raise(std::move(made));
    // Unanswered or not sent at all: the subscriber is gone (RFC 6665 4.2.2).
    endIncoming(owner.nid);
}

void Subscriptions::endIncoming(int nid) {
    const auto found = incoming_.find(nid);
    if (found == incoming_.end()) return;
    EventPtr made = core_.makeEvent(EventInSubscriptionReleased, -1, nullptr);
    made->nid = nid;
    made->did = found->second->dialog ? found->second->dialog->id() : -1;
    // The release event carries a copy of the last SUBSCRIBE, taken before the entry and its
    // dialog are destroyed.
    made->request = clone_message(found->second->lastSubscribe.get());
    // Tags are copied out before the erase, which destroys the dialog they come from.
    const DialogTags tags = tags_of(found->second->dialog.get());
    incoming_.erase(found);
    core_.raise(std::move(made));
    // After it is gone: each NOTIFY dropped reports its failure to a subscription no longer
    // there to end again.
    core_.dropWaitingRequests(tags.callId, tags.localTag, tags.remoteTag);
}

// Unlike endIncoming, no event is raised: the caller has already raised one, or asked for the
// removal itself.
void Subscriptions::forgetOutgoing(int sid) {
    const auto found = outgoing_.find(sid);
    if (found == outgoing_.end()) return;
    const DialogTags tags = tags_of(found->second->dialog.get());
    outgoing_.erase(found);
    core_.dropWaitingRequests(tags.callId, tags.localTag, tags.remoteTag);
}

void Subscriptions::expireDue(StackCore::Clock::time_point now) {
    // Our un-subscribe was answered and the notifier's last NOTIFY had its time: gone.
    std::vector<int> gone;
    for (const auto& [sid, subscription] : outgoing_) {
        // Also waits for any SUBSCRIBE still in progress, so a late answer finds the subscription.
        if (subscription->ended && !subscription->inProgress &&
            now >= subscription->lastNotifyDue)
            gone.push_back(sid);
    }
    for (const int sid : gone) forgetOutgoing(sid);
    std::vector<int> expired;
    for (const auto& [nid, subscription] : incoming_) {
        // One whose last NOTIFY went out ends with that NOTIFY.
        if (subscription->accepted && !subscription->terminating && now >= subscription->expiresAt)
            expired.push_back(nid);
    }
    for (const int nid : expired) endIncoming(nid);
}

}  // namespace ua
