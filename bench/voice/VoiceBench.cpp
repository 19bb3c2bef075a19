// Costs of the voice kit: encode+decode of each speech codec (as a multiple of real time),
// the send and receive path of one RTP packet through a channel, and the audio processing of
// 10 ms as a call runs it (capture side, receive side, both directions per codec). Under
// callgrind (valgrind --tool=callgrind voice_bench --benchmark_filter=Processing10ms) the
// processing rows also print their instructions per 10 ms.
#include "bench/support/CallgrindDump.h"
#include "bench/support/LoopbackDatagramSocket.h"
#include "bench/support/VoiceCallParts.h"
#include "platform/voice/AudioProcessor.h"
#include "platform/voice/CodecFactory.h"
#include "platform/voice/CodecTable.h"
#include "platform/voice/NullAudioDevice.h"
#include "platform/voice/Resampler.h"
#include "platform/voice/VoEBase.h"
#include "platform/voice/VoECodec.h"
#include "platform/voice/VoERTP_RTCP.h"
#include "platform/voice/VoiceEngine.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>


#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace voice;

using bench_support::speech16k;
using bench_support::speechAt;

const CodecTableRow* rowNamed(const char* name) { return bench_support::codecRow(name); }

// Encodes and decodes the fixture packet by packet; "x_realtime" is seconds of speech coded
// per second of CPU time.
void BM_CodecRoundTrip(benchmark::State& state, const char* name, int bitrate) {
    const CodecTableRow* row = rowNamed(name);
    std::unique_ptr<AudioCodec> encoder = CodecFactory::create(*row, 1);
    std::unique_ptr<AudioCodec> decoder = CodecFactory::create(*row, 1);
    if (bitrate > 0) {
        encoder->setBitrate(bitrate);
    }
    const std::vector<int16_t> pcm = speechAt(row->inst.plfreq);
    const size_t packet = static_cast<size_t>(row->inst.pacsize);
    uint8_t payload[1500];
    std::vector<int16_t> decoded;
    size_t at = 0;
    size_t samples = 0;
    for (auto _ : state) {
        if (at + packet > pcm.size()) {
            at = 0;
        }
        int n = encoder->encode(pcm.data() + at, packet, payload, sizeof payload);
        decoded.clear();
        decoder->decode(payload, static_cast<size_t>(n), decoded);
        benchmark::DoNotOptimize(decoded.data());
        at += packet;
        samples += packet;
    }
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(samples) / row->inst.plfreq, benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_CodecRoundTrip, PCMU, "PCMU", 0);
BENCHMARK_CAPTURE(BM_CodecRoundTrip, G729, "G729", 0);
BENCHMARK_CAPTURE(BM_CodecRoundTrip, SILK_12k, "SILK", 12000);
BENCHMARK_CAPTURE(BM_CodecRoundTrip, SILK_24k, "SILK", 24000);

// One engine on a hand-driven device with one channel talking to a loopback peer socket.
struct BenchEngine {
    NullAudioDevice device{Pacing::Manual};
    VoiceEngine* engine = VoiceEngine::Create();
    VoEBase* base = VoEBase::GetInterface(engine);
    VoECodec* codec = VoECodec::GetInterface(engine);
    int channel = -1;
    int rtpPort = 0;

    BenchEngine(const char* codecName, const LoopbackDatagramSocket& peer) {
        base->Init(&device);
        channel = base->CreateChannel();
        base->SetLocalReceiver(channel, 0, kVoEDefault, "127.0.0.1");
        int rtcpPort = 0;
        char ip[64];
        base->GetLocalReceiver(channel, rtpPort, rtcpPort, ip);
        base->SetSendDestination(channel, peer.port(), "127.0.0.1", kVoEDefault, peer.port());
        codec->SetSendCodec(channel, rowNamed(codecName)->inst);
    }
    ~BenchEngine() {
        base->Terminate();
        codec->Release();
        base->Release();
        VoiceEngine::Delete(engine);
    }
};

