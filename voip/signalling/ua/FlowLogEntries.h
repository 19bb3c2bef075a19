#pragma once
// The texts the call-flow log and the call-flow trace level are made of: one compact entry
// per SIP message sent or received, and the "FLOW | ..." trace lines. Absent parts (port,
// user, reason phrase, session address) are written as empty text.
#include <string>

#include "voip/signalling/ua/Osip.h"

namespace ua {

// "(R)200 OK[contact:u@h:p][audio a:p]->", "(R)180 Ringing->", "(R)INVITE[contact:...]->",
// "(R)BYE->". Contact and media parts only for a 200 or an INVITE with exactly one Contact.
std::string flow_entry_received(const osip_message_t* message);
// "(S)200 OK->", "(S)INVITE[RURI:u@h:p]->" (INVITE, ACK, BYE), "(S)REGISTER->".
std::string flow_entry_sent(const osip_message_t* message);
// Failure entries written by the session layer: "(E)403 Forbidden" and "(E)text".
std::string flow_entry_failure(int code, const std::string& text);
std::string flow_entry_ended(const std::string& text);

// "FLOW | RECV ... | from: h:p to: h:p\n" and "FLOW | SEND ... | from: h:p to: h:p \n".
std::string flow_trace_received(const osip_message_t* message);
std::string flow_trace_sent(const osip_message_t* message);

} // namespace ua
