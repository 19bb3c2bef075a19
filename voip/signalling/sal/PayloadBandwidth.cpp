/*
 * Estimates the wire bandwidth of an audio codec from its normal bit rate plus fixed header
 * overhead, and compares it with the smaller of the user's download and upload limits. Video gets
 * whatever budget the call's audio leaves, and payload_usable_now writes that budget into the
 * video payload's normal bit rate. payload_enabled finds a codec in the core's list by object
 * identity, not by content.
 */
#include "voip/signalling/sal/PayloadBandwidth.h"

#include <algorithm>

#include "voip/signalling/sal/CoreLog.h"

namespace {

constexpr double kPacketsPerSecond = 50.0;
constexpr double kHeaderBytes = 8 + 12 + 20;  // UDP, RTP, IPv4

bool is_audio(const PayloadType& payload) {
    return payload.type == PAYLOAD_AUDIO_CONTINUOUS || payload.type == PAYLOAD_AUDIO_PACKETIZED;
}

bool audio_fits(const PayloadType& payload, int limitKbps) {
    const double needed = audio_payload_bandwidth(payload);
    if (needed < 0) return false;  // a codec that claims a negative rate is broken
    // The limit is in kbit/s and the need in bit/s. With a limit of 80, 80000 bit/s still fits.
    return limitKbps < 0 || static_cast<double>(limitKbps) * 1000.0 >= needed;
}

// The smaller of the two limits; -1 when neither side has one.
int allowed_bandwidth(const BandwidthSettings& settings) {
    const int down = settings.download_bandwidth;
    const int up = settings.upload_bandwidth;
    if (down <= 0 && up <= 0) return -1;
    if (down <= 0) return up;
    if (up <= 0) return down;
    return std::min(down, up);
}

} // namespace

double audio_payload_bandwidth(const PayloadType& payload) {
    // PCMU at 64000 bit/s: 64000 / 400 = 160 bytes per packet, and (160 + 40) * 8 * 50 = 80000
    // bit/s.
    const double bytesPerPacket = payload.normal_bitrate / (8.0 * kPacketsPerSecond);
    return (bytesPerPacket + kHeaderBytes) * 8.0 * kPacketsPerSecond;
}

bool payload_usable_now(const BandwidthSettings& settings, PayloadType& payload) {
    const int allowed = allowed_bandwidth(settings);
    // The budget is in kbit/s. Example: a limit of 512 with 80 for audio leaves 512 - 80 - 10 =
    // 422, so normal_bitrate becomes 422000. With no limit, video gets 1500.
    const int videoBudget = allowed < 0 ? 1500 : allowed - settings.audio_bandwidth - 10;
    if (is_audio(payload)) return audio_fits(payload, allowed);
    if (payload.type == PAYLOAD_VIDEO) {
        if (videoBudget <= 0) return false;
        payload.normal_bitrate = videoBudget * 1000;
        return true;
    }
    return false;
}

bool payload_usable_for_bandwidth(const PayloadType& payload, int limitKbps) {
    if (is_audio(payload)) return audio_fits(payload, limitKbps);
    if (payload.type == PAYLOAD_VIDEO) return limitKbps != 0;
    return false;
}

void call_audio_bandwidth_update(int& callAudioBandwidth, const PayloadType& payload) {
    // Truncated: 80000 bit/s gives 80.
    callAudioBandwidth = static_cast<int>(audio_payload_bandwidth(payload) / 1000.0);
    core_message("Audio bandwidth for this call is %i", callAudioBandwidth);
}

bool payload_enabled(const SalPayloadList& audioCodecs, const PayloadType& payload) {
    for (const auto& codec : audioCodecs)
        if (codec.get() == &payload) return (payload.flags & kPayloadFlagEnabled) != 0;
    core_error("Getting enablement status of codec not in audio or video list of PayloadType !");
    return false;
}
