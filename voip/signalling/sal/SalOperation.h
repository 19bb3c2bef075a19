#pragma once
// One signalling operation: a registration, a call, an out-of-dialog request or a
// subscription. The call core creates it with sal_op_new (the event pump does for an
// incoming call) and ends it with sal_op_release; the context's lists hold it while the
// stack knows it. Shared ownership: the call core and the context's lists each hold a
// SalOpPtr, and the object goes when the last of them lets go.
//
// Fields keep the names the call core knows them by; they are read and changed on the call
// core's thread only.
#include <memory>
#include <optional>
#include <string>

#include "voip/signalling/sal/SalMediaDescription.h"
#include "voip/signalling/sal/SalTypes.h"
#include "voip/signalling/ua/Event.h"

class Sal;

class SalOperation : public std::enable_shared_from_this<SalOperation> {
public:
    explicit SalOperation(Sal* root);
    ~SalOperation();
    SalOperation(const SalOperation&) = delete;
    SalOperation& operator=(const SalOperation&) = delete;

    // The context; null once the context is gone.
    Sal* root = nullptr;
    // Texts; empty stands for none. route is the proxy of a registration.
    std::string route;
    std::string contact;
    std::string from;
    std::string to;
    std::string origin;       // network origin of an incoming call
    std::string source_host;  // numeric sender of an incoming call's INVITE
    std::string remote_ua;    // the peer's User-Agent
    SalMediaDescriptionPtr local_media;
    SalMediaDescriptionPtr remote_media;
    void* user_pointer = nullptr;  // the call core's call or proxy record, not owned

    // Stack ids, -1 when unused.
    int cid = -1;
    int did = -1;
    int tid = -1;
    int rid = -1;
    int sid = -1;
    int nid = -1;

    int expires = 0;  // registration period, seconds
    // Seconds the registrar's last refusal asked us to wait (its Retry-After); 0: none given.
    int retry_after = 0;
    SalMediaDescriptionPtr result;
    std::optional<std::string> sdp_answer;  // SDP prepared for the answer
    ua::EventPtr pending_auth;              // the event that asked for credentials
    std::string reason_header;              // Reason of the BYE or CANCEL being handled, meanwhile
    std::string call_id;                    // Call-ID of an out-of-dialog request
    std::string replaces;
    std::string referred_by;
    std::optional<SalAuthInfo> auth_info;  // credentials last used
    std::string pending_sipfrag;           // refer NOTIFY body waiting to be sent
    // The implicit subscription of the last REFER accepted in this call (RFC 3515 2.4.4): on
    // from its 202 until its final NOTIFY went or the far end ended it (a NOTIFY of ours
    // answered as RFC 6665 4.2.2 ends a subscription, or its SUBSCRIBE with Expires 0, after
    // which one last NOTIFY says "terminated"). Nothing is notified while it is off.
    bool refer_subscribed = false;
    bool refer_unsubscribed = false;
    std::string refer_id;        // the REFER's CSeq number, its subscription's id
    int refers_accepted = 0;     // REFERs accepted in this call so far
    std::string refer_sipfrag;   // the last refer NOTIFY body sent
    std::string request_method;  // method of an out-of-dialog request
    // The presence status last notified in an incoming subscription: the state its closing
    // NOTIFY repeats when the subscriber ends it.
    std::optional<int> notified_status;

    bool supports_session_timers = false;
    bool sdp_offering = true;
    bool reinvite = false;
    bool masquerade_via = false;
    bool auto_answer_asked = false;
    bool terminated = false;
    bool released = false;  // sal_op_release ran
};

using SalOp = SalOperation;
using SalOpPtr = std::shared_ptr<SalOperation>;
