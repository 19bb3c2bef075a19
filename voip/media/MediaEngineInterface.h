#pragma once
// The media engine as the call core sees it. The call core never touches audio: it holds a
// pointer to this interface, handed over by the soft phone at start, and drives a call's
// media through it. Results are 0 for success and -1 for failure unless said otherwise.
//
// The virtual operations are declared in their slot order (the two destructor slots last);
// keep that order when adding to or changing the class.
#include <cstddef>
#include <string_view>

#include "voip/media/MediaEngineTypes.h"

namespace qx_media_engine {

class MediaEngineInterface {
public:
    // Slot 0. Creates the engine's working object on first use, else adds a reference to it.
    // -1 when none could be had.
    virtual int Init() = 0;
    // Slot 1. Drops the reference Init took.
    virtual int Terminate() = 0;
    // Slot 2. Adds a callback for every engine event. -1 for a null callback or a full table.
    virtual int RegisterEventCallback(MediaEngineEventCallback callback) = 0;
    // Slot 3. Starts the call's audio. -1 for a null block, a remote address that is not an
    // IPv4 or IPv6 text, when no working object could be had, or when the start failed.
    virtual int StartAudio(const AudioStartParams* params) = 0;
    // Slot 4.
    virtual int StopAudio() = 0;
    // Slots 5 and 6: video is not carried; both answer 0.
    virtual int StartVideo(const VideoStartParams* params) = 0;
    virtual int StopVideo() = 0;
    // Slot 7. 1 while the call has a voice channel, else 0.
    virtual int IsAudioRunning() = 0;
    // Slot 8. Key '0'-'9', '*', '#', 'A'-'D' (either case) or '!'.
    virtual int SendDtmf(char key) = 0;
    // Slot 9.
    virtual int SetMute(bool mute) = 0;
    // Slot 10. Loudspeaker on or off.
    virtual int SetHandsfree(bool on) = 0;
    // Slot 11. Trace level mask of the engine.
    virtual int SetTraceFilter(int levelMask) = 0;
    // Slot 12. Copies kMediaEngineVersion with its terminator into buffer; -1 when buffer is
    // null or smaller than kMediaEngineVersionSize.
    virtual int GetVersion(char* buffer, std::size_t size) = 0;
    // Slot 13.
    virtual MediaEngineState GetState() = 0;
    // Slot 14.
    virtual void SetState(MediaEngineState state) = 0;
    // Slot 15. By payload type (text holds its number) or by codec name (case-insensitive).
    // 1 supported, 0 not (a payload type text that is no number included), -1 when the
    // engine has no working object. Callers count every answer whose low byte is nonzero as
    // supported, so an engine that could not come up leaves every codec in the offer and
    // tries to come up again when a call's audio starts.
    virtual int IsCodecSupported(std::string_view text, bool byPayloadType) = 0;
    // Slot 16. Writes up to max payload types; the count written, or -1.
    virtual int GetPayloadTypes(int* out, int max) = 0;
    // Slot 17. A null path turns the trace file off.
    virtual int SetTraceFile(const char* path) = 0;
    // Slot 18. Copies each group whose pointer is not null; reserved is not used.
    virtual int GetConfig(int* packetMode, void* reserved, VQEConfig* vqe, RtpConfig* rtp) = 0;
    // Slot 19. Takes each group whose pointer is not null; it applies from the next tick.
    virtual int SetConfig(const int* packetMode, const void* reserved, const VQEConfig* vqe,
                          const RtpConfig* rtp) = 0;
    // Slot 20. The result of choosing the playout device.
    virtual int SetAudioDevices(int recordingIndex, int playoutIndex) = 0;
    // Slots 21 and 22.
    virtual int SetSpeakerVolume(unsigned volume) = 0;
    virtual int SetMicVolume(unsigned volume) = 0;
    // Slot 23. Does nothing; 0.
    virtual int Reserved() = 0;
    // Slot 24. The running call's media direction, after a re-INVITE held or resumed it: the
    // channel stays, only sending and the RTP time-out follow. -1 without a call's channel
    // or for a direction out of range.
    virtual int SetAudioDirection(MediaDirection direction) = 0;
    // Slots 25 and 26 (complete and deleting destructor).
    virtual ~MediaEngineInterface() = default;
};

}  // namespace qx_media_engine
