#pragma once
// The built-in setup manager "SipLogin": it keeps an account from registering until it is
// logged in, and logging in sets the account's identity and credential and turns
// registration on.
#include "voip/signalling/core/SipSetup.h"

#include <string>
#include <string_view>

// The static descriptor.
SipSetup& sip_login_setup();

// A display name made from a SIP user part: the first character and the one after the
// first "." in upper case, that "." turned into a blank, and nothing from the second "."
// on ("john.smith.x" gives "John Smith", "alice" gives "Alice").
std::string sip_login_display_name(std::string_view user);
