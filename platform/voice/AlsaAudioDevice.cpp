/*
 * Drives the sound card through ALSA. It opens non-blocking 16-bit mono streams at the client's
 * sample rate and names device 0 "default" and the later devices "plughw:" numbers. The protected
 * overrides open, read, write and close the two streams. One mutex guards the stream handles and
 * the chosen indices, so a device change and an audio frame never interleave. A read starts from
 * silence, so a missing stream, an error or a short read yields zeros rather than stale samples.
 */
#include "platform/voice/AlsaAudioDevice.h"

#include <alsa/asoundlib.h>

#include <algorithm>

namespace voice {
namespace {

// One frame of interleaved mono holds as many frames as samples: 160 samples, which is 10 ms at 16
// kHz.
constexpr size_t kAlsaAudioDeviceFrame = AudioDeviceClient::kFrameSamples;

// Opens one direction non-blocking with S16_LE, interleaved access, one channel, resampling
// allowed and a 60000 µs (60 ms) latency. If setting the parameters fails, the handle is closed
// again, so the caller gets either a ready stream or null.
snd_pcm_t* openPcm(const std::string& name, snd_pcm_stream_t stream) {
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name.c_str(), stream, SND_PCM_NONBLOCK) < 0) {
        return nullptr;
    }
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                           AudioDeviceClient::kSampleRate, 1, 60000) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

}  // namespace

bool AlsaAudioDevice::available() { return cardCount() > 0; }

// snd_card_next() moves from -1 to the first card and then to each next one, and sets -1 after the
// last. For example, two cards give 0, 1, then -1, so the count is 2.
int AlsaAudioDevice::cardCount() {
    int count = 0;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        ++count;
    }
    return count;
}

std::string AlsaAudioDevice::pcmName(int index) {
    // Index 0 gives "default", 1 gives "plughw:0" and 2 gives "plughw:1".
    return index == 0 ? "default" : "plughw:" + std::to_string(index - 1);
}

AlsaAudioDevice::AlsaAudioDevice(DeviceFailures failures)
    : ClockedAudioDevice(Pacing::Paced, failures) {}

AlsaAudioDevice::~AlsaAudioDevice() {
    // The clock stops before the streams close.
    stopClock();
    closeDevice();
}

// Index 0 is the default device, 1.. the cards in order.
int AlsaAudioDevice::recordingDevices() const { return cardCount() + 1; }
int AlsaAudioDevice::playoutDevices() const { return cardCount() + 1; }

int AlsaAudioDevice::deviceName(bool, int index, std::string& name) const {
    // Valid indices run from 0 to cardCount() inclusive, and the cards are enumerated anew on each
    // call. The recording flag is ignored, since both directions list the same names.
    if (index < 0 || index > cardCount()) {
        return -1;
    }
    name = pcmName(index);
    return 0;
}

int AlsaAudioDevice::setRecordingDevice(int index) {
    if (index < 0 || index > cardCount()) {
        return -1;
    }
    std::lock_guard lock(mutex_);
    // The index is only stored. An already open stream keeps its device until it is closed and
    // opened again.
    recordingIndex_ = index;
    return 0;
}

int AlsaAudioDevice::setPlayoutDevice(int index) {
    if (index < 0 || index > cardCount()) {
        return -1;
    }
    std::lock_guard lock(mutex_);
    playoutIndex_ = index;
    return 0;
}

int AlsaAudioDevice::openMicrophone() {
    std::lock_guard lock(mutex_);
    // Calling this while a stream is open keeps that stream and returns 0. Only a capture stream
    // is started here.
    if (capture_ == nullptr) {
        capture_ = openPcm(pcmName(recordingIndex_), SND_PCM_STREAM_CAPTURE);
        if (capture_ != nullptr) {
            snd_pcm_start(capture_);
        }
    }
    return capture_ != nullptr ? 0 : -1;
}

int AlsaAudioDevice::openSpeaker() {
    std::lock_guard lock(mutex_);
    if (playback_ == nullptr) {
        playback_ = openPcm(pcmName(playoutIndex_), SND_PCM_STREAM_PLAYBACK);
    }
    return playback_ != nullptr ? 0 : -1;
}

void AlsaAudioDevice::closeDevice() {
    std::lock_guard lock(mutex_);
    if (capture_ != nullptr) {
        snd_pcm_close(capture_);
        capture_ = nullptr;
    }
    if (playback_ != nullptr) {
        snd_pcm_close(playback_);
        playback_ = nullptr;
    }
}

void AlsaAudioDevice::readMicrophone(int16_t* frame) {
    std::lock_guard lock(mutex_);
    // The frame is zeroed before reading, so that silence is left wherever no samples arrive.
    std::fill(frame, frame + kAlsaAudioDeviceFrame, 0);
    if (capture_ == nullptr) {
        return;
    }
    snd_pcm_sframes_t n = snd_pcm_readi(capture_, frame, kAlsaAudioDeviceFrame);
    if (n < 0) {
        // On an error such as an overrun, the stream is recovered quietly and this frame stays
        // silent.
        snd_pcm_recover(capture_, static_cast<int>(n), 1);
    }
}

void AlsaAudioDevice::writeSpeaker(const int16_t* frame) {
    std::lock_guard lock(mutex_);
    if (playback_ == nullptr) {
        return;
    }
    // The write does not block. Samples the buffer cannot take now are dropped, and an underrun or
    // similar error is recovered quietly.
    snd_pcm_sframes_t n = snd_pcm_writei(playback_, frame, kAlsaAudioDeviceFrame);
    if (n < 0) {
        snd_pcm_recover(playback_, static_cast<int>(n), 1);
    }
}

}  // namespace voice
