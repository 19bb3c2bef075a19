#include "tests/e2e/SpeechCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tests/platform/voice/SignalMetrics.h"

namespace e2e {

namespace {

constexpr int kSpeechCheckRate = 16000;

// Pearson correlation of spoken[begin, end) with heard at the same samples shifted by lag.
double correlationAt(const std::vector<std::int16_t>& spoken,
                     const std::vector<std::int16_t>& heard, std::size_t begin, std::size_t end,
                     long lag) {
    double sa = 0, sb = 0, sab = 0, saa = 0, sbb = 0;
    double n = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const long j = static_cast<long>(i) + lag;
        if (j < 0 || static_cast<std::size_t>(j) >= heard.size()) continue;
        const double x = spoken[i], y = heard[static_cast<std::size_t>(j)];
        sa += x, sb += y, sab += x * y, saa += x * x, sbb += y * y, n += 1;
    }
    if (n < 2) return 0;
    const double cov = sab - sa * sb / n, va = saa - sa * sa / n, vb = sbb - sb * sb / n;
    return va > 0 && vb > 0 ? cov / std::sqrt(va * vb) : 0;
}

// The median waveform correlation of the spoken fixture's voiced quarter seconds, each found
// near the overall lag. A real-time jitter buffer stretches and shrinks what it plays out, so
// one lag does not hold sample-exact across the whole fixture as it does in the kit's
// hand-driven loopback; a quarter second at a time it does.
double segmentWaveform(const std::vector<std::int16_t>& spoken,
                       const std::vector<std::int16_t>& heard, long lag) {
    constexpr std::size_t kSegment = kSpeechCheckRate / 4;
    constexpr long kDrift = kSpeechCheckRate / 20;
    std::vector<double> correlations;
    for (std::size_t begin = 0; begin + kSegment <= spoken.size(); begin += kSegment) {
        if (voice::test::rmsDb(spoken, begin, begin + kSegment) < -40.0) continue;
        // Every 4th lag first, then every lag around the best of those.
        long bestDrift = 0;
        double best = -1;
        for (long d = -kDrift; d <= kDrift; d += 4) {
            const double c = correlationAt(spoken, heard, begin, begin + kSegment, lag + d);
            if (c > best) best = c, bestDrift = d;
        }
        for (long d = bestDrift - 3; d <= bestDrift + 3; ++d)
            best = std::max(best, correlationAt(spoken, heard, begin, begin + kSegment, lag + d));
        correlations.push_back(best);
    }
    if (correlations.empty()) return 0;
    std::nth_element(correlations.begin(), correlations.begin() + correlations.size() / 2,
                     correlations.end());
    return correlations[correlations.size() / 2];
}

}  // namespace

// What was heard holds the spoken fixture (it loops on the other side, so any whole period
// will do): envelope and waveform correlation as the voice kit's own loopback asks. The
// harness turns the client's capture processing off (see PhoneCallHarness), so both ways
// carry codec and network only.
void expectSpeech(const std::vector<std::int16_t>& heard, const char* who, double minEnvelope,
                  double minWaveform) {
    const auto spoken = spokenFixture();
    ASSERT_GT(heard.size(), spoken.size() + kSpeechCheckRate) << who << " heard too little";
    const long maxLag = static_cast<long>(heard.size() - spoken.size());
    const auto alignment = voice::test::align(spoken, heard, maxLag, kSpeechCheckRate / 100);
    // Every whole period heard is a candidate; the best one counts.
    const long period = static_cast<long>(spoken.size());
    double waveform = 0;
    for (long lag = alignment.lag % period; lag <= maxLag; lag += period)
        waveform = std::max(waveform, segmentWaveform(spoken, heard, lag));
    SCOPED_TRACE(testing::Message() << who << ": lag " << alignment.lag << " envelope "
                                    << alignment.envelope << " waveform " << waveform);
    std::printf("%s heard the speech: lag %ld, envelope %.3f, waveform %.3f\n", who, alignment.lag,
                alignment.envelope, waveform);
    EXPECT_GE(alignment.envelope, minEnvelope);
    EXPECT_GE(waveform, minWaveform);
}


std::vector<std::int16_t> spokenFixture() {
    int rate = 0;
    auto samples = voice::test::loadFixture("speech16k.wav", rate);
    EXPECT_EQ(rate, kSpeechCheckRate);
    return samples;
}

}  // namespace e2e
