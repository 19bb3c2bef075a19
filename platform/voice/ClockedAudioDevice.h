#pragma once
// Common ground of the kit's own devices: the 10 ms clock (paced by the wall clock, unpaced
// for tests that run faster than real time, or driven by hand through pump()), software
// volumes, the loudspeaker flag and injectable failures. Subclasses only move samples.
#include "platform/voice/AudioDevice.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace voice {

enum class Pacing {
    Paced,    // a thread ticks every 10 ms of wall-clock time
    Unpaced,  // a thread ticks as fast as it can
    Manual,   // no thread: pump() ticks on the caller's thread
};

// Parts of a device that fail to come up, for tests of the engine's start-up results.
struct DeviceFailures {
    bool init = false;
    bool microphone = false;
    bool speaker = false;
    bool startRecording = false;  // the microphone came up but will not start
    bool startPlayout = false;    // the speaker came up but will not start
};

class ClockedAudioDevice : public AudioDevice {
public:
    ClockedAudioDevice(Pacing pacing, DeviceFailures failures);
    ~ClockedAudioDevice() override;

    int init() override;
    int initMicrophone() override;
    int initSpeaker() override;
    void terminate() override;

    int startClock(AudioDeviceClient* client) override;
    void stopClock() override;
    // The ticking thread sleeps (no wake-ups) while not needed, and starts on the next 10 ms
    // step from the moment it is needed again.
    void setClockNeeded(bool needed) override;
    // Paced clock only: ticks `ticks` times per wake-up (1 or 2), sleeping as much longer.
    void setTicksPerWake(int ticks) override;
    int ticksPerWake() const { return ticksPerWake_.load(); }
    // Manual pacing only: runs `ticks` ticks now, each as a wake-up of its own. Returns how
    // many ran (0 without a client).
    int pump(int ticks);
    // Manual pacing only: one wake-up of the clock as the paced thread runs it, i.e.
    // ticksPerWake() ticks back to back. Returns how many ticks ran (0 without a client).
    int pumpWake();
    uint64_t ticks() const { return ticks_.load(); }

    int startRecording() override;
    int stopRecording() override;
    bool recording() const override { return recording_.load(); }
    int startPlayout() override;
    int stopPlayout() override;
    bool playing() const override { return playing_.load(); }

    int recordingDevices() const override { return 1; }
    int playoutDevices() const override { return 1; }
    int deviceName(bool recording, int index, std::string& name) const override;
    int setRecordingDevice(int index) override { return index == 0 ? 0 : -1; }
    int setPlayoutDevice(int index) override { return index == 0 ? 0 : -1; }

    int setSpeakerVolume(unsigned volume) override;
    unsigned speakerVolume() const override { return speakerVolume_.load(); }
    int setMicrophoneVolume(unsigned volume) override;
    unsigned microphoneVolume() const override { return microphoneVolume_.load(); }
    int setLoudspeaker(bool on) override;
    bool loudspeaker() const override { return loudspeaker_.load(); }

protected:
    virtual int openDevice() { return 0; }
    virtual int openMicrophone() { return 0; }
    virtual int openSpeaker() { return 0; }
    virtual void closeDevice() {}
    // One frame of AudioDeviceClient::kFrameSamples samples at 16 kHz.
    virtual void readMicrophone(int16_t* frame) = 0;
    virtual void writeSpeaker(const int16_t* frame) = 0;
    virtual int delayMs() const { return 0; }
    virtual const char* name() const = 0;

private:
    // `followsTick`: run right after another tick of the same wake-up.
    void tick(bool followsTick);
    // One wake-up: `ticks` ticks back to back, every one after the first following another.
    void wake(int ticks);
    void run();
    static void scale(int16_t* frame, unsigned volume);

    const Pacing pacing_;
    const DeviceFailures failures_;
    std::mutex tickMutex_;  // one tick at a time; guards client_
    AudioDeviceClient* client_ = nullptr;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::mutex neededMutex_;  // guards clockNeeded_; with running_ it ends a sleep
    std::condition_variable neededChanged_;
    bool clockNeeded_ = true;
    std::atomic<int> ticksPerWake_{1};
    std::atomic<uint64_t> ticks_{0};
    std::atomic<bool> microphoneReady_{false};
    std::atomic<bool> speakerReady_{false};
    std::atomic<bool> recording_{false};
    std::atomic<bool> playing_{false};
    std::atomic<unsigned> speakerVolume_{255};
    std::atomic<unsigned> microphoneVolume_{255};
    std::atomic<bool> loudspeaker_{false};
};

}  // namespace voice
