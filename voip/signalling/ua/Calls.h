#pragma once
// The stack's calls: INVITE client and server sides, their dialogs, the ACK of a 2xx and the
// 2xx sent again until its ACK, CANCEL, BYE, re-INVITE and the other requests inside a call,
// and the release of every call once nothing of it is left in the stack.
#include <chrono>
#include <deque>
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

// A call's dialog as this side sees it: the local tag is ours, the remote tag the peer's.
struct CallDialogIds {
    std::string callId;
    std::string localTag;
    std::string remoteTag;
    bool confirmed = false;  // a 2xx to the INVITE was sent or received
    bool outgoing = false;   // this side sent the INVITE
    bool ending = false;     // this side ended it, or only ending transactions are left
};

class Calls {
public:
    explicit Calls(StackCore& core);
    ~Calls();

    void setSend101(bool send) { send101_ = send; }
    void clear();

    // --- Operations of the layer above (see Engine) ---
    int buildInitialInvite(MessagePtr& out, const std::string& to, const std::string& from,
                           const std::string& route, const std::string& subject);
    int sendInitialInvite(MessagePtr invite);
    int buildAnswer(int tid, int status, MessagePtr& out);
    int sendAnswer(int tid, int status, MessagePtr answer);
    int buildAck(int did, MessagePtr& out);
    int sendAck(int did, MessagePtr ack);
    int buildRequest(int did, const std::string& method, MessagePtr& out);
    int buildNotify(int did, SubscriptionStatus state, MessagePtr& out);
    int sendRequest(int did, MessagePtr request);
    int dropReinviteRetry(int did);
    int terminate(int cid, int did);
    int resendWithCredentials(const Event& event, DigestAuthenticator& digest,
                              const CredentialStore& credentials);
    int followRedirect(const Event& event);

