// Echo control on a synthetic echo path: the far end's speech played by the loudspeaker comes
// back into the microphone delayed and attenuated; what the capture side lets through must be
// far weaker than what reached the microphone.
#include "tests/platform/voice/SignalMetrics.h"

#include "platform/voice/AudioProcessor.h"
#include "tests/support/RowNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace voice::test {
namespace {

struct EchoCase {
    const char* name;
    EcModes mode;
    AecmModes routing;
    bool comfortNoise;
    int delayMs;
    double gain;
    double minReductionDb;
};

// Plays the far-end speech `repeats` times through an echo path of `delayMs` and `gain` and
// returns the microphone signal and what the capture side made of it.
void runEchoPath(AudioProcessor& apm, const std::vector<int16_t>& far, int repeats, int delayMs,
                 double gain, std::vector<int16_t>& microphone, std::vector<int16_t>& processed) {
    const size_t frame = apm.frameSamples();
    const size_t delay =
        static_cast<size_t>(delayMs) * static_cast<size_t>(apm.sampleRate()) / 1000;
    std::vector<int16_t> played;
    for (int r = 0; r < repeats; ++r) {
        played.insert(played.end(), far.begin(), far.end());
    }
    played.resize(played.size() / frame * frame);
    std::vector<int16_t> speaker(frame);
    std::vector<int16_t> mic(frame);
    for (size_t at = 0; at < played.size(); at += frame) {
        std::copy(played.begin() + static_cast<std::ptrdiff_t>(at),
                  played.begin() + static_cast<std::ptrdiff_t>(at + frame), speaker.begin());
        apm.analyzeReverse(speaker.data());
        for (size_t i = 0; i < frame; ++i) {
            size_t n = at + i;
            double echo = n >= delay ? gain * played[n - delay] : 0.0;
            mic[i] = static_cast<int16_t>(std::clamp(std::lround(echo), -32768L, 32767L));
        }
        microphone.insert(microphone.end(), mic.begin(), mic.end());
        apm.process(mic.data(), delayMs);
        processed.insert(processed.end(), mic.begin(), mic.end());
    }
}

class VoiceEchoReduction : public ::testing::TestWithParam<EchoCase> {};

TEST_P(VoiceEchoReduction, EchoIsReducedOnceAdapted) {
    const EchoCase& c = GetParam();
    int rate = 0;
    std::vector<int16_t> far = loadFixture("speech16k.wav", rate);
    ASSERT_EQ(16000, rate);
    AudioProcessor apm;
    ASSERT_TRUE(apm.valid());
    ASSERT_EQ(0, apm.setEcStatus(true, c.mode));
    if (c.mode == kEcAecm) {
        ASSERT_EQ(0, apm.setAecmMode(c.routing, c.comfortNoise));
    }
    std::vector<int16_t> microphone;
    std::vector<int16_t> processed;
    runEchoPath(apm, far, 2, c.delayMs, c.gain, microphone, processed);
    // The second pass, after the first has trained the canceller.
    size_t from = far.size();
    double before = rmsDb(microphone, from, microphone.size());
    double after = rmsDb(processed, from, processed.size());
    SCOPED_TRACE(testing::Message()
                 << c.name << ": echo " << before << " dBFS, left " << after << " dBFS");
    ASSERT_GT(before, -40.0);  // the echo path really carries speech
    EXPECT_GE(before - after, c.minReductionDb);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, VoiceEchoReduction,
    ::testing::Values(EchoCase{"MobileEarpiece", kEcAecm, kAecmEarpiece, true, 40, 0.5, 20.0},
                      EchoCase{"MobileSpeakerphone", kEcAecm, kAecmSpeakerphone, false, 60, 0.7,
                               20.0},
                      EchoCase{"FullCanceller", kEcAec, kAecmSpeakerphone, false, 40, 0.5, 20.0}),
    netphone::test::RowName{});

// A narrowband call runs the capture side at 8 kHz: a processor set up at 16 kHz and moved to
// 8 kHz keeps its settings, and its echo control still takes the echo out.
TEST(VoiceEchoControl, MovedToTheNarrowbandRateTheEchoIsStillReduced) {
    int rate = 0;
    std::vector<int16_t> far = loadFixture("speech8k.wav", rate);
    ASSERT_EQ(8000, rate);
    AudioProcessor apm;
    ASSERT_EQ(0, apm.setEcStatus(true, kEcAecm));
    ASSERT_EQ(0, apm.setAecmMode(kAecmSpeakerphone, false));
    ASSERT_EQ(0, apm.setSampleRate(8000));
    EXPECT_EQ(80u, apm.frameSamples());
    bool enabled = false;
    EcModes mode = kEcUnchanged;
    apm.ecStatus(enabled, mode);
    EXPECT_TRUE(enabled);
    std::vector<int16_t> microphone;
    std::vector<int16_t> processed;
    runEchoPath(apm, far, 2, 40, 0.5, microphone, processed);
    const size_t from = far.size();
    const double before = rmsDb(microphone, from, microphone.size());
    const double after = rmsDb(processed, from, processed.size());
    ASSERT_GT(before, -40.0);
    EXPECT_GE(before - after, 20.0) << "echo " << before << " dBFS, left " << after << " dBFS";
}

// Voice detection at 8 kHz still tells the speech from the silence after it.
TEST(VoiceEchoControl, MovedToTheNarrowbandRateVoiceIsStillDetected) {
    int rate = 0;
    std::vector<int16_t> speech = loadFixture("speech8k.wav", rate);
    ASSERT_EQ(8000, rate);
    AudioProcessor apm;
    ASSERT_EQ(0, apm.setNsStatus(true, kNsModerateSuppression));
    ASSERT_EQ(0, apm.setAgcStatus(true, kAgcAdaptiveDigital));
    ASSERT_EQ(0, apm.setSampleRate(8000));
    const size_t frame = apm.frameSamples();
    std::vector<int16_t> buffer(frame);
    int voiced = 0;
    int frames = 0;
    for (size_t at = 0; at + frame <= speech.size(); at += frame, ++frames) {
        std::copy(speech.begin() + static_cast<std::ptrdiff_t>(at),
                  speech.begin() + static_cast<std::ptrdiff_t>(at + frame), buffer.begin());
        voiced += apm.process(buffer.data(), 0) ? 1 : 0;
    }
    EXPECT_GT(voiced, frames / 3) << voiced << " of " << frames << " speech frames";
    int voicedSilence = 0;
    for (int i = 0; i < 100; ++i) {
        std::fill(buffer.begin(), buffer.end(), 0);
        voicedSilence += apm.process(buffer.data(), 0) ? 1 : 0;
    }
    EXPECT_LT(voicedSilence, 10) << "a second of silence";
}

TEST(VoiceEchoControl, WithoutEchoControlTheEchoPassesUnchanged) {
    int rate = 0;
    std::vector<int16_t> far = loadFixture("speech16k.wav", rate);
    AudioProcessor apm;
    ASSERT_EQ(0, apm.setEcStatus(false, kEcAecm));
    std::vector<int16_t> microphone;
    std::vector<int16_t> processed;
    runEchoPath(apm, far, 1, 40, 0.5, microphone, processed);
    EXPECT_NEAR(rmsDb(microphone, 0, microphone.size()), rmsDb(processed, 0, processed.size()),
                0.5);
}

}  // namespace
}  // namespace voice::test
