#pragma once
// The application's single entry to the voice-over-IP library. It holds the account and
// client facts the library needs, owns the media engine from sp_start to sp_destory, turns
// each operation into one call of the plain-function interface, and passes the library's
// callbacks on to the call-event and report delegates.
//
// Properties may be read and set from any thread. Delegates are held weakly: an observer
// that goes away simply stops hearing, and is never called after it is gone.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "voip/signalling/core/SecretText.h"
#include "voip/signalling/softphone/SoftPhoneControllerDelegate.h"

namespace qx_media_engine {
class MediaEngineInterface;
}

class SoftPhoneController {
public:
    using Text = std::optional<std::string>;
    using MediaEngineFactory =
        std::function<std::unique_ptr<qx_media_engine::MediaEngineInterface>()>;

    // The one instance.
    static SoftPhoneController& share();

    Text platform() const;
    void setPlatform(Text value);
    Text name() const;
    void setName(Text value);
    Text version() const;
    void setVersion(Text value);
    Text server_addr() const;
    void setServer_addr(Text value);
    Text userId() const;
    void setUserId(Text value);
    // The password is held wiped-on-release and is never logged.
    SecretText userPwd() const;
    void setUserPwd(Text value);
    Text userDisplay() const;
    void setUserDisplay(Text value);
    int bRegisterFlag() const;
    void setBRegisterFlag(int value);

    std::shared_ptr<SoftPhoneControllerDelegate> delegate() const;
    void setDelegate(std::shared_ptr<SoftPhoneControllerDelegate> delegate);
    std::shared_ptr<SoftPhoneReportDelegate> reportDelegate() const;
    void setReportDelegate(std::shared_ptr<SoftPhoneReportDelegate> delegate);

    // The media engine sp_start creates: the voice engine unless a test set another.
    void setMediaEngineFactory(MediaEngineFactory factory);
    bool hasMediaEngine() const;

    // Starts the library with a new media engine: 0, -1 when the engine could not register
    // its callback or initialise (the library runs without media), or the failing result of
    // handing the engine over (the library is not started). A start while started (no
    // sp_destory since) is refused with -1 and changes nothing.
    int sp_start();
    int sp_register_login();
    bool sp_is_registered();
    int sp_call_phone(const Text& number);
    int sp_send_DTMF(char key);
    int sp_set_mute(bool mute);
    int sp_set_handsfree(bool on);
    int sp_hangup_call();
    int sp_unregister();
    int sp_set_logLevel(int level, const Text& path);
    // Stops the library and deletes the media engine; 0. Safe from any thread, the event
    // thread (a delegate callback) included.
    int sp_destory();

    // Back to the start state (stopped, no facts, no delegates, the default engine); tests.
    void reset();

private:
    SoftPhoneController();

    void eventCallback(int event, int state, const std::string& text, int reason);
    void reportCallback(const std::string& summary, const std::string& detail, int level);
    Text get(const Text& field) const;

    mutable std::mutex mutex_;
    Text platform_, name_, version_, serverAddr_, userId_, userDisplay_;
    SecretText userPwd_;
    int bRegisterFlag_ = 1;
    std::weak_ptr<SoftPhoneControllerDelegate> delegate_;
    std::weak_ptr<SoftPhoneReportDelegate> reportDelegate_;
    MediaEngineFactory engineFactory_;

    // Serialises start and stop; never held while the library calls back.
    mutable std::mutex engineMutex_;
    std::unique_ptr<qx_media_engine::MediaEngineInterface> pMediaEngine_;
};
