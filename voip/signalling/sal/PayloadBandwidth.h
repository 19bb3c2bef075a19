#pragma once
// Bandwidth of audio codecs and whether a codec fits the bandwidth the user allows.
#include "voip/signalling/sal/SalPayloadList.h"

// Flag bits the call core keeps on its codecs (oRTP's user flags 0 to 2).
constexpr int kPayloadFlagEnabled = PAYLOAD_TYPE_USER_FLAG_0;
constexpr int kPayloadFlagCanRecv = PAYLOAD_TYPE_FLAG_CAN_RECV;
constexpr int kPayloadFlagCanSend = PAYLOAD_TYPE_FLAG_CAN_SEND;

// What the core's bandwidth settings say, in kbit/s; 0 or less means no limit.
struct BandwidthSettings {
    int download_bandwidth = 0;
    int upload_bandwidth = 0;
    int audio_bandwidth = 0;  // already given to the audio of the call
};

// Bit/s on the wire at 50 packets a second with 40 bytes of UDP, RTP and IPv4 headers.
double audio_payload_bandwidth(const PayloadType& payload);

// Audio: no limit, or the limit covers its bandwidth. Video: something is left after the
// audio; its normal bit rate is then set to what is left. Other kinds: never.
bool payload_usable_now(const BandwidthSettings& settings, PayloadType& payload);
// Audio against the limit (negative: no limit); video when the limit is not 0.
bool payload_usable_for_bandwidth(const PayloadType& payload, int limitKbps);

// The call's audio bandwidth in kbit/s for that codec.
void call_audio_bandwidth_update(int& callAudioBandwidth, const PayloadType& payload);

// The enabled flag of a codec of the core's audio list; false (with an error line) for one
// that is not in it.
bool payload_enabled(const SalPayloadList& audioCodecs, const PayloadType& payload);
