#pragma once
// The parts a voice call is made of, each as the call sets it up, for benches that measure
// them alone or add them up against a whole call.
#include "platform/voice/AudioCodec.h"
#include "platform/voice/AudioProcessor.h"
#include "platform/voice/CodecTable.h"
#include "platform/voice/Resampler.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace bench_support {

// The speech fixture at 16 kHz (a tone when it cannot be read, so the figures still come),
// and resampled to another rate.
const std::vector<int16_t>& speech16k();
std::vector<int16_t> speechAt(int rate);

// The codec table's row of that name ("G729", "SILK", "PCMU").
const voice::CodecTableRow* codecRow(const char* name);
// The samples of one packet a call sends with that codec (SILK: its 60 ms default).
size_t packetSamples(const voice::CodecTableRow& row);

// The audio processing of a call, set up as the media engine sets it: on the capture side
// (the device's 16 kHz) mobile echo control for the earpiece with comfort noise, adaptive
// digital gain (6 dBov target, 9 dB compression, limiter), high noise suppression and voice
// detection, with the loudspeaker frame analysed for the echo control; on the receive side,
// for every codec but SILK, high noise suppression and adaptive digital gain at the stream's
// rate; and the resampling of both directions between the stream and the device.
class CallProcessing {
public:
    explicit CallProcessing(const voice::CodecTableRow& row);
    int streamRate() const { return streamRate_; }
    voice::AudioProcessor& capture() { return capture_; }
    voice::AudioProcessor* receive() { return receive_.get(); }

    // 10 ms both ways: `speaker` and `microphone` are device frames (16 kHz), `received` the
    // stream's 10 ms (processed in place).
    void run10ms(const int16_t* speaker, const int16_t* microphone, int16_t* received);

private:
    int streamRate_;
    voice::AudioProcessor capture_;
    std::unique_ptr<voice::AudioProcessor> receive_;
    voice::Resampler down_;
    voice::Resampler up_;
    int16_t near_[voice::AudioProcessor::kFrameSamples] = {};
    std::vector<int16_t> out_;
};

// Encoder and decoder of one codec over the fixture, packet by packet.
class CodecRoundTrip {
public:
    CodecRoundTrip(const voice::CodecTableRow& row, int bitrate, size_t packetSamples);
    // Encodes and decodes the next packet; its payload size.
    int next();
    size_t packetSamples() const { return packet_; }

private:
    std::unique_ptr<voice::AudioCodec> encoder_;
    std::unique_ptr<voice::AudioCodec> decoder_;
    std::vector<int16_t> pcm_;
    size_t packet_;
    size_t at_ = 0;
    uint8_t payload_[1500] = {};
    std::vector<int16_t> decoded_;
};

// CPU time of the calling thread, in seconds.
double threadCpuSeconds();

// CPU seconds the parts of one second of call take, measured over `seconds` seconds of
// speech on the calling thread, paced at 10 ms like a call: encode and decode of every
// packet, the audio processing of both directions, and the RTP datagrams (12-byte header and
// payload) sent and received over loopback, one each way per packet.
struct CallPartsCost {
    double codec = 0;
    double processing = 0;
    double rtp = 0;
    double total() const { return codec + processing + rtp; }
};
CallPartsCost measureCallParts(const voice::CodecTableRow& row, int seconds);

}  // namespace bench_support
