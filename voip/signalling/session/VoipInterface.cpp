/*
 * Checks the soft phone's arguments and hands them to the session glue, reporting argument
 * failures through the dispatcher's report callback. A process-wide started flag pairs voip_init
 * with one voip_destroy; voip_register resets the flow log, checks the account texts in a fixed
 * precedence, trims the display name and password, and takes the host from the server text.
 */
#include "voip/signalling/session/VoipInterface.h"

#include <atomic>

#include "voip/signalling/core/SecretText.h"
#include "voip/signalling/session/SessionLibrary.h"
#include "voip/signalling/ua/FlowLog.h"

namespace {

std::atomic<bool>& started() {
    static std::atomic<bool> flag{false};
    return flag;
}

void report(const std::string& summary, const std::string& detail) {
    SessionLibrary::shared().dispatcher().report(summary, detail, SoftPhoneReportOther);
}

// A control character in a text that ends up in a SIP header would start a header of
// its own.
bool has_control_character(std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 0x80 and above pass, so UTF-8 text is allowed; only bytes below 0x20 and DEL are
        // refused.
        if (byte < 0x20 || byte == 0x7f) return true;
    }
    return false;
}

struct AccountText {
    const char* name;
    std::optional<std::string_view> value;
    std::optional<std::size_t> maxLength;  // none: any length (cut afterwards)
    bool goesIntoHeaders;
};

// The first failing check over the texts in their order of precedence, reported; false
// when one failed.
bool check_account_texts(const AccountText (&texts)[3]) {
    // Each pass covers all three texts before the next kind of check, so the kind of failure
    // outranks text order: with the password empty and the uid absent, the report is "uid is
    // NULL".
    for (const auto& t : texts) {
        if (!t.value) {
            report(std::string(t.name) + " is NULL", kVoipMustHaveValue);
            return false;
        }
    }
    for (const auto& t : texts) {
        if (t.value->empty()) {
            report(std::string(t.name) + " is a space string", kVoipMustHaveValue);
            return false;
        }
    }
    for (const auto& t : texts) {
        if (t.maxLength && t.value->size() > *t.maxLength) {
            report(std::string(t.name) + " is too long",
                   "must have at most " + std::to_string(*t.maxLength) + " characters");
            return false;
        }
    }
    for (const auto& t : texts) {
        if (t.goesIntoHeaders && has_control_character(*t.value)) {
            report(std::string(t.name) + " is invalid", "must not hold control characters");
            return false;
        }
    }
    return true;
}

std::optional<std::string> owned(std::optional<std::string_view> text) {
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

}  // namespace

std::string_view voip_cut_display_name(std::string_view displayName) {
    if (displayName.size() <= kVoipMaxDisplayName) return displayName;
    std::size_t end = kVoipMaxDisplayName;
    // Back to the start of the character the cut falls in, so no partial character is left.
    while (end > 0 && (static_cast<unsigned char>(displayName[end]) & 0xC0) == 0x80) --end;
    return displayName.substr(0, end);
}

int voip_set_media_engine(qx_media_engine::MediaEngineInterface* engine) {
    if (!engine) return -1;
    session_set_media_engine(engine);
    return 0;
}

int voip_clear_media_engine() {
    session_clear_media_engine();
    return 0;
}

int voip_set_report_callback(VoipReportCallback callback) {
    return SessionLibrary::shared().dispatcher().setReportCallback(std::move(callback)) ? 0 : -1;
}

int voip_set_state_callback(VoipStateCallback callback) {
    return SessionLibrary::shared().dispatcher().setStateCallback(std::move(callback)) ? 0 : -1;
}

int voip_init(const void* ignored, std::optional<std::string_view> platform,
              std::optional<std::string_view> clientName,
              std::optional<std::string_view> clientVersion) {
    session_set_event_sink(voip_event_dispatch);
    // Set before the start, since a callback may already stop the library again.
    started() = true;
    return session_init(ignored, owned(platform), owned(clientName), owned(clientVersion));
}

int voip_set_log(int level, const std::string& path) {
    return session_set_log(level, path) == 0 ? 0 : -1;
}

int voip_register(std::optional<std::string_view> server, std::optional<std::string_view> userId,
                  std::optional<std::string_view> password,
                  std::optional<std::string_view> displayName, int sendRegister) {
    ua::flow_log_reset();
    // The password has no length limit here and is not checked for control characters, since it
    // does not go into headers; it is cut to kVoipMaxPassword below.
    if (!check_account_texts({{"password", password, std::nullopt, false},
                              {"uid", userId, kVoipMaxUserId, true},
                              {"server", server, kVoipMaxServer, true}}))
        return -1;
    if (displayName) displayName = voip_cut_display_name(*displayName);
    if (displayName && has_control_character(*displayName)) {
        report("display name is invalid", "must not hold control characters");
        return -1;
    }
    const std::string_view host = server->substr(0, server->find(':'));
    if (host.empty()) {
        report("invalid server", "domain must like ip:port");
        return -1;
    }
    const std::string uid(*userId);
    const SecretText secret(password->substr(0, kVoipMaxPassword));
    // An absent display name falls back to the user id; only the low byte of sendRegister counts,
    // so 256 passes false.
    return session_register(std::string(*server), displayName ? std::string(*displayName) : uid,
                            uid, uid, secret, std::string(host), 0, (sendRegister & 0xff) != 0);
}

int voip_get_register_state() { return session_get_register_state(); }

int voip_call(std::optional<std::string_view> number) {
    ua::flow_log_reset();
    if (!number) return -1;
    return session_call(std::string(*number));
}

int voip_send_dtmf(char key) { return session_send_dtmf(key); }
int voip_set_mute(bool mute) { return session_set_mute(mute); }
int voip_set_handsfree(bool on) { return session_set_handsfree(on); }

int voip_hangup() {
    session_terminate_call();
    return 0;
}

int voip_unregister() {
    ua::flow_log_reset();
    // Any call is ended before the unregistration is handed on.
    session_terminate_call();
    session_unregister();
    return 0;
}

int voip_destroy() {
    // exchange lets only the first voip_destroy after voip_init tear down; later or concurrent
    // ones return 0 at once.
    if (!started().exchange(false)) return 0;
    session_terminate_call();
    session_uninit(nullptr);
    return 0;
}

int voip_event_dispatch(int type, const std::string& text, int code) {
    SessionLibrary::shared().dispatcher().dispatch(type, text, code);
    return 0;
}

bool voip_is_started() { return started(); }
