/*
 * Implements the shared 10 ms clock of the kit's devices. startClock installs the client and,
 * unless pacing is manual, starts a thread whose run loop runs one wake-up of ticks, then sleeps
 * to the next 10 ms step or waits while the clock is not needed. Each tick, under tickMutex_,
 * reads and scales a microphone frame, hands both frames to the client, then scales and writes the
 * speaker frame. Manual pacing drives the same tick through pump() and pumpWake(). Recording and
 * playout start only after the matching init call has readied that side.
 */
#include "platform/voice/ClockedAudioDevice.h"

#include <chrono>

namespace voice {

ClockedAudioDevice::ClockedAudioDevice(Pacing pacing, DeviceFailures failures)
    : pacing_(pacing), failures_(failures) {}

ClockedAudioDevice::~ClockedAudioDevice() { stopClock(); }

int ClockedAudioDevice::init() {
    if (failures_.init) {
        return -1;
    }
    return openDevice();
}

int ClockedAudioDevice::initMicrophone() {
    if (failures_.microphone || openMicrophone() != 0) {
        microphoneReady_ = false;
        return -1;
    }
    microphoneReady_ = true;
    return 0;
}

int ClockedAudioDevice::initSpeaker() {
    if (failures_.speaker || openSpeaker() != 0) {
        speakerReady_ = false;
        return -1;
    }
    speakerReady_ = true;
    return 0;
}

void ClockedAudioDevice::terminate() {
    stopClock();
    recording_ = false;
    playing_ = false;
    microphoneReady_ = false;
    speakerReady_ = false;
    closeDevice();
}

int ClockedAudioDevice::startClock(AudioDeviceClient* client) {
    // Stopping first means a repeated startClock joins the old thread rather than leaving two
    // running.
    stopClock();
    {
        std::lock_guard lock(tickMutex_);
        client_ = client;
    }
    if (pacing_ != Pacing::Manual) {
        running_ = true;
        thread_ = std::thread([this] { run(); });
    }
    return 0;
}

void ClockedAudioDevice::stopClock() {
    {
        std::lock_guard lock(neededMutex_);
        // Set under neededMutex_ so a run loop waiting on the condition cannot miss this change
        // and sleep on.
        running_ = false;
    }
    neededChanged_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    // Taking tickMutex_ waits out a tick in progress, so no tick reaches the client after this
    // returns.
    std::lock_guard lock(tickMutex_);
    client_ = nullptr;
}

int ClockedAudioDevice::pump(int count) {
    if (pacing_ != Pacing::Manual) {
        return 0;
    }
    int done = 0;
    for (int i = 0; i < count; ++i) {
        {
            std::lock_guard lock(tickMutex_);
            if (client_ == nullptr) {
                break;
            }
        }
        // Every pumped tick is its own wake-up, hence false.
        tick(false);
        ++done;
    }
    return done;
}

int ClockedAudioDevice::pumpWake() {
    if (pacing_ != Pacing::Manual) {
        return 0;
    }
    {
        std::lock_guard lock(tickMutex_);
        if (client_ == nullptr) {
            return 0;
        }
    }
    // Read once so the ticks run and the count returned agree even if setTicksPerWake races.
    const int ticks = ticksPerWake_.load();
    wake(ticks);
    return ticks;
}

void ClockedAudioDevice::wake(int ticks) {
    for (int i = 0; i < ticks; ++i) {
        // Only the first tick of a wake-up starts it; the rest follow another tick.
        tick(i > 0);
    }
}

void ClockedAudioDevice::setClockNeeded(bool needed) {
    {
        std::lock_guard lock(neededMutex_);
        clockNeeded_ = needed;
    }
    neededChanged_.notify_all();
}

// Anything below 2, including zero or negatives, gives 1; anything above gives 2.
void ClockedAudioDevice::setTicksPerWake(int ticks) { ticksPerWake_ = ticks >= 2 ? 2 : 1; }

void ClockedAudioDevice::run() {
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    while (running_.load()) {
        {
            std::unique_lock lock(neededMutex_);
            if (!clockNeeded_) {
                neededChanged_.wait(lock, [this] { return clockNeeded_ || !running_.load(); });
                if (!running_.load()) break;
                // Restarting from now keeps the ticks missed while asleep from being run in a
                // burst.
                next = Clock::now();
            }
        }
        const int ticks = pacing_ == Pacing::Paced ? ticksPerWake_.load() : 1;
        wake(ticks);
        if (pacing_ == Pacing::Paced) {
            // Two ticks per wake-up push the deadline 20 ms ahead, so the average rate stays one
            // tick per 10 ms.
            next += std::chrono::milliseconds(10 * ticks);
            auto now = Clock::now();
            // Up to 200 ms of lag is caught up by not sleeping; beyond that the schedule restarts
            // from now.
            if (next < now - std::chrono::milliseconds(200)) {
                next = now;  // fell far behind (debugger, overloaded machine): start afresh
            }
            std::this_thread::sleep_until(next);
        } else {
            std::this_thread::yield();
        }
    }
}

void ClockedAudioDevice::scale(int16_t* frame, unsigned volume) {
    // 255 is full volume and leaves the frame untouched. Otherwise, e.g. sample 1000 at volume 128
    // becomes 1000 * 128 / 255 = 501 after integer truncation.
    if (volume >= 255) {
        return;
    }
    for (size_t i = 0; i < AudioDeviceClient::kFrameSamples; ++i) {
        frame[i] =
            static_cast<int16_t>(static_cast<int>(frame[i]) * static_cast<int>(volume) / 255);
    }
}

void ClockedAudioDevice::tick(bool followsTick) {
    std::lock_guard lock(tickMutex_);
    if (client_ == nullptr) {
        return;
    }
    // Zeroed so a client that writes nothing into the speaker frame plays silence.
    int16_t microphone[AudioDeviceClient::kFrameSamples] = {};
    int16_t speaker[AudioDeviceClient::kFrameSamples] = {};
    bool record = recording_.load();
    bool play = playing_.load();
    if (record) {
        readMicrophone(microphone);
        scale(microphone, microphoneVolume_.load());
    }
    // A null frame tells the client that side is stopped.
    client_->onAudioTick(record ? microphone : nullptr, play ? speaker : nullptr, delayMs(),
                         followsTick);
    if (play) {
        scale(speaker, speakerVolume_.load());
        writeSpeaker(speaker);
    }
    ticks_.fetch_add(1);
}

int ClockedAudioDevice::startRecording() {
    if (!microphoneReady_.load() || failures_.startRecording) {
        return -1;
    }
    recording_ = true;
    return 0;
}

int ClockedAudioDevice::stopRecording() {
    recording_ = false;
    return 0;
}

int ClockedAudioDevice::startPlayout() {
    if (!speakerReady_.load() || failures_.startPlayout) {
        return -1;
    }
    playing_ = true;
    return 0;
}

int ClockedAudioDevice::stopPlayout() {
    playing_ = false;
    return 0;
}

int ClockedAudioDevice::deviceName(bool, int index, std::string& out) const {
    if (index != 0) {
        return -1;
    }
    out = name();
    return 0;
}

int ClockedAudioDevice::setSpeakerVolume(unsigned volume) {
    if (volume > 255) {
        return -1;
    }
    speakerVolume_ = volume;
    return 0;
}

int ClockedAudioDevice::setMicrophoneVolume(unsigned volume) {
    if (volume > 255) {
        return -1;
    }
    microphoneVolume_ = volume;
    return 0;
}

int ClockedAudioDevice::setLoudspeaker(bool on) {
    loudspeaker_ = on;
    return 0;
}

}  // namespace voice
