/*
 * Keeps the stack's registrations in a vector, each named by an rid counted up from 1, and turns
 * their REGISTERs into transactions through the core. buildInitial or buildRefresh makes a request
 * and stores a clone of it as lastRegister; send stores it again, starts the transaction and marks
 * the record in progress. onAnswer, onFailure and onServerNameNotFound clear that mark, but only
 * for the transaction recorded as lastTid, and each of them raises an event. A 2xx sets granted
 * and grantedAt, from which refresh_time gives the moment refreshDue builds and sends the next
 * REGISTER; next_attempt is the copy every refresh and credentialed resend starts from.
 */
#include "voip/signalling/ua/Registrations.h"

#include <algorithm>
#include <cstring>

#include "voip/signalling/ua/AddressText.h"

namespace ua {

// Null when the clone fails, when it has no CSeq number or when it has no top Via; only the CSeq
// number and the top Via's branch differ from the request.
MessagePtr next_attempt(const osip_message_t* request, MessageFactory& factory) {
    MessagePtr copy = clone_message(request);
    if (!copy || copy->cseq == nullptr || copy->cseq->number == nullptr) return nullptr;
    // The number is read with osip_atoi and written back as new text, e.g. "41" becomes "42".
    const int next = osip_atoi(copy->cseq->number) + 1;
    osip_free(copy->cseq->number);
    copy->cseq->number = osip_strdup(std::to_string(next).c_str());
    // Only the top Via, the one this stack added, gets a new branch; any further Via stays as it
    // was.
    auto* via = static_cast<osip_via_t*>(osip_list_get(&copy->vias, 0));
    if (via == nullptr) return nullptr;
    osip_generic_param_t* branch = nullptr;
    osip_via_param_get_byname(via, const_cast<char*>("branch"), &branch);
    // An existing branch parameter has its value replaced in place; a Via without one is given a
    // branch.
    if (branch != nullptr) {
        osip_free(branch->gvalue);
        branch->gvalue = osip_strdup(factory.newBranch().c_str());
    } else {
        osip_via_set_branch(via, osip_strdup(factory.newBranch().c_str()));
    }
    return copy;
}

// Linear search by rid. The pointer points into records_, so a later push_back in buildInitial or
// an erase in remove can leave it dangling.
Registration* Registrations::find(int rid) {
    for (Registration& record : records_) {
        if (record.rid == rid) return &record;
    }
    return nullptr;
}

// Returns the new rid, or -1 with out left empty. From and To are both the identity, and the local
// endpoint is the one the core gives for the registrar's host.
int Registrations::buildInitial(const std::string& identity, const std::string& requestUri,
                                const std::string& contact, int expires, MessagePtr& out) {
    out.reset();
    if (expires < 0) return -1;
    const std::string registrar = uri_host_of(requestUri);
    const LocalEndpoint local = core_.localEndpoint(registrar);
    MessagePtr request;
    if (core_.factory().buildOutOfDialogRequest(request, "REGISTER", requestUri, identity, identity,
                                                "", local) != 0) {
        return -1;
    }
    std::string contactText = contact;
    // With no contact given, one is made from the identity's user, the local host and port and a
    // random 16-digit hex line parameter, e.g. user alice, host h, port 5062 gives
    // <sip:alice@h:5062;line=…>.
    if (contactText.empty()) {
        const std::string user = uri_user_of(identity);
        contactText = "<sip:" + (user.empty() ? std::string() : user + "@") +
                      host_for_uri(local.host) + ":" + std::to_string(local.port) +
                      ";line=" + core_.random().hex(16) + ">";
    }
    // A contact that is not header-safe, or that osip cannot parse, fails the whole call before
    // any record is made.
    if (!MessageFactory::text_is_header_safe(contactText) ||
        osip_message_set_contact(request.get(), contactText.c_str()) != OSIP_SUCCESS) {
        return -1;
    }
    osip_message_set_expires(request.get(), std::to_string(expires).c_str());

    // The record is added, and nextRid_ advanced, only once the request is complete, so a failed
    // build leaves no record and uses up no rid.
    Registration record;
    record.rid = nextRid_++;
    record.identity = identity;
    record.requestUri = requestUri;
    record.expires = expires;
    record.lastRegister = clone_message(request.get());
    records_.push_back(std::move(record));
    out = std::move(request);
    return records_.back().rid;
}

// Builds from lastRegister, not from the first REGISTER, so Contact and the other headers follow
// whatever was last sent. The record's expires and lastRegister are updated here, before anything
// is sent.
int Registrations::buildRefresh(int rid, int expires, MessagePtr& out) {
    out.reset();
    if (expires < 0) return -1;
    Registration* record = find(rid);
    if (record == nullptr || !record->lastRegister) return -1;
    MessagePtr request = next_attempt(record->lastRegister.get(), core_.factory());
    if (!request) return -1;
    // Credentials of an earlier challenge are not sent again unasked: the nonce is old.
    for (osip_list_t* list : {&request->authorizations, &request->proxy_authorizations}) {
        while (osip_list_size(list) > 0) {
            auto* header = static_cast<osip_authorization_t*>(osip_list_get(list, 0));
            osip_list_remove(list, 0);
            osip_authorization_free(header);
        }
    }
    // The Expires header is set to the new value, so 0 turns the refresh into a removal of the
    // binding.
    replace_header(request.get(), "Expires", std::to_string(expires));
    record->expires = expires;
    record->lastRegister = clone_message(request.get());
    out = std::move(request);
    return 0;
}

// Only a REGISTER is taken. A caller may have changed the request after building it: its Expires
// header, when present, is what the record keeps as asked for.
int Registrations::send(int rid, MessagePtr request) {
    if (!request || !MSG_IS_REGISTER(request.get())) return -1;
    Registration* record = find(rid);
    if (record == nullptr) return -1;
    record->lastRegister = clone_message(request.get());
    const std::string expires = header_value(request.get(), "Expires");
    if (!expires.empty()) record->expires = osip_atoi(expires.c_str());
    TransactionOwner owner;
    owner.kind = TransactionOwner::Kind::Registration;
    owner.rid = rid;
    // The tid is stored as lastTid, so answers to any earlier transaction of this rid no longer
    // change the record.
    const int tid = core_.startTransaction(std::move(request), owner);
    if (tid < 0) return -1;
    record->lastTid = tid;
    record->inProgress = true;
    return 0;
}

// The resend starts from lastRegister (CSeq + 1, new branch); a zero result from authorize counts
// as failure and nothing is sent.
int Registrations::resendWithCredentials(int rid, const osip_message_t* challenge,
                                         DigestAuthenticator& digest,
                                         const CredentialStore& credentials) {
    Registration* record = find(rid);
    if (record == nullptr || !record->lastRegister) return -1;
    MessagePtr request = next_attempt(record->lastRegister.get(), core_.factory());
    if (!request || digest.authorize(request.get(), challenge, credentials) == 0) return -1;
    return send(rid, std::move(request));
}

// Erases by rid; pointers returned by find may no longer be valid afterwards.
int Registrations::remove(int rid) {
    const auto found = std::find_if(records_.begin(), records_.end(),
                                    [rid](const Registration& r) { return r.rid == rid; });
    if (found == records_.end()) return -1;
    records_.erase(found);
    return 0;
}

std::vector<int> Registrations::ids() const {
    std::vector<int> ids;
    for (const Registration& record : records_) ids.push_back(record.rid);
    return ids;
}

// -1 for an unknown rid; 0 when nothing is granted or no 2xx has come yet.
int Registrations::grantedExpires(int rid) const {
    for (const Registration& record : records_) {
        if (record.rid == rid) return record.granted;
    }
    return -1;
}

// Matches our first Contact against the answer's Contacts by host and port text, exactly: a
// Contact without a port matches only one without a port too. The first match carrying an expires
// parameter gives the result, e.g. <sip:a@h:5062>;expires=600 gives 600; failing that, the
// answer's Expires header, failing that, what was asked.
int Registrations::granted_expires(const osip_message_t* request, const osip_message_t* answer,
                                   int asked) {
    osip_contact_t* ours = nullptr;
    osip_message_get_contact(request, 0, &ours);
    for (int i = 0; ours != nullptr && ours->url != nullptr; ++i) {
        osip_contact_t* contact = nullptr;
        // The loop ends at the first index where the answer has no Contact.
        if (osip_message_get_contact(answer, i, &contact) < 0 || contact == nullptr) break;
        if (contact->url == nullptr) continue;
        const bool sameHost = contact->url->host != nullptr && ours->url->host != nullptr &&
                              std::string(contact->url->host) == ours->url->host;
        const std::string port = contact->url->port != nullptr ? contact->url->port : "";
        const std::string ourPort = ours->url->port != nullptr ? ours->url->port : "";
        if (!sameHost || port != ourPort) continue;
        osip_generic_param_t* expires = nullptr;
        osip_generic_param_get_byname(&contact->gen_params, const_cast<char*>("expires"), &expires);
        if (expires != nullptr && expires->gvalue != nullptr) return osip_atoi(expires->gvalue);
    }
    const std::string header = header_value(answer, "Expires");
    if (!header.empty()) return osip_atoi(header.c_str());
    return asked;
}

// Only the transaction recorded as lastTid updates the record; the event is raised in every case,
// even for a removed rid.
void Registrations::onAnswer(int tid, const TransactionOwner& owner, const osip_message_t* answer) {
    Registration* record = find(owner.rid);
    if (record != nullptr && record->lastTid == tid) {
        record->inProgress = false;
        if (answer->status_code >= 200 && answer->status_code < 300) {
            const int asked = record->expires;
            // A REGISTER that asked for 0 is an unregistration and leaves nothing to refresh; a
            // negative grant is held at 0.
            record->granted =
                asked > 0 ? std::max(granted_expires(record->lastRegister.get(), answer, asked), 0)
                          : 0;
            record->grantedAt = core_.now();
        } else {
            record->granted = 0;
        }
    }
    // A status below 300 is reported as success, any other as failure.
    const EventType type =
        answer->status_code < 300 ? EventRegistrationSuccess : EventRegistrationFailure;
    core_.raise(core_.makeEvent(type, tid, answer));
}

// Reported with no answer and marked as timed out.
void Registrations::onFailure(int tid, const TransactionOwner& owner) {
    Registration* record = find(owner.rid);
    if (record != nullptr && record->lastTid == tid) {
        record->inProgress = false;
        record->granted = 0;
    }
    EventPtr event = core_.makeEvent(EventRegistrationFailure, tid, nullptr);
    event->timedOut = true;
    core_.raise(std::move(event));
}

void Registrations::onServerNameNotFound(int tid, const TransactionOwner& owner,
                                         const osip_message_t* request, const std::string& host) {
    MessagePtr answer;
    if (request == nullptr || core_.factory().buildDefaultAnswer(request, 503, "", answer) != 0) {
        onFailure(tid, owner);
        return;
    }
    osip_free(answer->reason_phrase);
    answer->reason_phrase = osip_strdup(("Server's host " + host + " not found").c_str());
    Registration* record = find(owner.rid);
    if (record != nullptr && record->lastTid == tid) {
        record->inProgress = false;
        record->granted = 0;
    }
    core_.raise(core_.makeEvent(EventRegistrationFailure, tid, answer.get()));
}

// E.g. granted 3600 gives a margin of 360 s, refresh at 3240 s; granted 5 gives 500 ms, raised to
// 1 s, refresh at 4 s; granted 2 keeps 200 ms, since 2 s is not more than 2 s, refresh at 1.8 s.
StackCore::Clock::time_point Registrations::refresh_time(const Registration& record) {
    // A tenth of the period (at least a second when there is one to spare) before the end.
    const auto period = std::chrono::milliseconds(static_cast<long long>(record.granted) * 1000);
    auto margin = period / 10;
    if (margin < std::chrono::seconds(1) && period > std::chrono::seconds(2)) {
        margin = std::chrono::seconds(1);
    }
    return record.grantedAt + period - margin;
}

// Skips a record that waits for an answer, has nothing granted, or last asked for 0.
void Registrations::refreshDue(StackCore::Clock::time_point now) {
    for (Registration& record : records_) {
        if (record.inProgress || record.granted <= 0 || record.expires <= 0) continue;
        if (now < refresh_time(record)) continue;
        MessagePtr request;
        // Cleared before the build, so a build or send that fails is not tried again on every
        // call: only a new 2xx re-arms the refresh.
        record.granted = 0;  // refreshed once; the answer grants anew
        if (buildRefresh(record.rid, record.expires, request) != 0 ||
            send(record.rid, std::move(request)) != 0) {
            core_.tracer().tracef(TraceError, "Could not refresh registration %i\n", record.rid);
        }
    }
}

// Uses the skip rule of refreshDue; a refresh already overdue counts as due within any time.
bool Registrations::refreshWithin(StackCore::Clock::time_point now,
                                  std::chrono::milliseconds within) const {
    for (const Registration& record : records_) {
        if (record.inProgress || record.granted <= 0 || record.expires <= 0) continue;
        if (refresh_time(record) <= now + within) return true;
    }
    return false;
}

}  // namespace ua
