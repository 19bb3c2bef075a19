#pragma once
// The library's RTP profile ("AV profile"): it starts with only the operator's two voice
// codecs, SILK at 105 and G.729 at 18. The call core enters its own copies (with format
// parameters, telephone events and video) through sal_av_profile_assign. Used on the call
// core's thread only.
#include <ortp/payloadtype.h>
#include <ortp/rtpprofile.h>

#include "voip/signalling/sal/SalPayloadList.h"

constexpr int kSilkPayloadNumber = 105;
constexpr int kG729PayloadNumber = 18;

// Empties the profile (destroying the payload types it owns) and enters SILK 105/16000 and
// G729 18/8000, both packetised mono audio with a normal bit rate of 8000 bit/s.
void audio_profile_init(RtpProfile& profile);

// The library's profile, filled by audio_profile_init on first use.
RtpProfile& sal_av_profile();
// Puts the payload type under that number, destroying the one it replaces; false (and the
// payload type is destroyed) when the number is outside 0-127.
bool sal_av_profile_assign(int number, PayloadTypePtr payload);
// Back to the two-codec start state; for tests and for a core that starts again.
void sal_av_profile_reset();
