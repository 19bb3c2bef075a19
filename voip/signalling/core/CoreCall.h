#pragma once
// A call of the call core: one SIP dialogue with its media descriptions and its state. The
// core turns a dialled number into a SIP address through the account, places the INVITE
// with its local media description through the signalling layer, follows the answers
// through the signalling callbacks, and hands the agreed remote audio address, port and
// payload type to the media engine.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "voip/media/MediaEngineTypes.h"
#include "voip/signalling/core/CallCore.h"
#include "voip/signalling/core/CoreCallState.h"
#include "voip/signalling/sal/Sal.h"

class CoreAddress;
class CoreProxyConfig;

struct CoreCallParams {
    bool has_video = false;
    int media_encryption = 0;  // 0 none; nothing else is supported
    int audio_bw = 0;
    bool real_early_media = false;
};

// A payload number as an agreed description binds it.
struct CoreCallPayload {
    int number = -1;
    std::string name;  // the encoding name ("SILK")
    int clock_rate = 0;
    bool operator==(const CoreCallPayload&) const = default;
};

// The audio the engine was started with, to tell a new agreed description from the last.
struct CoreCallMediaTarget {
    std::string address;
    int port = 0;
    int payload = -1;           // the number the far end gave the codec: we send with it
    int telephone_events = -1;  // the telephone-event payload at the codec's rate, or -1
    int comfort_noise = -1;     // the comfort-noise payload at the codec's rate, or -1
    std::string codec;          // the codec's encoding name and clock rate
    int clock_rate = 0;
    std::vector<CoreCallPayload> received;  // the numbers we gave, as we read them
    bool operator==(const CoreCallMediaTarget&) const = default;
};

class CoreCall : public std::enable_shared_from_this<CoreCall> {
public:
    static constexpr int kMagic = 13123;

    CoreCall() = default;
    ~CoreCall();
    CoreCall(const CoreCall&) = delete;
    CoreCall& operator=(const CoreCall&) = delete;

    int magic = kMagic;
    CallCore* core = nullptr;
    SalMediaDescriptionPtr localdesc;
    SalMediaDescriptionPtr resultdesc;
    SalPayloadList audio_profile;  // the agreed payloads, built when media starts
    int dir = CoreCallOutgoing;
    std::shared_ptr<CoreCall> referer;
    CoreCallLog log;
    SalOpPtr op;
    SalOpPtr ping_op;
    std::string localip;
    std::int64_t start_time = 0;
    std::int64_t media_start_time = 0;
    int state = CoreCallIdle;
    bool video_enabled = false;
    int audio_port = 0;
    // The audio_port pair, bound from its choice until the call ends (see RtpPortPair).
    std::optional<RtpPortPair> audio_ports;
    int video_port = 0;
    CoreCallParams params;
    bool media_pending = false;
    bool refer_pending = false;
    std::string refer_to;
    bool paused_automatically = false;
    bool referer_told = false;  // the referer's far end has had this call's final NOTIFY
    // The state our pending re-INVITE (pause or resume) left: the call goes back to it when
    // that re-INVITE fails.
    int state_before_update = CoreCallIdle;
    // Taken back after the call its transfer placed failed: the user, told of that failure,
    // hears that this call is connected again once it is.
    bool back_from_transfer = false;
    std::optional<CoreCallMediaTarget> media_target;  // set while the engine runs our audio
    // Which way that audio flows, as the last agreed description has it.
    qx_media_engine::MediaDirection media_direction = qx_media_engine::MediaDirectionSendRecv;
    std::string remote_address;  // the other party, without parameters
};

// The code of a status that tells the user a call is connected (talking).
inline constexpr int kConnectedCode = 200;

// --- Creation and state ---------------------------------------------------------------------
std::shared_ptr<CoreCall> core_call_new_outgoing(CallCore* core, const CoreAddress& from,
                                                 const CoreAddress& to,
                                                 const CoreCallParams& params);
std::shared_ptr<CoreCall> core_call_new_incoming(CallCore* core, const CoreAddress& from,
                                                 const CoreAddress& to, SalOpPtr op);
// Rebuilds the call's local media description (keeping its session id, one version more).
void core_call_make_local_media_description(CallCore* core, CoreCall* call);
void core_call_set_state(CoreCall* call, int state, const char* message);
// Starts the engine's audio with the call's agreed description (nothing when it has no
// audio to start, or the audio runs to that endpoint already). False when the engine could
// not start it (its ports taken, no channel): the call would go on without sound.
bool core_call_start_media_streams(CoreCall* call);
// The same, but media that cannot start ends the call with a reason ("Call aborted")
// instead of leaving it connected in silence; false then, and the caller leaves the call be.
bool core_call_start_media_or_abort(CoreCall* call);
void core_call_stop_media_streams(CoreCall* call);
// Whether an agreed description has an audio stream with a codec both sides took.
bool core_call_media_usable(const SalMediaDescription& md);
// Whether the agreed audio stream's remote address (its own, else the session's) is a
// numeric IPv4 or IPv6 address, the only form the media engine is given (true without an
// audio stream).
bool core_call_media_address_valid(const SalMediaDescription& md);
// Tells the user the call is connected: "Connected. By" its far end.
void core_call_tell_connected(CoreCall* call);
// The call of an operation, or none.
CoreCall* core_call_of(const SalOp* op);

// --- Core operations on calls ---------------------------------------------------------------
CoreCall* callcore_invite(CallCore* core, const char* url);
// Places the call a transfer asks for, to the referer's refer-to address: the referer,
// paused for it, does not count against the limit of calls. The new call, or none.
CoreCall* callcore_invite_refered(CallCore* core, CoreCall* referer);
int callcore_start_invite(CallCore* core, CoreCall* call, CoreProxyConfig* destProxy);
int callcore_terminate_call(CallCore* core, CoreCall* call);
int callcore_terminate_all_calls(CallCore* core);
// Whether the call with that Call-ID ended and still has its end on the wire: its BYE or
// CANCEL waits for its answer, or the answer to the peer's BYE is still to go out. Another
// call's messages do not count. False for a core not started.
bool callcore_call_end_on_the_wire(CallCore* core, const std::string& callId);
// The Call-ID of the current call; empty without one.
std::string callcore_current_call_id(CallCore* core);
int callcore_abort_call(CallCore* core, CoreCall* call, const char* error);
int callcore_accept_call(CallCore* core, CoreCall* call);
int callcore_pause_call(CallCore* core, CoreCall* call);
int callcore_resume_call(CallCore* core, CoreCall* call);
int callcore_accept_call_update(CallCore* core, CoreCall* call, const CoreCallParams* params);
// Our pause or resume of the call was refused or never answered: the call goes back to the
// state that re-INVITE left, its local description to that state's direction; the media
// runs on as last agreed. False when the call had no such re-INVITE pending.
bool core_call_update_undone(CallCore* core, CoreCall* call);
// Pauses the current call ahead of another one; 0 when there is none.
int callcore_pause_current_call(CallCore* core);
int callcore_get_calls_nb(const CallCore* core);
// Whether a call is in one of the states before it is answered.
bool core_call_is_pending(const CoreCall* call);

// --- Handled by each iteration --------------------------------------------------------------
void callcore_check_call_timers(CallCore* core, std::int64_t now);
// The second (of CallCore::now) at which callcore_check_call_timers next acts on a call: the
// unanswered ping's end of an outgoing call, the ring time-out of an incoming one. Nullopt
// when no call has a timer running (the others move on signalling events alone).
std::optional<std::int64_t> callcore_next_call_timer(const CallCore* core);