    // --- What the engine hands over (stack's thread, under the lock) ---
    void onInviteAnswer(int tid, const TransactionOwner& owner, const osip_message_t* answer);
    void onInviteFailure(int tid, const TransactionOwner& owner);
    void onRequestAnswer(int tid, const TransactionOwner& owner, const osip_message_t* answer);
    void onRequestFailure(int tid, const TransactionOwner& owner);
    // A new INVITE server transaction (initial INVITE or re-INVITE).
    void onInvite(int tid, const osip_message_t* request);
    // A request with a To tag; false when no call's dialog matches it.
    bool onInDialogRequest(int tid, const osip_message_t* request);
    // A CANCEL; false when it matches no INVITE.
    bool onCancel(int tid, const osip_message_t* request);
    // An ACK that matched no transaction (the ACK of a 2xx).
    void onAck(const osip_message_t* ack);
    // An answer that matched no transaction (a 2xx sent again, or one for a call that is over).
    void onStrayAnswer(const osip_message_t* answer);
    void onTransactionEnded(int tid, const TransactionOwner& owner);
    void runTimers(StackCore::Clock::time_point now);
    bool timerWithin(StackCore::Clock::time_point now, std::chrono::milliseconds within) const;
    std::size_t size() const { return calls_.size(); }
    // The ids of call cid's dialog; false when the call is unknown or has no dialog yet.
    bool dialogIds(int cid, CallDialogIds& out) const;
    // The Call-ID of call cid's INVITE; empty when the call is unknown.
    std::string callIdOf(int cid) const;
    // Whether a call with that Call-ID is still held (not released yet).
    bool holds(const std::string& callId) const;
    // The transactions still alive of the call with that Call-ID, when it is ending (ended by
    // this side, or with only ending transactions left); none while it goes on.
    std::vector<int> endingTransactionsOf(const std::string& callId) const;
    // A call that has not ended, or whose BYE of ours waits for its answer, has its dialog's
    // far end at that address (the first route, else the remote target, as resolved when the
    // dialog learnt it, or where a request of the far end taken in the dialog came from).
    bool livePeerAt(const SocketAddress& from) const;
    // The message belongs to a call's dialog with its far end at that address: while the call
    // has not ended, a request of the dialog (Call-ID, our tag in To, theirs in From) or its
    // 2xx to an INVITE sent again because our ACK was lost; while our BYE waits for its
    // answer, the far end's BYE that crossed it.
    bool livePeerMessage(const osip_message_t* message, const SocketAddress& from) const;
    // A call that has not ended has that request's Call-ID and its far end at that address,
    // whatever the request's tags say.
    bool livePeerCallId(const osip_message_t* request, const SocketAddress& from) const;
    // A look-up of that host answered: every call whose peer is that host takes the address,
    // and the 2xx of a call that waited for it is handed on.
    void takeLookedUp(const std::string& host, const SocketAddress& address);
    // That host's name was not found: a call whose 2xx waits for it to be acknowledged fails,
    // since nothing can reach its far end (no ACK, no BYE).
    void lookUpFailed(const std::string& host);
    // The next hops whose names the calls still need: those of the calls that have not ended
    // or whose BYE waits for its answer, one each (its current one).
    void hostsAwaitingLookUp(std::set<std::string>& out) const;
    // A message of the call with that Call-ID may still go out: false once the call ended and
    // no BYE of ours waits for its answer (true for a Call-ID no call holds).
    bool maySend(const std::string& callId) const;
    // That host's address as a call's dialog already knows it (no look-up).
    bool knownAddressOf(const std::string& host, SocketAddress& out) const;

private:
    struct Call;
    Call* find(int cid);
    Call* findByDid(int did);
    Call* findByServerTid(int tid);
    Call* findByRequest(const osip_message_t* request);
    EventPtr event(EventType type, int tid, const Call& call, const osip_message_t* response);
    std::string contactOf(const Call& call) const;
    LocalEndpoint localOf(const Call& call) const;
    int startInvite(Call& call, MessagePtr invite);
    void sendCancel(Call& call);
    int sendBye(Call& call);
    int startInDialog(Call& call, MessagePtr request);
    // Our re-INVITE of transaction tid met a 491: it goes again after RFC 3261 14.1's wait.
    // False when it is not to go again (the call is ending, or too many 491s came).
    bool scheduleGlareRetry(Call& call, int tid);
    void sendGlareRetry(Call& call);
    void acknowledgeAndHangUp(Call& call, const osip_message_t* answer);
    void sendAck(Call& call, int cseq);
    // The call's 2xx is handed on as an answered call once the far end's name is known: a call
    // whose far end cannot be reached never shows as connected.
    void handOnAnswer(Call& call, EventPtr answered);
    // The far end's host name was not found: the call fails with a local 408 saying so.
    void failUnreachable(Call& call);
    // A 2xx of a call that has left the stack, or of a dialog it did not keep: acknowledged,
    // and the dialog hung up unless it was already.
    void hangUpStray(const osip_message_t* answer);
    // The dialog of that key ("Call-ID/remote tag") is hung up; a copy of its 2xx with the
    // ACK's CSeq gets that ACK again.
    void rememberHungUp(const std::string& key, const osip_message_t* ack);
    void answerRequest(int tid, const osip_message_t* request, int status);
    // A re-INVITE that came while the far end's earlier one waits for our final answer: 500
    // with a random Retry-After of up to 10 s (RFC 3261 14.2).
    void refuseOverlappingInvite(int tid, const osip_message_t* request);
    // An INVITE transaction of the far end is in progress (without our final answer, or our
    // 2xx without its ACK): no re-INVITE of ours may start (RFC 3261 14.1).
    static bool inviteTransactionOpen(const Call& call);
    // The far end's INVITE of server transaction tid is a copy of one our last 2xx answered:
    // that 2xx answers it again. False when it is no such copy.
    bool answerCopyOfAnsweredInvite(const Call& call, int tid, const osip_message_t* request);
    void track(Call& call, int tid, bool reinvite);
    void maybeRelease(int cid);
    // The call's dialog learnt its route set or remote target. A name is looked up at once
    // unless the call may still be refused (an incoming call not answered yet: a refused
    // INVITE costs no look-up); then it is looked up once the call is answered.
    void learnPeer(Call& call, bool lookUpNow = true);
    // The far end's request of server transaction tid was taken in the call's dialog.
    void learnRequestSource(Call& call, int tid);
    static bool live(const Call& call);
    // Our BYE of the call has no final answer yet.
    static bool byeUnanswered(const Call& call);
    static bool crossingBye(const Call& call, const osip_message_t* message);

    StackCore& core_;
    bool send101_ = true;
    int nextCid_ = 1;
    std::map<int, std::unique_ptr<Call>> calls_;
    struct HungUp {
        std::string key;  // Call-ID and remote tag
        MessagePtr ack;   // the last ACK sent in it (none: an ACK is made again)
    };
    std::deque<HungUp> strayHungUp_;  // dialogs of a 2xx already hung up
};

}  // namespace ua
