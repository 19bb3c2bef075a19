/*
 * Turns parsed osip messages into the short texts of the call-flow log and into the "FLOW | ..."
 * trace lines. Every text goes through entry_format, so each one is cut to 511 characters, nested
 * parts included. A null message gives empty text. A received 200 or INVITE with exactly one
 * Contact also carries that contact and the audio and video addresses read from each body as SDP,
 * while sent INVITE, ACK and BYE carry the request URI.
 */
#include "voip/signalling/ua/FlowLogEntries.h"

#include <cstdio>
#include <strings.h>

#include "voip/signalling/ua/AddressText.h"
#include "voip/signalling/ua/FlowLog.h"
#include "voip/signalling/ua/SdpText.h"

namespace ua {

namespace {

const char* text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// printf into an entry-sized buffer: longer entries are cut to 511 characters.
template <typename... Args>
std::string entry_format(const char* format, Args... args) {
    // One byte more than the longest entry leaves room for the terminator snprintf always writes,
    // so a 600-character result keeps its first 511.
    char buffer[FlowLog::kEntrySize];
    const int written = std::snprintf(buffer, sizeof buffer, format, args...);
    // A negative count means an encoding error, so the entry is empty rather than whatever the
    // buffer holds.
    if (written < 0) return {};
    return std::string(buffer);
}

// Only the first Contact is read, and callers check that there is exactly one. Without a URI the
// part still appears with empty fields, as "[contact:@:]".
std::string contact_part(const osip_message_t* message) {
    osip_contact_t* contact = static_cast<osip_contact_t*>(
        osip_list_get(&message->contacts, 0));
    const osip_uri_t* uri = contact != nullptr ? contact->url : nullptr;
    if (uri == nullptr) return entry_format("[%s:%s@%s:%s]", "contact", "", "", "");
    return entry_format("[%s:%s@%s:%s]", "contact", text_or_empty(uri->username),
                        text_or_empty(uri->host), text_or_empty(uri->port));
}

std::string sdp_media_part(const std::string& body) {
    const SdpPtr sdp = parse_sdp(body);
    // A body that does not parse as SDP adds nothing.
    if (!sdp) return {};
    std::string part;
    // Index -1 reads the session-level c= line. The loop below stops at the first index that has
    // no m= line.
    const char* sessionAddress = sdp_message_c_addr_get(sdp.get(), -1, 0);
    for (int i = 0; sdp_message_m_media_get(sdp.get(), i) != nullptr; ++i) {
        const char* media = sdp_message_m_media_get(sdp.get(), i);
        // Other media kinds, such as application streams, are skipped, and the comparison ignores
        // case.
        if (strcasecmp(media, "audio") != 0 && strcasecmp(media, "video") != 0) continue;
        // Without a session-level address the stream's own one is the best hint.
        const char* address =
            sessionAddress != nullptr ? sessionAddress : sdp_message_c_addr_get(sdp.get(), i, 0);
        part += entry_format("[%s %s:%s]", media, text_or_empty(address),
                             text_or_empty(sdp_message_m_port_get(sdp.get(), i)));
    }
    return part;
}

std::string media_part(const osip_message_t* message) {
    std::string part;
    const int count = osip_list_size(&message->bodies);
    for (int i = 0; i < count; ++i) {
        auto* body = static_cast<osip_body_t*>(osip_list_get(&message->bodies, i));
        if (body == nullptr || body->body == nullptr) continue;
        // Every body is tried as SDP whatever its content type, and the stored length bounds the
        // copy, so the body need not end in a zero.
        part += sdp_media_part(std::string(body->body, body->length));
    }
    return part;
}

bool has_exactly_one_contact(const osip_message_t* message) {
    return osip_list_size(&message->contacts) == 1;
}

const osip_uri_t* header_uri(const osip_from_t* header) {
    return header != nullptr ? header->url : nullptr;
}

const char* uri_host(const osip_uri_t* uri) { return uri != nullptr ? text_or_empty(uri->host) : ""; }
const char* uri_port(const osip_uri_t* uri) { return uri != nullptr ? text_or_empty(uri->port) : ""; }

} // namespace

std::string flow_entry_received(const osip_message_t* message) {
    if (message == nullptr) return {};
    if (MSG_IS_RESPONSE(message)) {
        const char* reason = text_or_empty(message->reason_phrase);
        // A 200 to any method, REGISTER included, gets the contact and media parts when it has one
        // Contact. Other answers, and a 200 with none or several, give only the code and reason,
        // e.g. "(R)486 Busy Here->".
        if (message->status_code == 200 && has_exactly_one_contact(message)) {
            return entry_format("%s%d %s%s%s%s", "(R)", message->status_code, reason,
                                contact_part(message).c_str(), media_part(message).c_str(), "->");
        }
        return entry_format("%s%d %s%s", "(R)", message->status_code, reason, "->");
    }
    const char* method = text_or_empty(message->sip_method);
    // Other requests, and an INVITE with no Contact or several, give just "(R)METHOD->".
    if (is_method(message, "INVITE") && has_exactly_one_contact(message)) {
        return entry_format("%s%s%s%s%s", "(R)", method, contact_part(message).c_str(),
                            media_part(message).c_str(), "->");
    }
    return entry_format("%s%s%s", "(R)", method, "->");
}

std::string flow_entry_sent(const osip_message_t* message) {
    if (message == nullptr) return {};
    if (MSG_IS_RESPONSE(message)) {
        return entry_format("%s%d %s%s", "(S)", message->status_code,
                            text_or_empty(message->reason_phrase), "->");
    }
    const char* method = text_or_empty(message->sip_method);
    // Only these three name their target. A missing request URI leaves the user, host and port
    // fields empty.
    if (is_method(message, "INVITE") || is_method(message, "ACK") || is_method(message, "BYE")) {
        const osip_uri_t* uri = message->req_uri;
        return entry_format("%s%s[%s:%s@%s:%s]%s", "(S)", method, "RURI",
                            uri != nullptr ? text_or_empty(uri->username) : "", uri_host(uri),
                            uri_port(uri), "->");
    }
    return entry_format("%s%s%s", "(S)", method, "->");
}

std::string flow_entry_failure(int code, const std::string& text) {
    return entry_format("%s%d %s", "(E)", code, text.c_str());
}

std::string flow_entry_ended(const std::string& text) {
    return entry_format("%s%s", "(E)", text.c_str());
}

std::string flow_trace_received(const osip_message_t* message) {
    if (message == nullptr) return {};
    // An absent From or To header, or one without a URI, gives empty host and port, so the line
    // reads "from: : to: :" instead of failing.
    const osip_uri_t* from = header_uri(message->from);
    const osip_uri_t* to = header_uri(message->to);
    if (MSG_IS_RESPONSE(message)) {
        return entry_format("FLOW | RECV %d %s | from: %s:%s to: %s:%s\n", message->status_code,
                            text_or_empty(message->reason_phrase), uri_host(from), uri_port(from),
                            uri_host(to), uri_port(to));
    }
    return entry_format("FLOW | RECV %s | from: %s:%s to: %s:%s\n",
                        text_or_empty(message->sip_method), uri_host(from), uri_port(from),
                        uri_host(to), uri_port(to));
}

std::string flow_trace_sent(const osip_message_t* message) {
    if (message == nullptr) return {};
    const osip_uri_t* from = header_uri(message->from);
    const osip_uri_t* to = header_uri(message->to);
    if (MSG_IS_RESPONSE(message)) {
        return entry_format("FLOW | SEND %d %s | from: %s:%s to: %s:%s \n", message->status_code,
                            text_or_empty(message->reason_phrase), uri_host(from), uri_port(from),
                            uri_host(to), uri_port(to));
    }
    return entry_format("FLOW | SEND %s | from: %s:%s to: %s:%s \n",
                        text_or_empty(message->sip_method), uri_host(from), uri_port(from),
                        uri_host(to), uri_port(to));
}

} // namespace ua
