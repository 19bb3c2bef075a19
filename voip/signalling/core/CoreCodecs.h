#pragma once
// The call core's codecs: the payload types it enters into the library's RTP profile at
// start, and its audio and video codec lists in preference order, built from the
// configuration, the profile and what the media engine supports. Entries of a list are the
// core's own copies, numbered, with kPayloadFlagEnabled set on the enabled ones.
#include <vector>

#include "voip/signalling/sal/SalPayloadList.h"
#include "voip/signalling/sal/SalTypes.h"

class CoreConfig;

class CoreCodecs {
public:
    static constexpr int kFirstDynamicNumber = 96;
    static constexpr int kComfortNoiseNumber = 13;      // CN/8000 (RFC 3551)
    static constexpr int kWideComfortNoiseNumber = 98;  // CN/16000

    // Enters SILK 105, G729 18 ("annexb=no"), telephone-event 101 ("0-11") and at 16000 Hz
    // under a dynamic number, CN 13 (8000 Hz) and 98 (16000 Hz), and VP8 120.
    void assignStandardPayloads();
    // Enters a copy of the payload type under `number`, or under the lowest free dynamic
    // number when `number` is -1, with the receive format parameters when given. The number
    // used, or -1 when no dynamic number is free.
    int assign(const PayloadType& payload, int number, const char* recvFmtp);
    const std::vector<int>& assignedNumbers() const { return assigned_; }
    // Puts the profile back to its start state and forgets the assignments.
    void releaseAssigned();

    // Codec list of that kind (SalAudio or SalVideo) from the sections "audio_codec_%i" or
    // "video_codec_%i" and the profile.
    static SalPayloadList buildList(const CoreConfig* config, SalStreamType kind);
    // Preference rank of a codec name (ignoring case); 10000 for names not ranked.
    static int rank(const char* mime);

private:
    bool numberUsed(int number) const;

    int nextDynamicNumber_ = kFirstDynamicNumber;
    std::vector<int> assigned_;
};

bool core_payload_enabled(const PayloadType& payload);
void core_payload_set_enabled(PayloadType& payload, bool enabled);
