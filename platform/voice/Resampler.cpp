/*
 * Holds one speexdsp mono resampler, rebuilt by configure only when the rates change; process
 * pushes samples through it and appends the result. With no state, as for equal, non-positive or
 * failed rates, samples are copied unchanged.
 */
#include "platform/voice/Resampler.h"

#include <speex/speex_resampler.h>

namespace voice {
namespace {
// The quality level passed to speex_resampler_init.
constexpr int kQuality = 4;
}

void Resampler::StateDeleter::operator()(SpeexResamplerState_* p) const {
    speex_resampler_destroy(p);
}

Resampler::Resampler(int inRate, int outRate) { configure(inRate, outRate); }

Resampler::~Resampler() = default;
Resampler::Resampler(Resampler&&) noexcept = default;
Resampler& Resampler::operator=(Resampler&&) noexcept = default;

void Resampler::configure(int inRate, int outRate) {
    // Unchanged rates keep the existing state, so a stream continues without a restart.
    if (inRate == inRate_ && outRate == outRate_) {
        return;
    }
    inRate_ = inRate;
    outRate_ = outRate;
    state_.reset();
    if (inRate > 0 && outRate > 0 && inRate != outRate) {
        int error = 0;
        state_.reset(speex_resampler_init(1, static_cast<spx_uint32_t>(inRate),
                                          static_cast<spx_uint32_t>(outRate), kQuality, &error));
        if (error != RESAMPLER_ERR_SUCCESS) {
            state_.reset();
        }
    }
}

void Resampler::process(const int16_t* in, size_t samples, std::vector<int16_t>& out) {
    if (!state_ || inRate_ == outRate_) {
        out.insert(out.end(), in, in + samples);
        return;
    }
    // Room for the converted count plus slack: 160 samples from 48000 to 16000 Hz reserve 53 + 16
    // = 69.
    size_t capacity = samples * static_cast<size_t>(outRate_) / static_cast<size_t>(inRate_) + 16;
    size_t start = out.size();
    out.resize(start + capacity);
    spx_uint32_t inLen = static_cast<spx_uint32_t>(samples);
    spx_uint32_t outLen = static_cast<spx_uint32_t>(capacity);
    speex_resampler_process_int(state_.get(), 0, in, &inLen, out.data() + start, &outLen);
    // Trims the output to what speexdsp actually produced.
    out.resize(start + outLen);
}

}  // namespace voice
