#pragma once
// The callbacks through which the signalling layer tells the call core what happened.
// Texts are borrowed for the call only; an empty text stands for "none". The operation is
// borrowed too: a holder that wants to keep it takes op->shared_from_this().
#include <functional>
#include <string>

#include "voip/signalling/sal/SalTypes.h"

class Sal;
class SalOperation;
using SalOp = SalOperation;

struct SalCallbackTable {
    using OpCallback = std::function<void(SalOp* op)>;
    using FailureCallback = std::function<void(SalOp* op, SalCallError error, SalCallReason reason,
                                               const std::string& details, int code)>;
    using AuthCallback =
        std::function<void(SalOp* op, const std::string& realm, const std::string& username)>;
    using PeerCallback = std::function<void(SalOp* op, const std::string& from)>;

    OpCallback call_received;                                                              // 0
    OpCallback call_ringing;                                                               // 1
    OpCallback call_accepted;                                                              // 2
    OpCallback call_ack;                                                                   // 3
    OpCallback call_updating;                                                              // 4
    std::function<void(SalOp* op, const std::string& from, int endCode)> call_terminated;  // 5
    FailureCallback call_failure;                                                          // 6
    OpCallback call_released;                                                              // 7
    AuthCallback auth_requested;                                                           // 8
    AuthCallback auth_success;                                                             // 9
    std::function<void(SalOp* op, bool registered)> registration_success;                  // 10
    FailureCallback registration_failure;                                                  // 11
    OpCallback vfu_request;                                                                // 12
    std::function<void(SalOp* op, char dtmf)> dtmf_received;                               // 13
    // The operation is null for a REFER outside any call. True when the REFER is acted on:
    // outside a call it is then answered 202, else refused (inside a call it has its 202
    // before the callback, which tells the far end the outcome in NOTIFYs).
    std::function<bool(Sal* sal, SalOp* op, const std::string& referTo)> refer_received;  // 14
    std::function<void(Sal* sal, const std::string& from, const std::string& text)>
        text_received;                                                                         // 15
    std::function<void(SalOp* op, const std::string& from, const std::string& event)> notify;  // 16
    // terminated: the subscription ended; status: a CoreOnlineStatus value.
    std::function<void(SalOp* op, bool terminated, int status, const std::string& note)>
        notify_presence;  // 17
    // Not called: this side sends no REFER, so a NOTIFY of the refer package is no
    // subscription of ours and is refused 481 without reaching the core.
    std::function<void(SalOp* op, SalReferStatus status)> notify_refer;  // 18
    PeerCallback subscribe_received;                                     // 19
    PeerCallback subscribe_closed;                                       // 20
    OpCallback ping_reply;                                               // 21
    // Our re-INVITE got a final answer other than 2xx (status 0: it was never answered); the
    // call itself goes on as before it. Not called while empty.
    std::function<void(SalOp* op, int status, const std::string& details)>
        call_update_failed;  // 22
    // Inside a call, before a REFER is answered: true while a transfer the call's far end
    // asked for is still under way there, and the REFER is then refused 491. Not called while
    // empty.
    std::function<bool(SalOp* op)> transfer_under_way;  // 23
};

// Puts a stub that logs "Unimplemented SAL callback" into every empty slot except
// call_ack, vfu_request, refer_received, notify_refer, subscribe_closed, call_update_failed
// and transfer_under_way; those stay empty and are simply not called while empty.
void sal_callback_table_fill_defaults(SalCallbackTable& table);
