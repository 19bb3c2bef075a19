#pragma once
// The call core's side of the signalling layer's callback table: what the core does for
// every SIP event of its calls, registrations and authentications. Every callback runs on
// the core thread inside callcore_iterate, which holds the core lock.
#include "voip/signalling/sal/SalCallbackTable.h"

// The table the core installs at start.
SalCallbackTable core_sal_callbacks();

// Call callbacks, one per event.
void core_sal_call_received(SalOp* op);
void core_sal_call_ringing(SalOp* op);
void core_sal_call_accepted(SalOp* op);
void core_sal_call_ack(SalOp* op);
void core_sal_call_updating(SalOp* op);
void core_sal_call_terminated(SalOp* op, const std::string& from, int endCode);
void core_sal_call_failure(SalOp* op, SalCallError error, SalCallReason reason,
                           const std::string& details, int code);
void core_sal_call_released(SalOp* op);
void core_sal_call_update_failed(SalOp* op, int status, const std::string& details);
bool core_sal_refer_received(Sal* sal, SalOp* op, const std::string& referTo);
void core_sal_ping_reply(SalOp* op);
void core_sal_dtmf_received(SalOp* op, char dtmf);
