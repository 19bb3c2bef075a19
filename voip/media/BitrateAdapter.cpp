/*
 * Turns the measured loss into one-rung changes of the send codec, once every second tick that has
 * a channel. adapt drives everything. It folds a loss sample into the smoothed measure, adds a
 * penalty when too many sends failed, then picks stepUp or stepDown by the two thresholds. stepUp
 * and stepDown move SILK's rate through changeSilkRate, or the packet length through
 * moveG729Payload and the SILK branches. Each changes the E-Model codec first. Fixed low mode
 * replaces all of this with applyFixedLow, which acts once until the caller clears the flag. The
 * smoothed loss and both dividers persist across calls and are the only state.
 */
#include "voip/media/BitrateAdapter.h"

#include <algorithm>
#include <span>
#include <string>
#include <strings.h>

#include "voip/media/EModelFormula.h"

namespace qx_media_engine {
namespace {

// Each sample weighs 307/1024 (0.3) against the measure so far.
constexpr std::uint32_t kKeepWeight = 717;
constexpr std::uint32_t kSampleWeight = 307;
// Both dividers start at 0, so the first call with a channel does nothing and the second both
// samples and decides.
constexpr int kTicksPerStep = 2;

// Compared without case, so "g729" matches too; in applyFixedLow every other name gets the SILK
// settings.
bool isG729(const std::string& codecName) { return strcasecmp(codecName.c_str(), "G729") == 0; }

// Clamps instead of wrapping: 65530 + 14 gives 65535, not 8.
std::uint16_t saturatingAdd(std::uint16_t value, std::uint16_t add) {
    const std::uint32_t sum = static_cast<std::uint32_t>(value) + add;
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(sum, UINT16_MAX));
}

// One G.729 packet-length step: from the length now in use to the next, traced.
struct PayloadMove {
    int from;
    int to;
    const char* trace;
};
// At 20 ms no entry matches, so a step up leaves G.729 as it is.
constexpr PayloadMove kG729Shorter[] = {
    {kG729Payload40ms, kG729Payload20ms, "g729 change from payload 320 to 160 "},
    {kG729Payload60ms, kG729Payload40ms, "g729 change from payload 480 to 320 "},
};
// Both 20 and 40 ms jump straight to 60 ms; at 60 ms nothing matches.
constexpr PayloadMove kG729Longer[] = {
    {kG729Payload20ms, kG729Payload60ms, "g729 change from payload 160 to 480 "},
    {kG729Payload40ms, kG729Payload60ms, "g729 change from payload 320 to 480 "},
};

// Applies only the first move whose start is the length now in use; an unreadable or unmatched
// length leaves the packets and the trace untouched.
void moveG729Payload(BitrateAdaptationKit& kit, std::span<const PayloadMove> moves) {
    int length = 0;
    if (!kit.payloadLength(length)) return;
    for (const PayloadMove& move : moves) {
        if (length != move.from) continue;
        kit.trace(move.trace);
        kit.setPayloadLength(move.to);
        return;
    }
}

// Reads SILK's send rate and traces it (0 when it cannot be read); false when unreadable.
bool readSilkRate(BitrateAdaptationKit& kit, int& rate) {
    const bool read = kit.silkBitrate(rate);
    kit.trace("before change = " + std::to_string(read ? rate : 0));
    return read;
}

}  // namespace

void BitrateAdapter::adapt(bool hasChannel, AdaptationFlags& flags, BitrateAdaptationKit& kit,
                           EModel& emodel) {
    // Returning here keeps the dividers from advancing, so they resume where they stood when the
    // next channel appears.
    if (!hasChannel) return;
    // Fixed low mode skips sampling and the dividers entirely; once applied, every tick returns
    // straight away.
    if (flags.fixLowRate) {
        applyFixedLow(flags, kit);
        return;
    }

    if (++lossSampleTick_ >= kTicksPerStep) {
        lossSampleTick_ = 0;
        // Runs before the decision below in the same tick, because both dividers have the same
        // period and start together.
        sampleLoss(kit);
    }
    if (++adaptTick_ < kTicksPerStep) return;
    adaptTick_ = 0;

    // Counts of 20 or fewer are not reset and keep adding up. A bump of 14 alone lifts a measure
    // of 0 to kBadSmoothedLoss, so this same tick steps down.
    if (kit.failedSendCount() > kFailedSendLimit) {
        smoothedLoss_ = saturatingAdd(smoothedLoss_, kFailedSendLossBump);
        kit.resetFailedSendCount();
    }
    // Between 4 and 13 nothing changes, which keeps the rate from flapping.
    if (smoothedLoss_ <= kGoodSmoothedLoss) {
        stepUp(flags, kit, emodel);
    } else if (smoothedLoss_ >= kBadSmoothedLoss) {
        stepDown(flags, kit, emodel);
    }
}

void BitrateAdapter::applyFixedLow(AdaptationFlags& flags, BitrateAdaptationKit& kit) {
    // Acts once until the caller clears fixLowApplied.
    if (flags.fixLowApplied) return;
    std::string codec;
    // Without a send codec there is nothing to fix yet; the next tick tries again.
    if (!kit.sendCodecName(codec)) return;
    if (isG729(codec)) {
        kit.setPayloadLength(kG729Payload60ms);
    } else {
        kit.setSilkBitrate(kSilkRate5000);
        kit.setPayloadLength(kSilkPayload60ms);
    }
    flags.fixLowApplied = true;
}

