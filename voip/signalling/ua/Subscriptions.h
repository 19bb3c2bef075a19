#pragma once
// The stack's subscriptions: outgoing SUBSCRIBE with its refreshes and the NOTIFYs that come
// in it (answered 200 by the stack), and incoming SUBSCRIBEs with the NOTIFYs this side sends
// in them.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "voip/signalling/ua/Credentials.h"
#include "voip/signalling/ua/Dialog.h"
#include "voip/signalling/ua/Digest.h"
#include "voip/signalling/ua/StackCore.h"

namespace ua {

// Final answers to a NOTIFY after which the subscriber takes no more of them (RFC 6665 4.2.2,
// after RFC 5057: the subscription or its dialog is gone there), and 408, the timeout of the
// hop in between, which says what our own transaction's timeout says. Any other failure is
// that request's alone: a challenge is answered with credentials, a busy or broken server
// (491, 500, 503) may take the next one, and the subscription ends at its expiry if not.
bool notify_failure_ends_subscription(int status);

class Subscriptions {
public:
    explicit Subscriptions(StackCore& core);
    ~Subscriptions();
    void clear();
    // A subscription that has not ended has its dialog's peer at that address (see
    // Calls::livePeerAt).
    bool livePeerAt(const SocketAddress& from) const;
    // The request belongs to such a subscription's dialog (Call-ID and both tags) with its
    // far end at that address.
    bool livePeerRequest(const osip_message_t* request, const SocketAddress& from) const;
    // A look-up of that host answered: every subscription whose peer is that host takes it,
    // and the NOTIFYs that waited for it start.
    void takeLookedUp(const std::string& host, const SocketAddress& address);
    // That host was not found: the incoming subscriptions whose NOTIFY waits for it cannot
    // reach their subscriber and end (event 46).
    void lookUpFailed(const std::string& host);
    // The next hops whose names the live subscriptions still need, one each.
    void hostsAwaitingLookUp(std::set<std::string>& out) const;
    // That host's address as a subscription's dialog already knows it (no look-up).
    bool knownAddressOf(const std::string& host, SocketAddress& out) const;

    // --- Outgoing subscriptions ---
    int buildInitial(MessagePtr& out, const std::string& to, const std::string& from,
                     const std::string& route, const std::string& event, int expires);
    int sendInitial(MessagePtr request);
    int buildRefresh(int did, MessagePtr& out);
    int sendRefresh(int did, MessagePtr request);
    int remove(int sid);
    int resendWithCredentials(const Event& event, DigestAuthenticator& digest,
                              const CredentialStore& credentials);
    void onSubscribeAnswer(int tid, const TransactionOwner& owner, const osip_message_t* answer);
    void onSubscribeFailure(int tid, const TransactionOwner& owner);
    void refreshDue(StackCore::Clock::time_point now);
    bool refreshWithin(StackCore::Clock::time_point now, std::chrono::milliseconds within) const;

    // --- Incoming subscriptions ---
    int buildAnswer(int tid, int status, MessagePtr& out);
    int sendAnswer(int tid, int status, MessagePtr answer);
    // -1 once the subscription's last NOTIFY (state terminated) went out. A subscription
    // without time granted or left says terminated;reason=timeout whatever the state asked.
    int buildNotify(int did, SubscriptionStatus state, MessagePtr& out);
    // Its transaction id; 0 while the subscriber's name is looked up (the NOTIFY starts once
    // it is known, and replaces an earlier one waiting); -1 on failure.
    int sendNotify(int did, MessagePtr request);
    // Sends a NOTIFY that was challenged again in its dialog with credentials. 0 or -1.
    int resendNotifyWithCredentials(const Event& event, DigestAuthenticator& digest,
                                    const CredentialStore& credentials);
    // A NOTIFY that timed out, could not be sent, or was answered with a failure that ends
    // the subscription there (RFC 6665 4.2.2) ends its subscription (event 46), as does any
    // final answer to its last NOTIFY.
    void onNotifyAnswer(int tid, const TransactionOwner& owner, const osip_message_t* answer);
    void onNotifyFailure(int tid, const TransactionOwner& owner);
    // Incoming subscriptions that were not refreshed in time end (event 46), except one whose
    // last NOTIFY went out (that NOTIFY ends it); outgoing ones ended by our un-subscribe leave
    // once their notifier's last NOTIFY had its time.
    void expireDue(StackCore::Clock::time_point now);

    // --- Requests the engine hands over ---
    // A SUBSCRIBE without To tag: a new incoming subscription.
    void onNewSubscribe(int tid, const osip_message_t* request);
    // A request with a To tag: a NOTIFY of an outgoing subscription or a SUBSCRIBE refreshing
    // an incoming one. False when it belongs to no subscription.
    bool onInDialogRequest(int tid, const osip_message_t* request);

private:
    struct Outgoing;
    struct Incoming;
    Outgoing* findOutgoing(int sid);
    Outgoing* findOutgoingByDid(int did);
    Incoming* findIncomingByDid(int did);
    Incoming* findIncomingByTid(int tid);
    // Starts the SUBSCRIBE's transaction, owned by the subscription (and the dialog did, -1
    // for none); the subscription waits for its answer. The tid, or -1.
    int startSubscribe(Outgoing& subscription, MessagePtr request, int did);
    void raiseOutgoing(EventType type, int tid, const Outgoing& subscription,
                       const osip_message_t* response);
    void endIncoming(int nid);
    // The outgoing subscription leaves the stack, and what of ours waited in its dialog.
    void forgetOutgoing(int sid);
    int startNotify(Incoming& subscription, MessagePtr request);
    // Subscription-State of a NOTIFY for that state, with the time the subscription has left.
    void setSubscriptionState(const Incoming& subscription, SubscriptionStatus state,
                              osip_message_t* notify) const;
    // How long an accepted subscription lasts from its last SUBSCRIBE's answer.
    std::chrono::milliseconds lifetime(const Incoming& subscription) const;
    std::string contactFor(const std::string& identity, const std::string& host) const;
    // The dialog learnt its route set or remote target; a name is looked up unless the
    // subscription may still be refused (an incoming one not accepted yet).
    void learnPeer(Dialog& dialog, bool lookUpNow = true);
    // The live dialogs (of subscriptions that have not ended), outgoing and incoming.
    std::vector<const Dialog*> liveDialogs() const;

    StackCore& core_;
    int nextSid_ = 1;
    int nextNid_ = 1;
    std::map<int, std::unique_ptr<Outgoing>> outgoing_;
    std::map<int, std::unique_ptr<Incoming>> incoming_;
};

}  // namespace ua
