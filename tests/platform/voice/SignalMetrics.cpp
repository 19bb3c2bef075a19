/*
 * Compares a signal that was played out with the one that was spoken, both as int16 sample
 * vectors. `align` first correlates per-frame RMS envelopes over whole-frame lags, then searches
 * the raw waveform near the best envelope lag, coarsely and then sample by sample. It finally
 * recomputes the envelope correlation at that exact lag. The helpers in the unnamed namespace
 * serve only `align`. `rms` and `rmsDb` give signal levels, and `fixturePath` with `loadFixture`
 * locate and read WAV fixtures through libsndfile.
 */
#include "tests/platform/voice/SignalMetrics.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace voice::test {
namespace {

// One RMS value per whole frame, and a trailing partial frame is dropped. For example, 1005
// samples with a frame of 160 give 6 values covering 960 samples, and the last 45 samples are
// ignored. Input shorter than one frame gives an empty envelope.
std::vector<double> envelopeOf(const std::vector<int16_t>& s, size_t frame) {
    std::vector<double> e;
    for (size_t i = 0; i + frame <= s.size(); i += frame) {
        e.push_back(rms(s, i, i + frame));
    }
    return e;
}

// Two passes: the means first, then the centred cross and square sums. Fewer than two points, or a
// constant series (zero variance), gives 0 rather than dividing by zero.
double pearson(const double* a, const double* b, size_t n) {
    if (n < 2) {
        return 0.0;
    }
    double ma = 0;
    double mb = 0;
    for (size_t i = 0; i < n; ++i) {
        ma += a[i];
        mb += b[i];
    }
    ma /= static_cast<double>(n);
    mb /= static_cast<double>(n);
    double sab = 0;
    double saa = 0;
    double sbb = 0;
    for (size_t i = 0; i < n; ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0.0;
}

// Pearson correlation of sent[i] with received[i + lag], every `step`-th sample.
double waveformCorrelation(const std::vector<int16_t>& sent, const std::vector<int16_t>& received,
                           long lag, size_t step = 1) {
    // A negative lag, or one at or past the end of `received`, leaves nothing to compare.
    if (lag < 0 || static_cast<size_t>(lag) >= received.size()) {
        return 0.0;
    }
    // The overlap of the two signals at this lag. For example, 1000 sent samples, 1200 received
    // and a lag of 300 give min(1000, 900) = 900.
    const size_t n = std::min(sent.size(), received.size() - static_cast<size_t>(lag));
    const int16_t* a = sent.data();
    const int16_t* b = received.data() + lag;
    double sa = 0, sb = 0, sab = 0, saa = 0, sbb = 0;
    size_t count = 0;
    // `count` is the number of points actually used: 900 overlapping samples at step 4 give 225.
    for (size_t i = 0; i < n; i += step, ++count) {
        const double x = a[i];
        const double y = b[i];
        sa += x;
        sb += y;
        sab += x * y;
        saa += x * x;
        sbb += y * y;
    }
    if (count < 2) {
        return 0.0;
    }
    const double c = static_cast<double>(count);
    // The centred sums come from one pass of raw sums: Σxy − ΣxΣy/c equals Σ(x−x̄)(y−ȳ), so no
    // separate pass for the means is needed.
    const double cov = sab - sa * sb / c;
    const double va = saa - sa * sa / c;
    const double vb = sbb - sb * sb / c;
    // A flat stretch in either signal has zero variance and scores 0.
    return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0.0;
}

// The lag within [from, to] where the waveforms match best: a coarse pass on every 4th sample
// and lag, then every lag and sample near the best coarse one.
long bestWaveformLag(const std::vector<int16_t>& sent, const std::vector<int16_t>& received,
                     long from, long to, double& correlation) {
    constexpr long kCoarse = 4;
    long coarseLag = from;
    // Starts below any possible correlation, so the first lag tried is always taken. Because the
    // comparison is strict, ties keep the earliest lag.
    double coarseBest = -2;
    for (long lag = from; lag <= to; lag += kCoarse) {
        double c = waveformCorrelation(sent, received, lag, kCoarse);
        if (c > coarseBest) {
            coarseBest = c;
            coarseLag = lag;
        }
    }
    long best = coarseLag;
    // Reset so that the value reported to the caller comes from the fine pass, not the coarse one.
    correlation = -2;
    // The fine window spans two coarse steps either side, clipped to [from, to]. For example, a
    // coarse best of 100 with from 0 and to 500 gives lags 92 to 108, each compared on every
    // sample.
    for (long lag = std::max(from, coarseLag - 2 * kCoarse);
         lag <= std::min(to, coarseLag + 2 * kCoarse); ++lag) {
        double c = waveformCorrelation(sent, received, lag);
        if (c > correlation) {
            correlation = c;
            best = lag;
        }
    }
    return best;
}

}  // namespace

double rms(const std::vector<int16_t>& s, size_t begin, size_t end) {
    // `end` is clipped to the vector, and an empty or inverted range gives 0.
    end = std::min(end, s.size());
    if (begin >= end) {
        return 0.0;
    }
    double sum = 0;
    for (size_t i = begin; i < end; ++i) {
        sum += static_cast<double>(s[i]) * s[i];
    }
    // For example, a constant 1000 over any range gives exactly 1000.
    return std::sqrt(sum / static_cast<double>(end - begin));
}

double rmsDb(const std::vector<int16_t>& s, size_t begin, size_t end) {
    // The 1e-3 floor keeps log10 finite on silence. All-zero samples give 20·log10(1e-3/32768) ≈
    // −150 dB. An RMS of 32768 is 0 dB, and 16384 is about −6 dB.
    return 20.0 * std::log10(std::max(rms(s, begin, end), 1e-3) / 32768.0);
}

Alignment align(const std::vector<int16_t>& sent, const std::vector<int16_t>& received, long maxLag,
                size_t frame) {
    Alignment best;
    std::vector<double> es = envelopeOf(sent, frame);
    std::vector<double> er = envelopeOf(received, frame);
    // Whole frames only: maxLag 4000 with frame 160 gives 25 frame lags, and any remainder of a
    // frame is not searched.
    long maxFrames = maxLag / static_cast<long>(frame);
    long bestFrame = 0;
    double bestEnvelope = -2;
    // Stops at maxFrames or at the end of the received envelope, whichever comes first.
    for (long l = 0; l <= maxFrames && static_cast<size_t>(l) < er.size(); ++l) {
        size_t n = std::min(es.size(), er.size() - static_cast<size_t>(l));
        double c = pearson(es.data(), er.data() + l, n);
        if (c > bestEnvelope) {
            bestEnvelope = c;
            bestFrame = l;
        }
    }
    // Back to samples. For example, best frame 3 with frame 160 gives centre 480 and span 320, so
    // the waveform search runs over lags 160 to 800, with the lower end clipped at 0.
    long centre = bestFrame * static_cast<long>(frame);
    long span = 2 * static_cast<long>(frame);
    best.lag =
        bestWaveformLag(sent, received, std::max(0L, centre - span), centre + span, best.waveform);
    // Envelope at the sample-exact lag.
    std::vector<int16_t> shifted(
        received.begin() + std::min<long>(best.lag, static_cast<long>(received.size())),
        received.end());
    // Reframing from the exact lag makes frame boundaries line up with those of `sent`. The `min`
    // above keeps the start iterator inside `received`, so a lag at or past its end gives an empty
    // vector and, through `pearson`, an envelope score of 0.
    std::vector<double> eShifted = envelopeOf(shifted, frame);
    size_t n = std::min(es.size(), eShifted.size());
    best.envelope = pearson(es.data(), eShifted.data(), n);
    return best;
}

std::string fixturePath(const char* name) {
    // CTest sets the variable; a test program started by hand falls back to the source tree.
    const char* root = std::getenv("NETPHONE_TEST_DATA");
    std::string base = root != nullptr ? root : NETPHONE_SOURCE_TEST_DATA;
    // The fixture name is appended under a "voice" directory of whichever base was chosen.
    return base + "/voice/" + name;
}

// On an open failure `rate` is set to 0 and the vector is empty, which is how callers can tell a
// missing fixture from a real one.
std::vector<int16_t> loadFixture(const char* name, int& rate) {
    SF_INFO info{};
    std::string path = fixturePath(name);
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<int16_t> s;
    if (f == nullptr) {
        rate = 0;
        return s;
    }
    s.resize(static_cast<size_t>(info.frames));
    sf_readf_short(f, s.data(), info.frames);
    sf_close(f);
    rate = info.samplerate;
    return s;
}

}  // namespace voice::test
