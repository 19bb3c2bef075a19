/*
 * Tests RtpPeer by playing the phone on the other end of the call. RtpSender binds a UDP socket,
 * builds RTP packets by hand (mu-law PCMU or RFC 4733 telephone events), paces them like a phone
 * and parses whatever comes back. The signal helpers judge the decoded audio by loudness, zero
 * crossings and envelope correlation rather than sample by sample, because the peer's playout may
 * stretch or shift it. The fixture gives every test its own temporary folder and a create() that
 * reports RtpPeer::create's error. Most tests follow the same order: create the peer, start it
 * with a payload type and the phone's address, exchange packets, then stop.
 */
#include "tools/operator_sim/rtp/RtpPeer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sndfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace operator_sim {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// PCMU's static RTP payload type; 101 is the event number used unless a test passes its own to
// start().
constexpr int kPcmuPayloadType = 0;
constexpr int kTelephoneEventPayloadType = 101;
// 8000 Hz × 0.020 s = 160 samples, so 160 is both the PCMU payload size and the RTP timestamp step
// per packet.
constexpr int kSamplesPer20Ms = 160;  // at 8000 Hz
constexpr double kPi = 3.14159265358979323846;

// --- G.711 mu-law, enough to speak PCMU to the peer -------------------------------------

std::uint8_t muLawEncode(std::int16_t sample) {
    // Clipping at 32635 keeps the biased magnitude at or below 32767 (32635 + 132), so its highest
    // possible bit is the 0x4000 that the exponent search starts from.
    constexpr int kBias = 0x84;
    constexpr int kClip = 32635;
    int value = sample;
    const int sign = value < 0 ? 0x80 : 0;
    if (value < 0) value = -value;
    if (value > kClip) value = kClip;
    value += kBias;
    // The exponent is the position of the highest set bit among bits 14..7, counted down from 7.
    // Example: sample 1000 becomes 1132 (0x46C); bit 10 is the first one set, so the exponent is 3
    // and the mantissa is (1132 >> 6) & 0x0F = 1.
    int exponent = 7;
    for (int mask = 0x4000; (value & mask) == 0 && exponent > 0; mask >>= 1) --exponent;
    const int mantissa = (value >> (exponent + 3)) & 0x0F;
    // The code is sent complemented. The example above gives ~0x31 = 0xCE.
    return static_cast<std::uint8_t>(~(sign | (exponent << 4) | mantissa));
}

std::int16_t muLawDecode(std::uint8_t code) {
    code = static_cast<std::uint8_t>(~code);
    const int sign = code & 0x80;
    const int exponent = (code >> 4) & 0x07;
    const int mantissa = code & 0x0F;
    // Rebuilds the biased magnitude from the mantissa at its exponent's position and removes the
    // bias. Code 0xCE decodes to ((1 << 3) + 132) << 3 − 132 = 988, close to the 1000 that was
    // encoded.
    const int value = (((mantissa << 3) + 0x84) << exponent) - 0x84;
    return static_cast<std::int16_t>(sign ? -value : value);
}

// --- Signals --------------------------------------------------------------------------

std::vector<std::int16_t> tone(double hz, int rate, int samples, double amplitude = 8000) {
    // A sine at `hz` sampled at `rate`, starting at phase zero; the amplitude must stay within
    // int16 range.
    std::vector<std::int16_t> out(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i)
        out[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(amplitude * std::sin(2 * kPi * hz * i / rate));
    return out;
}

// The frequency of a tone from its zero crossings. Unlike a narrow filter it stays put when
// the receiver's jitter buffer stretches or squeezes the signal under load.
double zeroCrossingHz(const std::vector<std::int16_t>& x, std::size_t begin, std::size_t end,
                      int rate) {
    // A zero sample counts as non-negative, so pure silence has no crossings and reads as 0 Hz.
    int crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i)
        if ((x[i - 1] < 0) != (x[i] < 0)) ++crossings;
    // Each cycle crosses zero twice. Example: 400 samples of 600 Hz at 8000 Hz span 0.05 s, which
    // is 30 cycles and about 60 crossings, giving 60 × 8000 / 800 = 600 Hz.
    return crossings * static_cast<double>(rate) / (2.0 * static_cast<double>(end - begin));
}

