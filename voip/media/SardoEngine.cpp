/*
 * Checks the call core's start block and forwards every media operation to the process-wide
 * Conductor. That Conductor is reached through an atomic pointer that Init stores and the
 * Conductor's last Release clears through a hook. Events travel the other way: the Conductor calls
 * DispatchEvent, which fans each one out to the callbacks registered in a fixed table of atomic
 * slots. Every operation loads the pointer once and uses that copy, and StartAudio refuses a
 * malformed block before it touches or creates a Conductor.
 */
#include "voip/media/SardoEngine.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <cstring>
#include <string>

#include "voip/media/Conductor.h"

namespace qx_media_engine {
namespace {

constexpr int kMaxPort = 65535;

// The remote address must end within its field and be a numeric IPv4 or IPv6 address: the
// call core copies it from the peer's SDP, so it is outside input.
bool isValidRemoteIp(const char (&text)[kRemoteIpSize]) {
    // This confirms that a terminator lies within the field before inet_pton reads it as a C
    // string. The address buffer is sized for IPv6 so that it serves both families.
    if (std::memchr(text, '\0', kRemoteIpSize) == nullptr) return false;
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, text, address) == 1 || inet_pton(AF_INET6, text, address) == 1;
}

bool isValidDirection(MediaDirection direction) {
    // The value arrives as a plain 32-bit integer from outside, so any number outside the four
    // named directions is refused here.
    return direction >= MediaDirectionSendRecv && direction <= MediaDirectionInactive;
}

bool isTerminated(const char (&text)[kPayloadNameSize]) {
    return std::memchr(text, '\0', kPayloadNameSize) != nullptr;
}

bool isValidBindings(const AudioStartParams& params) {
    // The count is checked before the loop, so indexing stays inside the 16-entry array. Only the
    // first count entries are checked, because only those are copied.
    if (params.receivePayloadCount < 0 ||
        params.receivePayloadCount > static_cast<std::int32_t>(kMaxPayloadBindings))
        return false;
    for (std::int32_t i = 0; i < params.receivePayloadCount; ++i) {
        if (!isTerminated(params.receivePayloads[i].name)) return false;
    }
    // An empty codec name passes, since it is terminated; it means the table's codec at
    // payloadType.
    return isTerminated(params.codecName);
}

bool isValidStartBlock(const AudioStartParams& params) {
    // The remote port must be at least 1, while a local port of 0 is allowed and later replaced by
    // the default.
    return isValidRemoteIp(params.remoteIp) && params.remotePort > 0 &&
           params.remotePort <= kMaxPort && params.localPort >= 0 && params.localPort <= kMaxPort &&
           isValidDirection(params.direction) && isValidBindings(params);
}

CallMediaOptions optionsOf(const AudioStartParams& params) {
    CallMediaOptions options{params.direction, params.telephoneEventPayloadType,
                             params.comfortNoisePayloadType};
    options.codecName = params.codecName;
    options.clockRate = params.clockRate;
    // Only the bindings the count declares are copied; the rest of the fixed array is ignored.
    options.receivePayloads.assign(params.receivePayloads,
                                   params.receivePayloads + params.receivePayloadCount);
    options.localRtpSocket = params.localRtpSocket;
    options.localRtcpSocket = params.localRtcpSocket;
    return options;
}

}  // namespace

std::atomic<Conductor*> SardoEngine::s_pConductor{nullptr};
std::array<std::atomic<MediaEngineEventCallback>, SardoEngine::kEventCallbackSlots>
    SardoEngine::s_eventCallbacks{};

// A newly built engine reaches no Conductor until Init stores one, whatever the Conductor's own
// state is.
SardoEngine::SardoEngine() { s_pConductor.store(nullptr); }

SardoEngine::~SardoEngine() {
    // Only the Conductor's last Release forgets the pointer (through ForgetConductor).
    if (s_pConductor.load()) Conductor::Release();
}

// Clearing the pointer makes every later operation take its no-Conductor answer instead of
// reaching a released instance.
void SardoEngine::ForgetConductor() { s_pConductor.store(nullptr); }

void SardoEngine::ResetForTests() {
    s_pConductor.store(nullptr);
    for (auto& slot : s_eventCallbacks) slot.store(nullptr);
}

void SardoEngine::DispatchEvent(int type, int code, const void* data) {
    for (const auto& slot : s_eventCallbacks) {
        // Each slot is loaded once, so a null slot is skipped and a slot filled at the same moment
        // is either fully called or skipped.
        if (MediaEngineEventCallback callback = slot.load()) callback(type, code, data);
    }
}

int SardoEngine::Init() {
    Conductor* conductor = Conductor::Instance();
    // The pointer is stored even when it is null, so a failed Init also forgets any earlier
    // pointer.
    s_pConductor.store(conductor);
    if (!conductor) return -1;
    Conductor::SetReleaseHook(&SardoEngine::ForgetConductor);
    Conductor::SetEventCallback(&SardoEngine::DispatchEvent);
    return 0;
}

int SardoEngine::Terminate() {
    // Each call made while a pointer is held releases one reference. The pointer itself is cleared
    // only when the last release runs the hook.
    if (s_pConductor.load()) Conductor::Release();
    return 0;
}

int SardoEngine::RegisterEventCallback(MediaEngineEventCallback callback) {
    if (!callback) return -1;
    for (auto& slot : s_eventCallbacks) {
        MediaEngineEventCallback empty = nullptr;
        // A failed exchange writes the slot's current value into empty, so it is declared anew for
        // each slot. Two threads registering together can never claim the same slot.
        if (slot.compare_exchange_strong(empty, callback)) return 0;
    }
    // A full table would drop the callback silently; the caller learns it was not taken.
    return -1;
}

