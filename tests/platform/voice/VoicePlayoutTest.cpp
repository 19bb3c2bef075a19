// The receive playout when packets do not come on the beat of the device clock: late ones,
// bursts after a stall of the sender, ticks bunched up after a stall of the device, long
// gaps and a sender that starts afresh. A PCMU tone is sent by hand from a plain UDP socket
// and the device is ticked by hand, so each case happens the same way every run; what the
// loudspeaker played is then checked 10 ms by 10 ms.
#include "tests/platform/voice/VoiceEndpoint.h"

#include "platform/voice/CodecFactory.h"
#include "platform/voice/CodecTable.h"
#include "tests/support/RowNames.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>

namespace voice::test {
namespace {

constexpr int kPacketSamples = 160;   // 20 ms of PCMU
constexpr int kTickSamples16k = 160;  // what the loudspeaker plays in one 10 ms tick
constexpr double kToneHz = 1000.0;
constexpr double kToneAmplitude = 8000.0;

// A remote phone sending a steady 1 kHz tone as PCMU in 20 ms packets, one packet whenever
// the test says so.
class ToneSender {
public:
    ToneSender() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr = loopback(0);
        socklen_t length = sizeof addr;
        EXPECT_EQ(0, ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), length));
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length);
        port_ = ntohs(addr.sin_port);
        encoder_ = CodecFactory::create(*CodecTable::findByPayloadType(0), 1);
    }
    ~ToneSender() { ::close(fd_); }
    int port() const { return port_; }
    void setDestination(int port) { destination_ = port; }

    // Sends the next 20 ms of tone.
    void send() {
        int16_t pcm[kPacketSamples];
        for (int16_t& s : pcm) {
            s = static_cast<int16_t>(
                kToneAmplitude *
                std::sin(2 * M_PI * kToneHz * static_cast<double>(sample_++) / 8000.0));
        }
        uint8_t packet[12 + kPacketSamples] = {};
        writeHeader(packet, 0);
        ASSERT_EQ(kPacketSamples,
                  encoder_->encode(pcm, kPacketSamples, packet + 12, kPacketSamples));
        last_.assign(packet, packet + sizeof packet);
        resendLast();
        ++sequence_;
        timestamp_ += kPacketSamples;
    }
    // A telephone event (RFC 4733, payload type 101) taking the next sequence number, as
    // events share the audio's numbering.
    void sendEvent(uint8_t event) {
        uint8_t packet[16] = {};
        writeHeader(packet, 101);
        const uint8_t payload[4] = {event, 10, 0, 160};
        std::copy(std::begin(payload), std::end(payload), packet + 12);
        last_.assign(packet, packet + sizeof packet);
        resendLast();
        ++sequence_;
    }
    // The RTP header of the next packet, of payload type `payloadType`.
    void writeHeader(uint8_t* packet, uint8_t payloadType) const {
        const uint8_t header[12] = {0x80,
                                    payloadType,
                                    static_cast<uint8_t>(sequence_ >> 8),
                                    static_cast<uint8_t>(sequence_),
                                    static_cast<uint8_t>(timestamp_ >> 24),
                                    static_cast<uint8_t>(timestamp_ >> 16),
                                    static_cast<uint8_t>(timestamp_ >> 8),
                                    static_cast<uint8_t>(timestamp_),
                                    static_cast<uint8_t>(ssrc_ >> 24),
                                    static_cast<uint8_t>(ssrc_ >> 16),
                                    static_cast<uint8_t>(ssrc_ >> 8),
                                    static_cast<uint8_t>(ssrc_)};
        std::copy(std::begin(header), std::end(header), packet);
    }
    // The next packet is numbered as if `n` had gone before it (negative: goes back).
    void skipSequence(int n) { sequence_ = static_cast<uint16_t>(sequence_ + n); }
    // The packet sent last once more (a network that duplicates).
    void resendLast() {
        sockaddr_in to = loopback(destination_);
        ASSERT_EQ(static_cast<ssize_t>(last_.size()),
                  ::sendto(fd_, last_.data(), last_.size(), 0, reinterpret_cast<sockaddr*>(&to),
                           sizeof to));
    }
    // The sender's clock runs on (or stands still) while nothing is sent.
    void skipTime(uint32_t samples) { timestamp_ += samples; }
    // Starts over as another source whose clock is far from the old one.
    void restartAs(uint32_t ssrc, uint32_t timestamp) {
        ssrc_ = ssrc;
        timestamp_ = timestamp;
    }

