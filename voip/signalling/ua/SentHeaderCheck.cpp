/*
 * Scans a message's generic headers and its From, To and Contact addresses for a CR or LF. Generic
 * headers are checked by name and value directly, while name-addresses are first written out with
 * osip_from_to_str, so a break in any part of them shows in that text.
 */
#include "voip/signalling/ua/SentHeaderCheck.h"

#include <osipparser2/osip_parser.h>

#include <cstring>

namespace ua {

namespace {

// Null text counts as holding no break.
bool breaks_line(const char* text) { return text != nullptr && std::strpbrk(text, "\r\n"); }

// The name-address as the message writes it.
bool address_breaks_line(osip_from_t* address) {
    if (address == nullptr) return false;
    char* text = nullptr;
    // An address that fails to render, or renders to null, counts as holding no break.
    if (osip_from_to_str(address, &text) != OSIP_SUCCESS || text == nullptr) return false;
    const bool breaks = breaks_line(text);
    osip_free(text);
    return breaks;
}

}  // namespace

bool headers_break_lines(const osip_message_t* message) {
    if (message == nullptr) return false;
    for (int i = 0; i < osip_list_size(&message->headers); ++i) {
        const auto* header = static_cast<const osip_header_t*>(osip_list_get(&message->headers, i));
        if (header != nullptr && (breaks_line(header->hname) || breaks_line(header->hvalue)))
            return true;
    }
    if (address_breaks_line(message->from) || address_breaks_line(message->to)) return true;
    for (int i = 0; i < osip_list_size(&message->contacts); ++i) {
        if (address_breaks_line(static_cast<osip_from_t*>(osip_list_get(&message->contacts, i))))
            return true;
    }
    return false;
}

}  // namespace ua
