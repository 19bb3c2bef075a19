#pragma once
// The process-wide list of setup managers, filled when the call core starts and emptied
// when it stops. Used from the core's thread; a mutex keeps it sound anyway.
#include "voip/signalling/core/SipSetup.h"

// Appends the built-in "SipLogin" manager.
void sip_setup_register_all();
// Appends a manager (the descriptor must outlive its registration); used by
// sip_setup_register_all and by tests.
void sip_setup_register(SipSetup& setup);
// The manager of that type name, ignoring case; its first lookup runs its init hook.
// An unknown name logs "no %s setup manager declared." and gives nullptr.
SipSetup* sip_setup_lookup(const char* type);
// Runs the exit hook of every initialized manager and empties the registry. Also the reset
// between tests.
void sip_setup_unregister_all();
