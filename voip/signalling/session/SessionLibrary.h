#pragma once
// The session glue: the one library state between the plain-function interface and the call
// core. It starts and stops the library, runs the event thread (which hands queued session
// events to the event sink, at most one per 10 ms) and the core thread (which iterates the
// call core when woken, when its next timer is due, or every 10 ms while it has other work),
// classifies the core's status texts into session events, maps the media engine's events,
// and sets up the library's log.
//
// Each event is handed on at its turn. The report of an ended call waits, at the dispatcher,
// while that call's own ending messages are still on the wire (SessionReportHold), so it holds
// them; the event thread releases it, and nothing else waits for it.
//
// Both threads sleep while there is nothing to do: the event thread until an event is
// posted, the core thread until the SIP stack queues an event, the application asks
// something of the core, or the core's next call timer is due. So a registered phone costs
// no wake-ups of its own, and a call in progress none beyond its signalling (the SIP stack's
// thread keeps the keep-alive and the registration refresh on its own timers).
//
// Every call into the call core, from the core thread or from an application thread, is
// made under one lock, since the core has none of its own. The lock is never held while an
// event is dispatched, so a callback may call back into the library.
//
// The media engine's threads (the voice engine's process and audio threads, the engine's
// worker) never wait for that lock when they only tell of the call: ending a call holds it
// while the audio stops, and stopping the audio waits for the voice engine's process thread
// to finish its pass. What they need of the call (its Call-ID) is kept under a small lock of
// its own, refreshed whenever the core's work may have changed the call in progress.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "voip/signalling/core/SessionCore.h"
#include "voip/signalling/session/SessionDispatcher.h"
#include "voip/signalling/session/SessionEventQueue.h"
#include "voip/signalling/session/SessionWorker.h"

namespace qx_media_engine {
class MediaEngineInterface;
}

// Where the event thread hands each session event: (type, text, code).
using SessionEventSink = std::function<int(int type, const std::string& text, int code)>;

class SessionLibrary {
public:
    static SessionLibrary& shared();

    using CoreFactory = std::function<std::shared_ptr<SessionCore>()>;

    // The call core the glue drives. By default each start makes a fresh call core and each
    // stop lets it go; a factory of the caller's replaces that (tests shorten the stack's
    // timers), and setCore fixes one core for every start. Both are changed while the
    // library is stopped.
    void setCoreFactory(CoreFactory factory);
    void setCore(std::shared_ptr<SessionCore> core);

    void setEventSink(SessionEventSink sink);
    // callId: the call the event is about (the end or failure of a call), empty for others.
    void postEvent(int type, std::string_view text, int code, const std::string& callId = {});
    // The core's display-status callback.
    void displayStatus(std::string_view text, int code, const std::string& callId = {});
    // The media engine's event callback. An end it tells of (RTP gone quiet) is about the call
    // in progress, and is posted with that call's Call-ID.
    void engineEvent(int type, int code, const void* data);

    int setLog(int level, const std::string& path);

    void setMediaEngine(qx_media_engine::MediaEngineInterface* engine);
    void clearMediaEngine();
    int startMediaAudio(int localPort, std::string_view remoteAddress, int remotePort, int rtcpPort,
                        int payloadType);
    int startMediaVideo(std::string_view remoteAddress, int remotePort, int rtcpPort,
                        int payloadType, bool enabled);
    int stopMediaAudio();
    int stopMediaVideo();

    int setHandsfree(bool on);
    int setMute(bool mute);
    int sendDtmf(char key);
    int registerState();
    int registerAccount(const std::string& server, const std::string& displayName,
                        const std::string& userId, const std::string& authUserId,
                        const SecretText& password, const std::string& host, bool sendRegister);
    int call(const std::string& number);
    int terminateCall();
    int unregister();

    // An absent client name or version is handed on as absent: the call core reads "Unknow".
    int init(const std::optional<std::string>& platform,
             const std::optional<std::string>& clientName,
             const std::optional<std::string>& clientVersion);
    void uninit();

