#include "voip/signalling/ua/Publications.h"

#include <strings.h>

#include <cstring>

#include "voip/signalling/ua/AddressText.h"
#include "voip/signalling/ua/Registrations.h"

namespace ua {

void Publications::clear() {
    entityTags_.clear();
    inFlight_.clear();
    pending_.clear();
}

Publications::Key Publications::key_of(const osip_message_t* request) {
    std::string target;
    if (request->to != nullptr && request->to->url != nullptr) {
        char* text = nullptr;
        if (osip_uri_to_str(request->to->url, &text) == OSIP_SUCCESS && text != nullptr) {
            target = text;
            osip_free(text);
        }
    }
    return {target, header_value(request, "Event")};
}

int Publications::build(MessagePtr& out, const std::string& to, const std::string& from,
                        const std::string& route, const std::string& event,
                        const std::string& expires, const std::string& contentType,
                        const std::string& body) {
    out.reset();
    if (event.empty() || !MessageFactory::text_is_header_safe(event) ||
        !MessageFactory::text_is_header_safe(expires) ||
        !MessageFactory::text_is_header_safe(contentType) ||
        (!body.empty() && contentType.empty())) {
        return -1;
    }
    const std::string host = uri_host_of(route.empty() ? to : route);
    MessagePtr request;
    if (core_.factory().buildOutOfDialogRequest(request, "PUBLISH", "", to, from, route,
                                                core_.localEndpoint(host)) != 0) {
        return -1;
    }
    osip_message_set_header(request.get(), "Event", event.c_str());
    if (!expires.empty()) osip_message_set_expires(request.get(), expires.c_str());
    if (!body.empty()) {
        osip_message_set_content_type(request.get(), contentType.c_str());
        osip_message_set_body(request.get(), body.data(), body.size());
    }
    out = std::move(request);
    return 0;
}

int Publications::send(MessagePtr request) {
    if (!request || request->sip_method == nullptr ||
        strcasecmp(request->sip_method, "PUBLISH") != 0) {
        return -1;
    }
    remove_headers(request.get(), "SIP-If-Match");
    const auto tag = entityTags_.find(key_of(request.get()));
    if (tag != entityTags_.end()) {
        osip_message_set_header(request.get(), "SIP-If-Match", tag->second.c_str());
    }
    MessagePtr copy = clone_message(request.get());
    TransactionOwner owner;
    owner.kind = TransactionOwner::Kind::Publish;
    const int tid = core_.startTransaction(std::move(request), owner);
    if (tid < 0) return -1;
    inFlight_[tid] = std::move(copy);
    return tid;
}

void Publications::onAnswer(int tid, const osip_message_t* answer) {
    const auto found = inFlight_.find(tid);
    if (found == inFlight_.end()) return;
    MessagePtr request = std::move(found->second);
    inFlight_.erase(found);
    if (answer == nullptr) return;
    const Key key = key_of(request.get());
    const int status = answer->status_code;
    if (status >= 200 && status < 300) {
        const std::string tag = header_value(answer, "SIP-ETag");
        const bool removed = header_value(request.get(), "Expires") == "0";
        if (removed) {
            entityTags_.erase(key);
        } else if (!tag.empty()) {
            entityTags_[key] = tag;
        }
    } else if (status == 412) {
        entityTags_.erase(key);
        MessagePtr again = next_attempt(request.get(), core_.factory());
        if (again) {
            remove_headers(again.get(), "SIP-If-Match");
            pending_.push_back(std::move(again));
        }
    }
}

int Publications::runPending() {
    std::vector<MessagePtr> waiting;
    waiting.swap(pending_);
    int sent = 0;
    for (MessagePtr& request : waiting) sent += send(std::move(request)) >= 0 ? 1 : 0;
    return sent;
}

}  // namespace ua
