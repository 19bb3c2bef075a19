/*
 * Imitates the media engine interface for tests. Every engine call is logged under the mutex with
 * a name and an argument string, and returns either a result preset for that name through
 * setResult or its own default. Calls also drive a small model of the engine (state, whether audio
 * runs, direction, mute, handsfree, DTMF keys sent, configuration) that tests read through the
 * accessors. Tests push events into the registered callbacks with raiseEvent and its wrappers. The
 * helpers record and overrideFor touch shared fields without locking, so they are only called with
 * mutex_ already held.
 */
#include "tests/support/FakeMediaEngine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace netphone::test {

using namespace qx_media_engine;

namespace {

// Compares byte by byte through tolower on unsigned char, so "pcmu" matches "PCMU"; strings of
// different length never match.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Digits, *, #, ! and A to D in either case are accepted; anything else makes SendDtmf fail.
bool isDtmfKey(char key) {
    return (key >= '0' && key <= '9') || key == '*' || key == '#' || key == '!' ||
           (key >= 'A' && key <= 'D') || (key >= 'a' && key <= 'd');
}

std::string boundedText(const char* text, std::size_t capacity) {
    // strnlen stops at the capacity, so a remoteIp with no terminator is cut at the array size.
    return std::string(text, strnlen(text, capacity));
}

std::string flag(bool on) { return on ? "1" : "0"; }

}  // namespace

// Names repeat under several payload types, PCMU as both 0 and 110, so a lookup by name and one by
// number can give different answers.
FakeMediaEngine::FakeMediaEngine()
    : codecs_{{"PCMU", 0}, {"PCMA", 8},   {"PCMU", 110}, {"PCMA", 118},
              {"SILK", 105}, {"G729", 18}, {"CN", 13},    {"CN", 98},
              {"CN", 99},   {"telephone-event", 106}} {}

FakeMediaEngine::~FakeMediaEngine() {
    // Lets a test observe the moment its owner destroys the engine.
    if (onDestroy_) onDestroy_();
}

void FakeMediaEngine::setResult(std::string_view operation, int result) {
    std::lock_guard lock(mutex_);
    results_[std::string(operation)] = result;
}

void FakeMediaEngine::clearResult(std::string_view operation) {
    std::lock_guard lock(mutex_);
    results_.erase(std::string(operation));
}

void FakeMediaEngine::setCodecs(std::vector<Codec> codecs) {
    std::lock_guard lock(mutex_);
    codecs_ = std::move(codecs);
}

void FakeMediaEngine::setOnDestroy(std::function<void()> onDestroy) {
    std::lock_guard lock(mutex_);
    onDestroy_ = std::move(onDestroy);
}

std::vector<FakeMediaEngine::Call> FakeMediaEngine::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<std::string> FakeMediaEngine::callNames() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& call : calls_) names.push_back(call.name);
    return names;
}

int FakeMediaEngine::callCount(std::string_view name) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(),
                                          [&](const Call& call) { return call.name == name; }));
}

void FakeMediaEngine::clearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

std::optional<AudioStartParams> FakeMediaEngine::lastStartAudio() const {
    std::lock_guard lock(mutex_);
    return lastStartAudio_;
}

std::optional<MediaDirection> FakeMediaEngine::audioDirection() const {
    std::lock_guard lock(mutex_);
    if (!audioRunning_) return std::nullopt;
    return direction_;
}

std::string FakeMediaEngine::dtmfKeys() const {
    std::lock_guard lock(mutex_);
    return dtmfKeys_;
}

bool FakeMediaEngine::muted() const {
    std::lock_guard lock(mutex_);
    return muted_;
}

bool FakeMediaEngine::handsfree() const {
    std::lock_guard lock(mutex_);
    return handsfree_;
}

int FakeMediaEngine::registeredCallbacks() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(callbacks_.size());
}

void FakeMediaEngine::raiseEvent(int type, int code, const void* data) {
    std::vector<MediaEngineEventCallback> callbacks;
    {
        std::lock_guard lock(mutex_);
        callbacks = callbacks_;
    }
    // Callbacks are copied out under the lock and run without it, so a callback may call back into
    // the engine.
    for (auto callback : callbacks) callback(type, code, data);
}

void FakeMediaEngine::raiseText(int type, int code, const std::string& text) {
    raiseEvent(type, code, text.c_str());
}

void FakeMediaEngine::raiseQualityStats(const EModelStatistics& stats) {
    raiseEvent(MediaEventQualityStats, kMediaCodeQualityStats, &stats);
}

