#pragma once
// Small readings of SIP texts and messages used across the stack.
#include <string>
#include <string_view>

#include "voip/signalling/ua/Osip.h"

namespace ua {

// Host / user of the URI of a name-address or URI text; empty when it does not parse.
std::string uri_host_of(const std::string& nameAddress);
std::string uri_user_of(const std::string& nameAddress);
// Value of the first header of that name (case ignored); empty when absent.
std::string header_value(const osip_message_t* message, const char* name);
// Tag parameter of From / To; empty when absent.
std::string from_tag(const osip_message_t* message);
std::string to_tag(const osip_message_t* message);
std::string call_id_of(const osip_message_t* message);
// The branch parameter of the top Via; null when there is no Via or no branch.
const char* top_via_branch(const osip_message_t* message);
// True when the message is a request of that method (case ignored); false for an answer or
// no message.
bool is_method(const osip_message_t* message, const char* method);
int cseq_number(const osip_message_t* message);
// CSeq method of the message, or its request method; empty when absent.
std::string cseq_method(const osip_message_t* message);
// The text as a SIP quoted-string: in double quotes, with '"' and '\\' escaped.
std::string quoted_string(std::string_view text);
// The inside of a quoted-string with its escapes removed; a text not in double quotes comes
// back as it is (libosip2 keeps quotes and escapes as they came).
std::string unquoted_string(std::string_view text);
// Sets or replaces a header (the first of that name).
void replace_header(osip_message_t* message, const char* name, const std::string& value);
// Removes every header of that name (case ignored).
void remove_headers(osip_message_t* message, const char* name);

}  // namespace ua
