#include "voip/signalling/session/SessionLibrary.h"

#include <cstdarg>
#include <cstring>
#include <vector>

#include "voip/media/MediaEngineInterface.h"
#include "voip/media/MediaEngineTypes.h"
#include "voip/signalling/sal/CoreLog.h"
#include "voip/signalling/session/PresenceCallCore.h"
#include "voip/signalling/session/SessionEngineEvent.h"
#include "voip/signalling/session/SessionLog.h"
#include "voip/signalling/session/SessionStatusClassifier.h"
#include "voip/signalling/ua/FlowLog.h"

namespace {

constexpr const char* kCorePlatform = "ios";

void engine_event_callback(int type, int code, const void* data) {
    SessionLibrary::shared().engineEvent(type, code, data);
}

// The remote address of the audio block must fit with its terminator; a longer one is
// refused rather than cut into another address.
bool fill_audio_params(qx_media_engine::AudioStartParams& params, std::string_view remoteAddress,
                       int remotePort, int payloadType, int localPort = 0) {
    if (remoteAddress.size() >= sizeof params.remoteIp) {
        core_error("Remote media address too long: %s", std::string(remoteAddress).c_str());
        return false;
    }
    params.payloadType = payloadType;
    std::memcpy(params.remoteIp, remoteAddress.data(), remoteAddress.size());
    params.remoteIp[remoteAddress.size()] = '\0';
    params.remotePort = remotePort;
    // The port the call's SDP offered; 0 leaves the engine its own default.
    params.localPort = localPort;
    return true;
}

// The display name is a quoted string in the identity: a quote or backslash in it is
// escaped so it cannot end the string and change the address.
std::string quoted_display_name(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

SessionLibrary& SessionLibrary::shared() {
    static SessionLibrary library;
    return library;
}

static SessionLibrary::CoreFactory default_core_factory() {
    return [] { return std::make_shared<PresenceCallCore>(); };
}

SessionLibrary::SessionLibrary() : coreFactory_(default_core_factory()) {
    // The singletons the workers use are made first, so they are still there when this one
    // stops its workers at the end of the process.
    CoreLog::mask();
    SessionLog::shared();
    ua::FlowLog::shared();
}

SessionLibrary::~SessionLibrary() {
    eventWorker_.stop();
    coreWorker_.stop();
}

void SessionLibrary::setCoreFactory(CoreFactory factory) {
    std::lock_guard lock(fieldsMutex_);
    coreFactory_ = factory ? std::move(factory) : default_core_factory();
}

void SessionLibrary::setCore(std::shared_ptr<SessionCore> core) {
    std::lock_guard lock(fieldsMutex_);
    core_ = std::move(core);
    coreFactory_ = nullptr;
}

std::shared_ptr<SessionCore> SessionLibrary::core() const {
    std::lock_guard lock(fieldsMutex_);
    return core_;
}

qx_media_engine::MediaEngineInterface* SessionLibrary::engine() const {
    std::lock_guard lock(fieldsMutex_);
    return engine_;
}

void SessionLibrary::setEventSink(SessionEventSink sink) {
    std::lock_guard lock(fieldsMutex_);
    sink_ = std::move(sink);
}

void SessionLibrary::postEvent(int type, std::string_view text, int code,
                               const std::string& callId) {
    queue_.post(type, text, code, callId);
    eventWorker_.wake();
}

void SessionLibrary::displayStatus(std::string_view text, int code, const std::string& callId) {
    const auto status = session_classify_status(text, code);
    if (!status) return;
    if (status->type == SessionEventCallEnded && endsAnotherCall(callId)) {
        // A call the core keeps beside the call in progress (the one a transfer left paused,
        // which the transferor ends once the new call is answered): the user's call goes on.
        core_message("Call %s ended beside the call in progress: not told.", callId.c_str());
        return;
    }
    if (status->incomingCall) incomingCall_ = true;
    postEvent(status->type, text, status->code, callId);
}

bool SessionLibrary::endsAnotherCall(const std::string& callId) const {
    if (callId.empty()) return false;
    const std::string inProgress = callInProgress();
    return !inProgress.empty() && inProgress != callId;
}

void SessionLibrary::engineEvent(int type, int code, const void* data) {
    const SessionEngineAction action = session_map_engine_event(type, code, data, incomingCall_);
    if (action.reportLog) CoreLog::write(CoreLogReport, *action.reportLog);
    if (action.messageLog) CoreLog::write(CoreLogMessage, *action.messageLog);
    if (action.post && !dispatcherWouldIgnore(action.post->type, action.post->code))
        postEvent(action.post->type, action.post->text, action.post->code,
                  action.post->type == SessionEventCallEnded ? callInProgress() : std::string());
    if (action.emodelReport) {
        // Only the engine's worker reports quality, once its tick has let go of the engine's
        // lock, and nothing holding the core's lock waits for that worker to end: waiting
        // here for the core's lock is safe, unlike on the voice engine's threads.
        if (auto c = core()) {
            std::lock_guard lock(coreMutex_);
            c->setEmodelReport(*action.emodelReport);
        }
    }
}

std::string SessionLibrary::callInProgress() const {
    std::lock_guard lock(callInProgressMutex_);
    return callInProgress_;
}

void SessionLibrary::keepCallInProgress(SessionCore& core) {
    std::string callId = core.currentCallId();
    std::lock_guard lock(callInProgressMutex_);
    callInProgress_ = std::move(callId);
}

void SessionLibrary::forgetCallInProgress() {
    std::lock_guard lock(callInProgressMutex_);
    callInProgress_.clear();
}

bool SessionLibrary::dispatcherWouldIgnore(int type, int code) {
    // The voice engine reports every RTP packet (some 50 a second); once the call is connected
    // the dispatcher drops them (media only tells early media as ringing). Passing each through
    // the queue would wake the event thread for nothing. Judged on the dispatcher's state only
    // when nothing waits in the queue that could change it first.
    if (type != SessionEventMediaReceived || queue_.size() != 0) return false;
    const int state = dispatcher_.rememberedState();
    const SessionDispatchOutcome outcome = session_dispatch_outcome(type, code, state);
    return !outcome.callback && outcome.line == SessionDispatchOutcome::Line::None &&
           outcome.rememberedState == state;
}

int SessionLibrary::setLog(int level, const std::string& path) {
    if (level == 0) return 0;
    if (path.empty()) return -1;
    if (level == kSessionLogReportOnly) {
        SessionLog::shared().install();
        SessionLog::shared().useFile(path);
        return 0;
    }
    auto* e = engine();
    if (!e) return -1;
    return e->SetTraceFilter(level) | e->SetTraceFile(path.c_str());
}

void SessionLibrary::setMediaEngine(qx_media_engine::MediaEngineInterface* engine) {
    {
        std::lock_guard lock(fieldsMutex_);
        engine_ = engine;
    }
    if (auto c = core()) {
        std::lock_guard lock(coreMutex_);
        c->setMediaEngine(engine);
    }
}

void SessionLibrary::clearMediaEngine() { setMediaEngine(nullptr); }

int SessionLibrary::startMediaAudio(int localPort, std::string_view remoteAddress, int remotePort,
                                    int rtcpPort, int payloadType) {
    auto* e = engine();
    if (!e) return -1;
    qx_media_engine::AudioStartParams params;
    // The engine listens where the SDP told the peer to send (the configured audio port plus
    // the call's offset), not on a default of its own that may differ.
    if (!fill_audio_params(params, remoteAddress, remotePort, payloadType, localPort)) return -1;
    return e->StartAudio(&params);
}

int SessionLibrary::startMediaVideo(std::string_view remoteAddress, int remotePort, int rtcpPort,
                                    int payloadType, bool enabled) {
    auto* e = engine();
    if (!e) return -1;
    qx_media_engine::VideoStartParams params;
    if (!fill_audio_params(params.audio, remoteAddress, remotePort, payloadType)) return -1;
    params.enabled = enabled ? 1 : 0;
    return e->StartVideo(&params);
}

int SessionLibrary::stopMediaAudio() {
    auto* e = engine();
    return e ? e->StopAudio() : -1;
}

int SessionLibrary::stopMediaVideo() {
    auto* e = engine();
    return e ? e->StopVideo() : -1;
}

int SessionLibrary::setHandsfree(bool on) {
    auto c = core();
    if (!c) return -1;
    int result;
    {
        std::lock_guard lock(coreMutex_);
        result = c->setHandsfree(on);
    }
    wakeCore();  // whatever the request left for the core's next pass runs now
    return result;
}

int SessionLibrary::setMute(bool mute) {
    auto c = core();
    if (!c) return -1;
    int result;
    {
        std::lock_guard lock(coreMutex_);
        result = c->setMute(mute);
    }
    wakeCore();  // whatever the request left for the core's next pass runs now
    return result;
}

int SessionLibrary::sendDtmf(char key) {
    auto c = core();
    if (!c) return -1;
    int result;
    {
        std::lock_guard lock(coreMutex_);
        result = c->sendDtmf(key);
    }
    wakeCore();  // whatever the request left for the core's next pass runs now
    return result;
}

int SessionLibrary::registerState() {
    constexpr int kRegistrationNone = 10;
    auto c = core();
    if (!c) return kRegistrationNone;
    std::lock_guard lock(coreMutex_);
    return c->registerState();
}

int SessionLibrary::registerAccount(const std::string& server, const std::string& displayName,
                                    const std::string& userId, const std::string& authUserId,
                                    const SecretText& password, const std::string& host,
                                    bool sendRegister) {
    auto c = core();
    if (!c) {
        core_error("No call core to register with.");
        return -1;
    }
    SessionAccount account;
    account.identity = quoted_display_name(displayName) + "<sip:" + userId + "@" + server + ">";
    account.proxy = "sip:" + server;
    account.userId = userId;
    account.authUserId = authUserId;
    account.password = password;
    account.host = host;
    account.sendRegister = sendRegister;
    int result;
    {
        std::lock_guard lock(coreMutex_);
        result = c->registerAccount(account);
    }
    wakeCore();
    return result;
}

int SessionLibrary::call(const std::string& number) {
    if (auto c = core()) {
        std::lock_guard lock(coreMutex_);
        c->invite(number);
        keepCallInProgress(*c);
    }
    wakeCore();
    incomingCall_ = false;
    return 0;
}

int SessionLibrary::terminateCall() {
    if (auto c = core()) {
        std::lock_guard lock(coreMutex_);
        c->terminateAllCalls();
        keepCallInProgress(*c);
    }
    wakeCore();
    return 0;
}

int SessionLibrary::unregister() {
    if (auto c = core()) {
        std::lock_guard lock(coreMutex_);
        c->unregisterAll();
        keepCallInProgress(*c);
    }
    wakeCore();
    return 0;
}

SessionWorker::Wait SessionLibrary::eventStep(const std::function<bool()>& stopped) {
    // One event per tick at most: one posted sooner waits for the rest of the tick.
    const auto now = std::chrono::steady_clock::now();
    const bool reportsHeld = releaseHeldReports(now);
    const auto sinceLast = now - lastEventHanded_;
    if (sinceLast < SessionWorker::kTick)
        return std::chrono::ceil<std::chrono::milliseconds>(SessionWorker::kTick - sinceLast);
    auto event = queue_.take();
    // Nothing queued: sleep until the next post, or look at the held reports next tick.
    if (!event) return reportsHeld ? std::optional(SessionWorker::kTick) : std::nullopt;
    lastEventHanded_ = now;
    handOn(*event, stopped);
    // An end whose messages are already exchanged is reported at once.
    const bool stillHeld = releaseHeldReports(std::chrono::steady_clock::now());
    // Nothing more queued or held: sleep until the next post (the pace above holds it back if
    // it comes within the tick), rather than waking once more only to find nothing to do.
    if (queue_.size() == 0 && !stillHeld) return std::nullopt;
    return SessionWorker::kTick;
}

void SessionLibrary::handOn(const SessionEvent& event, const std::function<bool()>& stopped) {
    SessionEventSink sink;
    {
        std::lock_guard lock(fieldsMutex_);
        sink = sink_;
    }
    if (sink) {
        const SessionDispatcher::CallOfEvent about(event.callId);
        sink(event.type, event.text, event.code);
    }
    if (event.type == SessionEventCallEnded && event.code == SessionEndedRtpTimeout && !stopped()) {
        terminateCall();
        core_warning("RTP recv timeout!!\n");
    }
}

bool SessionLibrary::releaseHeldReports(std::chrono::steady_clock::time_point now) {
    return dispatcher_.releaseHeldReports(
        now, [this](const std::string& callId) { return callEndOnTheWire(callId); });
}

bool SessionLibrary::callEndOnTheWire(const std::string& callId) {
    auto c = core();
    if (!c) return false;
    std::lock_guard lock(coreMutex_);
    return c->callEndOnTheWire(callId);
}

SessionWorker::Wait SessionLibrary::coreStep() {
    auto c = core();
    if (!c) return std::nullopt;
    std::lock_guard lock(coreMutex_);
    c->iterate();
    // A pass starts a call's media (its answer came) and ends calls (the far end's BYE).
    keepCallInProgress(*c);
    return c->nextWait();
}

int SessionLibrary::registerEngineAndInit() {
    auto* e = engine();
    int result = 0;
    if (!e || e->RegisterEventCallback(&engine_event_callback) < 0) {
        core_error("callcore_VEK_register_callback Failed");
        result = -1;
    }
    if (!e || e->Init() < 0) {
        core_error("callcore_engine_init failure");
        result = -1;
    }
    core_message("callcore_engine_init ok");
    return result;
}

int SessionLibrary::init(const std::optional<std::string>& platform,
                         const std::optional<std::string>& clientName,
                         const std::optional<std::string>& clientVersion) {
    // A second start would leave the running core and its threads behind, unstopped.
    if (coreWorker_.running() || eventWorker_.running()) {
        core_error("session_init: the library is already running");
        return -1;
    }
    queue_.clear();
    incomingCall_ = false;
    forgetCallInProgress();
    dispatcher_.resetRememberedState();
    // The library's lines go to the standard error stream until a log file is set.
    SessionLog::shared().install();

    auto* e = engine();
    core_warning("session_init is beginning state = %d", e ? static_cast<int>(e->GetState()) : -1);
    const int result = registerEngineAndInit();
    bool freshCore = false;
    {
        std::lock_guard lock(fieldsMutex_);
        if (coreFactory_) {
            core_ = coreFactory_();
            freshCore = true;
        }
    }
    if (auto c = core()) {
        std::lock_guard lock(coreMutex_);
        if (freshCore) c->setMediaEngine(e);
        c->setDeviceInfo(kCorePlatform, clientName, clientVersion);
        // A SIP event (an answer, a request) is taken at once rather than at the core
        // thread's next 10 ms round: media starts that much sooner after a 200 OK.
        c->setWakeUp([this] { coreWorker_.wake(); });
        c->init([this](const std::string& text, int code, const std::string& callId) {
            displayStatus(text, code, callId);
        });
    }
    core_warning("session_init is OK!!");
    // A worker's end is the ordinary stop of the library: logged as a message, not an error.
    coreWorker_.start([this](const std::function<bool()>&) { return coreStep(); },
                      [] { core_message("idlecall thread end"); });
    core_warning("start_thread is OK!!");
    // The event thread starts last: the first callback (Ready) then finds the library
    // whole, and may even stop it again.
    eventWorker_.start([this](const std::function<bool()>& stopped) { return eventStep(stopped); },
                       [] { core_message("event thread end"); });
    return result;
}

void SessionLibrary::uninit() {
    core_message("Terminating...\n");
    eventWorker_.stop();
    coreWorker_.stop();
    if (auto c = core()) {
        std::lock_guard lock(coreMutex_);
        c->uninit();
    }
    forgetCallInProgress();
    {
        // A core made for this run goes with it; the next start makes a fresh one.
        std::lock_guard lock(fieldsMutex_);
        if (coreFactory_) core_.reset();
    }
    queue_.clear();
    if (auto* e = engine(); e && e->GetState() != qx_media_engine::MediaEngineStateNone)
        e->Terminate();
    SessionLog::shared().closeFile();
}

void SessionLibrary::reset() {
    eventWorker_.stop();
    coreWorker_.stop();
    queue_.clear();
    dispatcher_.reset();
    incomingCall_ = false;
    forgetCallInProgress();
    std::lock_guard lock(fieldsMutex_);
    core_.reset();
    coreFactory_ = default_core_factory();
    engine_ = nullptr;
    sink_ = nullptr;
}

void session_set_event_sink(SessionEventSink sink) {
    SessionLibrary::shared().setEventSink(std::move(sink));
}
void session_post_event(int type, std::string_view text, int code) {
    SessionLibrary::shared().postEvent(type, text, code);
}
void session_display_status(std::string_view text, int code) {
    SessionLibrary::shared().displayStatus(text, code);
}
int session_set_log(int level, const std::string& path) {
    return SessionLibrary::shared().setLog(level, path);
}
int session_set_handsfree(bool on) { return SessionLibrary::shared().setHandsfree(on); }
int session_set_mute(bool mute) { return SessionLibrary::shared().setMute(mute); }
int session_send_dtmf(char key) { return SessionLibrary::shared().sendDtmf(key); }
int session_start_media_audio(int localPort, std::string_view remoteAddress, int remotePort,
                              int rtcpPort, int payloadType) {
    return SessionLibrary::shared().startMediaAudio(localPort, remoteAddress, remotePort, rtcpPort,
                                                    payloadType);
}
int session_start_media_video(std::string_view remoteAddress, int remotePort, int rtcpPort,
                              int payloadType, bool enabled) {
    return SessionLibrary::shared().startMediaVideo(remoteAddress, remotePort, rtcpPort,
                                                    payloadType, enabled);
}
int session_stop_media_audio() { return SessionLibrary::shared().stopMediaAudio(); }
int session_stop_media_video() { return SessionLibrary::shared().stopMediaVideo(); }
int session_get_register_state() { return SessionLibrary::shared().registerState(); }
int session_register(const std::string& server, const std::string& displayName,
                     const std::string& userId, const std::string& authUserId,
                     const SecretText& password, const std::string& host, int, bool sendRegister) {
    return SessionLibrary::shared().registerAccount(server, displayName, userId, authUserId,
                                                    password, host, sendRegister);
}
int session_call(const std::string& number) { return SessionLibrary::shared().call(number); }
int session_terminate_call() { return SessionLibrary::shared().terminateCall(); }
int session_unregister() { return SessionLibrary::shared().unregister(); }
void session_engine_event(int type, int code, const void* data) {
    SessionLibrary::shared().engineEvent(type, code, data);
}
void session_set_media_engine(qx_media_engine::MediaEngineInterface* engine) {
    SessionLibrary::shared().setMediaEngine(engine);
}
void session_clear_media_engine() { SessionLibrary::shared().clearMediaEngine(); }
int session_init(const void*, const std::optional<std::string>& platform,
                 const std::optional<std::string>& clientName,
                 const std::optional<std::string>& clientVersion) {
    return SessionLibrary::shared().init(platform, clientName, clientVersion);
}
void session_uninit(const void*) { SessionLibrary::shared().uninit(); }

namespace {
void log_formatted(int level, const char* format, va_list args) {
    if (!CoreLog::enabled(level)) return;
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) return;
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    CoreLog::write(level, std::string_view(buffer.data(), static_cast<std::size_t>(length)));
}
}  // namespace

void session_message(const char* format, ...) {
    va_list args;
    va_start(args, format);
    log_formatted(CoreLogMessage, format, args);
    va_end(args);
}
void session_warning(const char* format, ...) {
    va_list args;
    va_start(args, format);
    log_formatted(CoreLogWarning, format, args);
    va_end(args);
}
void session_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    log_formatted(CoreLogError, format, args);
    va_end(args);
}
void session_event_log(std::string_view text) { CoreLog::write(CoreLogReport, text); }
