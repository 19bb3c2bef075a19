/*
 * Process-wide front end that stores the client and account texts under mutex_, owns the media
 * engine under engineMutex_, and drives the voip_ functions. sp_start builds the engine with the
 * factory, hands it to the library and installs callbacks that forward to the weakly held
 * delegates; sp_register_login takes a snapshot of the stored fields for voip_register; sp_destory
 * stops the library before freeing the engine. None of these methods holds the two mutexes at the
 * same time.
 */
#include "voip/signalling/softphone/SoftPhoneController.h"

#include <cstdio>

#include "platform/foundation/Logger.h"
#include "voip/media/MediaEngineInterface.h"
#include "voip/media/SardoEngine.h"
#include "voip/signalling/session/VoipInterface.h"

namespace {

constexpr const char* kTag = "SoftPhone";

// Keeps absence: an unset text becomes std::nullopt, which the voip_ checks report as NULL.
std::optional<std::string_view> view(const std::optional<std::string>& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

std::string printable(const std::optional<std::string>& text) { return text.value_or("(null)"); }

std::unique_ptr<qx_media_engine::MediaEngineInterface> make_voice_engine() {
    return std::make_unique<qx_media_engine::SardoEngine>();
}

}  // namespace

SoftPhoneController& SoftPhoneController::share() {
    static SoftPhoneController instance;
    return instance;
}

SoftPhoneController::SoftPhoneController() : engineFactory_(make_voice_engine) {}

// Returns a copy taken under the lock, so a concurrent setter cannot change the text while it is
// read.
SoftPhoneController::Text SoftPhoneController::get(const Text& field) const {
    std::lock_guard lock(mutex_);
    return field;
}

SoftPhoneController::Text SoftPhoneController::platform() const { return get(platform_); }
SoftPhoneController::Text SoftPhoneController::name() const { return get(name_); }
SoftPhoneController::Text SoftPhoneController::version() const { return get(version_); }
SoftPhoneController::Text SoftPhoneController::server_addr() const { return get(serverAddr_); }
SoftPhoneController::Text SoftPhoneController::userId() const { return get(userId_); }
SoftPhoneController::Text SoftPhoneController::userDisplay() const { return get(userDisplay_); }

void SoftPhoneController::setPlatform(Text value) {
    std::lock_guard lock(mutex_);
    platform_ = std::move(value);
}
void SoftPhoneController::setName(Text value) {
    std::lock_guard lock(mutex_);
    name_ = std::move(value);
}
void SoftPhoneController::setVersion(Text value) {
    std::lock_guard lock(mutex_);
    version_ = std::move(value);
}
void SoftPhoneController::setServer_addr(Text value) {
    std::lock_guard lock(mutex_);
    serverAddr_ = std::move(value);
}
void SoftPhoneController::setUserId(Text value) {
    std::lock_guard lock(mutex_);
    userId_ = std::move(value);
}
void SoftPhoneController::setUserDisplay(Text value) {
    std::lock_guard lock(mutex_);
    userDisplay_ = std::move(value);
}

SecretText SoftPhoneController::userPwd() const {
    std::lock_guard lock(mutex_);
    return userPwd_;
}

// The stored SecretText takes its own copy of the text, and the plain parameter is then handed to
// SecretText::wipe; an absent value clears the stored password.
void SoftPhoneController::setUserPwd(Text value) {
    std::lock_guard lock(mutex_);
    if (value) {
        userPwd_.assign(std::string_view(*value));
        SecretText::wipe(*value);
    } else {
        userPwd_.clear();
    }
}

int SoftPhoneController::bRegisterFlag() const {
    std::lock_guard lock(mutex_);
    return bRegisterFlag_;
}

void SoftPhoneController::setBRegisterFlag(int value) {
    std::lock_guard lock(mutex_);
    bRegisterFlag_ = value;
}

// The delegates are held weakly: once their owner lets go, this returns null and the callbacks do
// nothing.
std::shared_ptr<SoftPhoneControllerDelegate> SoftPhoneController::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void SoftPhoneController::setDelegate(std::shared_ptr<SoftPhoneControllerDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = delegate;
}

std::shared_ptr<SoftPhoneReportDelegate> SoftPhoneController::reportDelegate() const {
    std::lock_guard lock(mutex_);
    return reportDelegate_.lock();
}

void SoftPhoneController::setReportDelegate(std::shared_ptr<SoftPhoneReportDelegate> delegate) {
    std::lock_guard lock(mutex_);
    reportDelegate_ = delegate;
}

void SoftPhoneController::setMediaEngineFactory(MediaEngineFactory factory) {
    std::lock_guard lock(mutex_);
    // An empty factory puts the default voice engine factory back.
    engineFactory_ = factory ? std::move(factory) : MediaEngineFactory(make_voice_engine);
}

bool SoftPhoneController::hasMediaEngine() const {
    std::lock_guard lock(engineMutex_);
    return pMediaEngine_ != nullptr;
}

void SoftPhoneController::eventCallback(int event, int state, const std::string& text, int reason) {
    // The delegate is fetched under the lock but called after it is released, so the delegate may
    // call back into the controller.
    if (auto observer = delegate()) observer->softPhoneCallBack(event, state, text, reason);
}

void SoftPhoneController::reportCallback(const std::string& summary, const std::string& detail,
                                         int level) {
    std::printf("-----------------------------------\n");
    std::printf("Level:%d\nReason:%s\nDetails:\n%s\n", level, summary.c_str(), detail.c_str());
    std::fflush(stdout);
    if (auto observer = reportDelegate())
        observer->softPhoneReportWithLevel(level, detail, summary);
}

int SoftPhoneController::sp_start() {
    MediaEngineFactory factory;
    {
        std::lock_guard lock(mutex_);
        // The factory is copied out so that it runs without mutex_; it is called under
        // engineMutex_, making the check and the creation one step against a concurrent sp_start.
        factory = engineFactory_;
    }
    qx_media_engine::MediaEngineInterface* engine = nullptr;
    {
        std::lock_guard lock(engineMutex_);
        // A second start is refused before anything is touched: the running library works
        // with the engine it was started with, and replacing that one would free it under the
        // core thread and leave the library on an engine never initialised.
        if (pMediaEngine_ || voip_is_started()) {
            platform::Logger::shared().error(kTag, "sp_start: already started");
            return -1;
        }
        pMediaEngine_ = factory();
        engine = pMediaEngine_.get();
    }
    // A factory that returns null makes this fail with -1, and pMediaEngine_ stays null.
    const int handed = voip_set_media_engine(engine);
    if (handed != 0) {
        platform::Logger::shared().error(kTag, "媒体引擎加载失败，请检查！");
        return handed;
    }
    voip_set_report_callback(
        [this](const std::string& summary, const std::string& detail, int level) {
            reportCallback(summary, detail, level);
            return 0;
        });
    voip_set_state_callback([this](int event, int state, const std::string& text, int reason) {
        eventCallback(event, state, text, reason);
        return 0;
    });
    // The texts are read once, so the log line and voip_init see the same values.
    const Text platformText = platform(), nameText = name(), versionText = version();
    platform::Logger::shared().info(kTag, "u_platform = " + printable(platformText) +
                                              ", u_name = " + printable(nameText) +
                                              ", u_version = " + printable(versionText));
    return voip_init(nullptr, view(platformText), view(nameText), view(versionText));
}

int SoftPhoneController::sp_register_login() {
    Text server, uid, display;
    SecretText password;
    int flag = 0;
    {
        // All five fields come from one locked snapshot, so a login never mixes values from before
        // and after a concurrent setter.
        std::lock_guard lock(mutex_);
        server = serverAddr_;
        uid = userId_;
        display = userDisplay_;
        password = userPwd_;
        flag = bRegisterFlag_;
    }
    // The password itself never reaches the log, only whether one is set.
    platform::Logger::shared().info(
        kTag, "server_addr = " + printable(server) + ", u_id = " + printable(uid) +
                  ", u_pwd = " + (password.has_value() ? "***" : "(null)") +
                  ", u_display = " + printable(display) + ", flag = " + std::to_string(flag));
    const std::optional<std::string_view> pwd =
        password.has_value() ? std::optional<std::string_view>(password.value()) : std::nullopt;
    // voip_register uses only the low byte of flag.
    return voip_register(view(server), view(uid), pwd, view(display), flag);
}

bool SoftPhoneController::sp_is_registered() {
    constexpr int kRegistered = 11;
    return voip_get_register_state() == kRegistered;
}

int SoftPhoneController::sp_call_phone(const Text& number) {
    // The number is logged before the check, as "(null)" when absent.
    platform::Logger::shared().info(kTag, "phone_number = " + printable(number));
    if (!number) return -1;
    return voip_call(*number);
}

int SoftPhoneController::sp_send_DTMF(char key) { return voip_send_dtmf(key); }
int SoftPhoneController::sp_set_mute(bool mute) { return voip_set_mute(mute); }
int SoftPhoneController::sp_set_handsfree(bool on) { return voip_set_handsfree(on); }

int SoftPhoneController::sp_hangup_call() {
    voip_hangup();
    return 0;
}

int SoftPhoneController::sp_unregister() {
    voip_unregister();
    return 0;
}

int SoftPhoneController::sp_set_logLevel(int level, const Text& path) {
    if (!path) return -1;
    return voip_set_log(level, *path);
}

int SoftPhoneController::sp_destory() {
    // The library is stopped and told to drop the engine before the engine is freed; the result
    // returned is voip_destroy's.
    const int result = voip_destroy();
    voip_clear_media_engine();
    std::unique_ptr<qx_media_engine::MediaEngineInterface> engine;
    {
        std::lock_guard lock(engineMutex_);
        engine = std::move(pMediaEngine_);
    }
    // The engine is freed outside engineMutex_.
    engine.reset();
    return result;
}

void SoftPhoneController::reset() {
    sp_destory();
    std::lock_guard lock(mutex_);
    platform_.reset();
    name_.reset();
    version_.reset();
    serverAddr_.reset();
    userId_.reset();
    userDisplay_.reset();
    userPwd_.clear();
    // The register flag goes back to 1, and the delegates and the engine factory go back to their
    // start state.
    bRegisterFlag_ = 1;
    delegate_.reset();
    reportDelegate_.reset();
    engineFactory_ = make_voice_engine;
}