void BitrateAdapter::sampleLoss(BitrateAdaptationKit& kit) {
    std::uint16_t loss = 0;
    // The peer's report wins. The local figure is used only when the peer's cannot be read, and 0
    // when neither can.
    if (!kit.remoteFractionLost(loss) && !kit.localFractionLost(loss)) loss = 0;
    // Fraction-lost units stop at 255.
    loss = std::min<std::uint16_t>(loss, 255);
    // 1024-based weighted average. From 0, a sample of 50 gives (50*307)>>10 = 14, which steps
    // down at once. From 14 with no loss it falls to 9, 6, 4, 2, and it steps up only at 2.
    const std::uint32_t smoothed = (smoothedLoss_ * kKeepWeight + loss * kSampleWeight) >> 10;
    smoothedLoss_ = static_cast<std::uint16_t>(std::min<std::uint32_t>(smoothed, UINT16_MAX));
}

void BitrateAdapter::changeSilkRate(BitrateAdaptationKit& kit, EModel& emodel, int preset,
                                    int from, int to, const char* direction) {
    emodel.setCodec(preset);
    kit.trace(std::string(direction) + " bitrate change from " + std::to_string(from) + " to " +
              std::to_string(to));
    kit.setSilkBitrate(to);
    int current = 0;
    // The read-back only feeds the trace; an unreadable rate shows as 0.
    if (!kit.silkBitrate(current)) current = 0;
    kit.trace("current bitrate = " + std::to_string(current));
}

void BitrateAdapter::stepUp(const AdaptationFlags& flags, BitrateAdaptationKit& kit,
                            EModel& emodel) {
    std::string codec;
    if (!kit.sendCodecName(codec)) return;
    if (isG729(codec)) {
        // Set even when no length move follows.
        emodel.setCodec(EModelIeG729);
        kit.trace("g729 down payload");
        if (flags.autoChangePayload) moveG729Payload(kit, kG729Shorter);
        return;
    }

    int rate = 0;
    if (!readSilkRate(kit, rate)) return;
    // 16000 and any rate not on the ladder leave everything as it is.
    switch (rate) {
        case kSilkRate5000:
            // One change per step: 60 to 40 ms, 40 to 20 ms, then 8000 bit/s, so climbing from
            // 5000 bit/s with 60 ms packets takes three up steps.
            if (flags.autoChangePayload) {
                // Packets shorten back to 20 ms before the rate rises.
                int length = 0;
                if (!kit.payloadLength(length)) return;
                if (length == kSilkPayload60ms) {
                    kit.setPayloadLength(kSilkPayload40ms);
                } else if (length == kSilkPayload40ms) {
                    kit.setPayloadLength(kSilkPayload20ms);
                } else if (length == kSilkPayload20ms) {
                    emodel.setCodec(EModelIeSilk8000);
                    kit.setSilkBitrate(kSilkRate8000);
                }
            } else {
                changeSilkRate(kit, emodel, EModelIeSilk8000, kSilkRate5000, kSilkRate8000, "up");
            }
            break;
        case kSilkRate8000:
            changeSilkRate(kit, emodel, EModelIeSilk12000, kSilkRate8000, kSilkRate12000, "up");
            break;
        case kSilkRate12000:
            changeSilkRate(kit, emodel, EModelIeSilk16000, kSilkRate12000, kSilkRate16000, "up");
            break;
        default:
            break;
    }
}

void BitrateAdapter::stepDown(const AdaptationFlags& flags, BitrateAdaptationKit& kit,
                              EModel& emodel) {
    std::string codec;
    if (!kit.sendCodecName(codec)) return;
    if (isG729(codec)) {
        emodel.setCodec(EModelIeG729);
        kit.trace("g729 up payload m_autoChangePayload = " +
                  std::to_string(flags.autoChangePayload ? 1 : 0));
        if (flags.autoChangePayload) moveG729Payload(kit, kG729Longer);
        return;
    }

    int rate = 0;
    if (!readSilkRate(kit, rate)) return;
    switch (rate) {
        // Skips 12000 and falls straight to 8000.
        case kSilkRate16000:
            changeSilkRate(kit, emodel, EModelIeSilk8000, kSilkRate16000, kSilkRate8000, "down");
            break;
        case kSilkRate12000:
            changeSilkRate(kit, emodel, EModelIeSilk5000, kSilkRate12000, kSilkRate5000, "down");
            break;
        case kSilkRate8000:
            changeSilkRate(kit, emodel, EModelIeSilk5000, kSilkRate8000, kSilkRate5000, "down");
            break;
        // At the lowest rate only the packets can grow: 20 or 40 ms goes straight to 60 ms.
        case kSilkRate5000:
            emodel.setCodec(EModelIeSilk5000);
            if (flags.autoChangePayload) {
                int length = 0;
                if (!kit.payloadLength(length)) return;
                if (length == kSilkPayload20ms || length == kSilkPayload40ms)
                    kit.setPayloadLength(kSilkPayload60ms);
            }
            break;
        default:
            break;
    }
}

}  // namespace qx_media_engine
