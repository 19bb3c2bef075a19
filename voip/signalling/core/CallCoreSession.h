#pragma once
// The call core as the session glue drives it: one CallCore behind the SessionCore
// interface. Each operation is the matching callcore_* function; those take the core lock
// themselves, so the glue's own serialisation and ours nest without conflict.
#include "voip/signalling/core/CallCore.h"
#include "voip/signalling/core/SessionCore.h"

class CallCoreSession : public SessionCore {
public:
    explicit CallCoreSession(ua::Config stackConfig = {});
    ~CallCoreSession() override;

    void setDeviceInfo(const std::optional<std::string>& platform,
                       const std::optional<std::string>& clientName,
                       const std::optional<std::string>& clientVersion) override;
    void init(DisplayStatus displayStatus) override;
    void uninit() override;
    void iterate() override;
    std::optional<std::chrono::milliseconds> nextWait() override;
    void setWakeUp(std::function<void()> wakeUp) override;
    void setMediaEngine(qx_media_engine::MediaEngineInterface* engine) override;
    void setEmodelReport(const std::string& report) override;
    int sendDtmf(char key) override;
    int setMute(bool mute) override;
    int setHandsfree(bool on) override;
    int registerState() override;
    int registerAccount(const SessionAccount& account) override;
    void unregisterAll() override;
    void invite(const std::string& number) override;
    void terminateAllCalls() override;
    bool callEndOnTheWire(const std::string& callId) override;
    std::string currentCallId() override;

    CallCore& core() { return core_; }

private:
    ua::Config stackConfig_;
    CallCore core_;
};