private:
    static sockaddr_in loopback(int port) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        return addr;
    }

    int fd_ = -1;
    int port_ = 0;
    int destination_ = 0;
    std::unique_ptr<AudioCodec> encoder_;
    std::vector<uint8_t> last_;
    uint16_t sequence_ = 4000;
    uint32_t timestamp_ = 90000;
    uint32_t ssrc_ = 0x11223344;
    long sample_ = 0;
};

// The receiving phone and its remote, with the steps the cases are made of.
class Playout {
public:
    Playout() : phone_(handDriven()) {
        EXPECT_EQ(0, phone_.init());
        phone_.openChannel();
        phone_.sendTo(remote_.port(), remote_.port() + 1);
        phone_.setCodec(codecByName("PCMU"));
        EXPECT_EQ(0, phone_.base->StartReceive(phone_.channel));
        EXPECT_EQ(0, phone_.base->StartPlayout(phone_.channel));
        remote_.setDestination(phone_.rtpPort);
    }

    // One packet per 20 ms, sent just before the tick that should play it.
    void onTime(int packets) {
        for (int i = 0; i < packets; ++i) {
            remote_.send();
            phone_.pump(2);
        }
    }
    void ticks(int n) { phone_.pump(n); }
    void send(int packets) {
        for (int i = 0; i < packets; ++i) {
            remote_.send();
        }
    }
    ToneSender& remote() { return remote_; }
    // Where the loudspeaker is now, in 10 ms frames since playout started.
    size_t frame() { return phone_.device().playout().size() / kTickSamples16k; }
    std::vector<int16_t> heard() { return phone_.device().playout(); }
    unsigned discardedPackets() {
        unsigned average = 0, maximum = 0, discarded = 0;
        EXPECT_EQ(0, phone_.rtp->GetRTPStatistics(phone_.channel, average, maximum, discarded));
        return discarded;
    }
    int lossRateQ14() {
        NetworkStatistics stats;
        EXPECT_EQ(0, phone_.netEq->GetNetworkStatistics(phone_.channel, stats));
        return stats.currentPacketLossRate;
    }
    int bufferedMs() {
        NetworkStatistics stats;
        EXPECT_EQ(0, phone_.netEq->GetNetworkStatistics(phone_.channel, stats));
        return stats.currentBufferSize;
    }

private:
    ToneSender remote_;
    VoiceEndpoint phone_;
};

// Frames from `from` on that do not carry the tone whole: too quiet somewhere in them (a
// hole of concealment or silence) or at another pitch. Empty when all do; else how many do
// not and the first of them.
std::string brokenFrames(const std::vector<int16_t>& heard, size_t from) {
    std::string broken;
    int count = 0;
    for (size_t f = from; (f + 1) * kTickSamples16k <= heard.size(); ++f) {
        const int16_t* x = heard.data() + f * kTickSamples16k;
        int crossings = 0;
        double quietestQuarter = 1e9;
        for (int q = 0; q < 4; ++q) {
            double sum = 0;
            for (int i = q * 40; i < (q + 1) * 40; ++i) {
                sum += static_cast<double>(x[i]) * x[i];
            }
            quietestQuarter = std::min(quietestQuarter, std::sqrt(sum / 40));
        }
        for (int i = 1; i < kTickSamples16k; ++i) {
            crossings += (x[i - 1] < 0) != (x[i] < 0) ? 1 : 0;
        }
        // 1 kHz at 16 kHz: 20 crossings in 160 samples; its RMS is amplitude / sqrt(2).
        bool tone = quietestQuarter > kToneAmplitude / std::sqrt(2.0) / 2 && crossings >= 18 &&
                    crossings <= 22;
        if (!tone && ++count <= 8) {
            broken += " " + std::to_string(f);
        }
    }
    return count == 0 ? "" : std::to_string(count) + " of them, first:" + broken;
}

// A packet that comes again after it was played is not played twice.
TEST(Playout, ADuplicateComingLateIsDroppedAndCounted) {
    Playout call;
    call.onTime(25);
    call.ticks(1);
    call.remote().resendLast();
    call.ticks(1);
    size_t checkFrom = call.frame() - 4;
    call.onTime(50);
    EXPECT_EQ("", brokenFrames(call.heard(), checkFrom));
    EXPECT_EQ(1u, call.discardedPackets());
}

