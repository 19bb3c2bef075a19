// Lists of operations, reading and changing SIP messages, contact and route fixing.
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "voip/signalling/sal/CoreLog.h"
#include "voip/signalling/sal/SalInternal.h"
#include "voip/signalling/ua/MessageFactory.h"

namespace sal_detail {

namespace {

// Copies text that osip allocated and frees it with osip_free, so callers must pass text they own.
// Null gives an empty string.
std::string owned_text(char* text) {
    if (text == nullptr) return {};
    std::string copy(text);
    osip_free(text);
    return copy;
}

// Lets a parsed name-address be freed by osip_from_free on every return path.
struct SalMessageHelpersFromDeleter {
    void operator()(osip_from_t* from) const { osip_from_free(from); }
};
using FromPtr = std::unique_ptr<osip_from_t, SalMessageHelpersFromDeleter>;

// Empty text, an init failure, a parse failure or a result without a URI all give null; a partly
// parsed object is freed by the owning pointer.
FromPtr parse_name_address(const std::string& text) {
    osip_from_t* parsed = nullptr;
    if (text.empty() || osip_from_init(&parsed) != OSIP_SUCCESS) return nullptr;
    FromPtr owned(parsed);
    if (osip_from_parse(parsed, text.c_str()) != OSIP_SUCCESS || parsed->url == nullptr)
        return nullptr;
    return owned;
}

// Gives an empty string when printing fails.
std::string name_address_text(const osip_from_t* address) {
    char* text = nullptr;
    if (osip_from_to_str(address, &text) != OSIP_SUCCESS) return {};
    return owned_text(text);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Lists

SalOpPtr find_in(const std::vector<SalOpPtr>& list, const SalOp* op) {
    // Matches by raw pointer and returns a shared copy, which keeps the operation alive while the
    // caller holds it.
    for (const SalOpPtr& entry : list) {
        if (entry.get() == op) return entry;
    }
    return nullptr;
}

void remove_from(std::vector<SalOpPtr>& list, const SalOp* op) {
    // Erase-remove drops every entry that points at op, duplicates included.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [op](const SalOpPtr& entry) { return entry.get() == op; }),
               list.end());
}

void append_once(std::vector<SalOpPtr>& list, SalOp* op) {
    // op must already be owned by a shared_ptr, or shared_from_this throws std::bad_weak_ptr.
    if (!find_in(list, op)) list.push_back(op->shared_from_this());
}

SalOpPtr find_call_by_cid(Sal& sal, int cid) {
    for (const SalOpPtr& op : sal.calls) {
        if (op->cid == cid) return op;
    }
    return nullptr;
}

SalOpPtr find_register_by_rid(Sal& sal, int rid) {
    for (const SalOpPtr& op : sal.registers) {
        if (op->rid == rid) return op;
    }
    return nullptr;
}

SalOpPtr find_other_by_call_id(Sal& sal, const std::string& callId) {
    for (const SalOpPtr& op : sal.other_transactions) {
        // Operations with no Call-ID are skipped, so an empty lookup never matches one.
        if (!op->call_id.empty() && op->call_id == callId) return op;
    }
    return nullptr;
}

// Ids are tried in a fixed order: cid, rid, sid, nid, then the answer's Call-ID. The first
// positive id decides even when nothing matches it. Example: cid 3 with no such call gives null,
// even if rid is also set.
SalOpPtr find_op(Sal& sal, const ua::Event& event) {
    if (event.cid > 0) return find_call_by_cid(sal, event.cid);
    if (event.rid > 0) return find_register_by_rid(sal, event.rid);
    if (event.sid > 0) {
        for (const SalOpPtr& op : sal.out_subscribes) {
            if (op->sid == event.sid) return op;
        }
    }
    if (event.nid > 0) {
        for (const SalOpPtr& op : sal.in_subscribes) {
            if (op->nid == event.nid) return op;
        }
    }
    // Only an answer's Call-ID is searched, so an event that has no positive id and no answer
    // gives null.
    if (event.response) {
        const std::string callId = call_id_text(event.response.get());
        if (callId.empty()) {
            core_warning("There is no call-id in this response !");
            return nullptr;
        }
        return find_other_by_call_id(sal, callId);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Messages

std::optional<std::string> header_value(const osip_message_t* message, const char* name) {
    if (message == nullptr) return std::nullopt;
    osip_header_t* header = nullptr;
    // Index 0 takes the first header of that name. A header present with a null value gives an
    // empty string rather than none.
    osip_message_header_get_byname(message, name, 0, &header);
    if (header == nullptr) return std::nullopt;
    return std::string(header->hvalue != nullptr ? header->hvalue : "");
}

std::vector<std::string> header_values(const osip_message_t* message, const char* name,
                                       const char* compact) {
    std::vector<std::string> values;
    if (message == nullptr) return values;
    // All values under the full name come first, then those under the compact form; how the two
    // spellings were interleaved in the message is lost.
    for (const char* written : {name, compact}) {
        osip_header_t* header = nullptr;
        // The lookup returns the position of the match or a negative value, and each search
        // resumes one past the last match.
        for (int at = osip_message_header_get_byname(message, written, 0, &header); at >= 0;
             at = osip_message_header_get_byname(message, written, at + 1, &header)) {
            values.emplace_back(header->hvalue != nullptr ? header->hvalue : "");
        }
    }
    return values;
}

std::string from_text(const osip_message_t* message) {
    if (message == nullptr || message->from == nullptr) return {};
    return name_address_text(message->from);
}

std::string to_text(const osip_message_t* message) {
    if (message == nullptr || message->to == nullptr) return {};
    return name_address_text(message->to);
}

int answer_status(const ua::Event& event) {
    // Only an answer carries a status; an event with only a request gives 0.
    return event.response ? event.response->status_code : 0;
}

std::string call_id_text(const osip_message_t* message) {
    if (message == nullptr || message->call_id == nullptr) return {};
    char* text = nullptr;
    if (osip_call_id_to_str(message->call_id, &text) != OSIP_SUCCESS) return {};
    return owned_text(text);
}

std::optional<std::string> body_text(const osip_message_t* message) {
    if (message == nullptr) return std::nullopt;
    osip_body_t* body = nullptr;
    osip_message_get_body(message, 0, &body);
    if (body == nullptr || body->body == nullptr) return std::nullopt;
    // Uses the body's stored length, so bytes after an embedded NUL are kept; only the first body
    // is read.
    return std::string(body->body, body->length);
}

std::string content_subtype(const osip_message_t* message) {
    if (message == nullptr || message->content_type == nullptr ||
        message->content_type->subtype == nullptr) {
        return {};
    }
    // Only the subtype is returned, lower-cased: "SDP" becomes "sdp".
    std::string subtype = message->content_type->subtype;
    for (char& c : subtype) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return subtype;
}

// Type and subtype are compared without regard to case, and a first body must be present.
bool has_sdp_body(const osip_message_t* message) {
    if (message == nullptr || message->content_type == nullptr) return false;
    const osip_content_type_t* type = message->content_type;
    return type->type != nullptr && type->subtype != nullptr &&
           strcasecmp(type->type, "application") == 0 && strcasecmp(type->subtype, "sdp") == 0 &&
           body_text(message).has_value();
}

void set_body(osip_message_t* message, const std::string& body, const char* contentType) {
    // Every old body is removed and freed first, so the message ends up carrying only the new one.
    while (osip_list_size(&message->bodies) > 0) {
        auto* old = static_cast<osip_body_t*>(osip_list_get(&message->bodies, 0));
        osip_list_remove(&message->bodies, 0);
        osip_body_free(old);
    }
    osip_message_set_body(message, body.data(), body.size());
    // The old Content-Type and Content-Length are freed before being set again, so no stale value
    // remains. The length is the body's byte count.
    if (message->content_type != nullptr) {
        osip_content_type_free(message->content_type);
        message->content_type = nullptr;
    }
    osip_message_set_content_type(message, contentType);
    if (message->content_length != nullptr) {
        osip_content_length_free(message->content_length);
        message->content_length = nullptr;
    }
    osip_message_set_content_length(message, std::to_string(body.size()).c_str());
}

bool replace_contacts(osip_message_t* message, const std::string& contact) {
    // The text is checked and parsed before anything is freed, so on any failure the message keeps
    // its old contacts.
    if (!ua::MessageFactory::text_is_header_safe(contact)) return false;
    osip_contact_t* parsed = nullptr;
    if (osip_contact_init(&parsed) != OSIP_SUCCESS) return false;
    if (osip_contact_parse(parsed, contact.c_str()) != OSIP_SUCCESS) {
        osip_contact_free(parsed);
        return false;
    }
    // All existing contacts are freed and the list emptied, then the parsed one is appended as the
    // only entry.
    osip_list_special_free(&message->contacts,
                           reinterpret_cast<void (*)(void*)>(&osip_contact_free));
    osip_list_add(&message->contacts, parsed, -1);
    return true;
}

bool replace_routes(osip_message_t* message, const std::string& route) {
    // Same order as for contacts: the old routes stay in place unless the new one parses.
    if (!ua::MessageFactory::text_is_header_safe(route)) return false;
    osip_route_t* parsed = nullptr;
    if (osip_route_init(&parsed) != OSIP_SUCCESS) return false;
    if (osip_route_parse(parsed, route.c_str()) != OSIP_SUCCESS) {
        osip_route_free(parsed);
        return false;
    }
    osip_list_special_free(&message->routes, reinterpret_cast<void (*)(void*)>(&osip_route_free));
    osip_list_add(&message->routes, parsed, -1);
    return true;
}

void take_remote_ua(SalOp& op, const osip_message_t* message) {
    // The first User-Agent seen is kept; later messages never overwrite it.
    if (!op.remote_ua.empty()) return;
    if (auto agent = header_value(message, "user-agent")) op.remote_ua = *agent;
}

// ---------------------------------------------------------------------------------------
// Contact and route

bool extract_received_rport(const osip_message_t* message, ReceivedAddress& out) {
    const auto* via =
        message != nullptr ? static_cast<osip_via_t*>(osip_list_get(&message->vias, 0)) : nullptr;
    if (via == nullptr || via->host == nullptr) {
        core_warning("extract_received_rport(): no via.");
        return false;
    }
    // When the Via has no port this defaults to 5060, and when it has no protocol to "UDP".
    out.rport = via->port != nullptr ? osip_atoi(via->port) : 5060;
    out.transport = via->protocol != nullptr ? via->protocol : "UDP";
    osip_generic_param_t* rport = nullptr;
    osip_generic_param_t* received = nullptr;
    osip_via_param_get_byname(const_cast<osip_via_t*>(via), const_cast<char*>("rport"), &rport);
    osip_via_param_get_byname(const_cast<osip_via_t*>(via), const_cast<char*>("received"),
                              &received);
    if (rport == nullptr && received == nullptr) {
        core_warning("extract_received_rport(): no rport and no received parameters.");
        return false;
    }
    if (rport != nullptr) {
        if (rport->gvalue != nullptr && rport->gvalue[0] != '\0')
            out.rport = osip_atoi(rport->gvalue);
        out.received = via->host;
    }
    if (received != nullptr && received->gvalue != nullptr) out.received = received->gvalue;
    if (out.received.empty()) out.received = via->host;
    return true;
}

void update_contact_from_response(SalOp& op, const osip_message_t* response) {
    ReceivedAddress address;
    if (!extract_received_rport(response, address)) return;
    FromPtr contact = parse_name_address(!op.contact.empty() ? op.contact : op.from);
    if (!contact) return;
    osip_uri_t* uri = contact->url;
    osip_free(uri->host);
    uri->host = osip_strdup(address.received.c_str());
    osip_free(uri->port);
    // Port 5060 is left out as the default.
    uri->port =
        address.rport == 5060 ? nullptr : osip_strdup(std::to_string(address.rport).c_str());
    // Any old transport parameter is removed; only a non-UDP transport gets one back, lower-cased,
    // e.g. ";transport=tcp".
    ua::uri_remove_parameter(uri, "transport");
    if (strcasecmp(address.transport.c_str(), "UDP") != 0) {
        std::string transport = address.transport;
        for (char& c : transport)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        osip_uri_uparam_add(uri, osip_strdup("transport"), osip_strdup(transport.c_str()));
    }
    const std::string text = name_address_text(contact.get());
    // If printing fails, op.contact stays as it was.
    if (text.empty()) return;
    core_message("Contact address updated to %s", text.c_str());
    op.contact = text;
}

void fix_route(SalOp& op) {
    // A valid route that already has "lr" is left untouched; otherwise "lr" is added and the route
    // is printed again.
    if (op.route.empty()) return;
    FromPtr route = parse_name_address(op.route);
    if (!route) {
        core_warning("Bad route  %s!", op.route.c_str());
        // A route that does not parse is cleared, so later requests do not carry it.
        op.route.clear();
        return;
    }
    osip_uri_param_t* lr = nullptr;
    osip_uri_uparam_get_byname(route->url, const_cast<char*>("lr"), &lr);
    if (lr != nullptr) return;
    osip_uri_uparam_add(route->url, osip_strdup("lr"), nullptr);
    const std::string text = name_address_text(route.get());
    // If printing fails, the stored route stays without "lr".
    if (!text.empty()) op.route = text;
}

std::string network_origin(const osip_message_t* request) {
    ReceivedAddress address;
    // Falls back to the plain Via host, port and protocol when the Via has neither received nor
    // rport; a missing Via or Via host gives an empty result.
    if (!extract_received_rport(request, address)) {
        const auto* via = request != nullptr
                              ? static_cast<osip_via_t*>(osip_list_get(&request->vias, 0))
                              : nullptr;
        if (via == nullptr || via->host == nullptr) return {};
        address.received = via->host;
        address.rport = via->port != nullptr ? osip_atoi(via->port) : 5060;
        address.transport = via->protocol != nullptr ? via->protocol : "UDP";
    }
    const std::string host = ua::host_for_uri(address.received);
    // Only UDP gets a transport parameter. Example: host H, port 40000 over UDP gives
    // "sip:H:40000;transport=udp"; over TCP it gives "sip:H:40000".
    if (strcasecmp(address.transport.c_str(), "UDP") != 0)
        return "sip:" + host + ":" + std::to_string(address.rport);
    return "sip:" + host + ":" + std::to_string(address.rport) + ";transport=udp";
}

}  // namespace sal_detail
