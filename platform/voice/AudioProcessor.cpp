/*
 * Wraps one webrtc AudioProcessing instance. Each setter updates a cached field and the library
 * under one mutex, and each getter reads only the cache. The constructor creates the library with
 * the experimental gain manager off and initialises input, output and reverse streams as mono at
 * one rate. It then pushes the cached defaults but enables only voice detection, on the capture
 * role. Each frame is copied into one reused library frame, processed and copied back. If creation
 * or initialisation fails, apm_ stays null: setters return -1, analyzeReverse does nothing, and
 * process leaves frames untouched and reports speech.
 */
#include "platform/voice/AudioProcessor.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

namespace voice {
namespace {

// Any value outside the switch falls back to speakerphone routing.
webrtc::EchoControlMobile::RoutingMode routingFor(AecmModes mode) {
    switch (mode) {
        case kAecmQuietEarpieceOrHeadset:
            return webrtc::EchoControlMobile::kQuietEarpieceOrHeadset;
        case kAecmEarpiece:
            return webrtc::EchoControlMobile::kEarpiece;
        case kAecmLoudEarpiece:
            return webrtc::EchoControlMobile::kLoudEarpiece;
        case kAecmSpeakerphone:
            return webrtc::EchoControlMobile::kSpeakerphone;
        case kAecmLoudSpeakerphone:
            return webrtc::EchoControlMobile::kLoudSpeakerphone;
    }
    return webrtc::EchoControlMobile::kSpeakerphone;
}

// High and conference both map to kHigh. Any other value, including unchanged, maps to moderate.
webrtc::NoiseSuppression::Level nsLevelFor(NsModes mode) {
    switch (mode) {
        case kNsLowSuppression:
            return webrtc::NoiseSuppression::kLow;
        case kNsHighSuppression:
        case kNsConference:
            return webrtc::NoiseSuppression::kHigh;
        case kNsVeryHighSuppression:
            return webrtc::NoiseSuppression::kVeryHigh;
        default:
            return webrtc::NoiseSuppression::kModerate;
    }
}

// kAgcDefault and any unlisted mode map to adaptive digital.
webrtc::GainControl::Mode agcModeFor(AgcModes mode) {
    switch (mode) {
        case kAgcAdaptiveAnalog:
            return webrtc::GainControl::kAdaptiveAnalog;
        case kAgcFixedDigital:
            return webrtc::GainControl::kFixedDigital;
        default:
            return webrtc::GainControl::kAdaptiveDigital;
    }
}

// Each step from conventional to aggressive-high lowers the likelihood by one level. Any other
// value gets moderate.
webrtc::VoiceDetection::Likelihood likelihoodFor(VadModes mode) {
    switch (mode) {
        case kVadConventional:
            return webrtc::VoiceDetection::kHighLikelihood;
        case kVadAggressiveLow:
            return webrtc::VoiceDetection::kModerateLikelihood;
        case kVadAggressiveMid:
            return webrtc::VoiceDetection::kLowLikelihood;
        case kVadAggressiveHigh:
            return webrtc::VoiceDetection::kVeryLowLikelihood;
    }
    return webrtc::VoiceDetection::kModerateLikelihood;
}

std::unique_ptr<webrtc::AudioProcessing> createProcessing(int sampleRate) {
    webrtc::Config config;
    // Turns off the library's experimental gain manager.
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    std::unique_ptr<webrtc::AudioProcessing> apm(webrtc::AudioProcessing::Create(config));
    // All three streams share the one rate and are mono. A failed Initialize discards the
    // instance, and the caller receives null.
    if (apm && apm->Initialize(sampleRate, sampleRate, sampleRate,
                               webrtc::AudioProcessing::kMono, webrtc::AudioProcessing::kMono,
                               webrtc::AudioProcessing::kMono) != 0) {
        apm.reset();
    }
    return apm;
}

}  // namespace

AudioProcessor::AudioProcessor(int sampleRate, Role role)
    : sampleRate_(sampleRate),
      role_(role),
      apm_(createProcessing(sampleRate)),
      frame_(std::make_unique<webrtc::AudioFrame>()) {
    // Without a library the cached defaults are still kept, so the getters answer as usual.
    if (!apm_) {
        return;
    }
    // Voice detection is enabled only for the capture role. Echo, gain and noise control are
    // configured here but stay off until their set...Status calls.
    apm_->voice_detection()->Enable(role == Role::Capture);
    apm_->voice_detection()->set_likelihood(webrtc::VoiceDetection::kModerateLikelihood);
    apm_->echo_control_mobile()->set_routing_mode(routingFor(aecmMode_));
    apm_->echo_control_mobile()->enable_comfort_noise(aecmComfortNoise_);
    apm_->gain_control()->set_mode(agcModeFor(agcMode_));
    // Called without the lock, since no other thread can see the object yet.
    applyAgcConfigLocked();
    apm_->noise_suppression()->set_level(nsLevelFor(nsMode_));
}

AudioProcessor::~AudioProcessor() = default;

int AudioProcessor::setSampleRate(int sampleRate) {
    std::lock_guard lock(mutex_);
    // An unchanged rate returns 0 without reinitialising, which keeps the library's adapted state.
    if (sampleRate == sampleRate_.load()) {
        return 0;
    }
    if (!apm_ ||
        apm_->Initialize(sampleRate, sampleRate, sampleRate, webrtc::AudioProcessing::kMono,
                         webrtc::AudioProcessing::kMono, webrtc::AudioProcessing::kMono) != 0) {
        // On failure the previous rate stays in sampleRate_.
        return -1;
    }
    sampleRate_ = sampleRate;
    return 0;
}

int AudioProcessor::setEcStatus(bool enable, EcModes mode) {
    std::lock_guard lock(mutex_);
    if (!apm_) {
        return -1;
    }
    // Aec and conference select the full canceller, and Aecm and default select the mobile one.
    // Any other mode keeps the previous choice, so only `enable` changes.
    if (mode == kEcAec || mode == kEcConference) {
        ecMode_ = kEcAec;
    } else if (mode == kEcAecm || mode == kEcDefault) {
        ecMode_ = kEcAecm;
    }
    ecEnabled_ = enable;
    // The two echo controls exclude each other: enabling one switches the other off.
    if (ecMode_ == kEcAecm) {
        apm_->echo_cancellation()->Enable(false);
        return apm_->echo_control_mobile()->Enable(enable) == 0 ? 0 : -1;
    }
    apm_->echo_control_mobile()->Enable(false);
    // The full canceller always gets high suppression when selected.
    apm_->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kHighSuppression);
    return apm_->echo_cancellation()->Enable(enable) == 0 ? 0 : -1;
}

