#pragma once
// The sound card through ALSA, 16 kHz mono, paced by the kit's 10 ms clock with non-blocking
// reads and writes (a late frame is filled with silence rather than stalling the engine).
#include "platform/voice/ClockedAudioDevice.h"

#include <mutex>
#include <string>

typedef struct _snd_pcm snd_pcm_t;

namespace voice {

class AlsaAudioDevice : public ClockedAudioDevice {
public:
    // Whether the machine has any sound card.
    static bool available();

    explicit AlsaAudioDevice(DeviceFailures failures = {});
    ~AlsaAudioDevice() override;

    int recordingDevices() const override;
    int playoutDevices() const override;
    int deviceName(bool recording, int index, std::string& name) const override;
    int setRecordingDevice(int index) override;
    int setPlayoutDevice(int index) override;

protected:
    int openMicrophone() override;
    int openSpeaker() override;
    void closeDevice() override;
    void readMicrophone(int16_t* frame) override;
    void writeSpeaker(const int16_t* frame) override;
    int delayMs() const override { return 40; }
    const char* name() const override { return "ALSA default"; }

private:
    static int cardCount();
    static std::string pcmName(int index);

    std::mutex mutex_;
    snd_pcm_t* capture_ = nullptr;
    snd_pcm_t* playback_ = nullptr;
    int recordingIndex_ = 0;
    int playoutIndex_ = 0;
};

}  // namespace voice
