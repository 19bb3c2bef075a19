/*
 * Simulates a sound card with memory and files. openMicrophone loads a WAV or the given samples,
 * mixes them to mono and resamples them once into source_. readMicrophone plays source_ one frame
 * at a time and mixes in the echo line. writeSpeaker keeps each played frame, writes it to the WAV
 * and feeds it into that echo line. One mutex guards all state, so the accessors may run on
 * another thread, and echo is heard only after openMicrophone has sized the line.
 */
#include "platform/voice/FileAudioDevice.h"

#include "platform/voice/Resampler.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace voice {
namespace {

constexpr size_t kFileAudioDeviceFrame = AudioDeviceClient::kFrameSamples;

// Reads the whole file as 16-bit samples and averages the channels into mono, so a stereo frame of
// 100 and -50 gives 25; it returns false only when the file cannot be opened.
bool readWav(const std::string& path, std::vector<int16_t>& samples, int& rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        return false;
    }
    std::vector<int16_t> interleaved(static_cast<size_t>(info.frames) *
                                     static_cast<size_t>(info.channels));
    // Fewer frames than info.frames may come back, and only those read are mixed.
    sf_count_t frames = sf_readf_short(file, interleaved.data(), info.frames);
    sf_close(file);
    samples.clear();
    samples.reserve(static_cast<size_t>(frames));
    for (sf_count_t f = 0; f < frames; ++f) {
        int sum = 0;
        for (int c = 0; c < info.channels; ++c) {
            sum += interleaved[static_cast<size_t>(f) * static_cast<size_t>(info.channels) +
                               static_cast<size_t>(c)];
        }
        samples.push_back(static_cast<int16_t>(sum / info.channels));
    }
    rate = info.samplerate;
    return true;
}

}  // namespace

FileAudioDevice::FileAudioDevice(Options options)
    : ClockedAudioDevice(options.pacing, options.failures), options_(std::move(options)) {}

FileAudioDevice::~FileAudioDevice() {
    stopClock();
    closeDevice();
}

int FileAudioDevice::openMicrophone() {
    std::vector<int16_t> raw;
    int rate = options_.microphoneRate;
    if (!options_.microphoneWav.empty()) {
        if (!readWav(options_.microphoneWav, raw, rate)) {
            return -1;
        }
    } else {
        raw = options_.microphoneSamples;
    }
    if (rate <= 0) {
        return -1;
    }
    // Converting to the device rate up front leaves readMicrophone with nothing to do but copy.
    std::vector<int16_t> converted;
    Resampler resampler(rate, AudioDeviceClient::kSampleRate);
    resampler.process(raw.data(), raw.size(), converted);
    std::lock_guard lock(mutex_);
    source_ = std::move(converted);
    position_ = 0;
    // The echo comes at least one frame late: the microphone is read before the tick's playout.
    size_t delay = std::max(kFileAudioDeviceFrame, static_cast<size_t>(std::max(0, options_.echoDelayMs)) *
                                        AudioDeviceClient::kSampleRate / 1000);
    // The line holds delay plus one frame: 50 ms at 16000 Hz gives 800 samples and 800 + F slots,
    // and an echoDelayMs of 0 still yields one frame of delay.
    echoLine_.assign(delay + kFileAudioDeviceFrame, 0);
    echoWrite_ = 0;
    return 0;
}

int FileAudioDevice::openSpeaker() {
    std::lock_guard lock(mutex_);
    // Returns 0 without opening when no playout path is set or the file is already open, so a
    // second call does not reopen it.
    if (options_.playoutWav.empty() || playoutFile_ != nullptr) {
        return 0;
    }
    SF_INFO info{};
    // libsndfile needs rate, channels and format given up front when writing.
    info.samplerate = AudioDeviceClient::kSampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    playoutFile_ = sf_open(options_.playoutWav.c_str(), SFM_WRITE, &info);
    return playoutFile_ != nullptr ? 0 : -1;
}

void FileAudioDevice::closeDevice() {
    std::lock_guard lock(mutex_);
    if (playoutFile_ != nullptr) {
        sf_close(playoutFile_);
        playoutFile_ = nullptr;
    }
}

void FileAudioDevice::readMicrophone(int16_t* frame) {
    std::lock_guard lock(mutex_);
    for (size_t i = 0; i < kFileAudioDeviceFrame; ++i) {
        // Rewinds only once the source is used up, when looping and non-empty; otherwise reads
        // past the end yield zeros.
        if (position_ >= source_.size() && options_.loopMicrophone && !source_.empty()) {
            position_ = 0;
        }
        frame[i] = position_ < source_.size() ? source_[position_++] : 0;
    }
    if (options_.echoGain != 0.0 && !echoLine_.empty()) {
        // The echo line ends with the playout up to this tick; sample i hears the playout of
        // `delay` samples before it.
        size_t delay = echoLine_.size() - kFileAudioDeviceFrame;
        for (size_t i = 0; i < kFileAudioDeviceFrame; ++i) {
            // size minus delay is one frame, so sample i reads echoWrite_ + F + i; with a
            // one-frame delay that slot is where the previous tick's playout began.
            size_t index = (echoWrite_ + echoLine_.size() - delay + i) % echoLine_.size();
            double v = frame[i] + options_.echoGain * echoLine_[index];
            // Rounds and clamps the mix, so gain 0.5 with a sample of 30000 and an echo of 20000
            // gives 40000, stored as 32767.
            frame[i] = static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
        }
    }
    if (options_.keepRecording) {
        // The kept copy includes the simulated echo.
        recorded_.insert(recorded_.end(), frame, frame + kFileAudioDeviceFrame);
    }
}

void FileAudioDevice::writeSpeaker(const int16_t* frame) {
    std::lock_guard lock(mutex_);
    if (options_.keepPlayout) {
        played_.insert(played_.end(), frame, frame + kFileAudioDeviceFrame);
    }
    if (playoutFile_ != nullptr) {
        // Written frame by frame while open; closeDevice closes it.
        sf_write_short(playoutFile_, frame, static_cast<sf_count_t>(kFileAudioDeviceFrame));
    }
    // Stays empty until openMicrophone sizes it, so no echo history builds before then.
    if (!echoLine_.empty()) {
        for (size_t i = 0; i < kFileAudioDeviceFrame; ++i) {
            echoLine_[echoWrite_] = frame[i];
            // echoWrite_ always points at the oldest slot, the next to be overwritten.
            echoWrite_ = (echoWrite_ + 1) % echoLine_.size();
        }
    }
}

std::vector<int16_t> FileAudioDevice::playout() const {
    std::lock_guard lock(mutex_);
    return played_;
}

std::vector<int16_t> FileAudioDevice::recorded() const {
    std::lock_guard lock(mutex_);
    return recorded_;
}

bool FileAudioDevice::microphoneFinished() const {
    std::lock_guard lock(mutex_);
    // True at once for an empty source that does not loop.
    return !options_.loopMicrophone && position_ >= source_.size();
}

size_t FileAudioDevice::microphoneLength() const {
    std::lock_guard lock(mutex_);
    return source_.size();
}

}  // namespace voice