    bool incomingCall() const { return incomingCall_; }
    SessionEventQueue& queue() { return queue_; }
    SessionDispatcher& dispatcher() { return dispatcher_; }
    bool eventThreadRunning() const { return eventWorker_.running(); }
    bool coreThreadRunning() const { return coreWorker_.running(); }

    // Stops the library if running, drops the core, engine, sink and callbacks; for tests.
    void reset();

private:
    SessionLibrary();
    ~SessionLibrary();

    SessionWorker::Wait eventStep(const std::function<bool()>& stopped);
    void handOn(const SessionEvent& event, const std::function<bool()>& stopped);
    // Raises the held reports whose calls' messages are exchanged; true while others wait.
    bool releaseHeldReports(std::chrono::steady_clock::time_point now);
    bool callEndOnTheWire(const std::string& callId);
    // The call an end the media engine tells of is about: the one in progress, as the core
    // last had it. Read without the core's lock.
    std::string callInProgress() const;
    // Keeps the core's call in progress for callInProgress; called with the core's lock held,
    // so the kept call follows the core's work in its order.
    void keepCallInProgress(SessionCore& core);
    void forgetCallInProgress();
    // Whether the end of that call (its Call-ID) is not the end of the call in progress: the
    // core holds another call as its call in progress.
    bool endsAnotherCall(const std::string& callId) const;
    // Whether an event the media engine raises would change nothing at the dispatcher now
    // (media arriving in a connected call): it is not queued at all.
    bool dispatcherWouldIgnore(int type, int code);
    SessionWorker::Wait coreStep();
    // After a request of the application: the core thread runs what it left to do now.
    void wakeCore() { coreWorker_.wake(); }
    int registerEngineAndInit();
    std::shared_ptr<SessionCore> core() const;
    qx_media_engine::MediaEngineInterface* engine() const;

    SessionEventQueue queue_;
    SessionDispatcher dispatcher_;
    std::atomic<bool> incomingCall_{false};

    mutable std::mutex fieldsMutex_;  // guards the fields below (not the core's work)
    std::shared_ptr<SessionCore> core_;
    CoreFactory coreFactory_;  // empty: core_ is fixed
    qx_media_engine::MediaEngineInterface* engine_ = nullptr;
    SessionEventSink sink_;

    // Serialises every call into the call core. Recursive because the core may call back
    // into the glue (start media, display status) while it is being iterated.
    std::recursive_mutex coreMutex_;

    // The Call-ID of the call in progress (empty: none). Nothing is called while it is held.
    mutable std::mutex callInProgressMutex_;
    std::string callInProgress_;

    std::chrono::steady_clock::time_point lastEventHanded_{};  // the event thread's own

    SessionWorker eventWorker_;
    SessionWorker coreWorker_;
};

// The glue under the names the rest of the library uses.
void session_set_event_sink(SessionEventSink sink);
void session_post_event(int type, std::string_view text, int code);
void session_display_status(std::string_view text, int code);
int session_set_log(int level, const std::string& path);
int session_set_handsfree(bool on);
int session_set_mute(bool mute);
int session_send_dtmf(char key);
int session_start_media_audio(int localPort, std::string_view remoteAddress, int remotePort,
                              int rtcpPort, int payloadType);
int session_start_media_video(std::string_view remoteAddress, int remotePort, int rtcpPort,
                              int payloadType, bool enabled);
int session_stop_media_audio();
int session_stop_media_video();
int session_get_register_state();
int session_register(const std::string& server, const std::string& displayName,
                     const std::string& userId, const std::string& authUserId,
                     const SecretText& password, const std::string& host, int reserved,
                     bool sendRegister);
int session_call(const std::string& number);
int session_terminate_call();
int session_unregister();
void session_engine_event(int type, int code, const void* data);
void session_set_media_engine(qx_media_engine::MediaEngineInterface* engine);
void session_clear_media_engine();
int session_init(const void* ignored, const std::optional<std::string>& platform,
                 const std::optional<std::string>& clientName,
                 const std::optional<std::string>& clientVersion);
void session_uninit(const void* ignored);
void session_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void session_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void session_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void session_event_log(std::string_view text);