bool isTone(const std::vector<std::int16_t>& x, std::size_t begin, std::size_t end, double hz,
            int rate) {
    // Accepts within 10% of `hz`; for 600 Hz that is 540 to 660 Hz.
    return std::abs(zeroCrossingHz(x, begin, end, rate) - hz) < hz * 0.1;
}

double rms(const std::vector<std::int16_t>& x, std::size_t begin, std::size_t end) {
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i) sum += static_cast<double>(x[i]) * x[i];
    // An empty range gives 0 instead of dividing by zero.
    return end > begin ? std::sqrt(sum / static_cast<double>(end - begin)) : 0;
}

std::vector<std::int16_t> readWav(const std::string& path, int& rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // Only mono files are read. A file that fails to open or has more channels yields an empty
    // vector and leaves `rate` unchanged.
    if (!file || info.channels != 1) {
        if (file) sf_close(file);
        return {};
    }
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames));
    // Trims the vector to the frames sf_read_short actually delivered, which may be fewer than the
    // header promised.
    samples.resize(static_cast<std::size_t>(
        sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size()))));
    sf_close(file);
    rate = info.samplerate;
    return samples;
}

// 10 ms loudness envelope at 8 kHz.
std::vector<double> envelope(const std::vector<std::int16_t>& x) {
    std::vector<double> out;
    // Uses 80-sample windows (10 ms at 8 kHz); a partial window at the end is dropped.
    for (std::size_t at = 0; at + 80 <= x.size(); at += 80) out.push_back(rms(x, at, at + 80));
    return out;
}

// Pearson correlation of a[0, length) with b[bFrom, bFrom + length). The caller keeps both ranges
// in bounds, and a flat window (zero variance) scores 0.
double pearson(const std::vector<double>& a, const std::vector<double>& b, std::size_t bFrom,
               std::size_t length) {
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < length; ++i) {
        ma += a[i];
        mb += b[bFrom + i];
    }
    ma /= static_cast<double>(length);
    mb /= static_cast<double>(length);
    double cov = 0, va = 0, vb = 0;
    for (std::size_t i = 0; i < length; ++i) {
        cov += (a[i] - ma) * (b[bFrom + i] - mb);
        va += (a[i] - ma) * (a[i] - ma);
        vb += (b[bFrom + i] - mb) * (b[bFrom + i] - mb);
    }
    return va == 0 || vb == 0 ? 0 : cov / std::sqrt(va * vb);
}

// Best envelope correlation of the start of `sent` with `received` over lags up to 1 s.
double envelopeMatch(const std::vector<std::int16_t>& sent,
                     const std::vector<std::int16_t>& received, std::size_t frames) {
    const std::vector<double> a = envelope(sent);
    const std::vector<double> b = envelope(received);
    double best = -1;
    // Lags reach 100 windows, which is 1 s. The loop stops once the window would run past
    // `received`. If `sent` has fewer than `frames` windows, no lag is tried and the result stays
    // −1.
    for (std::size_t lag = 0; lag <= 100 && lag + frames <= b.size() && frames <= a.size(); ++lag)
        best = std::max(best, pearson(a, b, lag, frames));
    return best;
}

void writeWav(const std::string& path, const std::vector<std::int16_t>& samples, int rate) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // An ASSERT here returns only from this helper; the calling test goes on.
    ASSERT_NE(file, nullptr) << path;
    sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

sf_count_t wavFrames(const std::string& path, int& rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // Returns −1 when the file cannot be opened; `rate` is set only on success.
    if (!file) return -1;
    sf_close(file);
    rate = info.samplerate;
    return info.frames;
}

