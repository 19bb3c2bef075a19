#pragma once
// What the session glue needs of the call core. The glue owns no call logic: it starts and
// stops the core, iterates it on the core thread, and forwards the plain-function
// interface's requests to it. The call core fills this interface; the glue takes the core's
// lock around every call into it, so an implementation needs no lock of its own for these.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "voip/signalling/core/SecretText.h"

namespace qx_media_engine {
class MediaEngineInterface;
}

// The one account the library registers with.
struct SessionAccount {
    std::string identity;  // "\"display name\"<sip:user id@server>"
    std::string proxy;     // "sip:server"
    std::string userId;
    std::string authUserId;  // the user id again: the operator authenticates with it
    SecretText password;
    std::string host;  // the server text up to its ':'
    bool sendRegister = true;
};

class SessionCore {
public:
    // The core's display-status callback: every status text it shows, with its code, and for
    // the end or failure of a call that call's Call-ID (empty for any other status).
    using DisplayStatus =
        std::function<void(const std::string& text, int code, const std::string& callId)>;

    virtual ~SessionCore() = default;

    // callcore_set_device_info; an absent text stays absent.
    virtual void setDeviceInfo(const std::optional<std::string>& platform,
                               const std::optional<std::string>& clientName,
                               const std::optional<std::string>& clientVersion) = 0;
    // callcore_init with no configuration file: every setting takes its default.
    virtual void init(DisplayStatus displayStatus) = 0;
    // callcore_uninit.
    virtual void uninit() = 0;
    // callcore_iterate: one pass of the core's work on the core thread.
    virtual void iterate() = 0;
    // After a pass: how long the next pass may wait for a wake-up (the one below, or a request
    // of the application) at most; nullopt: until one comes. A core that cannot tell asks for
    // the next pass 10 ms later.
    virtual std::optional<std::chrono::milliseconds> nextWait() {
        return std::chrono::milliseconds(10);
    }
    // Before init: called (on the SIP stack's thread) whenever a signalling event waits for
    // the next pass, so the core thread can run it at once. Must not call into the core.
    virtual void setWakeUp(std::function<void()> wakeUp) { (void)wakeUp; }

    // Null detaches the engine.
    virtual void setMediaEngine(qx_media_engine::MediaEngineInterface* engine) = 0;
    // Kept for the Emodel header of the next request that carries it.
    virtual void setEmodelReport(const std::string& report) = 0;

    // The engine forwarders: the engine's result, -1 without an engine.
    virtual int sendDtmf(char key) = 0;
    virtual int setMute(bool mute) = 0;
    virtual int setHandsfree(bool on) = 0;

    // 10 none, 11 registered, 12 failed, 13 in progress.
    virtual int registerState() = 0;
    // Sets up the one account and, when asked, starts its registration; 0 or -1.
    virtual int registerAccount(const SessionAccount& account) = 0;
    virtual void unregisterAll() = 0;
    // Places a call; a call that cannot be placed is told through display statuses.
    virtual void invite(const std::string& number) = 0;
    virtual void terminateAllCalls() = 0;
    // Whether the ended call with that Call-ID still has its own messages on the wire (its BYE
    // unanswered, the answer to the peer's BYE not sent yet). A core that cannot tell says no.
    virtual bool callEndOnTheWire(const std::string& callId) {
        (void)callId;
        return false;
    }
    // The Call-ID of the call in progress, so that what the media engine says of it (its RTP
    // gone quiet) is reported with that call's messages; empty without one, or for a core that
    // cannot tell.
    virtual std::string currentCallId() { return {}; }
};