std::optional<int> FakeMediaEngine::overrideFor(const std::string& name) const {
    const auto found = results_.find(name);
    if (found == results_.end()) return std::nullopt;
    return found->second;
}

int FakeMediaEngine::record(std::string name, std::string args, int fallback) {
    // A preset result replaces the default, but each method decides on its own whether its side
    // effects follow the returned value or the real condition.
    const int result = overrideFor(name).value_or(fallback);
    calls_.push_back({std::move(name), std::move(args)});
    return result;
}

int FakeMediaEngine::Init() {
    std::lock_guard lock(mutex_);
    const int result = record("Init", "", 0);
    // Only a successful Init moves None to Ready; any other state stays as it is.
    if (result == 0 && state_ == MediaEngineStateNone) state_ = MediaEngineStateReady;
    return result;
}

int FakeMediaEngine::Terminate() {
    std::lock_guard lock(mutex_);
    const int result = record("Terminate", "", 0);
    // Terminate, like StopAudio, resets state and stops audio whatever result it returns.
    state_ = MediaEngineStateNone;
    audioRunning_ = false;
    return result;
}

int FakeMediaEngine::RegisterEventCallback(MediaEngineEventCallback callback) {
    std::lock_guard lock(mutex_);
    // A callback is stored only when it is non-null and a slot below kCallbackSlots is free; a
    // preset result of 0 alone does not add it.
    const bool room = callback != nullptr && callbacks_.size() < kCallbackSlots;
    const int result = record("RegisterEventCallback", callback ? "callback" : "null", room ? 0 : -1);
    if (result == 0 && room) callbacks_.push_back(callback);
    return result;
}

int FakeMediaEngine::StartAudio(const AudioStartParams* params) {
    std::lock_guard lock(mutex_);
    // A null block fails at once without touching lastStartAudio_; otherwise the log reads payload
    // type, remote address and port, then the local port.
    if (params == nullptr) return record("StartAudio", "null", -1);
    const std::string args = std::to_string(params->payloadType) + " " +
                             boundedText(params->remoteIp, sizeof params->remoteIp) + ":" +
                             std::to_string(params->remotePort) + " local " +
                             std::to_string(params->localPort);
    const int result = record("StartAudio", args, 0);
    // The parameters are kept even when the result is a failure, so tests can inspect a rejected
    // start.
    lastStartAudio_ = *params;
    if (result == 0) {
        state_ = MediaEngineStateInCall;
        audioRunning_ = true;
        direction_ = params->direction;
    }
    return result;
}

int FakeMediaEngine::StopAudio() {
    std::lock_guard lock(mutex_);
    const int result = record("StopAudio", "", 0);
    state_ = MediaEngineStateStopped;
    audioRunning_ = false;
    return result;
}

int FakeMediaEngine::StartVideo(const VideoStartParams* params) {
    std::lock_guard lock(mutex_);
    return record("StartVideo", params ? "block" : "null", 0);
}

int FakeMediaEngine::StopVideo() {
    std::lock_guard lock(mutex_);
    return record("StopVideo", "", 0);
}

int FakeMediaEngine::IsAudioRunning() {
    std::lock_guard lock(mutex_);
    return record("IsAudioRunning", "", audioRunning_ ? 1 : 0);
}

int FakeMediaEngine::SendDtmf(char key) {
    std::lock_guard lock(mutex_);
    // A key is appended only when the result is 0 and the key is valid while audio runs, so a
    // preset 0 cannot record an invalid key.
    const bool valid = isDtmfKey(key) && audioRunning_;
    const int result = record("SendDtmf", std::string(1, key), valid ? 0 : -1);
    if (result == 0 && valid) dtmfKeys_ += key;
    return result;
}

int FakeMediaEngine::SetMute(bool mute) {
    std::lock_guard lock(mutex_);
    const int result = record("SetMute", flag(mute), 0);
    if (result == 0) muted_ = mute;
    return result;
}

int FakeMediaEngine::SetHandsfree(bool on) {
    std::lock_guard lock(mutex_);
    const int result = record("SetHandsfree", flag(on), 0);
    if (result == 0) handsfree_ = on;
    return result;
}

int FakeMediaEngine::SetTraceFilter(int levelMask) {
    std::lock_guard lock(mutex_);
    return record("SetTraceFilter", std::to_string(levelMask), 0);
}

int FakeMediaEngine::GetVersion(char* buffer, std::size_t size) {
    std::lock_guard lock(mutex_);
    // The version is copied whenever the buffer fits, even if a preset makes the call report
    // failure.
    const bool fits = buffer != nullptr && size >= kMediaEngineVersionSize;
    const int result = record("GetVersion", std::to_string(size), fits ? 0 : -1);
    if (fits) std::memcpy(buffer, kMediaEngineVersion, kMediaEngineVersionSize);
    return result;
}