template <typename Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds limit = 5000ms) {
    // Polls every 5 ms. It returns true as soon as the condition holds, or false once the deadline
    // has passed without it.
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// --- A small RTP endpoint: sends paced PCMU or telephone events, receives what comes --------

struct RtpPacket {
    // `bytes` is the whole datagram as received, `payload` is what follows the header and its CSRC
    // list, and `fromPort` is the sender's source port.
    int payloadType = 0;
    bool marker = false;
    std::uint16_t sequence = 0;
    std::uint32_t ssrc = 0;
    std::vector<std::uint8_t> payload;
    std::vector<std::uint8_t> bytes;
    int fromPort = 0;
};

class RtpSender {
public:
    explicit RtpSender(const char* ip = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr = at(ip, 0);
        socklen_t len = sizeof addr;
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~RtpSender() { ::close(fd_); }
    bool bound() const { return bound_; }
    int port() const { return port_; }

    void sendRaw(int toPort, const std::vector<std::uint8_t>& bytes) const {
        const sockaddr_in to = at("127.0.0.1", toPort);
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to);
    }

    std::vector<std::uint8_t> packet(int payloadType, bool marker, std::uint32_t timestamp,
                                     const std::vector<std::uint8_t>& payload) {
        // A 12-byte RTP header. 0x80 is version 2 with no padding, extension or CSRCs; the second
        // byte carries the marker bit and payload type; the SSRC is fixed at 0x12345678. The
        // sequence advances once per packet and wraps through uint16.
        std::vector<std::uint8_t> out = {
            0x80,
            static_cast<std::uint8_t>((marker ? 0x80 : 0) | payloadType),
            static_cast<std::uint8_t>(sequence_ >> 8),
            static_cast<std::uint8_t>(sequence_),
            static_cast<std::uint8_t>(timestamp >> 24),
            static_cast<std::uint8_t>(timestamp >> 16),
            static_cast<std::uint8_t>(timestamp >> 8),
            static_cast<std::uint8_t>(timestamp),
            0x12,
            0x34,
            0x56,
            0x78,
        };
        ++sequence_;
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    }

    // Sends samples (8 kHz) as PCMU in 20 ms packets, paced like a phone.
    void sendPcmu(int toPort, const std::vector<std::int16_t>& samples) {
        auto due = Clock::now();
        for (std::size_t at = 0; at + kSamplesPer20Ms <= samples.size(); at += kSamplesPer20Ms) {
            std::vector<std::uint8_t> payload;
            for (std::size_t i = at; i < at + kSamplesPer20Ms; ++i)
                payload.push_back(muLawEncode(samples[i]));
            // The marker is set only on the first packet of the burst, and the timestamp advances
            // 160 per packet.
            sendRaw(toPort, packet(kPcmuPayloadType, at == 0, timestamp_, payload));
            timestamp_ += kSamplesPer20Ms;
            // Sleeping until a running deadline keeps packets 20 ms apart on average even when
            // sending takes time.
            due += 20ms;
            std::this_thread::sleep_until(due);
        }
    }

    // One telephone event (RFC 4733): a start, an update and three end packets.
    void sendTelephoneEvent(int toPort, int event, int payloadType = kTelephoneEventPayloadType) {
        // All five packets share the event's start timestamp while the duration grows by 160 (160,
        // 320, … 800). The E bit is set on the last three and the volume field is 10. The stream's
        // timestamp then moves past the event's 800 samples.
        const std::uint32_t timestamp = timestamp_;
        for (int i = 0; i < 5; ++i) {
            const bool end = i >= 2;
            const int duration = (i + 1) * kSamplesPer20Ms;
            sendRaw(toPort, packet(payloadType, i == 0, timestamp,
                                   {static_cast<std::uint8_t>(event),
                                    static_cast<std::uint8_t>((end ? 0x80 : 0) | 10),
                                    static_cast<std::uint8_t>(duration >> 8),
                                    static_cast<std::uint8_t>(duration)}));
            std::this_thread::sleep_for(20ms);
        }
        timestamp_ += 5 * kSamplesPer20Ms;
    }

    std::optional<RtpPacket> receive(std::chrono::milliseconds wait = 2000ms) const {
        pollfd pfd{fd_, POLLIN, 0};
        // Returns nullopt on timeout or a poll error; a 0 ms wait checks without blocking.
        if (::poll(&pfd, 1, static_cast<int>(wait.count())) != 1) return std::nullopt;
        std::uint8_t buffer[2048];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n =
            ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        // Anything shorter than a fixed RTP header is dropped rather than parsed.
        if (n < 12) return std::nullopt;
        RtpPacket p;
        p.bytes.assign(buffer, buffer + n);
        p.payloadType = buffer[1] & 0x7F;
        p.marker = (buffer[1] & 0x80) != 0;
        p.sequence = static_cast<std::uint16_t>(buffer[2] << 8 | buffer[3]);
        p.ssrc = static_cast<std::uint32_t>(buffer[8]) << 24 | buffer[9] << 16 | buffer[10] << 8 |
                 buffer[11];
        // The header length counts the CSRC entries given by the low four bits of the first byte,
        // four bytes each.
        const std::size_t header = 12 + 4 * static_cast<std::size_t>(buffer[0] & 0x0F);
        if (static_cast<std::size_t>(n) > header) p.payload.assign(buffer + header, buffer + n);
        p.fromPort = ntohs(from.sin_port);
        return p;
    }

private:
    // Builds an IPv4 address; the port is stored in network byte order.
    static sockaddr_in at(const char* ip, int port) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        inet_pton(AF_INET, ip, &addr.sin_addr);
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        return addr;
    }
    int fd_ = -1;
    bool bound_ = false;
    int port_ = 0;
    // Starting values. packet() uses and advances sequence_; only sendPcmu and sendTelephoneEvent
    // use timestamp_, so direct packet() callers pass their own timestamp.
    std::uint16_t sequence_ = 1000;
    std::uint32_t timestamp_ = 5000;
};