void AudioProcessor::ecStatus(bool& enabled, EcModes& mode) const {
    std::lock_guard lock(mutex_);
    enabled = ecEnabled_;
    mode = ecMode_;
}

int AudioProcessor::setAecmMode(AecmModes mode, bool comfortNoise) {
    std::lock_guard lock(mutex_);
    // The range check relies on the routing modes being declared in order from quiet earpiece to
    // loud speakerphone. An invalid mode changes nothing.
    if (!apm_ || mode < kAecmQuietEarpieceOrHeadset || mode > kAecmLoudSpeakerphone) {
        return -1;
    }
    aecmMode_ = mode;
    aecmComfortNoise_ = comfortNoise;
    int r = apm_->echo_control_mobile()->set_routing_mode(routingFor(mode));
    // OR-ing the two results makes any nonzero error turn the result into -1.
    r |= apm_->echo_control_mobile()->enable_comfort_noise(comfortNoise);
    return r == 0 ? 0 : -1;
}

void AudioProcessor::aecmMode(AecmModes& mode, bool& comfortNoise) const {
    std::lock_guard lock(mutex_);
    mode = aecmMode_;
    comfortNoise = aecmComfortNoise_;
}

int AudioProcessor::setAgcStatus(bool enable, AgcModes mode) {
    std::lock_guard lock(mutex_);
    if (!apm_) {
        return -1;
    }
    if (mode != kAgcUnchanged) {
        // kAgcUnchanged keeps the current mode, and kAgcDefault becomes adaptive digital.
        agcMode_ = mode == kAgcDefault ? kAgcAdaptiveDigital : mode;
        if (apm_->gain_control()->set_mode(agcModeFor(agcMode_)) != 0) {
            return -1;
        }
        if (agcMode_ == kAgcAdaptiveAnalog) {
            // Analog mode works on levels 0..255, the range that analogLevel_ starts in at 128.
            apm_->gain_control()->set_analog_level_limits(0, 255);
        }
    }
    agcEnabled_ = enable;
    return apm_->gain_control()->Enable(enable) == 0 ? 0 : -1;
}