MediaEngineState FakeMediaEngine::GetState() {
    std::lock_guard lock(mutex_);
    // The current state is the default result, so a preset can make GetState report any state.
    return static_cast<MediaEngineState>(record("GetState", "", state_));
}

void FakeMediaEngine::SetState(MediaEngineState state) {
    std::lock_guard lock(mutex_);
    record("SetState", std::to_string(state), 0);
    state_ = state;
}

int FakeMediaEngine::IsCodecSupported(std::string_view text, bool byPayloadType) {
    std::lock_guard lock(mutex_);
    bool found = false;
    if (byPayloadType) {
        int payloadType = -1;
        // from_chars reads a leading number and ignores what follows, so "106x" counts as payload
        // type 106; text with no leading number finds nothing.
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), payloadType);
        found = parsed.ec == std::errc() &&
                std::any_of(codecs_.begin(), codecs_.end(),
                            [&](const Codec& codec) { return codec.payloadType == payloadType; });
    } else {
        found = std::any_of(codecs_.begin(), codecs_.end(), [&](const Codec& codec) {
            return equalsIgnoringCase(codec.name, text);
        });
    }
    return record("IsCodecSupported", std::string(text) + (byPayloadType ? " pt" : " name"),
                  found ? 1 : 0);
}

int FakeMediaEngine::GetPayloadTypes(int* out, int max) {
    std::lock_guard lock(mutex_);
    if (out == nullptr || max <= 0) return record("GetPayloadTypes", std::to_string(max), -1);
    // Fills at most max entries in table order: with the default ten codecs and max 4 it writes 0,
    // 8, 110, 118 and returns 4.
    const int count = std::min(max, static_cast<int>(codecs_.size()));
    for (int i = 0; i < count; ++i) out[i] = codecs_[static_cast<std::size_t>(i)].payloadType;
    return record("GetPayloadTypes", std::to_string(max), count);
}

int FakeMediaEngine::SetTraceFile(const char* path) {
    std::lock_guard lock(mutex_);
    return record("SetTraceFile", path ? path : "null", 0);
}

// Only non-null outputs are filled, from the values last given to SetConfig; the second pointer is
// never read.
int FakeMediaEngine::GetConfig(int* packetMode, void*, VQEConfig* vqe, RtpConfig* rtp) {
    std::lock_guard lock(mutex_);
    if (packetMode) *packetMode = packetMode_;
    if (vqe) *vqe = vqe_;
    if (rtp) *rtp = rtp_;
    return record("GetConfig", "", 0);
}

int FakeMediaEngine::SetConfig(const int* packetMode, const void*, const VQEConfig* vqe,
                               const RtpConfig* rtp) {
    std::lock_guard lock(mutex_);
    if (packetMode) packetMode_ = *packetMode;
    if (vqe) vqe_ = *vqe;
    if (rtp) rtp_ = *rtp;
    // The argument string lists what was supplied: mode 2 with only vqe gives "mode 2 vqe", and no
    // mode gives "mode -".
    return record("SetConfig",
                  std::string(packetMode ? "mode " + std::to_string(*packetMode) : "mode -") +
                      (vqe ? " vqe" : "") + (rtp ? " rtp" : ""),
                  0);
}

int FakeMediaEngine::SetAudioDevices(int recordingIndex, int playoutIndex) {
    std::lock_guard lock(mutex_);
    return record("SetAudioDevices",
                  std::to_string(recordingIndex) + " " + std::to_string(playoutIndex), 0);
}

int FakeMediaEngine::SetSpeakerVolume(unsigned volume) {
    std::lock_guard lock(mutex_);
    return record("SetSpeakerVolume", std::to_string(volume), 0);
}

int FakeMediaEngine::SetMicVolume(unsigned volume) {
    std::lock_guard lock(mutex_);
    return record("SetMicVolume", std::to_string(volume), 0);
}

int FakeMediaEngine::Reserved() {
    std::lock_guard lock(mutex_);
    return record("Reserved", "", 0);
}

int FakeMediaEngine::SetAudioDirection(MediaDirection direction) {
    std::lock_guard lock(mutex_);
    // Changing direction fails while audio is stopped, and audioDirection reports nothing until
    // audio runs.
    const int result = record("SetAudioDirection", std::to_string(direction), audioRunning_ ? 0 : -1);
    if (result == 0) direction_ = direction;
    return result;
}

}  // namespace netphone::test
