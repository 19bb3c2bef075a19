/*
 * Wraps a libosip2 dialog, which it owns and frees, made from an INVITE's answer or a remote
 * request on the caller side, or from request and answer on the callee side. It matches later
 * requests and answers against the dialog, accepts only rising remote CSeqs, keeps the remote
 * target current and builds in-dialog requests from the stored URIs, tags, Call-ID and route set.
 * It also keeps the next hop, the address that hop resolves to and a few recent request sources,
 * so farEndAt can tell whether a datagram comes from the far end.
 */
#include "voip/signalling/ua/Dialog.h"

#include <algorithm>

namespace ua {

namespace {

osip_message_t* writable(const osip_message_t* message) {
    // libosip2's dialog calls take non-const messages, so const is removed here for them.
    return const_cast<osip_message_t*>(message);
}

std::string dialog_tag_of(osip_list_t* params) {
    osip_generic_param_t* tag = nullptr;
    osip_generic_param_get_byname(params, const_cast<char*>("tag"), &tag);
    // A missing tag and a tag with no value both give "", so callers cannot tell them apart.
    return tag != nullptr && tag->gvalue != nullptr ? tag->gvalue : "";
}

// Sets the tag parameter, replacing one that is there.
void set_tag(osip_list_t* params, const char* value) {
    osip_generic_param_t* tag = nullptr;
    osip_generic_param_get_byname(params, const_cast<char*>("tag"), &tag);
    if (tag != nullptr) {
        osip_free(tag->gvalue);
        // A null value blanks an existing tag rather than removing the parameter.
        tag->gvalue = osip_strdup(value != nullptr ? value : "");
        return;
    }
    // With no tag present, a null value adds nothing.
    if (value != nullptr) osip_generic_param_add(params, osip_strdup("tag"), osip_strdup(value));
}

// A far end that moves its target keeps few addresses; the oldest goes past this.
constexpr std::size_t kRequestSourcesKept = 4;

std::pair<std::string, int> host_and_port(const osip_uri_t* uri) {
    // A missing, zero or negative port falls back to 5060: "sip:bob@host" gives {"host", 5060}.
    const int port = uri->port != nullptr ? osip_atoi(uri->port) : 0;
    return {uri->host, port > 0 ? port : 5060};
}

}  // namespace

Dialog::~Dialog() {
    if (dialog_ != nullptr) osip_dialog_free(dialog_);
}

std::unique_ptr<Dialog> Dialog::asCaller(int did, const osip_message_t* answer) {
    // An answer with no To tag, such as a 100 Trying, cannot set up a dialog, so nothing is made.
    if (answer == nullptr || answer->to == nullptr ||
        dialog_tag_of(&answer->to->gen_params).empty()) {
        return nullptr;
    }
    osip_dialog_t* dialog = nullptr;
    if (osip_dialog_init_as_uac(&dialog, writable(answer)) != OSIP_SUCCESS) return nullptr;
    return std::unique_ptr<Dialog>(new Dialog(did, dialog));
}

std::unique_ptr<Dialog> Dialog::asCallerFromRequest(int did, const osip_message_t* request,
                                                    int localCseq) {
    if (request == nullptr) return nullptr;
    osip_dialog_t* dialog = nullptr;
    // localCseq is passed to libosip2 as this side's starting CSeq in the new dialog.
    if (osip_dialog_init_as_uac_with_remote_request(&dialog, writable(request), localCseq) !=
        OSIP_SUCCESS) {
        return nullptr;
    }
    return std::unique_ptr<Dialog>(new Dialog(did, dialog));
}

std::unique_ptr<Dialog> Dialog::asCallee(int did, const osip_message_t* request,
                                         const osip_message_t* answer) {
    if (request == nullptr || answer == nullptr) return nullptr;
    osip_dialog_t* dialog = nullptr;
    if (osip_dialog_init_as_uas(&dialog, writable(request), writable(answer)) != OSIP_SUCCESS) {
        return nullptr;
    }
    return std::unique_ptr<Dialog>(new Dialog(did, dialog));
}

std::string Dialog::callId() const { return dialog_->call_id != nullptr ? dialog_->call_id : ""; }
std::string Dialog::localTag() const {
    return dialog_->local_tag != nullptr ? dialog_->local_tag : "";
}
std::string Dialog::remoteTag() const {
    return dialog_->remote_tag != nullptr ? dialog_->remote_tag : "";
}
bool Dialog::confirmed() const { return dialog_->state == DIALOG_CONFIRMED; }
void Dialog::confirm() { osip_dialog_set_state(dialog_, DIALOG_CONFIRMED); }
int Dialog::takeNextSequence() {
    // A negative counter means no request was numbered yet, so the first number handed out is 1.
    // Each call advances it by one.
    if (dialog_->local_cseq < 0) dialog_->local_cseq = 0;
    return ++dialog_->local_cseq;
}

bool Dialog::matchesRequest(const osip_message_t* request) const {
    // libosip2 matches a request by its Call-ID and From tag alone; RFC 3261 12.2.2 wants
    // our tag in its To as well, or another dialog's request would be taken as this one's.
    return request != nullptr && request->to != nullptr &&
           dialog_tag_of(&request->to->gen_params) == localTag() &&
           osip_dialog_match_as_uas(dialog_, writable(request)) == OSIP_SUCCESS;
}

bool Dialog::matchesAnswer(const osip_message_t* answer) const {
    return answer != nullptr && osip_dialog_match_as_uac(dialog_, writable(answer)) == OSIP_SUCCESS;
}

bool Dialog::acceptRemoteSequence(const osip_message_t* request) {
    if (request == nullptr || request->cseq == nullptr || request->cseq->number == nullptr) {
        return false;
    }
    const int number = osip_atoi(request->cseq->number);
    // Only a strictly higher CSeq is taken. With 5 stored, a request numbered 5 or 4 is refused
    // and the stored value is kept. While none is stored (negative), any number is accepted.
    if (dialog_->remote_cseq >= 0 && number <= dialog_->remote_cseq) return false;
    dialog_->remote_cseq = number;
    return true;
}

void Dialog::updateRemoteTarget(const osip_message_t* message) {
    osip_contact_t* contact = nullptr;
    if (message == nullptr || osip_message_get_contact(message, 0, &contact) < 0 ||
        contact == nullptr || contact->url == nullptr) {
        return;
    }
    osip_contact_t* copy = nullptr;
    // Cloning first means the old target is freed only once a copy exists. If cloning fails, the
    // target is left as it was.
    if (osip_contact_clone(contact, &copy) != OSIP_SUCCESS) return;
    if (dialog_->remote_contact_uri != nullptr) osip_contact_free(dialog_->remote_contact_uri);
    dialog_->remote_contact_uri = copy;
}

std::pair<std::string, int> Dialog::nextHop() const {
    // The hop is the first route, else the remote target, else the remote URI; an empty pair when
    // none of them has a host.
    if (auto* route = static_cast<osip_route_t*>(osip_list_get(&dialog_->route_set, 0))) {
        if (route->url != nullptr && route->url->host != nullptr) return host_and_port(route->url);
    }
    if (dialog_->remote_contact_uri != nullptr && dialog_->remote_contact_uri->url != nullptr &&
        dialog_->remote_contact_uri->url->host != nullptr) {
        return host_and_port(dialog_->remote_contact_uri->url);
    }
    if (dialog_->remote_uri != nullptr && dialog_->remote_uri->url != nullptr &&
        dialog_->remote_uri->url->host != nullptr) {
        return host_and_port(dialog_->remote_uri->url);
    }
    return {};
}

MessagePtr Dialog::buildRequest(const std::string& method, MessageFactory& factory,
                                const LocalEndpoint& local, const std::string& contact, int cseq) {
    // Each refusal here returns before anything is built.
    if (method.empty() || !MessageFactory::text_is_header_safe(method) ||
        !MessageFactory::text_is_header_safe(contact) || dialog_->local_uri == nullptr ||
        dialog_->remote_uri == nullptr) {
        return nullptr;
    }
    osip_message_t* raw = nullptr;
    if (osip_message_init(&raw) != OSIP_SUCCESS) return nullptr;
    MessagePtr request(raw);
    osip_message_set_method(raw, osip_strdup(method.c_str()));
    osip_message_set_version(raw, osip_strdup("SIP/2.0"));

    // The Request-URI is the remote target when one is known, else the dialog's remote URI.
    const osip_uri_t* target =
        dialog_->remote_contact_uri != nullptr && dialog_->remote_contact_uri->url != nullptr
            ? dialog_->remote_contact_uri->url
            : dialog_->remote_uri->url;
    osip_uri_t* uri = nullptr;
    if (target == nullptr || osip_uri_clone(target, &uri) != OSIP_SUCCESS) return nullptr;
    osip_message_set_uri(raw, uri);

    if (osip_from_clone(dialog_->local_uri, &raw->from) != OSIP_SUCCESS ||
        osip_to_clone(dialog_->remote_uri, &raw->to) != OSIP_SUCCESS) {
        return nullptr;
    }
    // The tags are set from the dialog, replacing any tag the cloned From and To carried.
    set_tag(&raw->from->gen_params, dialog_->local_tag);
    set_tag(&raw->to->gen_params, dialog_->remote_tag);
    osip_message_set_call_id(raw, dialog_->call_id);

    int number = cseq;
    // A non-negative cseq is used as given and leaves the counter alone. A negative one takes the
    // next number, as takeNextSequence does.
    if (number < 0) {
        if (dialog_->local_cseq < 0) dialog_->local_cseq = 0;
        number = ++dialog_->local_cseq;
    }
    const std::string cseqText = std::to_string(number) + " " + method;
    osip_message_set_cseq(raw, cseqText.c_str());
    osip_message_set_via(raw, factory.viaText(local).c_str());
    // The route set is copied in order. An entry that is null or fails to clone is left out.
    for (int i = 0; i < osip_list_size(&dialog_->route_set); ++i) {
        auto* route = static_cast<osip_route_t*>(osip_list_get(&dialog_->route_set, i));
        osip_route_t* copy = nullptr;
        if (route != nullptr && osip_route_clone(route, &copy) == OSIP_SUCCESS) {
            osip_list_add(&raw->routes, copy, -1);
        }
    }
    osip_message_set_max_forwards(raw, "70");
    // An empty contact means the request carries no Contact header.
    if (!contact.empty()) osip_message_set_contact(raw, contact.c_str());
    return request;
}

void Dialog::learnPeer(int family) {
    const std::pair<std::string, int> hop = nextHop();
    // If the hop is unchanged, the address is kept, including one a look-up supplied. A new hop
    // clears it.
    if (hop == peerHop_) return;
    peerHop_ = hop;
    peer_ = {};
    // A numeric host resolves here at once. A name leaves peer_ empty until takeLookedUp.
    if (!hop.first.empty()) numeric_address(hop.first, hop.second, family, peer_);
}

void Dialog::takeLookedUp(const std::string& host, const SocketAddress& address) {
    // Only an answer for the current hop's host is taken, with the hop's port in place of the
    // answer's: a look-up of "pbx" for hop ("pbx", 5080) gives that address with port 5080.
    if (peerHop_.first == host && !address.empty()) peer_ = address.withPort(peerHop_.second);
}

bool Dialog::knownAddressOf(const std::string& host, SocketAddress& out) const {
    if (peer_.empty() || peerHop_.first != host) return false;
    out = peer_;
    return true;
}

bool Dialog::requestCameFrom(const SocketAddress& from) const {
    // sameEndpoint is used here, which takes the port into account as well as the host.
    return std::any_of(requestSources_.begin(), requestSources_.end(),
                       [&from](const SocketAddress& source) { return source.sameEndpoint(from); });
}

void Dialog::noteRequestSource(const SocketAddress& source) {
    // Kept even where the target resolves now: the target may move away from it.
    if (source.empty() || requestCameFrom(source)) return;
    // At most four sources are kept; a fifth new one evicts the oldest.
    requestSources_.push_back(source);
    if (requestSources_.size() > kRequestSourcesKept)
        requestSources_.erase(requestSources_.begin());
}

bool Dialog::farEndAt(const SocketAddress& from) const {
    // From counts as the far end when it is the resolved next hop or one of the kept request
    // sources.
    return peer_.sameEndpoint(from) || requestCameFrom(from);
}

}  // namespace ua
