#pragma once
// Error numbers the kit leaves behind for VoEBase::LastError, and the codes it hands to a
// VoiceEngineObserver. The receive-side codes (8035, 8082, 8182) and the "not initialised",
// "no such channel" and SILK codes are the ones the media engine depends on; keep them.

namespace voice {

enum VoiceError : int {
    kVoeOk = 0,
    kVoePortNotDefined = 8001,
    kVoeChannelNotValid = 8002,
    kVoeFuncNotSupported = 8003,
    kVoeInvalidArgument = 8005,
    kVoeInvalidPortNumber = 8006,
    kVoeInvalidPlname = 8007,
    kVoeInvalidPlfreq = 8008,
    kVoeInvalidPltype = 8009,
    kVoeInvalidPacsize = 8010,
    kVoeAlreadyListening = 8012,
    kVoeChannelNotCreated = 8013,
    kVoeMaxActiveChannelsReached = 8014,
    kVoeAlreadySending = 8018,
    kVoeInvalidIpAddress = 8019,
    kVoeAlreadyPlaying = 8020,
    kVoeDtmfOutOfRange = 8022,
    kVoeInvalidChannels = 8023,
    kVoeSetPltypeFailed = 8024,
    kVoeNotInitialised = 8026,
    kVoeNotSending = 8027,
    kVoeInvalidRate = 8031,
    kVoeReceivePacketTimeout = 8035,  // observer: no RTP for the configured time
    kVoeStillPlayingPrevDtmf = 8036,
    kVoeSocketError = 8041,
    kVoeDestinationNotSet = 8042,
    kVoeCannotStartRecording = 8050,
    kVoeCannotStartPlayout = 8051,
    kVoeAudioDeviceError = 8060,
    kVoeRtpRtcpModuleError = 8065,
    kVoeAudioCodingModuleError = 8066,
    kVoePacketReceiptRestarted = 8082,  // observer: RTP arrives again after a time-out
    kVoeCodecRateError = 8085,          // SILK rate calls on a channel whose send codec is not SILK
    kVoeCannotGetSendCodec = 8086,
    kVoeNoRemoteReport = 8090,
    kVoeSendError = 8092,
    kVoeRtpPacketReceived = 8182,  // observer: one RTP packet arrived on the channel
};

}  // namespace voice