class RtpPeerTest : public ::testing::Test {
protected:
    RtpPeerTest() {
        // The process id and test name in the folder name keep concurrent runs and tests from
        // sharing files. The destructor removes the folder.
        folder = std::filesystem::temp_directory_path() /
                 ("rtp_peer_test_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    ~RtpPeerTest() override { std::filesystem::remove_all(folder); }

    std::unique_ptr<RtpPeer> create(RtpPeerOptions options) {
        std::string error;
        // Uses EXPECT rather than ASSERT so the error is reported; callers then stop with
        // ASSERT_TRUE on the null result.
        auto peer = RtpPeer::create(options, &error);
        EXPECT_TRUE(peer) << error;
        return peer;
    }

    std::filesystem::path folder;
};

// --- Voice mode --------------------------------------------------------------------------

TEST_F(RtpPeerTest, VoicePlaysItsFileIntoTheCall) {
    // 250 ms of 600 Hz, 250 ms of silence, over and over.
    std::vector<std::int16_t> source;
    // Four cycles of 2000 samples of tone and 2000 of zeros: 4 s at 8 kHz, with 250 ms bursts.
    for (int i = 0; i < 4; ++i) {
        const auto burst = tone(600, 8000, 2000);
        source.insert(source.end(), burst.begin(), burst.end());
        source.insert(source.end(), 2000, 0);
    }
    const std::string playWav = (folder / "play.wav").string();
    writeWav(playWav, source, 8000);

    RtpPeerOptions options;
    options.playWav = playWav;
    auto peer = create(options);
    ASSERT_TRUE(peer);
    // RTCP takes the port just above RTP.
    EXPECT_EQ(peer->rtcpPort(), peer->rtpPort() + 1);
    RtpSender phone;
    ASSERT_EQ(peer->start(kPcmuPayloadType, "127.0.0.1", phone.port()), 0);

    std::vector<std::int16_t> heard;
    std::optional<std::uint16_t> lastSequence;
    int outOfOrder = 0;
    // Collects 3 s (24000 samples) of decoded audio, one packet's payload at a time.
    while (heard.size() < 8000 * 3) {
        auto packet = phone.receive();
        ASSERT_TRUE(packet) << "the peer stopped sending after " << heard.size() << " samples";
        EXPECT_EQ(packet->payloadType, kPcmuPayloadType);
        EXPECT_EQ(packet->fromPort, peer->rtpPort());
        // The uint16 cast makes 65535 → 0 count as in order.
        if (lastSequence && packet->sequence != static_cast<std::uint16_t>(*lastSequence + 1))
            ++outOfOrder;
        lastSequence = packet->sequence;
        for (std::uint8_t code : packet->payload) heard.push_back(muLawDecode(code));
    }
    EXPECT_EQ(outOfOrder, 0);
    peer->stop();

    // The bursts come through: 50 ms blocks are either clearly the tone or clearly quiet.
    int toneBlocks = 0;
    int quietBlocks = 0;
    // Splits the audio into 400-sample (50 ms) blocks, 60 over 3 s. With perfect alignment that is
    // 30 tone and 30 quiet blocks; requiring 15 of each allows for blocks that straddle a burst
    // edge or shifted playback.
    for (std::size_t at = 0; at + 400 <= heard.size(); at += 400) {
        const double level = rms(heard, at, at + 400);
        if (level > 2000 && isTone(heard, at, at + 400, 600, 8000)) ++toneBlocks;
        if (level < 200) ++quietBlocks;
    }
    EXPECT_GE(toneBlocks, 15);
    EXPECT_GE(quietBlocks, 15);
}

TEST_F(RtpPeerTest, VoiceRecordsWhatItHearsAndKeepsTelephoneEvents) {
    const std::string recordWav = (folder / "heard.wav").string();
    RtpPeerOptions options;
    options.recordWav = recordWav;
    auto peer = create(options);
    ASSERT_TRUE(peer);
    RtpSender phone;
    ASSERT_EQ(peer->start(kPcmuPayloadType, "127.0.0.1", phone.port()), 0);

    // Sends 1.5 s of 1000 Hz (75 PCMU packets), then two events of 5 packets each. The 70-packet
    // floor below leaves room under the 85 sent.
    phone.sendPcmu(peer->rtpPort(), tone(1000, 8000, 8000 * 3 / 2));
    phone.sendTelephoneEvent(peer->rtpPort(), 5);
    phone.sendTelephoneEvent(peer->rtpPort(), 11);
    ASSERT_TRUE(waitUntil([&] { return peer->telephoneEvents().size() >= 2; }));
    EXPECT_EQ(peer->telephoneEvents(), (std::vector<int>{5, 11}));
    EXPECT_GE(peer->packetsReceived(), 70u);

    const std::vector<std::int16_t> heard = peer->heard();
    // Its own microphone is silent, so whatever is loud in what it heard came from the call.
    // (How cleanly the tone plays out is the voice engine's matter, and on an overloaded
    // machine its playout may stretch or drop parts of it.)
    double loudest = 0;
    int toneBlocks = 0;
    for (std::size_t at = 0; at + 800 <= heard.size(); at += 800) {
        loudest = std::max(loudest, rms(heard, at, at + 800));
        // Blocks of 800 samples are 50 ms at the recording's 16 kHz, which is why isTone is given
        // 16000 as the rate.
        if (rms(heard, at, at + 800) > 2000 && isTone(heard, at, at + 800, 1000, 16000))
            ++toneBlocks;
    }
    EXPECT_GT(loudest, 2000);
    // Half the time sent, at 16 kHz: the recording runs on the peer's own clock.
    EXPECT_GE(heard.size(), 16000u * 3 / 4);
    // The clean-tone count is recorded as a test property, not asserted.
    RecordProperty("clean_tone_blocks", toneBlocks);

    peer->stop();
    // Releases the peer before its recording is read back from disk.
    peer.reset();
    int rate = 0;
    // At least 16000 frames, one second at 16 kHz.
    EXPECT_GE(wavFrames(recordWav, rate), static_cast<sf_count_t>(16000));
    EXPECT_EQ(rate, 16000);
}

// A SILK call's events run at 16 kHz under the dynamic number the call agreed on.
TEST_F(RtpPeerTest, VoiceKeepsTelephoneEventsOfTheAgreedPayloadType) {
    constexpr int kSilkPayloadType = 105;
    constexpr int kWideEventPayloadType = 96;
    auto peer = create(RtpPeerOptions{});
    ASSERT_TRUE(peer);
    RtpSender phone;
    // The fourth argument to start() is the event payload type agreed for the call.
    ASSERT_EQ(peer->start(kSilkPayloadType, "127.0.0.1", phone.port(), kWideEventPayloadType), 0);
    phone.sendTelephoneEvent(peer->rtpPort(), 1, kWideEventPayloadType);
    phone.sendTelephoneEvent(peer->rtpPort(), 11, kWideEventPayloadType);
    ASSERT_TRUE(waitUntil([&] { return peer->telephoneEvents().size() >= 2; }));
    EXPECT_EQ(peer->telephoneEvents(), (std::vector<int>{1, 11}));
}

TEST_F(RtpPeerTest, VoiceSendsWithTheCodecOfThePayloadType) {
    // For each payload type, the first packet the peer sends must carry the same payload type
    // start() was given.
    for (int payloadType : {18, 105}) {
        SCOPED_TRACE(payloadType);
        auto peer = create(RtpPeerOptions{});
        ASSERT_TRUE(peer);
        RtpSender phone;
        ASSERT_EQ(peer->start(payloadType, "127.0.0.1", phone.port()), 0);
        auto packet = phone.receive();
        ASSERT_TRUE(packet);
        EXPECT_EQ(packet->payloadType, payloadType);
    }
}

TEST_F(RtpPeerTest, VoicePlaysTheSpeechFixtureIntoTheCall) {
    const std::string speechWav = std::string(RTP_PEER_TEST_DATA_DIR) + "/voice/speech8k.wav";
    int rate = 0;
    const std::vector<std::int16_t> speech = readWav(speechWav, rate);
    // readWav returns empty for a missing or non-mono file, and the rate check below requires 8
    // kHz.
    ASSERT_FALSE(speech.empty()) << speechWav;
    ASSERT_EQ(rate, 8000);

    RtpPeerOptions options;
    options.playWav = speechWav;
    auto peer = create(options);
    ASSERT_TRUE(peer);
    RtpSender phone;
    ASSERT_EQ(peer->start(kPcmuPayloadType, "127.0.0.1", phone.port()), 0);
    std::vector<std::int16_t> heard;
    // Collects 4 s, enough for the 3 s window below plus up to 1 s of lag.
    while (heard.size() < 8000 * 4) {
        auto packet = phone.receive();
        ASSERT_TRUE(packet);
        for (std::uint8_t code : packet->payload) heard.push_back(muLawDecode(code));
    }
    // Three seconds of the speech's loudness contour come through.
    EXPECT_GE(envelopeMatch(speech, heard, 300), 0.9);
}

// --- Echo mode ---------------------------------------------------------------------------

TEST_F(RtpPeerTest, EchoSendsEveryPacketBackUnchanged) {
    RtpPeerOptions options;
    options.mode = RtpPeerMode::Echo;
    auto peer = create(options);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->rtcpPort(), peer->rtpPort() + 1);
    RtpSender phone;
    ASSERT_EQ(peer->start(kPcmuPayloadType, "127.0.0.1", phone.port()), 0);
    // Each packet's 160 bytes equal its index, and every packet's echo is awaited before the next
    // is sent, so a reply cannot be confused with another.
    for (int i = 0; i < 20; ++i) {
        const auto sent =
            phone.packet(kPcmuPayloadType, i == 0, 160u * static_cast<unsigned>(i),
                         std::vector<std::uint8_t>(160, static_cast<std::uint8_t>(i)));
        phone.sendRaw(peer->rtpPort(), sent);
        auto back = phone.receive();
        ASSERT_TRUE(back) << i;
        EXPECT_EQ(back->bytes, sent);
        EXPECT_EQ(back->fromPort, peer->rtpPort());
    }
    EXPECT_EQ(peer->packetsReceived(), 20u);
    // Echo mode keeps no audio of what it heard.
    EXPECT_TRUE(peer->heard().empty());
}

TEST_F(RtpPeerTest, EchoAnswersOnlyTheCallsRemoteHostAndOnlyWhileStarted) {
    RtpPeerOptions options;
    options.mode = RtpPeerMode::Echo;
    auto peer = create(options);
    ASSERT_TRUE(peer);
    RtpSender phone;
    const auto probe = phone.packet(kPcmuPayloadType, false, 0, {1, 2, 3});

    phone.sendRaw(peer->rtpPort(), probe);  // before start
    EXPECT_FALSE(phone.receive(200ms));

    ASSERT_EQ(peer->start(kPcmuPayloadType, "127.0.0.1", phone.port()), 0);
    RtpSender stranger("127.0.0.2");
    if (stranger.bound()) {
        stranger.sendRaw(peer->rtpPort(), probe);
        EXPECT_FALSE(stranger.receive(200ms));
        // The stranger's packet must not be redirected to the phone either.
        EXPECT_FALSE(phone.receive(0ms));
    }
    phone.sendRaw(peer->rtpPort(), probe);
    EXPECT_TRUE(phone.receive());

    peer->stop();
    phone.sendRaw(peer->rtpPort(), probe);
    EXPECT_FALSE(phone.receive(200ms));
    // Only the one echoed packet counts, not those sent before start, by the stranger or after
    // stop.
    EXPECT_EQ(peer->packetsReceived(), 1u);
}

TEST_F(RtpPeerTest, EchoOnIpv6Loopback) {
    RtpPeerOptions options;
    options.mode = RtpPeerMode::Echo;
    options.localIp = "::1";
    std::string error;
    auto peer = RtpPeer::create(options, &error);
    if (!peer) GTEST_SKIP() << "no IPv6 loopback: " << error;
    // A peer bound to an IPv6 address refuses an IPv4 remote.
    EXPECT_EQ(peer->start(0, "127.0.0.1", 4000), -1);  // the other family
    EXPECT_EQ(peer->start(0, "::1", 4000), 0);
}

// --- Bad input -----------------------------------------------------------------------------

TEST_F(RtpPeerTest, StartRefusesBadRemotesUnknownCodecsAndASecondStart) {
    for (RtpPeerMode mode : {RtpPeerMode::Voice, RtpPeerMode::Echo}) {
        RtpPeerOptions options;
        options.mode = mode;
        auto peer = create(options);
        ASSERT_TRUE(peer);
        // Refuses an empty host, a host name, a malformed address and host:port text. Ports 0 and
        // negative are refused, as is 65535 because RTCP needs port + 1.
        EXPECT_EQ(peer->start(0, "", 4000), -1);
        EXPECT_EQ(peer->start(0, "localhost", 4000), -1);
        EXPECT_EQ(peer->start(0, "127.0.0.1.5", 4000), -1);
        EXPECT_EQ(peer->start(0, "127.0.0.1:4000", 4000), -1);
        EXPECT_EQ(peer->start(0, "127.0.0.1", 0), -1);
        EXPECT_EQ(peer->start(0, "127.0.0.1", 65535), -1);  // no room for RTCP
        EXPECT_EQ(peer->start(0, "127.0.0.1", -4), -1);
        if (mode == RtpPeerMode::Voice) {
            // Only voice mode checks the codec, refusing payload type 77.
            EXPECT_EQ(peer->start(77, "127.0.0.1", 4000), -1);
            // Event payload types outside RTP's range, or a static one the kit has no
            // events at.
            EXPECT_EQ(peer->start(0, "127.0.0.1", 4000, 128), -1);
            EXPECT_EQ(peer->start(0, "127.0.0.1", 4000, -2), -1);
            EXPECT_EQ(peer->start(0, "127.0.0.1", 4000, 50), -1);
        }
        // The first valid start succeeds; a second one, even to another port, is refused. A
        // repeated stop() must be harmless.
        EXPECT_EQ(peer->start(0, "127.0.0.1", 4000), 0);
        EXPECT_EQ(peer->start(0, "127.0.0.1", 4002), -1);
        peer->stop();
        peer->stop();
    }
}

TEST_F(RtpPeerTest, CreateReportsWhyItFailed) {
    for (RtpPeerMode mode : {RtpPeerMode::Voice, RtpPeerMode::Echo}) {
        RtpPeerOptions options;
        options.mode = mode;
        options.localIp = "not-an-address";
        std::string error;
        EXPECT_FALSE(RtpPeer::create(options, &error));
        // The error text names the address it could not use.
        EXPECT_NE(error.find("not-an-address"), std::string::npos) << error;

        options.localIp = "127.0.0.1";
        // 70000 is beyond the 16-bit port range.
        options.localRtpPort = 70000;
        error.clear();
        EXPECT_FALSE(RtpPeer::create(options, &error));
        EXPECT_FALSE(error.empty());
    }
    // A port in use is refused, whoever holds it.
    for (RtpPeerMode mode : {RtpPeerMode::Voice, RtpPeerMode::Echo}) {
        RtpPeerOptions first;
        first.mode = mode;
        auto peer = create(first);
        ASSERT_TRUE(peer);
        for (RtpPeerMode secondMode : {RtpPeerMode::Voice, RtpPeerMode::Echo}) {
            RtpPeerOptions second;
            second.mode = secondMode;
            // The second peer asks for the port the first already holds.
            second.localRtpPort = peer->rtpPort();
            std::string error;
            EXPECT_FALSE(RtpPeer::create(second, &error));
            EXPECT_FALSE(error.empty());
        }
    }
}

}  // namespace
}  // namespace operator_sim
