#pragma once
// The voice-over-IP library's plain-function interface, the soft phone's only way in. Each
// function checks its arguments, hands on to the session glue and returns 0 for success or
// -1 for failure unless said otherwise. The library answers through the state and report
// callbacks on its event thread; voip_register's argument reports come on the caller's
// thread before it returns.
//
// Texts that may be absent are optional; an absent text is std::nullopt.
#include <optional>
#include <string>
#include <string_view>

#include "voip/signalling/session/VoipCallbacks.h"

namespace qx_media_engine {
class MediaEngineInterface;
}

// Longest texts an account may have. A longer user id or server is refused, never cut: cut,
// it would register another account.
constexpr std::size_t kVoipMaxServer = 31;
constexpr std::size_t kVoipMaxUserId = 20;
// A longer password is cut to this many bytes, the credential the service's accounts know.
constexpr std::size_t kVoipMaxPassword = 63;
// A longer display name only names the account: it is cut to this many bytes.
constexpr std::size_t kVoipMaxDisplayName = 63;

// The display name voip_register uses: at most kVoipMaxDisplayName bytes, cut before a UTF-8
// character that would not fit whole.
std::string_view voip_cut_display_name(std::string_view displayName);

// The report detail of every missing or empty account text.
inline constexpr char kVoipMustHaveValue[] = "must have a valid value";

int voip_set_media_engine(qx_media_engine::MediaEngineInterface* engine);
int voip_clear_media_engine();
int voip_set_report_callback(VoipReportCallback callback);
int voip_set_state_callback(VoipStateCallback callback);
int voip_init(const void* ignored, std::optional<std::string_view> platform,
              std::optional<std::string_view> clientName,
              std::optional<std::string_view> clientVersion);
int voip_set_log(int level, const std::string& path);
int voip_register(std::optional<std::string_view> server, std::optional<std::string_view> userId,
                  std::optional<std::string_view> password,
                  std::optional<std::string_view> displayName, int sendRegister);
int voip_get_register_state();
int voip_call(std::optional<std::string_view> number);
int voip_send_dtmf(char key);
int voip_set_mute(bool mute);
int voip_set_handsfree(bool on);
int voip_hangup();
int voip_unregister();
int voip_destroy();
int voip_event_dispatch(int type, const std::string& text, int code);

// Whether voip_init has run without a voip_destroy after it.
bool voip_is_started();