// Capture processing, encoding and sending of one 20 ms packet (two device ticks).
void BM_SendPacket(benchmark::State& state, const char* name) {
    LoopbackDatagramSocket peer(true);
    BenchEngine sender(name, peer);
    sender.base->StartSend(sender.channel);
    for (auto _ : state) {
        sender.device.pump(2);
        state.PauseTiming();
        peer.drain();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_SendPacket, G729, "G729");
BENCHMARK_CAPTURE(BM_SendPacket, SILK, "SILK");

// Receiving, decoding and playing out one 20 ms packet (two device ticks).
void BM_ReceivePacket(benchmark::State& state, const char* name) {
    LoopbackDatagramSocket peer(true);
    BenchEngine receiver(name, peer);
    receiver.base->StartReceive(receiver.channel);
    receiver.base->StartPlayout(receiver.channel);
    const CodecTableRow* row = rowNamed(name);
    std::unique_ptr<AudioCodec> encoder = CodecFactory::create(*row, 1);
    const std::vector<int16_t> pcm = speechAt(row->inst.plfreq);
    const size_t packet = static_cast<size_t>(row->inst.pacsize);
    std::vector<std::vector<uint8_t>> packets;
    for (size_t at = 0; at + packet <= pcm.size(); at += packet) {
        std::vector<uint8_t> p(12 + 1500);
        int n = encoder->encode(pcm.data() + at, packet, p.data() + 12, 1500);
        p.resize(12 + static_cast<size_t>(std::max(n, 0)));
        packets.push_back(std::move(p));
    }
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    size_t next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<uint8_t>& p = packets[next];
        next = (next + 1) % packets.size();
        p[0] = 0x80;
        p[1] = static_cast<uint8_t>(row->inst.pltype);
        p[2] = static_cast<uint8_t>(sequence >> 8);
        p[3] = static_cast<uint8_t>(sequence);
        uint32_t ts = htonl(timestamp);
        std::memcpy(&p[4], &ts, 4);
        uint32_t ssrc = htonl(0x1234);
        std::memcpy(&p[8], &ssrc, 4);
        peer.sendTo(receiver.rtpPort, p.data(), p.size());
        ++sequence;
        timestamp += static_cast<uint32_t>(packet);
        state.ResumeTiming();
        receiver.device.pump(2);
    }
    state.SetItemsProcessed(state.iterations());
    // Share of the packets sent that the channel took in (1 when none was refused or late).
    VoERTP_RTCP* rtp = VoERTP_RTCP::GetInterface(receiver.engine);
    CallStatistics stats;
    rtp->GetRTCPStatistics(receiver.channel, stats);
    rtp->Release();
    state.counters["accepted"] =
        static_cast<double>(stats.packetsReceived) / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(BM_ReceivePacket, G729, "G729");
BENCHMARK_CAPTURE(BM_ReceivePacket, SILK, "SILK");

// Under callgrind: the instructions of each iteration (10 ms) since callgrindStart.
void countInstructionsPer10ms(benchmark::State& state) {
    const auto instructions = bench_support::callgrindDump("processing");
    if (instructions && state.iterations() > 0)
        state.counters["instructions_per_10ms"] =
            static_cast<double>(*instructions) / static_cast<double>(state.iterations());
}

// Capture side alone: one 10 ms frame of the device, the loudspeaker frame analysed first.
void BM_CaptureProcessing10ms(benchmark::State& state) {
    bench_support::CallProcessing call(*rowNamed("SILK"));
    const std::vector<int16_t>& pcm = speech16k();
    const size_t frame = AudioProcessor::kFrameSamples;
    size_t at = 0;
    int16_t near[AudioProcessor::kFrameSamples];
    bench_support::callgrindStart();
    for (auto _ : state) {
        if (at + 2 * frame > pcm.size()) {
            at = 0;
        }
        call.capture().analyzeReverse(pcm.data() + at);
        std::memcpy(near, pcm.data() + at + frame, sizeof near);
        benchmark::DoNotOptimize(call.capture().process(near, 20));
        at += frame;
    }
    countInstructionsPer10ms(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CaptureProcessing10ms);

// Receive side alone: noise suppression and gain control of 10 ms of the decoded stream.
void BM_ReceiveProcessing10ms(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    AudioProcessor receive(rate, AudioProcessor::Role::Playout);
    receive.setNsStatus(true, kNsHighSuppression);
    receive.setAgcStatus(true, kAgcAdaptiveDigital);
    const std::vector<int16_t> pcm = speechAt(rate);
    const size_t frame = static_cast<size_t>(rate / 100);
    std::vector<int16_t> played(frame);
    size_t at = 0;
    bench_support::callgrindStart();
    for (auto _ : state) {
        if (at + frame > pcm.size()) {
            at = 0;
        }
        std::copy(pcm.begin() + static_cast<std::ptrdiff_t>(at),
                  pcm.begin() + static_cast<std::ptrdiff_t>(at + frame), played.begin());
        receive.process(played.data(), 0);
        benchmark::DoNotOptimize(played.data());
        at += frame;
    }
    countInstructionsPer10ms(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReceiveProcessing10ms)->ArgName("rate")->Arg(8000)->Arg(16000);

// Both directions of 10 ms as a call with that codec runs them: capture processing with the
// loudspeaker frame analysed, the capture resampled to the stream's rate, the received 10 ms
// processed (not for SILK) and resampled to the device's rate.
void BM_CallProcessing10ms(benchmark::State& state, const char* name) {
    const CodecTableRow* row = rowNamed(name);
    const int rate = row->inst.plfreq;
    bench_support::CallProcessing call(*row);
    const std::vector<int16_t>& device = speech16k();
    const std::vector<int16_t> stream = speechAt(rate);
    const size_t frame = AudioProcessor::kFrameSamples;
    const size_t streamFrame = static_cast<size_t>(rate / 100);
    std::vector<int16_t> received(streamFrame);
    size_t at = 0;
    size_t streamAt = 0;
    bench_support::callgrindStart();
    for (auto _ : state) {
        if (at + 2 * frame > device.size() || streamAt + streamFrame > stream.size()) {
            at = 0;
            streamAt = 0;
        }
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(streamAt), streamFrame,
                    received.begin());
        call.run10ms(device.data() + at, device.data() + at + frame, received.data());
        benchmark::DoNotOptimize(received.data());
        at += frame;
        streamAt += streamFrame;
    }
    countInstructionsPer10ms(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_CallProcessing10ms, G729, "G729");
BENCHMARK_CAPTURE(BM_CallProcessing10ms, SILK, "SILK");

}  // namespace
