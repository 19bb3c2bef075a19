#pragma once
// Speech enhancement for one direction over webrtc-audio-processing, mono in 10 ms frames.
// The capture side runs with echo control (fed with what the speaker plays), gain control,
// noise suppression and voice activity detection, at the device's 16 kHz or, when every
// sending codec is narrowband, at 8 kHz (half the work; nothing above 4 kHz is sent anyway).
// Each receiving channel
// may have a second instance for noise suppression and gain control of what it plays, at the
// rate of the received stream and without voice detection (nothing reads it there).
// The library's experimental gain manager stays off: it steers an analog microphone level
// (which no processor here has), runs a pitch-based voice detector of its own on every frame
// (about as costly as echo control) and overrides the configured gain targets.
#include "platform/voice/VoiceTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace webrtc {
class AudioProcessing;
class AudioFrame;
}

namespace voice {

class AudioProcessor {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr size_t kFrameSamples = 160;

    enum class Role { Capture, Playout };

    // `sampleRate`: 8000, 16000 or 32000; frames hold sampleRate / 100 samples.
    explicit AudioProcessor(int sampleRate = kSampleRate, Role role = Role::Capture);
    ~AudioProcessor();
    int sampleRate() const { return sampleRate_.load(); }
    size_t frameSamples() const { return static_cast<size_t>(sampleRate_.load() / 100); }
    // Runs at another rate (8000, 16000 or 32000) from the next frame on, both directions
    // alike: the library's state starts afresh, every setting is kept. Nothing when unchanged.
    int setSampleRate(int sampleRate);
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

    // What the loudspeaker plays, for the echo control (one frame at the processor's rate).
    void analyzeReverse(const int16_t* frame);
    // Processes one frame in place. Returns whether it holds speech (always true for a
    // playout processor, which does not detect voice).
    bool process(int16_t* frame, int delayMs);

private:
    void applyAgcConfigLocked();

    std::atomic<int> sampleRate_;
    const Role role_;
    mutable std::mutex mutex_;
    std::unique_ptr<webrtc::AudioProcessing> apm_;
    // Reused for every frame: the library's frame holds room for 60 ms of 32 kHz stereo.
    std::unique_ptr<webrtc::AudioFrame> frame_;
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
