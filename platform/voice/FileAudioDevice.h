#pragma once
// An audio device made of files for headless runs and tests: a WAV file (or samples in
// memory) plays the microphone, the playout is recorded to a WAV file. Tests may keep both
// directions in memory; a long headless call keeps neither (they grow by 32 kB a second).
// An echo path can be simulated: the microphone then also hears the loudspeaker, delayed and
// attenuated.
#include "platform/voice/ClockedAudioDevice.h"

#include <mutex>
#include <string>
#include <vector>

typedef struct sf_private_tag SNDFILE;

namespace voice {

class FileAudioDevice : public ClockedAudioDevice {
public:
    struct Options {
        Pacing pacing = Pacing::Paced;
        DeviceFailures failures;
        std::string microphoneWav;               // any rate, mono or stereo; empty: see below
        std::vector<int16_t> microphoneSamples;  // used when microphoneWav is empty
        int microphoneRate = 16000;
        bool loopMicrophone = false;  // otherwise silence after the end
        std::string playoutWav;       // 16 kHz mono 16-bit; empty: not written
        bool keepPlayout = true;      // playout also kept in memory
        bool keepRecording = true;    // what the microphone delivered kept in memory
        int echoDelayMs = 0;
        double echoGain = 0.0;  // 0: no echo path
    };

    explicit FileAudioDevice(Options options);
    ~FileAudioDevice() override;

    // What the loudspeaker has played so far (16 kHz); empty unless kept.
    std::vector<int16_t> playout() const;
    // What the microphone has delivered so far (16 kHz), echo included; empty unless kept.
    std::vector<int16_t> recorded() const;
    // Whether the microphone source has been played to its end (never when it loops).
    bool microphoneFinished() const;
    size_t microphoneLength() const;

protected:
    int openMicrophone() override;
    int openSpeaker() override;
    void closeDevice() override;
    void readMicrophone(int16_t* frame) override;
    void writeSpeaker(const int16_t* frame) override;
    const char* name() const override { return "file device"; }

private:
    Options options_;
    mutable std::mutex mutex_;
    std::vector<int16_t> source_;  // microphone at 16 kHz
    size_t position_ = 0;
    std::vector<int16_t> played_;
    std::vector<int16_t> recorded_;
    std::vector<int16_t> echoLine_;
    size_t echoWrite_ = 0;
    SNDFILE* playoutFile_ = nullptr;
};

}  // namespace voice
