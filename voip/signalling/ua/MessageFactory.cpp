/*
 * Assembles SIP messages with osip: out-of-dialog requests with a fresh branch, tag and Call-ID
 * drawn from the shared StackRandom, and answers whose headers are copied from the request. The
 * User-Agent, brand, second brand and Emodel texts sit under one mutex, so setters and builders
 * may run on different threads. Each builder reads these texts through the locking getters, once
 * per message. Both builders empty the output first and fill it only after every step has
 * succeeded.
 */
#include "voip/signalling/ua/MessageFactory.h"

#include "voip/signalling/ua/AddressText.h"

#include <strings.h>

namespace ua {

namespace {

// Checks the RFC 3261 token characters. A brand made only of these goes into a header parameter
// unquoted.
bool message_factory_is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-.!%*_+`'~").find(c) != std::string_view::npos;
}

void add_brand(osip_list_t* params, const std::optional<std::string>& brand) {
    // When no brand has ever been set, From and To get no brand parameter.
    if (!brand) return;
    osip_generic_param_add(params, osip_strdup("brand"),
                           osip_strdup(MessageFactory::parameter_value(*brand).c_str()));
}

// An answer to a request that opens a dialog (INVITE, SUBSCRIBE) from 101 to 299. It carries
// the request's Record-Route values in their order: the far end's proxies stay on the path
// only when both ends take the same route set (RFC 3261 12.1.1), and the dialog this side
// makes from such an answer takes its own route set from them.
bool answer_makes_dialog(const osip_message_t* answer) {
    const char* method = answer->cseq->method;
    return answer->status_code > 100 && answer->status_code < 300 && method != nullptr &&
           (strcasecmp(method, "INVITE") == 0 || strcasecmp(method, "SUBSCRIBE") == 0);
}

} // namespace

bool MessageFactory::text_is_header_safe(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Tab counts as a control character too. Bytes from 0x80 up pass, so UTF-8 text is
        // accepted.
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

std::string MessageFactory::parameter_value(const std::string& text) {
    // Empty text is never a token, so it goes through quoted_string, as "my brand" does, while
    // "acme" stays as it is.
    bool token = !text.empty();
    for (const char c : text) token = token && message_factory_is_token_char(c);
    return token ? text : quoted_string(text);
}

std::string host_for_uri(const std::string& host) {
    // The colon test runs first, so an empty host never reaches front(). "fe80::1" becomes
    // "[fe80::1]", while a bracketed or IPv4 host stays as it is.
    if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
    return host;
}

void uri_remove_parameter(osip_uri_t* uri, const char* name) {
    if (uri == nullptr) return;
    // The index advances only when nothing was removed, so matches that sit next to each other are
    // all removed.
    for (int i = 0; i < osip_list_size(&uri->url_params);) {
        auto* param = static_cast<osip_uri_param_t*>(osip_list_get(&uri->url_params, i));
        if (param != nullptr && param->gname != nullptr && strcasecmp(param->gname, name) == 0) {
            osip_list_remove(&uri->url_params, i);
            osip_uri_param_free(param);
        } else {
            ++i;
        }
    }
}

MessageFactory::MessageFactory(StackRandom& random) : random_(random) {}

int MessageFactory::setUserAgent(std::string_view text) {
    // The text is checked before the lock is taken, and a refused text leaves the old value in
    // place.
    if (!text_is_header_safe(text)) return -1;
    std::lock_guard<std::mutex> guard(mutex_);
    userAgent_ = std::string(text);
    return 0;
}

int MessageFactory::setBrand(std::optional<std::string_view> text) {
    if (text && !text_is_header_safe(*text)) return -1;
    std::lock_guard<std::mutex> guard(mutex_);
    // An empty text is treated like no text.
    brand_ = text && !text->empty() ? std::string(*text) : std::string(kUnknownBrand);
    return 0;
}

int MessageFactory::setSecondBrand(std::optional<std::string_view> text) {
    if (text && !text_is_header_safe(*text)) return -1;
    std::lock_guard<std::mutex> guard(mutex_);
    secondBrand_ = text && !text->empty() ? std::string(*text) : std::string(kUnknownBrand);
    return 0;
}

int MessageFactory::setEmodelReport(std::string_view text) {
    if (text.empty() || !text_is_header_safe(text)) return -1;
    std::lock_guard<std::mutex> guard(mutex_);
    emodelReport_ = std::string(text);
    return 0;
}

std::string MessageFactory::userAgent() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return userAgent_;
}

std::optional<std::string> MessageFactory::brand() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return brand_;
}

std::optional<std::string> MessageFactory::secondBrand() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return secondBrand_;
}

std::optional<std::string> MessageFactory::emodelReport() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return emodelReport_;
}

// The z9hG4bK prefix marks the branch as RFC 3261 style, and the ten random digits keep
// transactions apart.
std::string MessageFactory::newBranch() { return "z9hG4bK" + random_.digits(10); }
std::string MessageFactory::newTag() { return random_.digits(10); }
std::string MessageFactory::newCallId() { return random_.digits(10); }

std::string MessageFactory::viaText(const LocalEndpoint& local) {
    std::string via = "SIP/2.0/UDP " + host_for_uri(local.host) + ":" + std::to_string(local.port);
    if (local.rport) via += ";rport";
    via += ";branch=" + newBranch();
    return via;
}

int MessageFactory::buildOutOfDialogRequest(MessagePtr& out, const std::string& method,
                                            const std::string& requestUri, const std::string& to,
                                            const std::string& from, const std::string& route,
                                            const LocalEndpoint& local) {
    // The output is emptied first, so a caller that ignores -1 finds no message left from an
    // earlier call.
    out.reset();
    if (method.empty() || !text_is_header_safe(method) || !text_is_header_safe(requestUri) ||
        !text_is_header_safe(to) || !text_is_header_safe(from) || !text_is_header_safe(route)) {
        return -1;
    }
    osip_library_prepare();
    osip_message_t* raw = nullptr;
    if (osip_message_init(&raw) != OSIP_SUCCESS) return -1;
    MessagePtr message(raw);
    osip_message_set_method(raw, osip_strdup(method.c_str()));
    osip_message_set_version(raw, osip_strdup("SIP/2.0"));

    // From and To must parse to a URI, because the brand and tag steps below write to their
    // parameter lists.
    if (osip_message_set_from(raw, from.c_str()) != OSIP_SUCCESS || raw->from == nullptr ||
        raw->from->url == nullptr) {
        return -1;
    }
    if (osip_message_set_to(raw, to.c_str()) != OSIP_SUCCESS || raw->to == nullptr ||
        raw->to->url == nullptr) {
        return -1;
    }

    osip_uri_t* uri = nullptr;
    // With no request URI given, the To URI is copied, so the request goes to the To address.
    if (requestUri.empty()) {
        if (osip_uri_clone(raw->to->url, &uri) != OSIP_SUCCESS) return -1;
    } else {
        if (osip_uri_init(&uri) != OSIP_SUCCESS) return -1;
        if (osip_uri_parse(uri, requestUri.c_str()) != OSIP_SUCCESS) {
            // The URI is freed here because it is not yet attached to the message.
            osip_uri_free(uri);
            return -1;
        }
    }
    // A "method" parameter from either source is dropped from the request URI.
    uri_remove_parameter(uri, "method");
    osip_message_set_uri(raw, uri);

    // The brand goes on before the From tag, so the tag stays the last parameter.
    const std::optional<std::string> brandText = brand();
    add_brand(&raw->from->gen_params, brandText);
    add_brand(&raw->to->gen_params, brandText);
    osip_from_set_tag(raw->from, osip_strdup(newTag().c_str()));

    osip_message_set_call_id(raw, newCallId().c_str());
    // Every out-of-dialog request starts at CSeq 20, e.g. "20 REGISTER".
    const std::string cseq = "20 " + method;
    osip_message_set_cseq(raw, cseq.c_str());
    osip_message_set_via(raw, viaText(local).c_str());
    // A route that does not parse fails the whole request. An empty route adds no Route header.
    if (!route.empty() && osip_message_set_route(raw, route.c_str()) != OSIP_SUCCESS) return -1;
    osip_message_set_max_forwards(raw, "70");
    if (strcasecmp(method.c_str(), "OPTIONS") == 0) osip_message_set_accept(raw, "application/sdp");
    const std::string agent = userAgent();
    if (!agent.empty()) osip_message_set_header(raw, "User-Agent", agent.c_str());

    out = std::move(message);
    return 0;
}

int MessageFactory::buildDefaultAnswer(const osip_message_t* request, int status,
                                       const std::string& toTag, MessagePtr& out) const {
    out.reset();
    // A status outside 100 to 699, or a request missing From, To, Call-ID or CSeq, is refused
    // before anything is built.
    if (request == nullptr || status < 100 || status > 699 || request->from == nullptr ||
        request->to == nullptr || request->call_id == nullptr || request->cseq == nullptr) {
        return -1;
    }
    osip_message_t* raw = nullptr;
    if (osip_message_init(&raw) != OSIP_SUCCESS) return -1;
    MessagePtr answer(raw);
    osip_message_set_version(raw, osip_strdup("SIP/2.0"));
    osip_message_set_status_code(raw, status);
    const char* reason = osip_message_get_reason(status);
    // "Unknown" is used when osip has no standard phrase for the code.
    osip_message_set_reason_phrase(raw, osip_strdup(reason != nullptr ? reason : "Unknown"));

    // Vias are copied in order, so the answer retraces the request's path. Any failed clone fails
    // the whole answer.
    if (osip_list_clone(&request->vias, &raw->vias,
                        reinterpret_cast<int (*)(void*, void**)>(&osip_via_clone)) != OSIP_SUCCESS ||
        osip_from_clone(request->from, &raw->from) != OSIP_SUCCESS ||
        osip_to_clone(request->to, &raw->to) != OSIP_SUCCESS ||
        osip_call_id_clone(request->call_id, &raw->call_id) != OSIP_SUCCESS ||
        osip_cseq_clone(request->cseq, &raw->cseq) != OSIP_SUCCESS) {
        return -1;
    }
    osip_generic_param_t* tag = nullptr;
    // The tag is added only when the request's To has none. A 180 to an INVITE without a To tag
    // and with toTag "1234" gets tag=1234. A 100 never gets a tag, and an existing tag is kept.
    if (status > 100 && osip_generic_param_get_byname(&raw->to->gen_params, const_cast<char*>("tag"), &tag) != OSIP_SUCCESS && !toTag.empty()) {
        osip_to_set_tag(raw->to, osip_strdup(toTag.c_str()));
    }
    // The check runs on the answer, whose status and cloned CSeq decide whether a dialog opens. A
    // 180 to an INVITE copies the Record-Routes, while a 200 to a REGISTER does not.
    if (answer_makes_dialog(raw) &&
        osip_list_clone(&request->record_routes, &raw->record_routes,
                        reinterpret_cast<int (*)(void*, void**)>(&osip_record_route_clone)) !=
            OSIP_SUCCESS) {
        return -1;
    }
    const std::string agent = userAgent();
    if (!agent.empty()) osip_message_set_header(raw, "User-Agent", agent.c_str());
    if (raw->cseq->method != nullptr && strcasecmp(raw->cseq->method, "BYE") == 0) addEmodel(raw);
    out = std::move(answer);
    return 0;
}

void MessageFactory::addEmodel(osip_message_t* message) const {
    const std::optional<std::string> report = emodelReport();
    // Nothing is added for a null message, or while no report has ever been set.
    if (message != nullptr && report) osip_message_set_header(message, "Emodel", report->c_str());
}

} // namespace ua
