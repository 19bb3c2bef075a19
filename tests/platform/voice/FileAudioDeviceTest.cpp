// The file device on its own: a WAV of any rate as the microphone, the playout written to a
// WAV file, the echo path, volumes, injected failures and its three clocks.
#include "tests/platform/voice/SignalMetrics.h"
#include "tests/platform/voice/VoiceEndpoint.h"

#include "platform/voice/FileAudioDevice.h"
#include "platform/voice/NullAudioDevice.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <thread>

namespace voice::test {
namespace {

constexpr size_t kFileAudioDeviceTestFrame = AudioDeviceClient::kFrameSamples;

// Plays a ramp on the loudspeaker and keeps what the microphone gave.
class RecordingClient : public AudioDeviceClient {
public:
    // Called by the device once per tick, from its own thread when the clock is unpaced, hence the
    // lock. A null microphone or speaker means that side was never started, as the test with
    // neither started shows. The speaker gets a ramp that wraps every 1000 samples, so playout
    // sample n holds n % 1000: that is why playout()[799] is 799 and written[123] is 123.
    void onAudioTick(const int16_t* microphone, int16_t* speaker, int, bool) override {
        std::lock_guard lock(mutex_);
        ++ticks_;
        if (microphone != nullptr) {
            heard_.insert(heard_.end(), microphone, microphone + kFileAudioDeviceTestFrame);
        }
        if (speaker != nullptr) {
            for (size_t i = 0; i < kFileAudioDeviceTestFrame; ++i) {
                speaker[i] = static_cast<int16_t>(next_++ % 1000);
            }
        }
    }
    // Returns a copy under the lock, so a test can read while the clock thread keeps appending.
    std::vector<int16_t> heard() const {
        std::lock_guard lock(mutex_);
        return heard_;
    }
    int ticks() const {
        std::lock_guard lock(mutex_);
        return ticks_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<int16_t> heard_;
    int ticks_ = 0;
    int next_ = 0;
};

// The order the tests rely on: the device and both sides are set up, the clock gets its client,
// then recording and playout start.
void startAll(ClockedAudioDevice& device, AudioDeviceClient& client) {
    ASSERT_EQ(0, device.init());
    ASSERT_EQ(0, device.initMicrophone());
    ASSERT_EQ(0, device.initSpeaker());
    ASSERT_EQ(0, device.startClock(&client));
    ASSERT_EQ(0, device.startRecording());
    ASSERT_EQ(0, device.startPlayout());
}

TEST(VoiceFileDevice, AnEightKilohertzWavIsHeardAtSixteen) {
    int rate = 0;
    std::vector<int16_t> reference = loadFixture("speech16k.wav", rate);
    FileAudioDevice device(handDriven(fixturePath("speech8k.wav")));
    RecordingClient client;
    startAll(device, client);
    EXPECT_NEAR(static_cast<double>(reference.size()),
                static_cast<double>(device.microphoneLength()), 64.0);
    // Two ticks past the microphone's end, so the pump is sure to run into the silence that
    // follows it.
    int ticks = static_cast<int>(device.microphoneLength() / kFileAudioDeviceTestFrame) + 2;
    // pump returns the number of ticks it delivered; here every one of them.
    EXPECT_EQ(ticks, device.pump(ticks));
    EXPECT_TRUE(device.microphoneFinished());
    std::vector<int16_t> heard = client.heard();
    Alignment al = align(reference, heard, 320, kFileAudioDeviceTestFrame);
    EXPECT_LT(al.lag, 100) << "the resampler's filter delays by a few milliseconds only";
    EXPECT_GE(al.envelope, 0.98);
    EXPECT_GE(al.waveform, 0.9) << "the 8 kHz copy lacks the upper band only";
    // Silence after the end.
    EXPECT_EQ(0.0, rms(heard, device.microphoneLength() + 200, heard.size()));
}

TEST(VoiceFileDevice, PlayoutIsKeptAndWrittenToAWavFile) {
    // The process id in the name keeps runs of this test in parallel processes off each other's
    // file.
    std::filesystem::path wav = std::filesystem::temp_directory_path() /
                                ("voice-playout-" + std::to_string(::getpid()) + ".wav");
    FileAudioDevice::Options o = handDriven("");
    o.playoutWav = wav.string();
    {
        FileAudioDevice device(o);
        RecordingClient client;
        startAll(device, client);
        device.pump(5);
        ASSERT_EQ(5 * kFileAudioDeviceTestFrame, device.playout().size());
        EXPECT_EQ(799, device.playout()[799]);
        // Terminating inside the scope finishes the WAV before libsndfile reads it back below.
        device.terminate();
    }
    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(16000, info.samplerate);
    EXPECT_EQ(1, info.channels);
    std::vector<int16_t> written(static_cast<size_t>(info.frames));
    sf_readf_short(f, written.data(), info.frames);
    sf_close(f);
    ASSERT_EQ(5 * kFileAudioDeviceTestFrame, written.size());
    EXPECT_EQ(123, written[123]);
    std::filesystem::remove(wav);
}

TEST(VoiceFileDevice, ADeviceKeepingNothingInMemoryStillPlaysTheMicrophoneAndWritesThePlayout) {
    // A headless call of an hour would otherwise hold 230 MB of audio it never reads.
    std::filesystem::path wav = std::filesystem::temp_directory_path() /
                                ("voice-unkept-" + std::to_string(::getpid()) + ".wav");
    FileAudioDevice::Options o = handDriven("");
    // 1600 samples of a constant, enough for the five ticks pumped, so heard[400] lies inside
    // them.
    o.microphoneSamples.assign(1600, 1234);
    o.playoutWav = wav.string();
    // With neither side kept, playout() and recorded() stay empty, yet the WAV still gets every
    // tick's samples.
    o.keepPlayout = false;
    o.keepRecording = false;
    {
        FileAudioDevice device(o);
        RecordingClient client;
        startAll(device, client);
        device.pump(5);
        std::vector<int16_t> heard = client.heard();
        ASSERT_EQ(5 * kFileAudioDeviceTestFrame, heard.size());
        EXPECT_EQ(1234, heard[400]);
        EXPECT_TRUE(device.playout().empty());
        EXPECT_TRUE(device.recorded().empty());
        device.terminate();
    }
    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(static_cast<sf_count_t>(5 * kFileAudioDeviceTestFrame), info.frames);
    sf_close(f);
    std::filesystem::remove(wav);
}

TEST(VoiceFileDevice, TheEchoPathReturnsTheLoudspeakerDelayedAndAttenuated) {
    FileAudioDevice::Options o = handDriven("");
    // 20 ms at the 16 kHz rate the WAV test reads back is 320 samples, the offset checked below;
    // no microphone samples are given, so what is recorded is echo alone.
    o.echoDelayMs = 20;
    o.echoGain = 0.5;
    FileAudioDevice device(o);
    RecordingClient client;
    startAll(device, client);
    device.pump(10);
    std::vector<int16_t> played = device.playout();
    std::vector<int16_t> heard = device.recorded();
    ASSERT_EQ(played.size(), heard.size());
    // Before the delay has passed nothing has been played long enough ago to come back, so the
    // recording is exact silence.
    for (size_t i = 0; i < 320; ++i) {
        EXPECT_EQ(0, heard[i]) << i;
    }
    for (size_t i = 320; i < heard.size(); ++i) {
        ASSERT_EQ(std::lround(0.5 * played[i - 320]), heard[i])
            << i;  // half of what played 20 ms before
    }
}

TEST(VoiceFileDevice, VolumesScaleBothWays) {
    FileAudioDevice::Options o = handDriven("");
    o.microphoneSamples.assign(1600, 10000);
    FileAudioDevice device(o);
    RecordingClient client;
    startAll(device, client);
    // Volumes run 0 to 255: 51 of 255 scales the 10000 samples to 10000 × 51 / 255 = 2000.
    ASSERT_EQ(0, device.setMicrophoneVolume(51));  // a fifth
    ASSERT_EQ(0, device.setSpeakerVolume(0));
    // 256 is past the range and refused with -1, leaving the speaker at 0 and the playout silent.
    EXPECT_EQ(-1, device.setSpeakerVolume(256));
    device.pump(2);
    EXPECT_EQ(2000, client.heard()[7]);
    EXPECT_EQ(0.0, rms(device.playout(), 0, device.playout().size()));
}

TEST(VoiceFileDevice, InjectedFailuresAndUnreadableFilesFailTheirStep) {
    DeviceFailures failures;
    failures.speaker = true;
    FileAudioDevice::Options o = handDriven("");
    o.failures = failures;
    // A speaker failure leaves init and the microphone working and fails only the speaker steps;
    // playout cannot start without a speaker.
    FileAudioDevice speakerless(o);
    ASSERT_EQ(0, speakerless.init());
    EXPECT_EQ(0, speakerless.initMicrophone());
    EXPECT_EQ(-1, speakerless.initSpeaker());
    EXPECT_EQ(-1, speakerless.startPlayout());

    FileAudioDevice unreadable(handDriven("/nonexistent/speech.wav"));
    ASSERT_EQ(0, unreadable.init());
    EXPECT_EQ(-1, unreadable.initMicrophone());
    EXPECT_EQ(-1, unreadable.startRecording());

    // With the first flag set, init itself fails.
    o.failures = DeviceFailures{true, false, false};
    FileAudioDevice broken(o);
    EXPECT_EQ(-1, broken.init());
}

TEST(VoiceFileDevice, WithoutRecordingOrPlayoutTheClientStillTicks) {
    FileAudioDevice device(handDriven(""));
    RecordingClient client;
    ASSERT_EQ(0, device.init());
    // No client has a clock yet, so no tick is delivered.
    EXPECT_EQ(0, device.pump(3)) << "no client yet";
    ASSERT_EQ(0, device.startClock(&client));
    EXPECT_EQ(3, device.pump(3));
    EXPECT_EQ(3, client.ticks());
    EXPECT_TRUE(client.heard().empty());
    EXPECT_TRUE(device.playout().empty());
    device.stopClock();
    // Once the clock is stopped, pump delivers nothing again.
    EXPECT_EQ(0, device.pump(3));
}

TEST(VoiceClockedDevice, AnUnpacedClockTicksOnItsOwnThreadAsFastAsItCan) {
    NullAudioDevice device(Pacing::Unpaced);
    RecordingClient client;
    startAll(device, client);
    // An unpaced clock runs on its own thread, so pumping it by hand delivers nothing.
    EXPECT_EQ(0, device.pump(1)) << "only a manual clock is pumped";
    auto start = std::chrono::steady_clock::now();
    // Polls rather than sleeps a fixed time; the 20 s limit only stops a clock that never ticks
    // from hanging the test.
    while (client.ticks() < 500 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    device.stopClock();
    EXPECT_GE(client.ticks(), 500);
    int after = client.ticks();
    EXPECT_EQ(after, client.ticks()) << "no tick once the clock stopped";
}

TEST(VoiceClockedDevice, AClockNotNeededSleepsAndTicksAgainWhenNeeded) {
    NullAudioDevice device(Pacing::Unpaced);
    RecordingClient client;
    // Set before start, so the clock sleeps from the outset.
    device.setClockNeeded(false);
    startAll(device, client);
    // Unpaced, a running clock would tick thousands of times in this while.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0, client.ticks());
    device.setClockNeeded(true);
    auto start = std::chrono::steady_clock::now();
    while (client.ticks() < 500 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_GE(client.ticks(), 500);
    device.setClockNeeded(false);
    device.stopClock();  // ends the sleep too
}

}  // namespace
}  // namespace voice::test
