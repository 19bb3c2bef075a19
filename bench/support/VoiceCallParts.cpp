/*
 * Builds the parts of a voice call from a codec table row and times them. speech16k loads the
 * fixture once, and speechAt resamples it to a stream's rate. CallProcessing runs one 10 ms frame
 * of capture and receive processing with resampling both ways, and CodecRoundTrip encodes and
 * decodes one packet at a time. measureCallParts drives them from one loop paced at 10 ms. It
 * charges thread CPU time to processing on every tick, and to the codec and the loopback exchange
 * once per packet.
 */
#include "bench/support/VoiceCallParts.h"

#include "bench/support/LoopbackDatagramSocket.h"

#include "platform/voice/CodecFactory.h"
#include "platform/voice/SilkCodec.h"

#include <sndfile.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace bench_support {

using namespace voice;

const std::vector<int16_t>& speech16k() {
    // The samples are built on the first call into a function-local static, so the fixture is read
    // once and every caller shares one vector.
    static const std::vector<int16_t> samples = [] {
        std::vector<int16_t> s;
        SF_INFO info{};
        if (SNDFILE* f = sf_open(NETPHONE_SPEECH_FIXTURE, SFM_READ, &info); f != nullptr) {
            s.resize(static_cast<size_t>(info.frames));
            sf_readf_short(f, s.data(), info.frames);
            sf_close(f);
        }
        // If the fixture is unreadable or empty, the fallback is one second at 16 kHz of a square
        // wave that flips sign every 20 samples, a 400 Hz tone.
        if (s.empty()) {
            s.resize(16000);
            for (size_t i = 0; i < s.size(); ++i) {
                s[i] = static_cast<int16_t>(8000 * ((i / 20) % 2 == 0 ? 1 : -1));
            }
        }
        return s;
    }();
    return samples;
}

std::vector<int16_t> speechAt(int rate) {
    // No resampler is needed at the device rate, so this returns a copy of the cached samples.
    if (rate == AudioProcessor::kSampleRate) {
        return speech16k();
    }
    Resampler r(AudioProcessor::kSampleRate, rate);
    std::vector<int16_t> out;
    r.process(speech16k().data(), speech16k().size(), out);
    return out;
}

const CodecTableRow* codecRow(const char* name) {
    for (int i = 0; i < CodecTable::size(); ++i) {
        if (CodecTable::namesEqual(CodecTable::row(i)->inst.plname, name)) {
            return CodecTable::row(i);
        }
    }
    return nullptr;
}

size_t packetSamples(const CodecTableRow& row) {
    return row.kind == CodecKind::Silk ? static_cast<size_t>(SilkCodec::kDefaultPacketSamples)
                                       : static_cast<size_t>(row.inst.pacsize);
}

CallProcessing::CallProcessing(const CodecTableRow& row)
    : streamRate_(row.inst.plfreq),
      down_(AudioProcessor::kSampleRate, row.inst.plfreq),
      up_(row.inst.plfreq, AudioProcessor::kSampleRate) {
    capture_.setEcStatus(true, kEcAecm);
    capture_.setAecmMode(kAecmEarpiece, true);
    AgcConfig agc;
    agc.targetLeveldBOv = 6;
    agc.digitalCompressionGaindB = 9;
    agc.limiterEnable = true;
    capture_.setAgcConfig(agc);
    capture_.setAgcStatus(true, kAgcAdaptiveDigital);
    capture_.setNsStatus(true, kNsHighSuppression);
    // SILK gets no receive-side processor, so receive_ stays null and run10ms skips that step.
    if (row.kind != CodecKind::Silk) {
        receive_ = std::make_unique<AudioProcessor>(streamRate_, AudioProcessor::Role::Playout);
        receive_->setNsStatus(true, kNsHighSuppression);
        receive_->setAgcStatus(true, kAgcAdaptiveDigital);
    }
    out_.reserve(4 * AudioProcessor::kFrameSamples);
}

void CallProcessing::run10ms(const int16_t* speaker, const int16_t* microphone,
                             int16_t* received) {
    capture_.analyzeReverse(speaker);
    std::memcpy(near_, microphone, sizeof near_);
    // The microphone frame is copied into near_ first, so the caller's const input is never the
    // buffer handed to process.
    capture_.process(near_, 20);
    out_.clear();
    down_.process(near_, AudioProcessor::kFrameSamples, out_);
    if (receive_) {
        receive_->process(received, 0);
    }
    up_.process(received, static_cast<size_t>(streamRate_ / 100), out_);
}

