/*
 * Reads parts of SIP texts and libosip2 messages, and edits a message's header list. A
 * name-address text is parsed into a temporary From header to reach its URI, while tag, Call-ID,
 * Via branch and CSeq are read straight from the parsed message's fields. Each reader returns
 * empty text, null or -1 when the message or the part is missing, so callers can compare results
 * without first checking for null.
 */
#include "voip/signalling/ua/AddressText.h"

#include <strings.h>

namespace ua {

namespace {

// Parses the text as a From header, whose grammar takes both a bare URI and a name-address. The
// part is copied out before the header is freed, and the header is freed on every path once init
// has succeeded. A parse failure, or a URI with no host or no user, gives empty text.
std::string uri_part(const std::string& nameAddress, bool host) {
    osip_from_t* header = nullptr;
    if (osip_from_init(&header) != OSIP_SUCCESS) return {};
    std::string part;
    if (osip_from_parse(header, nameAddress.c_str()) == OSIP_SUCCESS && header->url != nullptr) {
        const char* value = host ? header->url->host : header->url->username;
        if (value != nullptr) part = value;
    }
    osip_from_free(header);
    return part;
}

// A tag parameter present without a value gives empty text, the same as no tag at all.
std::string address_text_tag_of(osip_from_t* header) {
    if (header == nullptr) return {};
    osip_generic_param_t* tag = nullptr;
    osip_generic_param_get_byname(&header->gen_params, const_cast<char*>("tag"), &tag);
    return tag != nullptr && tag->gvalue != nullptr ? tag->gvalue : "";
}

}  // namespace

std::string uri_host_of(const std::string& nameAddress) { return uri_part(nameAddress, true); }
std::string uri_user_of(const std::string& nameAddress) { return uri_part(nameAddress, false); }

// Index 0 asks for the first header of that name; a negative result, no header or a header with no
// value all give empty text.
std::string header_value(const osip_message_t* message, const char* name) {
    if (message == nullptr) return {};
    osip_header_t* header = nullptr;
    if (osip_message_header_get_byname(message, name, 0, &header) < 0 || header == nullptr ||
        header->hvalue == nullptr) {
        return {};
    }
    return header->hvalue;
}

std::string from_tag(const osip_message_t* message) {
    return message != nullptr ? address_text_tag_of(message->from) : "";
}
std::string to_tag(const osip_message_t* message) {
    return message != nullptr ? address_text_tag_of(message->to) : "";
}

// Joins number and host as number@host, e.g. number a1 and host h1 give a1@h1; without a host only
// the number is returned.
std::string call_id_of(const osip_message_t* message) {
    if (message == nullptr || message->call_id == nullptr) return {};
    std::string text = message->call_id->number != nullptr ? message->call_id->number : "";
    if (message->call_id->host != nullptr) text += std::string("@") + message->call_id->host;
    return text;
}

// Each '"' or '\\' gets a backslash before it, e.g. a"b becomes "a\"b"; empty text gives a pair of
// quotes.
std::string quoted_string(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

// The returned pointer points into the message and is valid only while the message lives; callers
// that keep it copy it first.
const char* top_via_branch(const osip_message_t* message) {
    if (message == nullptr) return nullptr;
    auto* via = static_cast<osip_via_t*>(osip_list_get(&message->vias, 0));
    if (via == nullptr) return nullptr;
    osip_generic_param_t* branch = nullptr;
    osip_via_param_get_byname(via, const_cast<char*>("branch"), &branch);
    return branch != nullptr ? branch->gvalue : nullptr;
}

// A backslash is dropped and the character after it is kept as it is, e.g. "a\"b" gives a"b. A
// lone backslash at the end of the inside has no character after it, so it is kept. Text of fewer
// than two characters, or text that does not both start and end with a quote, comes back
// unchanged.
std::string unquoted_string(std::string_view text) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::string(text);
    const std::string_view inner = text.substr(1, text.size() - 2);
    std::string plain;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
        plain.push_back(inner[i]);
    }
    return plain;
}

bool is_method(const osip_message_t* message, const char* method) {
    return message != nullptr && message->sip_method != nullptr &&
           strcasecmp(message->sip_method, method) == 0;
}

// -1 stands for a missing message, CSeq or CSeq number; otherwise osip_atoi reads the number text.
int cseq_number(const osip_message_t* message) {
    if (message == nullptr || message->cseq == nullptr || message->cseq->number == nullptr) {
        return -1;
    }
    return osip_atoi(message->cseq->number);
}

// For an answer, the CSeq method names the request it answers; the request-line method is used
// only when CSeq has none.
std::string cseq_method(const osip_message_t* message) {
    if (message == nullptr) return {};
    if (message->cseq != nullptr && message->cseq->method != nullptr) return message->cseq->method;
    return message->sip_method != nullptr ? message->sip_method : "";
}

// Every header of that name is removed before one is added, so at most one of them remains,
// holding the new value.
void replace_header(osip_message_t* message, const char* name, const std::string& value) {
    remove_headers(message, name);
    osip_message_set_header(message, name, value.c_str());
}

// The index advances only when nothing was removed, because removing the header at position i
// moves the next one into i. The removed header is taken out of the list and then freed here.
void remove_headers(osip_message_t* message, const char* name) {
    if (message == nullptr) return;
    for (int i = 0; i < osip_list_size(&message->headers);) {
        auto* header = static_cast<osip_header_t*>(osip_list_get(&message->headers, i));
        if (header != nullptr && header->hname != nullptr && strcasecmp(header->hname, name) == 0) {
            osip_list_remove(&message->headers, i);
            osip_header_free(header);
        } else {
            ++i;
        }
    }
}

}  // namespace ua
