/*
 * Adapts one CallCore to the SessionCore interface: each method forwards to the matching
 * callcore_* or media-engine function and passes the embedded core. The stack configuration given
 * at construction is kept as a member, so a wake-up set by setWakeUp reaches the stack only if it
 * is set before init, because init hands callcore_init a copy of that configuration. Init fills
 * only the status slot of the callback table.
 */
#include "voip/signalling/core/CallCoreSession.h"

#include "voip/signalling/core/CoreCall.h"
#include "voip/signalling/core/CoreMediaEngine.h"
#include "voip/signalling/core/CoreProxyConfig.h"

CallCoreSession::CallCoreSession(ua::Config stackConfig) : stackConfig_(std::move(stackConfig)) {}

CallCoreSession::~CallCoreSession() { callcore_uninit(&core_); }

namespace {
// Turns an absent text into a null pointer for the C-style setter. The pointer stays valid only as
// long as the optional it reads.
const char* text_or_null(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}
}  // namespace

void CallCoreSession::setDeviceInfo(const std::optional<std::string>& platform,
                                    const std::optional<std::string>& clientName,
                                    const std::optional<std::string>& clientVersion) {
    callcore_set_device_info(text_or_null(platform), text_or_null(clientName),
                             text_or_null(clientVersion));
}

void CallCoreSession::init(DisplayStatus displayStatus) {
    CallCoreCallbacks callbacks;
    if (displayStatus) {
        // The lambda holds its own copy of the status callback. A null text becomes an empty
        // string. status_call_id names the call whose status is being shown and is empty for a
        // general status.
        callbacks.display_status = [displayStatus](CallCore* core, const char* text, int code) {
            displayStatus(text ? text : "", code, core != nullptr ? core->status_call_id : "");
        };
    }
    // An empty configuration path means every setting takes its default; no factory path or user
    // data is passed. The callback slots left empty are skipped by the core.
    callcore_init(&core_, &callbacks, "", nullptr, nullptr, stackConfig_);
}

void CallCoreSession::uninit() { callcore_uninit(&core_); }

void CallCoreSession::iterate() { callcore_iterate(&core_); }

std::optional<std::chrono::milliseconds> CallCoreSession::nextWait() {
    return callcore_next_wait(&core_);
}

void CallCoreSession::setWakeUp(std::function<void()> wakeUp) {
    stackConfig_.eventQueued = std::move(wakeUp);
}

// A null engine detaches the current engine instead of installing a null one.
void CallCoreSession::setMediaEngine(qx_media_engine::MediaEngineInterface* engine) {
    if (engine == nullptr) {
        callcore_clear_media_engine();
    } else {
        callcore_set_media_engine(engine);
    }
}

void CallCoreSession::setEmodelReport(const std::string& report) {
    callcore_set_emodel_report(&core_, report.c_str());
}

// These three go straight to the engine forwarders and never touch core_.
int CallCoreSession::sendDtmf(char key) { return callcore_engine_send_dtmf(key); }
int CallCoreSession::setMute(bool mute) { return callcore_engine_set_mute(mute); }
int CallCoreSession::setHandsfree(bool on) { return callcore_engine_set_handsfree(on); }

int CallCoreSession::registerState() { return callcore_get_register_state(&core_); }

int CallCoreSession::registerAccount(const SessionAccount& account) {
    return callcore_set_account(&core_, account.proxy.c_str(), account.identity.c_str(),
                                account.userId.c_str(), account.password.c_str(),
                                account.host.c_str(), 0, account.sendRegister);
}

void CallCoreSession::unregisterAll() { callcore_unregister_all(&core_); }

// The number travels as a C string that is valid only for the duration of this call.
void CallCoreSession::invite(const std::string& number) { callcore_invite(&core_, number.c_str()); }

void CallCoreSession::terminateAllCalls() { callcore_terminate_all_calls(&core_); }

bool CallCoreSession::callEndOnTheWire(const std::string& callId) {
    return callcore_call_end_on_the_wire(&core_, callId);
}

std::string CallCoreSession::currentCallId() { return callcore_current_call_id(&core_); }