// A key pressed between the tone's packets: its packets take numbers of the audio's sequence,
// and count as received, also when one of them overtakes the audio packet before it (both
// read in one go). A packet that really went missing still counts.
TEST(Playout, EventsInTheAudiosSequenceAreNoLoss) {
    Playout call;
    call.onTime(25);
    call.lossRateQ14();  // the count starts here
    for (uint8_t n = 0; n < 3; ++n) call.remote().sendEvent(5);
    call.ticks(2);
    call.onTime(5);
    // An event overtakes the audio packet numbered before it.
    call.remote().skipSequence(1);
    call.remote().sendEvent(7);
    call.remote().skipSequence(-2);
    call.remote().send();
    call.remote().skipSequence(1);
    call.ticks(2);
    call.onTime(10);
    EXPECT_EQ(0, call.lossRateQ14());

    call.remote().skipSequence(1);  // one packet lost in 20
    call.onTime(19);
    EXPECT_NEAR(16384 / 20, call.lossRateQ14(), 1);
}

struct Disturbance {
    const char* name;
    std::function<void(Playout&)> happen;
};

void PrintTo(const Disturbance& d, std::ostream* out) { *out << d.name; }

class PlayoutAfter : public ::testing::TestWithParam<Disturbance> {};

// After the disturbance and a short settling time the tone plays on without a hole, at its
// pitch, and without delay piling up in the buffer.
TEST_P(PlayoutAfter, TheToneComesBackWhole) {
    Playout call;
    call.onTime(25);
    ASSERT_EQ("", brokenFrames(call.heard(), 10)) << "before anything happened";

    GetParam().happen(call);
    call.onTime(10);  // settling: concealment and catching up belong here
    size_t checkFrom = call.frame();
    call.onTime(100);
    EXPECT_EQ("", brokenFrames(call.heard(), checkFrom)) << "10 ms frames without the tone";
    // Delay does not pile up: at most the spare delay the playout may keep (100 ms) and half
    // a packet.
    EXPECT_LE(call.bufferedMs(), 110);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlayoutAfter,
    ::testing::Values(
        // The sender's packets come one tick later from here on (its clock and the device's
        // slid against each other by 10 ms).
        Disturbance{"ArrivalsOneTickLaterForGood", [](Playout& c) { c.ticks(1); }},
        // Half a packet later for good: the case above and a tick more.
        Disturbance{"ArrivalsThreeTicksLaterForGood", [](Playout& c) { c.ticks(3); }},
        // 80 ms later for good: more than the spare delay at the start.
        Disturbance{"ArrivalsEightTicksLaterForGood", [](Playout& c) { c.ticks(8); }},
        // The sender runs 200 ms ahead: ten packets more at once. Delay nobody needs, which
        // the playout cuts back.
        Disturbance{"SenderRunsAheadByTenPackets", [](Playout& c) { c.send(10); }},
        // The sender stalls for 100 ms, then its five packets come at once.
        Disturbance{"SenderStallThenBurst",
                    [](Playout& c) {
                        c.ticks(10);
                        c.send(5);
                    }},
        // The device stalls for 100 ms while packets keep coming, then catches up with ten
        // ticks in a row.
        Disturbance{"DeviceStallThenTicksBunched",
                    [](Playout& c) {
                        c.send(5);
                        c.ticks(10);
                    }},
        // Every other packet late by a tick for a while (jitter).
        Disturbance{"JitterOfATick",
                    [](Playout& c) {
                        for (int i = 0; i < 10; ++i) {
                            c.ticks(1);
                            c.send(1);
                            c.ticks(1);
                            c.send(1);
                            c.ticks(2);
                        }
                    }},
        // Three seconds without packets; the sender's clock ran on meanwhile.
        Disturbance{"LongGapClockRanOn",
                    [](Playout& c) {
                        c.ticks(300);
                        c.remote().skipTime(3 * 8000);
                    }},
        // Three seconds without packets; the sender's clock stood still (a phone that stops
        // its media clock while it is on hold).
        Disturbance{"LongGapClockStoodStill", [](Playout& c) { c.ticks(300); }},
        // Half a second without packets; the clock stood still.
        Disturbance{"ShortGapClockStoodStill", [](Playout& c) { c.ticks(50); }},
        // Another source takes over with timestamps far behind the old ones. (The RTP session
        // follows a new source once 50 of its packets came in a row; until then its packets
        // are not taken.)
        Disturbance{"NewSourceWithEarlierTimestamps",
                    [](Playout& c) {
                        c.remote().restartAs(0x55667788, 1000);
                        c.onTime(60);
                    }}),
    netphone::test::RowName{});

}  // namespace
}  // namespace voice::test
