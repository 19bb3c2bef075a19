#include "platform/voice/EngineCore.h"

#include "platform/voice/AudioDeviceFactory.h"
#include "platform/voice/Trace.h"
#include "platform/voice/VoiceErrors.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>

namespace voice {
namespace {

void engineCoreTerse(int channel, const char* text) {
    Trace::add(kTraceError, kTraceVoice, channel, "%s", text);
    Trace::add(kTraceTerseInfo, kTraceVoice, channel, "%s", text);
}

int64_t millisecondsOf(platform::Clock::TimePoint t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace

EngineCore::EngineCore() = default;

EngineCore::~EngineCore() { terminate(); }

int EngineCore::init(AudioDevice* external) {
    std::lock_guard lifecycle(lifecycleMutex_);
    std::lock_guard lock(apiMutex_);
    if (initialised_.load()) {
        return initResult_;
    }
    AudioDevice* device = external;
    if (device == nullptr) {
        ownedDevice_ = AudioDeviceFactory::create();
        device = ownedDevice_.get();
    }
    if (device == nullptr || device->init() != 0) {
        Trace::add(kTraceCritical, kTraceVoice, -1, "Init() failed to initialize the audio device");
        ownedDevice_.reset();
        setLastError(kVoeAudioDeviceError);
        return -1;
    }
    device_ = device;
    int result = 0;
    speakerReady_ = device_->initSpeaker() == 0;
    if (!speakerReady_) {
        Trace::add(kTraceWarning, kTraceVoice, -1, "Init() failed to initialize the speaker");
        result = 4;
    }
    microphoneReady_ = device_->initMicrophone() == 0;
    if (!microphoneReady_) {
        Trace::add(kTraceWarning, kTraceVoice, -1, "Init() failed to initialize the microphone");
        result = 2;  // the microphone matters more: it wins when both failed
    }
    clock_ = platform::Clock::shared();
    if (auto* manual = dynamic_cast<platform::ManualClock*>(clock_.get())) {
        clockListener_ = manual->addListener([this] { kickProcess(); });
    }
    {
        std::lock_guard processLock(processMutex_);
        processRunning_ = true;
    }
    processThread_ = std::thread([this] { processLoop(); });
    {
        std::lock_guard channelsLock(channelsMutex_);  // apiMutex_ is held already
        device_->setClockNeeded(!channels_.empty());
    }
    ticksPerWake_ = 1;  // a device starts at one tick per wake-up
    device_->startClock(this);
    initResult_ = result;
    initialised_ = true;
    return result;
}

int EngineCore::terminate() {
    // Threads are stopped without apiMutex_: an observer running on them may still call in.
    std::lock_guard lifecycle(lifecycleMutex_);
    if (!initialised_.load()) {
        return 0;
    }
    initialised_ = false;
    {
        std::lock_guard processLock(processMutex_);
        processRunning_ = false;
    }
    processWake_.notify_all();
    if (processThread_.joinable()) {
        processThread_.join();
    }
    if (auto* manual = dynamic_cast<platform::ManualClock*>(clock_.get());
        manual != nullptr && clockListener_ != 0) {
        manual->removeListener(clockListener_);
    }
    clockListener_ = 0;
    device_->stopClock();  // no tick runs after this
    std::map<int, std::shared_ptr<Channel>> channels;
    {
        std::lock_guard channelsLock(channelsMutex_);
        channels.swap(channels_);
    }
    for (auto& [id, channel] : channels) {
        channel->shutdown();
    }
    channels.clear();
    std::lock_guard lock(apiMutex_);
    device_->stopRecording();
    device_->stopPlayout();
    device_->terminate();
    device_ = nullptr;
    ownedDevice_.reset();
    microphoneReady_ = false;
    speakerReady_ = false;
    initResult_ = -1;
    return 0;
}

int EngineCore::createChannel() {
    int id = 0;
    {
        std::lock_guard lock(channelsMutex_);
        if (static_cast<int>(channels_.size()) >= kMaxChannels) {
            setLastError(kVoeMaxActiveChannelsReached);
            return -1;
        }
        while (channels_.count(id) != 0) {
            ++id;
        }
        try {
            channels_.emplace(id, std::make_shared<Channel>(id, clock_));
        } catch (const std::bad_alloc&) {
            engineCoreTerse(id, "voice create channel fail:failed to allocate memory for channel");
            setLastError(kVoeChannelNotCreated);
            return -1;
        }
    }
    kickProcess();
    updateClockNeed();
    return id;
}

void EngineCore::updateClockNeed() {
    // The channels are counted under the device lock, so two threads making and deleting
    // channels at once cannot leave the last word to a stale count.
    std::lock_guard lock(apiMutex_);
    if (device_ == nullptr) return;
    bool any;
    {
        std::lock_guard channelsLock(channelsMutex_);
        any = !channels_.empty();
    }
    device_->setClockNeeded(any);
}

void EngineCore::kickProcess() {
    {
        std::lock_guard processLock(processMutex_);
        processKicked_ = true;
    }
    processWake_.notify_all();
}

int EngineCore::deleteChannel(int id) {
    std::shared_ptr<Channel> removed;
    {
        std::lock_guard lock(channelsMutex_);
        auto it = channels_.find(id);
        if (it == channels_.end()) {
            return -1;
        }
        removed = std::move(it->second);
        channels_.erase(it);
    }
    removed->shutdown();
    waitForProcessPass();
    removed.reset();
    stopDeviceIfIdle();
    updateClockNeed();
    return 0;
}

std::shared_ptr<Channel> EngineCore::channel(int id) {
    std::lock_guard lock(channelsMutex_);
    auto it = channels_.find(id);
    return it == channels_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Channel>> EngineCore::snapshot() {
    std::lock_guard lock(channelsMutex_);
    std::vector<std::shared_ptr<Channel>> out;
    out.reserve(channels_.size());
    for (auto& [id, channel] : channels_) {
        out.push_back(channel);
    }
    return out;
}

EngineCore::DeviceAccess EngineCore::device() { return DeviceAccess(apiMutex_, device_); }

int EngineCore::startPlayout(Channel& channel) {
    std::lock_guard lock(apiMutex_);
    if (device_ == nullptr || !speakerReady_.load()) {
        engineCoreTerse(channel.id(), "start play out fail:failed to initialize playout");
        return kVoeCannotStartPlayout;
    }
    if (!device_->playing() && device_->startPlayout() != 0) {
        engineCoreTerse(channel.id(), "start play out fail:failed to start playout");
        return kVoeCannotStartPlayout;
    }
    if (channel.startPlayout() != kVoeOk) {
        engineCoreTerse(channel.id(), "start play out fail:failed to add participant to mixer");
        return kVoeCannotStartPlayout;
    }
    return kVoeOk;
}

int EngineCore::stopPlayout(Channel& channel) {
    channel.stopPlayout();
    stopDeviceIfIdle();
    return kVoeOk;
}

int EngineCore::startSend(Channel& channel) {
    std::lock_guard lock(apiMutex_);
    if (device_ == nullptr || !microphoneReady_.load() ||
        (!device_->recording() && device_->startRecording() != 0)) {
        engineCoreTerse(channel.id(), "voice start send preparation fail:failed to start recording");
        return kVoeCannotStartRecording;
    }
    return channel.startSend();
}

int EngineCore::stopSend(Channel& channel) {
    channel.stopSend();
    stopDeviceIfIdle();
    return kVoeOk;
}

void EngineCore::stopDeviceIfIdle() {
    bool anyPlaying = false;
    bool anySending = false;
    for (auto& c : snapshot()) {
        anyPlaying = anyPlaying || c->playing();
        anySending = anySending || c->sending();
    }
    std::lock_guard lock(apiMutex_);
    if (device_ == nullptr) {
        return;
    }
    if (!anyPlaying && device_->playing()) {
        device_->stopPlayout();
    }
    if (!anySending && device_->recording()) {
        device_->stopRecording();
    }
}

int EngineCore::setInputMuteAll(bool mute) {
    muteAll_ = mute;
    return 0;
}

void EngineCore::registerObserver(VoiceEngineObserver* observer) {
    std::lock_guard lock(observerMutex_);
    observer_ = observer;
}

void EngineCore::registerTelephoneEventObserver(TelephoneEventObserver* observer) {
    std::lock_guard lock(observerMutex_);
    telephoneObserver_ = observer;
}

void EngineCore::dispatch(Channel& channel) {
    // Taken under the observer lock, so codes from the tick and the process thread reach the
    // observer in the order the channel found them.
    std::lock_guard lock(observerMutex_);
    ChannelEvents events = channel.takeEvents();
    if (events.observerCodes.empty() && events.telephoneEvents.empty()) {
        return;
    }
    if (observer_ != nullptr) {
        for (int code : events.observerCodes) {
            observer_->CallbackOnError(channel.id(), code);
        }
    }
    if (telephoneObserver_ != nullptr) {
        for (int event : events.telephoneEvents) {
            telephoneObserver_->OnReceivedTelephoneEvent(channel.id(), event);
        }
    }
}

EngineCore::TickPlan EngineCore::planFor(const std::vector<std::shared_ptr<Channel>>& channels) {
    // Narrowband codecs send nothing above 4 kHz: processing the capture at 16 kHz for them
    // would cost twice the work for a band that is thrown away before encoding. A stream
    // received at 8 kHz has nothing above 4 kHz either: it is mixed there, so the echo
    // control's reference needs no second conversion. Packets of 20 ms (or multiples) leave on
    // every second tick: one wake-up of the clock per packet.
    bool anySending = false;
    bool narrow = true;
    bool narrowPlayout = true;
    bool whole20Ms = true;
    for (auto& c : channels) {
        narrowPlayout = narrowPlayout && c->receiveRate() <= kNarrowbandRate;
        const Channel::SendFormat format = c->sendFormat();
        if (format.sampleRate == 0) {
            continue;
        }
        anySending = true;
        narrow = narrow && format.sampleRate <= kNarrowbandRate;
        whole20Ms = whole20Ms && format.packetMs > 0 && format.packetMs % 20 == 0;
    }
    if (!anySending) {
        return {AudioProcessor::kSampleRate, false, 1};
    }
    return {narrow ? kNarrowbandRate : AudioProcessor::kSampleRate, narrow && narrowPlayout,
            whole20Ms ? 2 : 1};
}

void EngineCore::convertFrame(Resampler& resampler, const int16_t* frame, size_t samples,
                              int16_t* out, size_t outSamples) {
    convertScratch_.clear();
    resampler.process(frame, samples, convertScratch_);
    const size_t have = std::min(convertScratch_.size(), outSamples);
    std::fill(out, out + (outSamples - have), 0);
    std::copy(convertScratch_.begin(), convertScratch_.begin() + static_cast<std::ptrdiff_t>(have),
              out + (outSamples - have));
}

void EngineCore::mixPlayout(const std::vector<std::shared_ptr<Channel>>& channels, int mixRate,
                            int captureRate, bool readNetwork, int16_t* speaker) {
    if (mixRate != mixRate_) {
        mixRate_ = mixRate;
        speakerUp_ = Resampler(kNarrowbandRate, AudioProcessor::kSampleRate);
    }
    const size_t samples = static_cast<size_t>(mixRate / 100);
    int32_t sum[kFrameSamples] = {};
    int16_t frame[kFrameSamples];
    for (auto& c : channels) {
        if (c->receiveTick(frame, mixRate, readNetwork)) {
            for (size_t i = 0; i < samples; ++i) {
                sum[i] += frame[i];
            }
        }
    }
    if (speaker == nullptr) {
        return;
    }
    int16_t mix[kFrameSamples];
    for (size_t i = 0; i < samples; ++i) {
        mix[i] = static_cast<int16_t>(std::clamp(sum[i], -32768, 32767));
    }
    if (mixRate == kNarrowbandRate) {
        capture_.analyzeReverse(mix);  // the capture runs at 8 kHz too
        convertFrame(speakerUp_, mix, samples, speaker, kFrameSamples);
        return;
    }
    std::copy(mix, mix + kFrameSamples, speaker);
    if (captureRate == kNarrowbandRate) {
        int16_t reverse[kFrameSamples / 2];
        convertFrame(reverseDown_, speaker, kFrameSamples, reverse, kFrameSamples / 2);
        capture_.analyzeReverse(reverse);
    } else {
        capture_.analyzeReverse(speaker);
    }
}

void EngineCore::onAudioTick(const int16_t* microphone, int16_t* speaker, int delayMs,
                             bool followsTick) {
    std::vector<std::shared_ptr<Channel>> channels = snapshot();
    const TickPlan plan = planFor(channels);
    if (plan.ticksPerWake != ticksPerWake_) {
        ticksPerWake_ = plan.ticksPerWake;
        device_->setTicksPerWake(plan.ticksPerWake);  // the clock runs: the device is there
    }
    const int rate =
        capture_.setSampleRate(plan.captureRate) == 0 ? plan.captureRate : capture_.sampleRate();
    const bool narrow = rate == kNarrowbandRate;
    // A tick right after another of the same wake-up finds the sockets as the last one left
    // them: they are read once per wake-up.
    mixPlayout(channels, narrow && plan.narrowPlayout ? kNarrowbandRate : AudioProcessor::kSampleRate,
               rate, !followsTick, speaker);
    bool voice = false;
    int16_t captured[kFrameSamples];
    const size_t samples = static_cast<size_t>(rate / 100);
    if (microphone != nullptr) {
        if (narrow) {
            convertFrame(captureDown_, microphone, kFrameSamples, captured, kFrameSamples / 2);
        } else {
            std::copy(microphone, microphone + kFrameSamples, captured);
        }
        voice = capture_.process(captured, delayMs);
        if (muteAll_.load()) {
            std::fill(captured, captured + samples, 0);
            voice = false;
        }
    }
    for (auto& c : channels) {
        c->sendTick(microphone != nullptr ? captured : nullptr, rate, voice);
    }
    for (auto& c : channels) {
        dispatch(*c);
    }
}

void EngineCore::processLoop() {
    std::unique_lock lock(processMutex_);
    std::optional<int64_t> dueMs;  // the earliest time-out the last pass found watched
    while (processRunning_) {
        const auto due = [this] { return !processRunning_ || processKicked_; };
        if (dueMs && !clock_->isManual()) {
            const int64_t left = *dueMs - millisecondsOf(clock_->now());
            processWake_.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(left, 0)),
                                  due);
        } else {
            // Nothing to time, or a manual clock (its listener kicks the thread when a test
            // moves it): a new channel, a receive start or a time-out setting kicks it.
            processWake_.wait(lock, due);
        }
        processKicked_ = false;
        if (!processRunning_) {
            break;
        }
        processPassRunning_ = true;
        lock.unlock();
        dueMs.reset();
        {
            int64_t now = millisecondsOf(clock_->now());
            const auto channels = snapshot();
            for (auto& c : channels) {
                c->checkTimeout(now);
                dispatch(*c);
                if (const auto channelDue = c->timeoutDueMs();
                    channelDue && (!dueMs || *channelDue < *dueMs)) {
                    dueMs = channelDue;
                }
            }
        }  // the pass lets go of its channels before it says it is done
        lock.lock();
        processPassRunning_ = false;
        processPassDone_.notify_all();
    }
}

void EngineCore::waitForProcessPass() {
    // A pass running now may hold a deleted channel: the channel (and its socket) must be gone
    // when deleteChannel returns. A pass that deletes a channel itself has nothing to wait for.
    if (std::this_thread::get_id() == processThread_.get_id()) return;
    std::unique_lock lock(processMutex_);
    processPassDone_.wait(lock, [this] { return !processPassRunning_; });
}

}  // namespace voice