CodecRoundTrip::CodecRoundTrip(const CodecTableRow& row, int bitrate, size_t packetSamples)
    : encoder_(CodecFactory::create(row, 1)),
      decoder_(CodecFactory::create(row, 1)),
      pcm_(speechAt(row.inst.plfreq)),
      packet_(packetSamples) {
    if (bitrate > 0) {
        encoder_->setBitrate(bitrate);
    }
    decoded_.reserve(packet_ * 2);
}

int CodecRoundTrip::next() {
    // Wraps to the start when a whole packet no longer fits, so a tail shorter than a packet is
    // never encoded. For example, 16000 samples with 960-sample packets give 16 packets and skip
    // the last 640 samples.
    if (at_ + packet_ > pcm_.size()) {
        at_ = 0;
    }
    int n = encoder_->encode(pcm_.data() + at_, packet_, payload_, sizeof payload_);
    decoded_.clear();
    if (n > 0) {
        decoder_->decode(payload_, static_cast<size_t>(n), decoded_);
    }
    at_ += packet_;
    return n;
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

namespace {

// Two loopback sockets that pass a datagram of a packet's size each way.
class DatagramPair {
public:
    DatagramPair() : buffer_(2048) {}
    void exchange(size_t bytes) {
        datagram_.assign(bytes, 0x5a);
        a_.sendTo(b_.port(), datagram_.data(), datagram_.size());
        b_.receive(buffer_.data(), buffer_.size());
        b_.sendTo(a_.port(), datagram_.data(), datagram_.size());
        a_.receive(buffer_.data(), buffer_.size());
    }

private:
    LoopbackDatagramSocket a_;
    LoopbackDatagramSocket b_;
    std::vector<uint8_t> datagram_;
    std::vector<uint8_t> buffer_;
};

}  // namespace

CallPartsCost measureCallParts(const CodecTableRow& row, int seconds) {
    const size_t packet = packetSamples(row);
    const int rate = row.inst.plfreq;
    // Counts the 10 ms ticks per packet. For example, 960 samples at 16000 Hz give 960 / 160 = 6
    // ticks, so one packet is sent every 60 ms.
    const size_t ticksPerPacket = packet / static_cast<size_t>(rate / 100);
    CodecRoundTrip codec(row, row.kind == CodecKind::Silk ? row.inst.rate : 0, packet);
    CallProcessing processing(row);
    DatagramPair rtp;
    const std::vector<int16_t>& device = speech16k();
    const std::vector<int16_t> stream = speechAt(rate);
    const size_t frame = AudioProcessor::kFrameSamples;
    const size_t streamFrame = static_cast<size_t>(rate / 100);
    std::vector<int16_t> received(streamFrame);
    size_t at = 0;
    size_t streamAt = 0;
    CallPartsCost cost;
    // Paced like the call's device, one 10 ms tick after another, so the parts run with the
    // caches and wake-ups a call has rather than in a hot loop.
    auto next = std::chrono::steady_clock::now();
    for (size_t tick = 0; tick < static_cast<size_t>(100 * seconds); ++tick) {
        // Both positions rewind together when either source runs short. Each tick reads two device
        // frames: the speaker frame at at, and the microphone frame one frame later.
        if (at + 2 * frame > device.size() || streamAt + streamFrame > stream.size()) {
            at = 0;
            streamAt = 0;
        }
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(streamAt), streamFrame,
                    received.begin());
        double start = threadCpuSeconds();
        processing.run10ms(device.data() + at, device.data() + at + frame, received.data());
        double done = threadCpuSeconds();
        cost.processing += done - start;
        at += frame;
        streamAt += streamFrame;
        if ((tick + 1) % ticksPerPacket == 0) {
            int bytes = codec.next();
            double coded = threadCpuSeconds();
            cost.codec += coded - done;
            // The datagram is 12 bytes of RTP header plus the payload, and a negative encode
            // result counts as no payload.
            rtp.exchange(12 + static_cast<size_t>(std::max(bytes, 0)));
            cost.rtp += threadCpuSeconds() - coded;
        }
        // next advances by exactly 10 ms from the loop's start, not from now, so a late tick is
        // caught up and the pace does not drift.
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
    // Dividing by the call's length gives CPU seconds per second of call. For example, 0.2 s of
    // codec time over 10 s reports 0.02.
    cost.codec /= seconds;
    cost.processing /= seconds;
    cost.rtp /= seconds;
    return cost;
}

}  // namespace bench_support
