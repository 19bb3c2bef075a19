/*
 * Implements the 16 kHz mono SILK codec on an Opus encoder and decoder, each held by a unique_ptr
 * with a custom deleter. The constructor creates both and tunes the encoder. Either may stay null
 * on failure, and then every call that needs it returns -1. encode passes sizes Opus takes as one
 * packet straight to opus_encode, and splits other multiples of 10 ms into 10 ms frames that a
 * repacketizer joins. decode and conceal append samples to the caller's vector and return how many
 * they added.
 */
#include "platform/voice/SilkCodec.h"

#include <opus.h>

#include <algorithm>
#include <array>

namespace voice {
namespace {

// 160 samples at 16 kHz; every packet size the codec accepts is a multiple of it.
constexpr size_t kTenMs = SilkCodec::kSampleRate / 100;
constexpr size_t kMaxPacketSamples = 1920;  // 120 ms, the longest Opus packet

// These are the packet sizes handed to opus_encode in a single call: 10, 20, 40, 60, 80, 100 and
// 120 ms at 16 kHz. Other accepted multiples of 10 ms, such as 480 (30 ms), go through
// encodeInTenMsFrames.
bool nativeFrameSize(size_t samples) {
    switch (samples) {
        case 160:
        case 320:
        case 640:
        case 960:
        case 1280:
        case 1600:
        case 1920:
            return true;
        default:
            return false;
    }
}

}  // namespace

void SilkCodec::EncoderDeleter::operator()(OpusEncoder* p) const { opus_encoder_destroy(p); }

void SilkCodec::DecoderDeleter::operator()(OpusDecoder* p) const { opus_decoder_destroy(p); }

SilkCodec::SilkCodec() {
    int error = OPUS_OK;
    encoder_.reset(opus_encoder_create(kSampleRate, 1, OPUS_APPLICATION_VOIP, &error));
    if (error != OPUS_OK) {
        encoder_.reset();
    }
    // The same error variable is reused, and opus_decoder_create sets it again, so the encoder's
    // result does not leak into this check.
    decoder_.reset(opus_decoder_create(kSampleRate, 1, &error));
    if (error != OPUS_OK) {
        decoder_.reset();
    }
    if (encoder_) {
        opus_encoder_ctl(encoder_.get(), OPUS_SET_MAX_BANDWIDTH(OPUS_BANDWIDTH_WIDEBAND));
        opus_encoder_ctl(encoder_.get(), OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
        opus_encoder_ctl(encoder_.get(), OPUS_SET_COMPLEXITY(2));
        // FEC, DTX and expected loss are fixed off here, and nothing in this file turns them back
        // on.
        opus_encoder_ctl(encoder_.get(), OPUS_SET_INBAND_FEC(0));
        opus_encoder_ctl(encoder_.get(), OPUS_SET_DTX(0));
        opus_encoder_ctl(encoder_.get(), OPUS_SET_PACKET_LOSS_PERC(0));
        // This is reached only when an encoder exists, so the 16000 default goes through the clamp
        // in setBitrate. bitrate_ already holds the same value if creation failed.
        setBitrate(kDefaultBitrate);
    }
}

SilkCodec::~SilkCodec() = default;

int SilkCodec::setBitrate(int bitsPerSecond) {
    if (!encoder_ || bitsPerSecond < kMinBitrate || bitsPerSecond > kMaxBitrate) {
        return -1;
    }
    // The stored rate is the caller's, but the coded rate is clamped. For example, 50000 is coded
    // at 40000 and 5500 at 6000, while bitrate() reports 50000 or 5500. A failed ctl leaves
    // bitrate_ unchanged.
    int coded = std::clamp(bitsPerSecond, kSilkLayerFloor, kSilkLayerCeiling);
    if (opus_encoder_ctl(encoder_.get(), OPUS_SET_BITRATE(coded)) != OPUS_OK) {
        return -1;
    }
    bitrate_ = bitsPerSecond;
    return 0;
}

bool SilkCodec::acceptsPacketSamples(int samples) const {
    // Accepts 1..1920 samples in steps of 160: 480 passes, while 400 and 2080 fail.
    return samples > 0 && static_cast<size_t>(samples) <= kMaxPacketSamples &&
           samples % static_cast<int>(kTenMs) == 0;
}

int SilkCodec::encode(const int16_t* pcm, size_t samples, uint8_t* out, size_t capacity) {
    if (!encoder_ || !acceptsPacketSamples(static_cast<int>(samples))) {
        return -1;
    }
    if (!nativeFrameSize(samples)) {
        return encodeInTenMsFrames(pcm, samples, out, capacity);
    }
    opus_int32 n = opus_encode(encoder_.get(), pcm, static_cast<int>(samples), out,
                               static_cast<opus_int32>(capacity));
    return n < 0 ? -1 : static_cast<int>(n);
}

int SilkCodec::encodeInTenMsFrames(const int16_t* pcm, size_t samples, uint8_t* out,
                                   size_t capacity) {
    // 30, 50, 70 ... ms have no single Opus frame: code 10 ms frames and join them.
    size_t frames = samples / kTenMs;
    // Each frame gets its own buffer, and every buffer stays alive until opus_repacketizer_out,
    // because the repacketizer refers to the data it is given rather than copying it.
    std::vector<std::array<unsigned char, 400>> coded(frames);
    std::vector<opus_int32> sizes(frames);
    OpusRepacketizer* rp = opus_repacketizer_create();
    if (rp == nullptr) {
        return -1;
    }
    int result = 0;
    // The loop stops at the first failing frame; the repacketizer is still destroyed below on
    // every path after it was created.
    for (size_t f = 0; f < frames && result == 0; ++f) {
        sizes[f] = opus_encode(encoder_.get(), pcm + f * kTenMs, static_cast<int>(kTenMs),
                               coded[f].data(), static_cast<opus_int32>(coded[f].size()));
        if (sizes[f] < 0 || opus_repacketizer_cat(rp, coded[f].data(), sizes[f]) != OPUS_OK) {
            result = -1;
        }
    }
    if (result == 0) {
        // Joins the frames into one packet. A capacity too small for it makes this negative, and
        // the call then returns -1.
        opus_int32 n = opus_repacketizer_out(rp, out, static_cast<opus_int32>(capacity));
        result = n < 0 ? -1 : static_cast<int>(n);
    }
    opus_repacketizer_destroy(rp);
    return result;
}

int SilkCodec::decode(const uint8_t* payload, size_t bytes, std::vector<int16_t>& out) {
    // An empty payload is refused here; lost packets go through conceal instead.
    if (!decoder_ || bytes == 0) {
        return -1;
    }
    // Sized for the longest Opus packet, 120 ms.
    int16_t pcm[kMaxPacketSamples];
    int n = opus_decode(decoder_.get(), payload, static_cast<opus_int32>(bytes), pcm,
                        static_cast<int>(kMaxPacketSamples), 0);
    if (n < 0) {
        return -1;
    }
    // Appends rather than replaces, so a caller can gather several packets in one vector.
    out.insert(out.end(), pcm, pcm + n);
    return n;
}

int SilkCodec::conceal(size_t samples, std::vector<int16_t>& out) {
    if (!decoder_) {
        return -1;
    }
    // Rounds up to whole 10 ms and caps at 120 ms: a request for 250 samples asks for 320, and
    // 5000 asks for 1920.
    size_t wanted = std::min(kMaxPacketSamples, ((samples + kTenMs - 1) / kTenMs) * kTenMs);
    int16_t pcm[kMaxPacketSamples];
    int n = opus_decode(decoder_.get(), nullptr, 0, pcm, static_cast<int>(wanted), 0);
    if (n < 0) {
        // When concealment fails, silence of the rounded length is appended, so the caller still
        // gets the span of time it asked for.
        out.insert(out.end(), wanted, 0);
        return static_cast<int>(wanted);
    }
    out.insert(out.end(), pcm, pcm + n);
    return n;
}

}  // namespace voice