int SardoEngine::StartAudio(const AudioStartParams* params) {
    // Validation comes first, so a malformed block never brings up a Conductor.
    if (!params || !isValidStartBlock(*params)) return -1;
    // Init's result is not used; the pointer is loaded afterwards and decides instead.
    if (GetState() == MediaEngineStateNone) Init();
    Conductor* conductor = s_pConductor.load();
    // Without a Conductor no media runs: the call core must not take that as started.
    if (!conductor) return -1;
    const int localPort = params->localPort == 0 ? kDefaultLocalRtpPort : params->localPort;
    // Any nonzero result from StartCall is reported as -1.
    return conductor->StartCall(params->payloadType, localPort, params->remoteIp,
                                params->remotePort, optionsOf(*params)) == 0
               ? 0
               : -1;
}

int SardoEngine::SetAudioDirection(MediaDirection direction) {
    Conductor* conductor = s_pConductor.load();
    return conductor ? conductor->SetCallDirection(direction) : -1;
}

int SardoEngine::StopAudio() {
    if (Conductor* conductor = s_pConductor.load()) conductor->StopCall();
    return 0;
}

int SardoEngine::StartVideo(const VideoStartParams*) { return 0; }

int SardoEngine::StopVideo() { return 0; }

int SardoEngine::IsAudioRunning() {
    Conductor* conductor = s_pConductor.load();
    // A channel id of 0 or above means a call's channel exists.
    return conductor && conductor->AudioChannelId() >= 0 ? 1 : 0;
}

int SardoEngine::SendDtmf(char key) {
    Conductor* conductor = s_pConductor.load();
    return conductor ? conductor->SendDtmf(key) : -1;
}

int SardoEngine::SetMute(bool mute) {
    Conductor* conductor = s_pConductor.load();
    return conductor ? conductor->SetInputMute(mute) : -1;
}

int SardoEngine::SetHandsfree(bool on) {
    Conductor* conductor = s_pConductor.load();
    return conductor ? conductor->SetLoudspeakerStatus(on) : -1;
}

int SardoEngine::SetTraceFilter(int levelMask) {
    Conductor* conductor = s_pConductor.load();
    return conductor ? conductor->SetTraceFilter(levelMask) : -1;
}

int SardoEngine::GetVersion(char* buffer, std::size_t size) {
    if (!buffer || size < kMediaEngineVersionSize) return -1;
    // The whole text is copied with its terminator, which is 9 bytes, and nothing is written when
    // the buffer is shorter.
    std::memcpy(buffer, kMediaEngineVersion, kMediaEngineVersionSize);
    return 0;
}

MediaEngineState SardoEngine::GetState() { return Conductor::GetState(); }

void SardoEngine::SetState(MediaEngineState state) { Conductor::SetState(state); }

int SardoEngine::IsCodecSupported(std::string_view text, bool byPayloadType) {
    Conductor* conductor = s_pConductor.load();
    if (!conductor) return -1;
    if (byPayloadType) {
        int payloadType = 0;
        const char* end = text.data() + text.size();
        // The whole text must be a decimal number, so " 8", "8a" and "+8" are all refused.
        const auto [last, error] = std::from_chars(text.data(), end, payloadType);
        // A text that is no number names no payload type: refused with 0, since the callers
        // take any other answer with a nonzero low byte, -1 included, as supported.
        if (text.empty() || error != std::errc() || last != end) return 0;
        return conductor->HasPayloadType(payloadType);
    }
    // The copy makes the name NUL-terminated, because a string_view need not be.
    return conductor->HasCodec(std::string(text).c_str());
}

int SardoEngine::GetPayloadTypes(int* out, int max) {
    Conductor* conductor = s_pConductor.load();
    if (!conductor || !out) return -1;
    return conductor->ListPayloadTypes(out, max);
}

int SardoEngine::SetTraceFile(const char* path) {
    Conductor* conductor = s_pConductor.load();
    return conductor ? conductor->SetTraceFile(path) : -1;
}

// The reserved pointer is ignored, and 0 is returned whenever a Conductor exists, whatever it did
// with the request.
int SardoEngine::GetConfig(int* packetMode, void*, VQEConfig* vqe, RtpConfig* rtp) {
    Conductor* conductor = s_pConductor.load();
    if (!conductor) return -1;
    conductor->GetConfig(packetMode, vqe, rtp);
    return 0;
}

int SardoEngine::SetConfig(const int* packetMode, const void*, const VQEConfig* vqe,
                           const RtpConfig* rtp) {
    Conductor* conductor = s_pConductor.load();
    if (!conductor) return -1;
    conductor->SetConfig(packetMode, vqe, rtp);
    return 0;
}

int SardoEngine::SetAudioDevices(int recordingIndex, int playoutIndex) {
    Conductor* conductor = s_pConductor.load();
    return conductor ? conductor->SetAudioDevices(recordingIndex, playoutIndex) : -1;
}

int SardoEngine::SetSpeakerVolume(unsigned volume) {
    Conductor* conductor = s_pConductor.load();
    return conductor ? conductor->SetSpeakerVolume(volume) : -1;
}

int SardoEngine::SetMicVolume(unsigned volume) {
    Conductor* conductor = s_pConductor.load();
    return conductor ? conductor->SetMicVolume(volume) : -1;
}

int SardoEngine::Reserved() { return 0; }

}  // namespace qx_media_engine
