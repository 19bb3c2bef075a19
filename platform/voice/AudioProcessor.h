#pragma once
// Speech enhancement for one direction over webrtc-audio-processing, at the kit's rate of
// 16 kHz mono in 10 ms frames. The capture side uses echo control (fed with what the speaker
// plays), gain control, noise suppression and voice activity detection; each receiving channel
// may have a second instance for noise suppression and gain control of what it plays.
#include "platform/voice/VoiceTypes.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace webrtc {
class AudioProcessing;
}

namespace voice {

class AudioProcessor {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr size_t kFrameSamples = 160;

    AudioProcessor();
    ~AudioProcessor();
    bool valid() const { return apm_ != nullptr; }

    int setEcStatus(bool enable, EcModes mode);
    void ecStatus(bool& enabled, EcModes& mode) const;
    int setAecmMode(AecmModes mode, bool comfortNoise);
    void aecmMode(AecmModes& mode, bool& comfortNoise) const;
    int setAgcStatus(bool enable, AgcModes mode);
    void agcStatus(bool& enabled, AgcModes& mode) const;
    int setAgcConfig(const AgcConfig& config);
    AgcConfig agcConfig() const;
    int setNsStatus(bool enable, NsModes mode);
    void nsStatus(bool& enabled, NsModes& mode) const;
    int setVadMode(VadModes mode);

    // What the loudspeaker plays, for the echo control.
    void analyzeReverse(const int16_t* frame);
    // Processes one near-end frame in place. Returns whether it holds speech.
    bool process(int16_t* frame, int delayMs);

private:
    void applyAgcConfigLocked();

    mutable std::mutex mutex_;
    std::unique_ptr<webrtc::AudioProcessing> apm_;
    bool ecEnabled_ = false;
    EcModes ecMode_ = kEcAecm;
    AecmModes aecmMode_ = kAecmSpeakerphone;
    bool aecmComfortNoise_ = true;
    bool agcEnabled_ = false;
    AgcModes agcMode_ = kAgcAdaptiveDigital;
    AgcConfig agcConfig_;
    bool nsEnabled_ = false;
    NsModes nsMode_ = kNsModerateSuppression;
    int analogLevel_ = 128;
};

}  // namespace voice
