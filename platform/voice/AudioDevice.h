#pragma once
// An audio device as the voice engine drives it: a microphone and a loudspeaker exchanged in
// 10 ms frames of 16 kHz mono with the engine through one tick callback. The device owns the
// clock: it calls the engine every 10 ms from its own thread (or from the caller of pump() when
// it is driven by hand), whether or not audio is flowing, so the network side keeps running.
#include <cstddef>
#include <cstdint>
#include <string>

namespace voice {

class AudioDeviceClient {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr size_t kFrameSamples = 160;

    virtual ~AudioDeviceClient() = default;
    // One 10 ms step. `microphone` is null unless recording runs; `speaker` is null unless
    // playout runs, otherwise the client fills it. `delayMs` is the device's estimate of the
    // time between a sample played and its echo recorded. `followsTick`: the clock runs this
    // tick right after another on the same wake-up (see AudioDevice::setTicksPerWake), so
    // hardly any time has passed since that one: whatever the network brought is still
    // where the last tick left it.
    virtual void onAudioTick(const int16_t* microphone, int16_t* speaker, int delayMs,
                             bool followsTick) = 0;
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    // 0 when the device is usable at all, -1 when not.
    virtual int init() = 0;
    virtual int initMicrophone() = 0;
    virtual int initSpeaker() = 0;
    virtual void terminate() = 0;

    // Starts and stops the 10 ms clock that calls the client.
    virtual int startClock(AudioDeviceClient* client) = 0;
    virtual void stopClock() = 0;
    // Whether the client has anything for the clock's ticks (a channel); a device may let
    // its clock sleep while not. Needed until told otherwise.
    virtual void setClockNeeded(bool needed) { (void)needed; }
    // How many 10 ms ticks the client takes back to back on one wake-up of the clock (1 or
    // 2): when every packet it sends spans 20 ms, a packet leaves on every second tick
    // anyway, and waking once per packet halves the clock's wake-ups. A device may ignore it.
    virtual void setTicksPerWake(int ticks) { (void)ticks; }

    virtual int startRecording() = 0;
    virtual int stopRecording() = 0;
    virtual bool recording() const = 0;
    virtual int startPlayout() = 0;
    virtual int stopPlayout() = 0;
    virtual bool playing() const = 0;

    virtual int recordingDevices() const = 0;
    virtual int playoutDevices() const = 0;
    virtual int deviceName(bool recording, int index, std::string& name) const = 0;
    virtual int setRecordingDevice(int index) = 0;
    virtual int setPlayoutDevice(int index) = 0;

    // Volumes 0..255, applied by the device.
    virtual int setSpeakerVolume(unsigned volume) = 0;
    virtual unsigned speakerVolume() const = 0;
    virtual int setMicrophoneVolume(unsigned volume) = 0;
    virtual unsigned microphoneVolume() const = 0;
    virtual int setLoudspeaker(bool on) = 0;
    virtual bool loudspeaker() const = 0;
};

}  // namespace voice
