#pragma once
// Mono sample-rate conversion over speexdsp, with state kept across calls (so 10 ms blocks
// join without clicks). Equal rates pass straight through.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct SpeexResamplerState_;

namespace voice {

class Resampler {
public:
    Resampler() = default;
    Resampler(int inRate, int outRate);
    ~Resampler();
    Resampler(Resampler&&) noexcept;
    Resampler& operator=(Resampler&&) noexcept;

    // Reconfigures when the rates differ from the current ones (state starts afresh).
    void configure(int inRate, int outRate);
    int inRate() const { return inRate_; }
    int outRate() const { return outRate_; }

    // Appends the converted samples of `in` to `out`.
    void process(const int16_t* in, size_t samples, std::vector<int16_t>& out);

private:
    struct StateDeleter {
        void operator()(SpeexResamplerState_* p) const;
    };
    std::unique_ptr<SpeexResamplerState_, StateDeleter> state_;
    int inRate_ = 0;
    int outRate_ = 0;
};

}  // namespace voice
