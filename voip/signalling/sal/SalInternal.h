#pragma once
// Helpers the parts of the signalling layer share: finding operations, reading messages,
// contact fixing and the steps of authentication and offer/answer. Not for the call core.
#include <optional>
#include <string>
#include <vector>

#include "voip/signalling/sal/Sal.h"
#include "voip/signalling/ua/Osip.h"

namespace sal_detail {

// --- Lists -------------------------------------------------------------------------------
SalOpPtr find_in(const std::vector<SalOpPtr>& list, const SalOp* op);
void remove_from(std::vector<SalOpPtr>& list, const SalOp* op);
void append_once(std::vector<SalOpPtr>& list, SalOp* op);
SalOpPtr find_call_by_cid(Sal& sal, int cid);
SalOpPtr find_register_by_rid(Sal& sal, int rid);
SalOpPtr find_other_by_call_id(Sal& sal, const std::string& callId);
// The operation a stack event concerns: by call, registration, subscription ids, else by
// the Call-ID of its answer among the out-of-dialog requests.
SalOpPtr find_op(Sal& sal, const ua::Event& event);

// --- Messages ----------------------------------------------------------------------------
std::optional<std::string> header_value(const osip_message_t* message, const char* name);
// Every value of the header written under its name or its compact form (RFC 3261 7.3.3).
std::vector<std::string> header_values(const osip_message_t* message, const char* name,
                                       const char* compact);
std::string from_text(const osip_message_t* message);
std::string to_text(const osip_message_t* message);
std::string call_id_text(const osip_message_t* message);
// The status of the answer a stack event carries; 0 when it carries none.
int answer_status(const ua::Event& event);
std::optional<std::string> body_text(const osip_message_t* message);
// "type/subtype" pieces of the Content-Type, lower case; empty when absent.
std::string content_subtype(const osip_message_t* message);
bool has_sdp_body(const osip_message_t* message);
// Adds (or replaces) the body with its Content-Type.
void set_body(osip_message_t* message, const std::string& body, const char* contentType);
// Replaces every Contact of the message by the given one. false when it does not parse.
bool replace_contacts(osip_message_t* message, const std::string& contact);
// Replaces every Route of the message by the given one.
bool replace_routes(osip_message_t* message, const std::string& route);
// The remote User-Agent is taken from the first message that carries one.
void take_remote_ua(SalOp& op, const osip_message_t* message);

// --- Contact and route -------------------------------------------------------------------
struct ReceivedAddress {
    std::string received;
    int rport = 5060;
    std::string transport;
};
// From the top Via of the message. false (logged) without Via or without received and
// rport parameters.
bool extract_received_rport(const osip_message_t* message, ReceivedAddress& out);
void update_contact_from_response(SalOp& op, const osip_message_t* response);
// Parses the route; a bad one is cleared, one without "lr" gets it.
void fix_route(SalOp& op);
// "sip:host:port;transport=udp" of the top Via (received and rport when present).
std::string network_origin(const osip_message_t* request);

// --- Authentication ----------------------------------------------------------------------
// username and realm from the answer's challenge or the request's credentials.
bool get_auth_data(const ua::Event& event, std::string& realm, std::string& username);
// Keeps the event in the operation and asks the call core for credentials. Returns true
// when the event is kept (the caller must not touch it any more).
bool process_authentication(Sal& sal, ua::EventPtr& event);
void authentication_ok(Sal& sal, const ua::Event& event);

// --- Requests and answers outside calls -------------------------------------------------
// Default answer of that status in server transaction tid.
void answer_request(Sal& sal, int tid, int status);
// Default answer of that status with that one header more.
void answer_request_with_header(Sal& sal, int tid, int status, const char* name, const char* value);
// Default answer of that status with an Allow header listing those methods.
void answer_request_allowing(Sal& sal, int tid, int status, const char* allow);
// 200 with Allow and Accept.
void answer_options_request(Sal& sal, int tid);
// An answer to an OPTIONS or other request this side sent outside any call.
void other_request_reply(Sal& sal, const ua::Event& event);
// A REFER inside a call (op) or from the operator's server (op null): 400 without a usable
// Refer-To, 416 for an address that cannot be called from here, else 202 (outside a call
// only when the core acts on it).
void process_refer(Sal& sal, SalOp* op, const ua::Event& event);
// A request received outside any call.
void process_out_of_dialog_request(Sal& sal, const ua::Event& event);

// --- Registrations -----------------------------------------------------------------------
void registration_success(Sal& sal, const ua::Event& event);
// Returns true when the event was kept for authentication.
bool registration_failure(Sal& sal, ua::EventPtr& event);

// --- Calls -------------------------------------------------------------------------------
// The methods a call takes from its far end: the Allow of our INVITEs and of a 405 in a call.
inline constexpr const char* kCallAllow =
    "INVITE, ACK, CANCEL, OPTIONS, BYE, REFER, NOTIFY, MESSAGE, SUBSCRIBE, INFO";
// Every call event (5 to 26). Returns true when the event was kept for authentication.
bool process_call_event(Sal& sal, ua::EventPtr& event);
void sal_call_failure(Sal& sal, const ua::Event& event);
// A request of ours inside a call got a final failure (or none): a re-INVITE's is told to the
// call core, the call going on as it was (RFC 3261 14.1); any other's changes nothing.
void sal_in_call_request_failed(Sal& sal, const ua::Event& event);
// The final answer of that status, without a body, to the call's pending INVITE (or
// re-INVITE); contact, when given, replaces the answer's Contact (a redirection's target).
int answer_without_body(SalOp& op, int status, const std::string& contact = {});
// Offer/answer once both descriptions are known.
void sdp_process(Sal& sal, SalOp& op);
// SDP of a description as body text; none (logged) when it cannot be printed.
std::optional<std::string> sdp_text_of(const SalMediaDescription& md);
// The far end ends the refer subscription: one last NOTIFY tells "terminated" with the
// sipfrag as it stands (the one waiting to go, else the last one sent), and nothing follows.
void end_refer_subscription(SalOp& op);
// Sends the refer NOTIFY that waited for the answer to the previous one.
void send_pending_sipfrag(SalOp& op);

}  // namespace sal_detail
