#pragma once
// Adapts the send codec to the measured loss. Every tick it may take a loss sample into a
// smoothed measure; every second tick it moves one step along a ladder: SILK's bit rate
// (16000, 12000, 8000, 5000 bit/s) and, where automatic packet length is allowed, the packet
// length (20, 40, 60 ms) for SILK at its lowest rate and for G.729. Each step switches the
// E-Model's codec impairment to the codec now in use. In fixed low mode it instead sets the
// lowest rate and the longest packets once per call. Not thread-safe: its owner serialises
// it (the media engine holds its lock). The loss measure and both dividers live as long as
// the adapter and go on through ticks without a channel; a fresh adapter starts from 0.
#include <cstdint>

#include "voip/media/BitrateAdaptationKit.h"
#include "voip/media/EModel.h"

namespace qx_media_engine {

// The engine's switches for one call. fixLowApplied is set here once the fixed low setting
// was applied; the engine clears it when the call stops or the RTP configuration changes.
struct AdaptationFlags {
    bool autoChangePayload = false;
    bool fixLowRate = false;
    bool fixLowApplied = false;
};

inline constexpr int kSilkRate16000 = 16000;
inline constexpr int kSilkRate12000 = 12000;
inline constexpr int kSilkRate8000 = 8000;
inline constexpr int kSilkRate5000 = 5000;
// Payload lengths in samples: SILK at 16000 Hz, G.729 at 8000 Hz; 20, 40 and 60 ms.
inline constexpr int kSilkPayload20ms = 320;
inline constexpr int kSilkPayload40ms = 640;
inline constexpr int kSilkPayload60ms = 960;
inline constexpr int kG729Payload20ms = 160;
inline constexpr int kG729Payload40ms = 320;
inline constexpr int kG729Payload60ms = 480;

// Smoothed loss at or below which the rate goes up, and from which it goes down.
inline constexpr std::uint16_t kGoodSmoothedLoss = 3;
inline constexpr std::uint16_t kBadSmoothedLoss = 14;
// Failed sends above this count as loss: they add kFailedSendLossBump to the measure.
inline constexpr std::uint32_t kFailedSendLimit = 20;
inline constexpr std::uint16_t kFailedSendLossBump = 14;

class BitrateAdapter {
public:
    // One worker tick. hasChannel is false outside a call.
    void adapt(bool hasChannel, AdaptationFlags& flags, BitrateAdaptationKit& kit, EModel& emodel);

    std::uint16_t smoothedLoss() const { return smoothedLoss_; }

private:
    void applyFixedLow(AdaptationFlags& flags, BitrateAdaptationKit& kit);
    void sampleLoss(BitrateAdaptationKit& kit);
    void stepUp(const AdaptationFlags& flags, BitrateAdaptationKit& kit, EModel& emodel);
    void stepDown(const AdaptationFlags& flags, BitrateAdaptationKit& kit, EModel& emodel);
    void changeSilkRate(BitrateAdaptationKit& kit, EModel& emodel, int preset, int from, int to,
                        const char* direction);

    std::uint16_t smoothedLoss_ = 0;  // RTCP fraction units; send-error bumps may pass 255
    int lossSampleTick_ = 0;
    int adaptTick_ = 0;
};

}  // namespace qx_media_engine