void AudioProcessor::agcStatus(bool& enabled, AgcModes& mode) const {
    std::lock_guard lock(mutex_);
    enabled = agcEnabled_;
    mode = agcMode_;
}

int AudioProcessor::setAgcConfig(const AgcConfig& config) {
    std::lock_guard lock(mutex_);
    // A target above 31 or a compression gain above 90 is rejected, and the old config stays.
    if (!apm_ || config.targetLeveldBOv > 31 || config.digitalCompressionGaindB > 90) {
        return -1;
    }
    agcConfig_ = config;
    applyAgcConfigLocked();
    return 0;
}

AgcConfig AudioProcessor::agcConfig() const {
    std::lock_guard lock(mutex_);
    return agcConfig_;
}

// The caller holds mutex_, apart from the constructor, and apm_ is non-null.
void AudioProcessor::applyAgcConfigLocked() {
    apm_->gain_control()->set_target_level_dbfs(agcConfig_.targetLeveldBOv);
    apm_->gain_control()->set_compression_gain_db(agcConfig_.digitalCompressionGaindB);
    apm_->gain_control()->enable_limiter(agcConfig_.limiterEnable);
}

int AudioProcessor::setNsStatus(bool enable, NsModes mode) {
    std::lock_guard lock(mutex_);
    if (!apm_) {
        return -1;
    }
    if (mode != kNsUnchanged) {
        nsMode_ = mode;
        if (apm_->noise_suppression()->set_level(nsLevelFor(mode)) != 0) {
            return -1;
        }
    }
    nsEnabled_ = enable;
    return apm_->noise_suppression()->Enable(enable) == 0 ? 0 : -1;
}

void AudioProcessor::nsStatus(bool& enabled, NsModes& mode) const {
    std::lock_guard lock(mutex_);
    enabled = nsEnabled_;
    mode = nsMode_;
}

int AudioProcessor::setVadMode(VadModes mode) {
    std::lock_guard lock(mutex_);
    if (!apm_) {
        return -1;
    }
    // The VAD mode is not cached, so no getter reports it.
    return apm_->voice_detection()->set_likelihood(likelihoodFor(mode)) == 0 ? 0 : -1;
}

void AudioProcessor::analyzeReverse(const int16_t* frame) {
    std::lock_guard lock(mutex_);
    // The speaker's signal is fed only while echo control is on. It is one frame at the current
    // rate: 160 samples at 16 kHz, 80 at 8 kHz.
    if (!apm_ || !ecEnabled_) {
        return;
    }
    frame_->UpdateFrame(0, 0, frame, frameSamples(), sampleRate_.load(),
                        webrtc::AudioFrame::kNormalSpeech, webrtc::AudioFrame::kVadUnknown, 1);
    apm_->ProcessReverseStream(frame_.get());
}

bool AudioProcessor::process(int16_t* frame, int delayMs) {
    std::lock_guard lock(mutex_);
    if (!apm_) {
        return true;
    }
    webrtc::AudioFrame& f = *frame_;
    const size_t samples = frameSamples();
    f.UpdateFrame(0, 0, frame, samples, sampleRate_.load(), webrtc::AudioFrame::kNormalSpeech,
                  webrtc::AudioFrame::kVadUnknown, 1);
    if (ecEnabled_) {
        // The library needs the delay on every frame while echo control runs.
        apm_->set_stream_delay_ms(delayMs);
    }
    if (agcEnabled_ && agcMode_ == kAgcAdaptiveAnalog) {
        // The analog level the library proposed last frame is handed back this frame. It is not
        // applied to any device.
        apm_->gain_control()->set_stream_analog_level(analogLevel_);
    }
    // If processing fails, the caller's frame is left as it was and is treated as speech.
    if (apm_->ProcessStream(&f) != 0) {
        return true;
    }
    if (agcEnabled_ && agcMode_ == kAgcAdaptiveAnalog) {
        analogLevel_ = apm_->gain_control()->stream_analog_level();
    }
    std::copy(f.data_, f.data_ + samples, frame);
    // A playout processor reports true, and a capture processor reports the library's voice
    // decision for this frame.
    return role_ == Role::Playout || apm_->voice_detection()->stream_has_voice();
}

}  // namespace voice
