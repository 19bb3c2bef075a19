#pragma once
// Types shared by the media engine and the call core that drives it: the block that starts a
// call's audio, the engine's state, its configuration records, and the events it raises.
#include <cstddef>
#include <cstdint>

namespace qx_media_engine {

// Receives every engine event. For every type but MediaEventQualityStats, data is a
// NUL-terminated text; for MediaEventQualityStats it points to an EModelStatistics block.
// Called on whichever thread raised the event, so it has to return quickly.
using MediaEngineEventCallback = void (*)(int type, int code, const void* data);

inline constexpr std::size_t kRemoteIpSize = 32;
inline constexpr std::int32_t kDefaultLocalRtpPort = 15004;  // used when localPort is 0
inline constexpr std::int32_t kDefaultTelephoneEventPayloadType = 101;
inline constexpr std::int32_t kNoPayloadType = -1;  // the call agreed on none of that kind
inline constexpr std::size_t kPayloadNameSize = 32;  // an encoding name with its terminator
inline constexpr std::size_t kMaxPayloadBindings = 16;

// A payload number as an SDP binds it (a=rtpmap, or the static number's own encoding): the
// encoding's NUL-terminated name ("SILK", "CN", "telephone-event") and its clock rate.
struct PayloadBinding {
    std::int32_t payloadType = kNoPayloadType;
    char name[kPayloadNameSize] = {};
    std::int32_t clockRate = 0;
};

// Which way a call's media flows, seen from this side, as its agreed SDP says (RFC 3264): we
// send only where it says so, and the far end's silence counts towards the RTP time-out only
// while neither side holds the call.
enum MediaDirection : std::int32_t {
    MediaDirectionSendRecv = 0,
    MediaDirectionSendOnly = 1,
    MediaDirectionRecvOnly = 2,
    MediaDirectionInactive = 3,
};

struct AudioStartParams {
    std::int32_t payloadType = 0;     // RTP payload type of the negotiated codec
    char remoteIp[kRemoteIpSize] = {};  // NUL-terminated address of the remote media endpoint
    std::int32_t remotePort = 0;      // remote RTP port
    std::int32_t localPort = 0;       // local RTP port; 0 means kDefaultLocalRtpPort
    MediaDirection direction = MediaDirectionSendRecv;
    // The agreed telephone-event payload type at the codec's clock rate (RFC 4733 2.1), or
    // kNoPayloadType: then no key goes out in the stream.
    std::int32_t telephoneEventPayloadType = kDefaultTelephoneEventPayloadType;
    // The agreed comfort-noise payload type at the codec's clock rate (RFC 3389), or
    // kNoPayloadType: then pauses go out as the codec's own frames, not as silence
    // descriptions of a payload type the far end never accepted.
    std::int32_t comfortNoisePayloadType = kNoPayloadType;
    // The codec's encoding as the far end's SDP binds payloadType to it: the engine sends that
    // codec under that number, whatever its own table has there (RFC 3264 6.1: each side sends
    // with the numbers the other side gave). An empty name: the table's codec at payloadType.
    char codecName[kPayloadNameSize] = {};
    std::int32_t clockRate = 0;
    // What arrives under the numbers this side's SDP gave: the first receivePayloadCount
    // bindings (0 to kMaxPayloadBindings). A number bound here decodes as its encoding; any
    // other as the engine's table has it.
    std::int32_t receivePayloadCount = 0;
    PayloadBinding receivePayloads[kMaxPayloadBindings] = {};
    // The RTP socket and the RTCP socket, bound on localPort and the port above it, that the
    // caller has held since it chose the port, or -1 each: then the engine binds localPort
    // itself. The engine works on copies; the caller's stay open, its own to close.
    std::int32_t localRtpSocket = -1;
    std::int32_t localRtcpSocket = -1;
};

// Whether this side sends in that direction, and whether the far end is to send to it while
// the call is not held.
constexpr bool media_direction_sends(MediaDirection direction) {
    return direction == MediaDirectionSendRecv || direction == MediaDirectionSendOnly;
}
constexpr bool media_direction_watches_rtp(MediaDirection direction) {
    return direction == MediaDirectionSendRecv;
}

// Video is not carried; the block only keeps the call shape of audio.
struct VideoStartParams {
    AudioStartParams audio;
    std::uint8_t enabled = 0;
};

enum MediaEngineState : std::int32_t {
    MediaEngineStateNone = 0,     // no engine object behind the interface
    MediaEngineStateReady = 1,    // created and initialised
    MediaEngineStateStopped = 2,  // a call's media stopped
    MediaEngineStateInCall = 3,   // a call's media runs
};

// Voice processing switches, one byte each.
struct VQEConfig {
    std::uint8_t bEcEnable = 1;
    std::uint8_t bAgcEnable = 1;
    std::uint8_t bNsEnable = 1;
    std::uint8_t bRxAgcEnable = 0;
    std::uint8_t bRxNsEnable = 0;
};

struct RtpConfig {
    std::int32_t uiRtpTimeout = 20;    // seconds without RTP before the engine reports a time-out
    std::uint8_t uiAutoPayload = 0;    // allow automatic packet-length changes
    std::uint8_t uiFixLowPayload = 0;  // force the lowest rate and longest packets
};

// Configuration groups marked for the next apply.
enum MediaConfigDirtyBit : std::uint32_t {
    MediaConfigDirtyVQE = 1,
    MediaConfigDirtyRtp = 4,
    MediaConfigDirtyPacketMode = 8,
};

enum MediaEventType : int {
    MediaEventRtpTimeout = 0,
    MediaEventSinglePass = 1,
    MediaEventLossLevel = 2,
    MediaEventRtpReceived = 3,
    MediaEventNotice = 5,
    MediaEventQualityStats = 6,
};

// Codes of the events whose code is fixed.
inline constexpr int kMediaCodeRtpTimeout = 3;
inline constexpr int kMediaCodeSinglePass = 4;
inline constexpr int kMediaCodeRtpReceived = 5;
inline constexpr int kMediaCodeQualityStats = 10;

// Code of MediaEventLossLevel.
enum MediaLossLevel : int {
    MediaLossMedium = 0,
    MediaLossLow = 1,
    MediaLossHigh = 2,
};

// Code of MediaEventNotice. A notice text is a summary, a colon and a detail.
enum MediaNoticeCode : int {
    MediaNoticeAlert = 8,
    MediaNoticeLossRate = 9,
    MediaNoticeQuality = 10,
};

// Version text reported by the engine, with its terminator.
inline constexpr char kMediaEngineVersion[] = "k_v2.0.0";
inline constexpr std::size_t kMediaEngineVersionSize = sizeof kMediaEngineVersion;

}  // namespace qx_media_engine
