#pragma once
// Two re-INVITEs that cross inside one dialog (RFC 3261 14.1, 14.2): the far end's is
// answered 491 while ours waits for its final answer, and ours, answered 491 in turn, goes
// again after a random wait that depends on which side chose the Call-ID, so the two sides
// do not cross a second time.
#include <chrono>

#include "voip/signalling/ua/Osip.h"
#include "voip/signalling/ua/StackRandom.h"

namespace ua {

// Times our re-INVITE is sent again after a 491; a far end that keeps answering 491
// without offering anything itself is then told to the layer above as the failure it is.
constexpr int kReinviteGlareRetries = 4;

// The wait before a re-INVITE that met a 491 goes again, in units of 10 ms: 2.1 to 4 s
// when this side chose the dialog's Call-ID, else 0 to 2 s.
std::chrono::milliseconds reinvite_glare_wait(bool ownsCallId, StackRandom& random);

// The re-INVITE that met a 491, rebuilt on a fresh request of the dialog (`fresh`: new
// CSeq, branch, current remote target and route set, none of the headers the layer above
// adds): the earlier one's own headers (Subject, Allow, ...) and its offer are carried
// over; a header the fresh request has already is not copied again. False when a copy
// fails.
bool carry_reinvite_offer(const osip_message_t* earlier, osip_message_t* fresh);

}  // namespace ua
