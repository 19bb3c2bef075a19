#pragma once
// One side of a test call: a voice engine on a file device, one channel bound on 127.0.0.1
// (a free port pair), every interface at hand, and recorders for observer codes, telephone
// events and trace lines.
#include "platform/voice/FileAudioDevice.h"
#include "platform/voice/VoEAudioProcessing.h"
#include "platform/voice/VoEBase.h"
#include "platform/voice/VoECodec.h"
#include "platform/voice/VoEDtmf.h"
#include "platform/voice/VoENetEqStats.h"
#include "platform/voice/VoENetwork.h"
#include "platform/voice/VoERTP_RTCP.h"
#include "platform/voice/VoEVolumeControl.h"
#include "platform/voice/VoiceEngine.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace voice::test {

class ObserverRecorder : public VoiceEngineObserver, public TelephoneEventObserver {
public:
    void CallbackOnError(int channel, int errCode) override;
    void OnReceivedTelephoneEvent(int channel, int event) override;
    std::vector<int> codes() const;
    std::vector<int> events() const;
    int count(int code) const;

private:
    mutable std::mutex mutex_;
    std::vector<int> codes_;
    std::vector<int> events_;
};

class TraceRecorder : public TraceCallback {
public:
    TraceRecorder();
    ~TraceRecorder() override;
    void Print(int level, const char* message, int length) override;
    bool sawTerse(const std::string& text) const;
    std::vector<std::string> terseLines() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> terse_;
};

CodecInst codecByName(const char* name, int pacsize = 0, int rate = 0);

// A file device that moves only when the test pumps it; silent unless given a microphone WAV.
FileAudioDevice::Options handDriven(std::string microphoneWav = {});

class VoiceEndpoint {
public:
    explicit VoiceEndpoint(FileAudioDevice::Options options);
    ~VoiceEndpoint();

    // Init with the file device; returns its result.
    int init();
    // Creates the channel and binds it to a free pair on 127.0.0.1.
    void openChannel();
    void sendTo(int rtpPort, int rtcpPort);
    void sendTo(const VoiceEndpoint& peer) { sendTo(peer.rtpPort, peer.rtcpPort); }
    void setCodec(const CodecInst& codec);
    // StartReceive, StartPlayout and StartSend.
    void start();
    void pump(int ticks) { device_->pump(ticks); }
    // One wake-up of the device's clock as its paced thread runs it; returns the ticks run.
    int pumpWake() { return device_->pumpWake(); }

    FileAudioDevice& device() { return *device_; }
    ObserverRecorder& observer() { return observer_; }

    VoiceEngine* engine = nullptr;
    VoEBase* base = nullptr;
    VoECodec* codec = nullptr;
    VoEDtmf* dtmf = nullptr;
    VoEVolumeControl* volume = nullptr;
    VoERTP_RTCP* rtp = nullptr;
    VoENetwork* network = nullptr;
    VoENetEqStats* netEq = nullptr;
    VoEAudioProcessing* apm = nullptr;
    int channel = -1;
    int rtpPort = 0;
    int rtcpPort = 0;

private:
    std::unique_ptr<FileAudioDevice> device_;
    ObserverRecorder observer_;
};

// Both endpoints initialised, each with its channel bound; false if either init failed.
[[nodiscard]] bool openPair(VoiceEndpoint& a, VoiceEndpoint& b);


// Steps two hand-driven endpoints in turns, one 10 ms tick each.
void pumpBoth(VoiceEndpoint& a, VoiceEndpoint& b, int ticks);
// Steps them in turns a wake-up of their clocks at a time (two ticks back to back while they
// send 20 ms packets), until each has run at least `ticks` ticks.
void pumpBothByWakeUps(VoiceEndpoint& a, VoiceEndpoint& b, int ticks);

}  // namespace voice::test
