#pragma once
// The stack's registrations: building the first REGISTER and its refreshes (same Call-ID,
// tags and registration id, CSeq + 1, new branch), reporting their answers, refreshing each
// one before the expiry the registrar granted runs out, and resending with credentials.
#include <string>
#include <vector>

#include "voip/signalling/ua/Credentials.h"
#include "voip/signalling/ua/Digest.h"
#include "voip/signalling/ua/Registration.h"
#include "voip/signalling/ua/StackCore.h"

namespace ua {

class Registrations {
public:
    explicit Registrations(StackCore& core) : core_(core) {}

    int buildInitial(const std::string& identity, const std::string& requestUri,
                     const std::string& contact, int expires, MessagePtr& out);
    int buildRefresh(int rid, int expires, MessagePtr& out);
    int send(int rid, MessagePtr request);
    int remove(int rid);
    void clear() { records_.clear(); }
    std::vector<int> ids() const;
    int grantedExpires(int rid) const;
    Registration* find(int rid);
    const std::vector<Registration>& records() const { return records_; }

    // Sends the last REGISTER of rid again with credentials for the challenge. 0 or -1.
    int resendWithCredentials(int rid, const osip_message_t* challenge, DigestAuthenticator& digest,
                              const CredentialStore& credentials);

    // Final answer (or none: never answered) of a REGISTER transaction.
    void onAnswer(int tid, const TransactionOwner& owner, const osip_message_t* answer);
    void onFailure(int tid, const TransactionOwner& owner);
    // The REGISTER could not leave: its server's name, never found before, is not found now.
    // Told as a server that cannot be reached, with the name, not as a time-out: nothing was
    // sent and nothing timed out.
    void onServerNameNotFound(int tid, const TransactionOwner& owner, const osip_message_t* request,
                              const std::string& host);

    // Sends the refreshes that are due. Whether one is due within the given time.
    void refreshDue(StackCore::Clock::time_point now);
    bool refreshWithin(StackCore::Clock::time_point now, std::chrono::milliseconds within) const;

private:
    static int granted_expires(const osip_message_t* request, const osip_message_t* answer,
                               int asked);
    static StackCore::Clock::time_point refresh_time(const Registration& record);

    StackCore& core_;
    std::vector<Registration> records_;
    int nextRid_ = 1;
};

// Copy of a request for sending it again: CSeq + 1 and a new Via branch. Null when it has
// no CSeq or Via.
MessagePtr next_attempt(const osip_message_t* request, MessageFactory& factory);

}  // namespace ua
