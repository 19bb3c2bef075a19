#pragma once
// The state behind one VoiceEngine: initialisation, the audio device, the channels, the
// capture-side processing, the observers and the process thread. The interface classes
// (VoEBase, VoECodec, ...) are thin views of it.
#include "platform/foundation/Clock.h"
#include "platform/voice/AudioDevice.h"
#include "platform/voice/AudioProcessor.h"
#include "platform/voice/Channel.h"
#include "platform/voice/Resampler.h"
#include "platform/voice/VoiceEngineObserver.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace voice {

class EngineCore : public AudioDeviceClient {
public:
    static constexpr int kMaxChannels = 32;

    EngineCore();
    ~EngineCore() override;
    EngineCore(const EngineCore&) = delete;
    EngineCore& operator=(const EngineCore&) = delete;

    void setLastError(int error) { lastError_.store(error); }
    int lastError() const { return lastError_.load(); }
    bool initialised() const { return initialised_.load(); }

    // 0 all well, 2 microphone failed, 4 speaker failed, -1 no usable device.
    int init(AudioDevice* external);
    int terminate();

    int createChannel();
    int deleteChannel(int channel);
    std::shared_ptr<Channel> channel(int id);

    int startPlayout(Channel& channel);
    int stopPlayout(Channel& channel);
    int startSend(Channel& channel);
    int stopSend(Channel& channel);

    // The device (null before Init and after Terminate), held for as long as the access
    // lives, so Terminate cannot take it away meanwhile. Device calls only: never call back
    // into the engine while holding it.
    class DeviceAccess {
    public:
        DeviceAccess(std::mutex& mutex, AudioDevice* const& device)
            : lock_(mutex), device_(device) {}
        AudioDevice* get() const { return device_; }

    private:
        std::unique_lock<std::mutex> lock_;  // first: the device is read under it
        AudioDevice* device_;
    };
    DeviceAccess device();
    AudioProcessor& capture() { return capture_; }

    int setInputMuteAll(bool mute);
    bool inputMuteAll() const { return muteAll_.load(); }

    // A channel's packet time-out may be due sooner than the process thread waits for (its
    // receiving started, its time-out setting changed): the thread looks again now.
    void timeoutWatchChanged() { kickProcess(); }

    void registerObserver(VoiceEngineObserver* observer);
    void registerTelephoneEventObserver(TelephoneEventObserver* observer);

    void onAudioTick(const int16_t* microphone, int16_t* speaker, int delayMs,
                     bool followsTick) override;

private:
    std::vector<std::shared_ptr<Channel>> snapshot();
    void dispatch(Channel& channel);
    // How this tick runs: the capture side at the sending codecs' 8 kHz when none needs more
    // (else the device's 16 kHz), whether every channel receives at 8 kHz too (then the
    // playout is mixed there, the echo control hears that mix as it is, and only the mix is
    // brought up to the device's rate), and the clock's ticks per wake-up (2 while every
    // sending channel's packets span whole 20 ms).
    struct TickPlan {
        int captureRate;
        bool narrowPlayout;
        int ticksPerWake;
    };
    static TickPlan planFor(const std::vector<std::shared_ptr<Channel>>& channels);
    // One 10 ms frame from the resampler's input rate to `outSamples` at its output rate;
    // the filter's start-up delay is made up once with silence at the front.
    void convertFrame(Resampler& resampler, const int16_t* frame, size_t samples, int16_t* out,
                      size_t outSamples);
    // The channels' playout of this tick mixed at `mixRate` into the speaker frame (16 kHz)
    // and handed to the echo control at the capture rate.
    void mixPlayout(const std::vector<std::shared_ptr<Channel>>& channels, int mixRate,
                    int captureRate, bool readNetwork, int16_t* speaker);
    void processLoop();
    // Tells the process thread a channel was made, so it starts watching time-outs.
    void kickProcess();
    void waitForProcessPass();
    // Lets the device's clock sleep while there is no channel to tick for.
    void updateClockNeed();
    void stopDeviceIfIdle();

    std::atomic<int> lastError_{0};
    std::atomic<bool> initialised_{false};
    int initResult_ = -1;
    std::mutex lifecycleMutex_;  // init and terminate, whole
    std::mutex apiMutex_;        // the device pointer, device start and stop (short)
    std::unique_ptr<AudioDevice> ownedDevice_;
    AudioDevice* device_ = nullptr;
    std::atomic<bool> microphoneReady_{false};
    std::atomic<bool> speakerReady_{false};

    std::mutex channelsMutex_;
    std::map<int, std::shared_ptr<Channel>> channels_;

    AudioProcessor capture_;
    static constexpr int kNarrowbandRate = 8000;
    // Used by the audio tick only: the microphone and the speaker's mix brought to 8 kHz when
    // the capture side runs there (the echo control hears what is played at its own rate).
    Resampler captureDown_{AudioProcessor::kSampleRate, kNarrowbandRate};
    Resampler reverseDown_{AudioProcessor::kSampleRate, kNarrowbandRate};
    // The 8 kHz mix brought up to the device's rate (narrowband playout).
    Resampler speakerUp_{kNarrowbandRate, AudioProcessor::kSampleRate};
    int mixRate_ = AudioProcessor::kSampleRate;
    std::vector<int16_t> convertScratch_;
    int ticksPerWake_ = 1;
    std::atomic<bool> muteAll_{false};

    std::recursive_mutex observerMutex_;  // held while an observer runs
    VoiceEngineObserver* observer_ = nullptr;
    TelephoneEventObserver* telephoneObserver_ = nullptr;

    // Times packet time-outs: the process clock at Init. The process thread sleeps until the
    // earliest watched time-out is due (RTP arriving moves it on: in a call that talks it wakes
    // once per time-out period), or until kicked. A manual clock wakes it when a test moves it,
    // so time-outs show without waiting. Without a channel it sleeps until one is made: an
    // engine between calls costs no wake-ups.
    std::shared_ptr<platform::Clock> clock_;
    int clockListener_ = 0;
    std::mutex processMutex_;
    std::condition_variable processWake_;
    bool processRunning_ = false;
    bool processKicked_ = false;  // the manual clock moved, a channel or a time-out came: look now
    bool processPassRunning_ = false;  // the process thread holds the channels it looks at
    std::condition_variable processPassDone_;
    std::thread processThread_;
};

}  // namespace voice
