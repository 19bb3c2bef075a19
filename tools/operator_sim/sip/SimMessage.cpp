/*
 * Wraps one received SIP text in a libosip2 message. The constructor parses the text or leaves the
 * pointer null, and each accessor then returns an empty string, 0 or nullopt when the message did
 * not parse or the field is absent, so callers need not check valid() first. Texts that libosip2
 * renders for reading are copied and then freed with osip_free. answer builds a fresh response
 * that copies the request's Via list, From, To, Call-ID and CSeq, adds the script's tag, headers
 * and body, and renders it to text.
 */
#include "tools/operator_sim/sip/SimMessage.h"

#include "voip/signalling/ua/ReceivedMessageCheck.h"

#include <cstdlib>

#include <osipparser2/osip_parser.h>

#include "voip/signalling/ua/Osip.h"

namespace operator_sim {

namespace {

// libosip2 keeps its parser tables in globals that parser_init rewrites; the server and the
// client's user agent share one process in tests, so both go through the user agent's one-time
// setup instead of racing two of their own.
void prepare_parser() { ua::osip_library_prepare(); }

// A null pointer, which libosip2 leaves for absent fields, becomes an empty string.
std::string text_of(const char* value) {
    return value == nullptr ? std::string() : std::string(value);
}

// Renders the URI to text with libosip2 and frees its buffer; a null URI or a failed rendering
// gives an empty string.
std::string uri_text(const osip_uri_t* uri) {
    if (uri == nullptr) return {};
    char* rendered = nullptr;
    if (osip_uri_to_str(uri, &rendered) != OSIP_SUCCESS || rendered == nullptr) return {};
    std::string text = rendered;
    osip_free(rendered);
    return text;
}

// Serves both From and To, which libosip2 gives the same type; the const_cast only satisfies its
// non-const signature. No tag, or a tag without a value, gives an empty string.
std::string tag_of(const osip_from_t* header) {
    if (header == nullptr) return {};
    osip_generic_param_t* tag = nullptr;
    if (osip_from_get_tag(const_cast<osip_from_t*>(header), &tag) != OSIP_SUCCESS || tag == nullptr)
        return {};
    return text_of(tag->gvalue);
}

// Accepts a whole non-negative decimal that fits in int: "3600" gives 3600, while "", "12a", "-5"
// and "4294967296" give nullopt. strtol skips leading spaces, so " 60" gives 60.
std::optional<int> number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || value < 0 || value > 0x7FFFFFFF) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

SimMessage::SimMessage(const std::string& text) {
    // Kept unread, as a text the parser cannot read: the parser would keep memory of it.
    if (ua::content_type_doubled_in_a_block(text)) return;
    prepare_parser();
    if (osip_message_init(&message_) != OSIP_SUCCESS) {
        message_ = nullptr;
        return;
    }
    // A text that fails to parse frees the message and leaves it null, so valid() is false.
    if (osip_message_parse(message_, text.data(), text.size()) != OSIP_SUCCESS) {
        osip_message_free(message_);
        message_ = nullptr;
    }
}

SimMessage::~SimMessage() {
    if (message_ != nullptr) osip_message_free(message_);
}

bool SimMessage::isRequest() const { return message_ != nullptr && MSG_IS_REQUEST(message_); }

std::string SimMessage::method() const {
    return isRequest() ? text_of(message_->sip_method) : std::string();
}

int SimMessage::status() const {
    return message_ != nullptr && MSG_IS_RESPONSE(message_) ? message_->status_code : 0;
}

std::string SimMessage::callId() const {
    if (message_ == nullptr || message_->call_id == nullptr) return {};
    const std::string host = text_of(message_->call_id->host);
    // A number "abc" with host "h" gives "abc@h"; without a host the result is just "abc".
    return text_of(message_->call_id->number) + (host.empty() ? "" : "@" + host);
}

int SimMessage::cseqNumber() const {
    if (message_ == nullptr || message_->cseq == nullptr) return 0;
    // A CSeq number that is missing or not numeric gives 0, the same as a missing CSeq.
    return number(text_of(message_->cseq->number)).value_or(0);
}

std::string SimMessage::cseqMethod() const {
    return message_ != nullptr && message_->cseq != nullptr ? text_of(message_->cseq->method)
                                                            : std::string();
}

std::string SimMessage::branch() const {
    if (message_ == nullptr) return {};
    osip_via_t* via = nullptr;
    // Index 0 is the topmost Via; a Via without a branch parameter gives an empty string.
    if (osip_message_get_via(message_, 0, &via) < 0 || via == nullptr) return {};
    osip_generic_param_t* branch = nullptr;
    if (osip_via_param_get_byname(via, const_cast<char*>("branch"), &branch) != OSIP_SUCCESS ||
        branch == nullptr) {
        return {};
    }
    return text_of(branch->gvalue);
}

std::string SimMessage::fromUser() const {
    return message_ != nullptr && message_->from != nullptr && message_->from->url != nullptr
               ? text_of(message_->from->url->username)
               : std::string();
}

std::string SimMessage::fromTag() const {
    return message_ != nullptr ? tag_of(message_->from) : std::string();
}

std::string SimMessage::fromUri() const {
    return message_ != nullptr && message_->from != nullptr ? uri_text(message_->from->url)
                                                            : std::string();
}

std::string SimMessage::toUser() const {
    return message_ != nullptr && message_->to != nullptr && message_->to->url != nullptr
               ? text_of(message_->to->url->username)
               : std::string();
}

std::string SimMessage::toTag() const {
    return message_ != nullptr ? tag_of(message_->to) : std::string();
}

std::string SimMessage::toUri() const {
    return message_ != nullptr && message_->to != nullptr ? uri_text(message_->to->url)
                                                          : std::string();
}

std::string SimMessage::requestUri() const {
    return isRequest() ? uri_text(message_->req_uri) : std::string();
}

std::string SimMessage::contactUri() const {
    if (message_ == nullptr) return {};
    osip_contact_t* contact = nullptr;
    if (osip_message_get_contact(message_, 0, &contact) < 0 || contact == nullptr) return {};
    // A Contact whose display name is "*" is the wildcard form and is reported as "*"; any other
    // Contact gives its rendered URI.
    if (contact->displayname != nullptr && std::string(contact->displayname) == "*") return "*";
    return uri_text(contact->url);
}

std::optional<int> SimMessage::expires() const {
    if (message_ == nullptr) return std::nullopt;
    osip_contact_t* contact = nullptr;
    // The Contact's parameter wins only when it parses as a number: with ";expires=60" and
    // "Expires: 3600" the result is 60, and ";expires=x" falls through to the header.
    if (osip_message_get_contact(message_, 0, &contact) >= 0 && contact != nullptr) {
        osip_generic_param_t* param = nullptr;
        if (osip_contact_param_get_byname(contact, const_cast<char*>("expires"), &param) ==
                OSIP_SUCCESS &&
            param != nullptr) {
            if (const auto value = number(text_of(param->gvalue))) return value;
        }
    }
    // An Expires header that is present but not a number gives nullopt; no parameter and no header
    // also give nullopt.
    if (const auto value = header("Expires")) return number(*value);
    return std::nullopt;
}

std::optional<std::string> SimMessage::header(const std::string& name) const {
    if (message_ == nullptr) return std::nullopt;
    osip_header_t* found = nullptr;
    // Only the first header of that name is read; a header without a value gives an empty string,
    // not nullopt.
    if (osip_message_header_get_byname(message_, name.c_str(), 0, &found) < 0 || found == nullptr) {
        return std::nullopt;
    }
    return text_of(found->hvalue);
}

std::optional<std::string> SimMessage::credentials() const {
    if (message_ == nullptr) return std::nullopt;
    osip_authorization_t* found = nullptr;
    // Authorization is tried first. Only when the message has none is the first
    // Proxy-Authorization used, rendered by the same function, since the code treats both as one
    // type.
    if (osip_message_get_authorization(message_, 0, &found) < 0 || found == nullptr) {
        osip_proxy_authorization_t* proxy = nullptr;
        if (osip_message_get_proxy_authorization(message_, 0, &proxy) < 0 || proxy == nullptr)
            return std::nullopt;
        found = proxy;
    }
    char* rendered = nullptr;
    if (osip_authorization_to_str(found, &rendered) != OSIP_SUCCESS || rendered == nullptr)
        return std::nullopt;
    std::string value = rendered;
    osip_free(rendered);
    return value;
}

std::string SimMessage::body() const {
    if (message_ == nullptr) return {};
    osip_body_t* body = nullptr;
    // Only the first body is returned, copied by its length, so bytes after a NUL are kept.
    if (osip_message_get_body(message_, 0, &body) < 0 || body == nullptr || body->body == nullptr)
        return {};
    return std::string(body->body, body->length);
}

std::string SimMessage::answer(const SipAnswerScript& script, const std::string& toTag) const {
    if (!isRequest()) return {};
    const osip_message_t* in = message_;
    osip_message_t* out = nullptr;
    if (osip_message_init(&out) != OSIP_SUCCESS) return {};
    osip_message_set_version(out, osip_strdup("SIP/2.0"));
    osip_message_set_status_code(out, script.status);
    // The reason is the script's own text, else libosip2's standard phrase for the status, else
    // "Unknown" for a code that has no phrase.
    const char* standard = osip_message_get_reason(script.status);
    const std::string reason =
        !script.reason.empty() ? script.reason : (standard != nullptr ? standard : "Unknown");
    osip_message_set_reason_phrase(out, osip_strdup(reason.c_str()));
    // The && chain stops at the first missing or uncloneable header, which leaves complete false
    // and returns empty text. The cast adapts osip_via_clone to the list clone's generic
    // signature.
    const bool complete =
        osip_list_clone(&in->vias, &out->vias,
                        reinterpret_cast<int (*)(void*, void**)>(&osip_via_clone)) ==
            OSIP_SUCCESS &&
        in->from != nullptr && osip_from_clone(in->from, &out->from) == OSIP_SUCCESS &&
        in->to != nullptr && osip_to_clone(in->to, &out->to) == OSIP_SUCCESS &&
        in->call_id != nullptr && osip_call_id_clone(in->call_id, &out->call_id) == OSIP_SUCCESS &&
        in->cseq != nullptr && osip_cseq_clone(in->cseq, &out->cseq) == OSIP_SUCCESS;
    std::string text;
    if (complete) {
        // A 100 never gets a tag. A 180 or 200 to a request whose To has no tag gets the given
        // one, and an existing tag or an empty toTag leaves To as it came.
        if (script.status > 100 && tag_of(out->to).empty() && !toTag.empty()) {
            osip_to_set_tag(out->to, osip_strdup(toTag.c_str()));
        }
        // Headers are added in the script's order, after the copied ones.
        for (const auto& [name, value] : script.headers) {
            osip_message_set_header(out, name.c_str(), value.c_str());
        }
        // An empty body adds neither body nor content type; a body whose script names no content
        // type is sent as application/sdp.
        if (!script.body.empty()) {
            osip_message_set_body(out, script.body.data(), script.body.size());
            osip_message_set_content_type(
                out, script.contentType.empty() ? "application/sdp" : script.contentType.c_str());
        }
        char* rendered = nullptr;
        std::size_t length = 0;
        // A failed rendering leaves text empty and the call returns an empty string.
        if (osip_message_to_str(out, &rendered, &length) == OSIP_SUCCESS && rendered != nullptr) {
            text.assign(rendered, length);
            osip_free(rendered);
        }
    }
    // Frees out and everything cloned into it, whether or not rendering happened.
    osip_message_free(out);
    return text;
}

}  // namespace operator_sim
