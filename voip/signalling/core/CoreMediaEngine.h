#pragma once
// What the call core keeps for the whole process beside its one instance: the media engine
// it forwards to, the device facts that make up the User-Agent text, the brand strings and
// whether a core has started. The engine pointer is set before the library's threads start
// and cleared after they stop; the rest is guarded by a mutex of its own.
#include <optional>
#include <string>

#include "voip/media/MediaEngineInterface.h"

struct CoreDeviceFacts {
    std::string platform;
    std::string clientName;
    std::string clientVersion;
    std::string engineVersion;
    std::string firstBrand;
    std::string secondBrand;
};

// Longest device fact kept, in characters.
inline constexpr std::size_t kCoreDeviceFactMax = 63;
// Longest User-Agent text handed to the SIP layer.
inline constexpr std::size_t kCoreUserAgentMax = 255;

CoreDeviceFacts core_device_facts();
// "platform_engine version_client name_client version", cut to kCoreUserAgentMax.
std::string core_user_agent();
bool core_started();
void core_set_started(bool started);
// Back to the start state (no engine, no facts, not started); for tests.
void core_process_state_reset();

// Each text is cut to 63 characters; none becomes "Unknow"; an empty one keeps the previous
// value. Then the engine (when set) gives its version, and each brand string still empty
// becomes the client name.
void callcore_set_device_info(const char* platform, const char* clientName,
                              const char* clientVersion);

// The media-engine forwarders: -1 without an engine, else the engine's result.
int callcore_set_media_engine(qx_media_engine::MediaEngineInterface* engine);
int callcore_clear_media_engine();
qx_media_engine::MediaEngineInterface* callcore_media_engine();
int callcore_engine_init();
int callcore_engine_terminate();
int callcore_VEK_register_callback(qx_media_engine::MediaEngineEventCallback callback);
int callcore_engine_start_audio(const qx_media_engine::AudioStartParams* params);
int callcore_engine_stop_audio();
int callcore_engine_set_audio_direction(qx_media_engine::MediaDirection direction);
int callcore_engine_start_video(const qx_media_engine::VideoStartParams* params);
int callcore_engine_stop_video();
int callcore_engine_send_dtmf(char key);
int callcore_engine_set_mute(bool mute);
int callcore_engine_set_handsfree(bool on);
int callcore_engine_set_trace_filter(int level);
// The engine's state, or -1 without an engine.
int callcore_engine_get_state();
int callcore_engine_set_trace_file(const char* path);
// The engine's answer (1 supported, 0 not, -1 when it cannot tell); -1 without an engine.
int callcore_engine_is_codec_supported(const char* name);
