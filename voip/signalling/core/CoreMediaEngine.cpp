/*
 * Holds process-wide state in one function-local static: an atomic engine pointer, an atomic
 * started flag, and device facts under a mutex. callcore_set_media_engine stores the engine, and
 * each callcore_engine_* forwarder loads it through forward, returning -1 when none is set and the
 * engine's own result otherwise. callcore_set_device_info fills the facts and asks the engine for
 * its version, and core_user_agent joins a copy of the facts into the User-Agent text.
 */
#include "voip/signalling/core/CoreMediaEngine.h"

#include <atomic>
#include <mutex>

namespace {

using qx_media_engine::MediaEngineInterface;

// engine and started are atomics so they can be read without the mutex, which guards only facts.
struct ProcessState {
    std::atomic<MediaEngineInterface*> engine{nullptr};
    std::atomic<bool> started{false};
    std::mutex mutex;  // guards facts
    CoreDeviceFacts facts;
};

ProcessState& state() {
    // A function-local static is constructed once, on first use, even when several threads call at
    // the same time.
    static ProcessState instance;
    return instance;
}

// For example, nullptr stores "Unknow", "" keeps the old value, and a 100-character text keeps its
// first 63 characters.
void set_fact(std::string& fact, const char* text) {
    if (text == nullptr) {
        fact = "Unknow";
    } else if (*text != '\0') {
        fact = std::string(text).substr(0, kCoreDeviceFactMax);
    }
}

}  // namespace

CoreDeviceFacts core_device_facts() {
    std::lock_guard lock(state().mutex);
    // Returns a copy taken under the lock, so callers never see a half-updated set.
    return state().facts;
}

std::string core_user_agent() {
    // Works on a copy, so the lock is not held while the text is built. For example, facts p, e, c
    // and v give "p_e_c_v", and an empty engine version gives "p__c_v".
    const CoreDeviceFacts facts = core_device_facts();
    std::string agent = facts.platform + "_" + facts.engineVersion + "_" + facts.clientName + "_" +
                        facts.clientVersion;
    if (agent.size() > kCoreUserAgentMax) agent.resize(kCoreUserAgentMax);
    return agent;
}

bool core_started() { return state().started.load(); }
void core_set_started(bool started) { state().started.store(started); }

void core_process_state_reset() {
    // The two atomics are cleared without the lock; only the facts need it.
    state().engine.store(nullptr);
    state().started.store(false);
    std::lock_guard lock(state().mutex);
    state().facts = CoreDeviceFacts{};
}

void callcore_set_device_info(const char* platform, const char* clientName,
                              const char* clientVersion) {
    std::lock_guard lock(state().mutex);
    CoreDeviceFacts& facts = state().facts;
    set_fact(facts.platform, platform);
    set_fact(facts.clientName, clientName);
    set_fact(facts.clientVersion, clientVersion);
    // The version is read while the facts lock is held. Without an engine, or when GetVersion
    // returns non-zero, the old engineVersion stays.
    if (MediaEngineInterface* engine = state().engine.load()) {
        char version[qx_media_engine::kMediaEngineVersionSize + 32] = {};
        if (engine->GetVersion(version, sizeof version) == 0) facts.engineVersion = version;
    }
    // The brands are filled only from the client name just set, and a brand that is already set
    // never changes here.
    if (facts.firstBrand.empty()) facts.firstBrand = facts.clientName;
    if (facts.secondBrand.empty()) facts.secondBrand = facts.clientName;
}

int callcore_set_media_engine(MediaEngineInterface* engine) {
    // nullptr is refused with -1; callcore_clear_media_engine is the way to remove the engine.
    if (engine == nullptr) return -1;
    state().engine.store(engine);
    return 0;
}

int callcore_clear_media_engine() {
    state().engine.store(nullptr);
    return 0;
}

MediaEngineInterface* callcore_media_engine() { return state().engine.load(); }

namespace {

template <typename Operation>
int forward(Operation operation) {
    // The pointer is loaded once so that the null check and the call use the same engine.
    MediaEngineInterface* engine = state().engine.load();
    if (engine == nullptr) return -1;
    return operation(*engine);
}

}  // namespace

int callcore_engine_init() {
    return forward([](MediaEngineInterface& e) { return e.Init(); });
}
int callcore_engine_terminate() {
    return forward([](MediaEngineInterface& e) { return e.Terminate(); });
}
int callcore_VEK_register_callback(qx_media_engine::MediaEngineEventCallback callback) {
    return forward(
        [callback](MediaEngineInterface& e) { return e.RegisterEventCallback(callback); });
}
int callcore_engine_start_audio(const qx_media_engine::AudioStartParams* params) {
    return forward([params](MediaEngineInterface& e) { return e.StartAudio(params); });
}
int callcore_engine_stop_audio() {
    return forward([](MediaEngineInterface& e) { return e.StopAudio(); });
}
int callcore_engine_set_audio_direction(qx_media_engine::MediaDirection direction) {
    return forward([direction](MediaEngineInterface& e) { return e.SetAudioDirection(direction); });
}
int callcore_engine_start_video(const qx_media_engine::VideoStartParams* params) {
    return forward([params](MediaEngineInterface& e) { return e.StartVideo(params); });
}
int callcore_engine_stop_video() {
    return forward([](MediaEngineInterface& e) { return e.StopVideo(); });
}
int callcore_engine_send_dtmf(char key) {
    return forward([key](MediaEngineInterface& e) { return e.SendDtmf(key); });
}
int callcore_engine_set_mute(bool mute) {
    return forward([mute](MediaEngineInterface& e) { return e.SetMute(mute); });
}
int callcore_engine_set_handsfree(bool on) {
    return forward([on](MediaEngineInterface& e) { return e.SetHandsfree(on); });
}
int callcore_engine_set_trace_filter(int level) {
    return forward([level](MediaEngineInterface& e) { return e.SetTraceFilter(level); });
}
int callcore_engine_get_state() {
    return forward([](MediaEngineInterface& e) { return static_cast<int>(e.GetState()); });
}
int callcore_engine_set_trace_file(const char* path) {
    return forward([path](MediaEngineInterface& e) { return e.SetTraceFile(path); });
}
int callcore_engine_is_codec_supported(const char* name) {
    // A nullptr name answers 0 without asking the engine, whereas a missing engine gives -1.
    if (name == nullptr) return 0;
    return forward([name](MediaEngineInterface& e) { return e.IsCodecSupported(name, false); });
}
