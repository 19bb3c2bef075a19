#pragma once
// Plain records and enumerations shared by the voice kit's interfaces.
#include <cstdint>

namespace voice {

// One row of the codec table, and what a channel sends with.
struct CodecInst {
    int pltype = -1;       // RTP payload type
    char plname[32] = {};  // codec name, NUL-terminated ("SILK", "G729", ...)
    int plfreq = 0;        // RTP clock rate in Hz
    int pacsize = 0;       // samples per packet at plfreq
    int channels = 1;
    int rate = 0;  // bit/s
};

// Trace levels: a bit mask, as the trace filter takes them.
enum TraceLevel : unsigned {
    kTraceNone = 0x0000,
    kTraceStateInfo = 0x0001,
    kTraceWarning = 0x0002,
    kTraceError = 0x0004,
    kTraceCritical = 0x0008,
    kTraceApiCall = 0x0010,
    kTraceDefault = 0x00ff,
    kTraceModuleCall = 0x0020,
    kTraceMemory = 0x0100,
    kTraceTimer = 0x0200,
    kTraceStream = 0x0400,
    kTraceDebug = 0x0800,
    kTraceInfo = 0x1000,
    kTraceTerseInfo = 0x2000,  // short failure texts meant for the application
    kTraceAll = 0xffff,
};

// Module numbers in trace lines; callers outside the kit pass their own.
enum TraceModule : int {
    kTraceVoice = 1,
    kTraceRtpRtcp = 4,
    kTraceTransport = 5,
    kTraceAudioCoding = 7,
    kTraceAudioDevice = 18,
    kTraceAudioProcessing = 19,
    kTraceUtility = 25,
};

enum : int { kVoEDefault = -1 };  // "use the default" for ports and similar arguments

enum EcModes { kEcUnchanged = 0, kEcDefault, kEcConference, kEcAec, kEcAecm };
enum AecmModes {
    kAecmQuietEarpieceOrHeadset = 0,
    kAecmEarpiece = 1,
    kAecmLoudEarpiece = 2,
    kAecmSpeakerphone = 3,
    kAecmLoudSpeakerphone = 4,
};
enum AgcModes {
    kAgcUnchanged = 0,
    kAgcDefault = 1,
    kAgcAdaptiveAnalog = 2,
    kAgcAdaptiveDigital = 3,
    kAgcFixedDigital = 4
};
enum NsModes {
    kNsUnchanged = 0,
    kNsDefault = 1,
    kNsConference = 2,
    kNsLowSuppression = 3,
    kNsModerateSuppression = 4,
    kNsHighSuppression = 5,
    kNsVeryHighSuppression = 6,
};
enum VadModes {
    kVadConventional = 0,
    kVadAggressiveLow = 1,
    kVadAggressiveMid = 2,
    kVadAggressiveHigh = 3
};
enum StereoChannel { kStereoLeft = 0, kStereoRight = 1, kStereoBoth = 2 };

struct AgcConfig {
    unsigned short targetLeveldBOv = 3;
    unsigned short digitalCompressionGaindB = 9;
    bool limiterEnable = true;
};

// This side's view of a call: what it received (the downlink, as last reported in its own
// RTCP) and what it sent.
struct CallStatistics {
    unsigned short fractionLost = 0;  // 0..255, from the last report block this side sent
    unsigned int cumulativeLost = 0;
    unsigned int extendedMax = 0;
    unsigned int jitterSamples = 0;
    int rttMs = 0;  // from the last report block the peer sent (LSR/DLSR)
    int bytesSent = 0;
    int packetsSent = 0;
    int bytesReceived = 0;
    int packetsReceived = 0;
};

// Jitter-buffer figures. The first member is the loss-burst statistic; the media engine
// reads it by position.
struct NetworkStatistics {
    double burstStatistic = 0.0;           // of the channel's burst histogram, which nothing fills: 0
    unsigned short currentBufferSize = 0;  // ms of audio waiting to be played
    unsigned short preferredBufferSize = 0;    // ms, the jitter compensation in use
    unsigned short currentPacketLossRate = 0;  // Q14 fraction of packets lost since the last read
    unsigned short currentExpandRate = 0;      // Q14 fraction of played samples that were concealed
    int meanWaitingTimeMs = 0;
    int maxWaitingTimeMs = 0;
};

}  // namespace voice
