/*
 * Drives BitrateAdapter::adapt through a fake voice channel and checks what it reads, writes and
 * traces. Each adapt call is one worker tick. On every second tick with a channel, it folds one
 * loss sample into a smoothed value as (s * 717 + f * 307) >> 10 and takes one adaptation step. A
 * smoothed 3 or less counts as good and 14 or more as bad. SILK then climbs or drops its rate
 * ladder, packet lengths change when automatic length is on, and the EModel switches to the
 * matching preset. Fixed-low mode bypasses all of this and applies once until its mark is cleared.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "voip/media/BitrateAdapter.h"
#include "voip/media/EModelFormula.h"

namespace qx_media_engine {
namespace {

// The call's voice channel as the adapter sees it: a codec with a rate and a packet length,
// loss figures the peer and this side report, and the failed-send count.
class FakeAdaptationKit : public BitrateAdaptationKit {
public:
    // An empty optional makes the matching read return false, as a failed query would. The
    // defaults are a SILK channel at 16000 with 20 ms packets and no loss.
    std::optional<std::string> codec = "SILK";
    std::optional<int> rate = kSilkRate16000;
    std::optional<int> payload = kSilkPayload20ms;
    std::optional<std::uint16_t> remoteLoss = 0;
    std::optional<std::uint16_t> localLoss = 0;
    std::uint32_t failedSends = 0;
    std::vector<std::string> traces;
    // Each write is appended here and stored back into rate or payload, so the adapter's next read
    // sees the value it wrote.
    std::vector<int> rateWrites;
    std::vector<int> payloadWrites;

    bool sendCodecName(std::string& out) override { return read(codec, out); }
    bool silkBitrate(int& out) override { return read(rate, out); }
    void setSilkBitrate(int bitsPerSecond) override {
        rateWrites.push_back(bitsPerSecond);
        rate = bitsPerSecond;
    }
    bool payloadLength(int& out) override { return read(payload, out); }
    void setPayloadLength(int samples) override {
        payloadWrites.push_back(samples);
        payload = samples;
    }
    bool remoteFractionLost(std::uint16_t& out) override { return read(remoteLoss, out); }
    bool localFractionLost(std::uint16_t& out) override { return read(localLoss, out); }
    // The count stays until the adapter resets it, so a test can see whether a step consumed it.
    std::uint32_t failedSendCount() override { return failedSends; }
    void resetFailedSendCount() override { failedSends = 0; }
    void trace(const std::string& text) override { traces.push_back(text); }

private:
    template <typename T, typename U>
    static bool read(const std::optional<T>& value, U& out) {
        if (!value) return false;
        out = *value;
        return true;
    }
};

// An impairment no preset has, so a test sees whether a step switched the preset.
constexpr int kNoPreset = 99;

class BitrateAdapterTest : public ::testing::Test {
protected:
    // Starting at kNoPreset makes any preset the adapter selects visible as a change in ie().
    BitrateAdapterTest() { emodel.setCodec(kNoPreset); }

    void tick(int count = 1) {
        // The fixture's flags are passed on every tick, so a fixLowApplied mark set by adapt stays
        // visible to later ticks and checks.
        for (int i = 0; i < count; ++i) adapter.adapt(hasChannel, flags, kit, emodel);
    }
    // Two worker ticks: one loss sample and one adaptation step.
    void step(int count = 1) { tick(2 * count); }
    void setGoodLoss() { kit.remoteLoss = 0; }
    // 255 is total loss and smooths to 76 on a first sample (255 * 307 >> 10).
    void setBadLoss() { kit.remoteLoss = 255; }

    void expectPreset(int preset) { EXPECT_DOUBLE_EQ(emodel.ie(), emodel_ie_preset(preset)); }
    void expectNoPresetSwitch() { EXPECT_DOUBLE_EQ(emodel.ie(), 0.0); }  // 99 gives 0

    bool hasChannel = true;
    AdaptationFlags flags;
    FakeAdaptationKit kit;
    EModel emodel;
    BitrateAdapter adapter;
};

TEST_F(BitrateAdapterTest, SmoothedLossAtFractionFiftyFollowsTheWeightedAverageEverySecondTick) {
    // Ticks 2, 4, 6 and 8 each fold in 50. 50 * 307 >> 10 = 14, then (14 * 717 + 15350) >> 10 =
    // 24, then 31 and 36. Odd ticks leave the value as it was.
    kit.remoteLoss = 50;
    std::vector<int> seen;
    for (int i = 0; i < 8; ++i) {
        seen.push_back(adapter.smoothedLoss());
        tick();
    }
    seen.push_back(adapter.smoothedLoss());
    // (s * 717 + 50 * 307) >> 10 on every second tick.
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 14, 14, 24, 24, 31, 31, 36}));
}

TEST_F(BitrateAdapterTest, LossSampleComesFromThePeerThenFromThisSideThenCountsAsNone) {
    struct Case {
        std::optional<std::uint16_t> remote;
        std::optional<std::uint16_t> local;
        int expected;
    };
    const Case cases[] = {
        {50, 200, 14},                    // the peer's report wins
        {std::nullopt, 50, 14},           // no report from the peer: this side's figure
        {std::nullopt, std::nullopt, 0},  // neither: a sample of 0
        {255, 0, 76},                     // everything lost
    };
    for (const Case& c : cases) {
        // A fresh adapter per case means two ticks yield f * 307 >> 10 of the single chosen
        // sample: 50 gives 14 and 255 gives 76.
        BitrateAdapter fresh;
        kit.remoteLoss = c.remote;
        kit.localLoss = c.local;
        fresh.adapt(true, flags, kit, emodel);
        fresh.adapt(true, flags, kit, emodel);
        EXPECT_EQ(fresh.smoothedLoss(), c.expected)
            << "remote " << c.remote.value_or(-1) << " local " << c.local.value_or(-1);
    }
}

TEST_F(BitrateAdapterTest, WithoutAChannelNothingIsSampledOrChanged) {
    // Ticks without a channel sample nothing, write nothing and trace nothing, even at total loss.
    hasChannel = false;
    kit.remoteLoss = 255;
    tick(6);
    EXPECT_EQ(adapter.smoothedLoss(), 0);
    EXPECT_TRUE(kit.rateWrites.empty());
    EXPECT_TRUE(kit.traces.empty());
    expectNoPresetSwitch();
}

TEST_F(BitrateAdapterTest, SilkAtSteadyLossZeroStaysAt16000) {
    // Zero loss is a good step every time, but 16000 is the ladder's top, so nothing is written.
    tick(10);
    EXPECT_EQ(kit.rate, kSilkRate16000);
    EXPECT_TRUE(kit.rateWrites.empty());
}

TEST_F(BitrateAdapterTest, SilkAtFractionFiftyFallsTo8000AtTheFirstBadStepThen5000) {
    kit.remoteLoss = 50;
    // A smoothed 14 on the first adaptation tick already counts as bad. At the next one (24), 8000
    // drops to 5000, and each change switches the preset and traces the rate before, the move and
    // the rate after.
    tick();
    EXPECT_EQ(kit.rate, kSilkRate16000);
    tick();  // s = 14: the first adaptation tick with bad loss
    EXPECT_EQ(kit.rate, kSilkRate8000);
    expectPreset(EModelIeSilk8000);
    tick();
    EXPECT_EQ(kit.rate, kSilkRate8000);
    tick();  // two worker ticks later
    EXPECT_EQ(kit.rate, kSilkRate5000);
    expectPreset(EModelIeSilk5000);
    EXPECT_EQ(kit.traces, (std::vector<std::string>{
                              "before change = 16000",
                              "down bitrate change from 16000 to 8000",
                              "current bitrate = 8000",
                              "before change = 8000",
                              "down bitrate change from 8000 to 5000",
                              "current bitrate = 5000",
                          }));
}

TEST_F(BitrateAdapterTest, SilkRateLadderOneStepPerAdaptationTick) {
    struct Case {
        int from;
        bool badLoss;
        int to;
        int preset;  // kNoPreset: no switch
        std::vector<std::string> traces;
    };
    // Each case is one step from a fresh adapter and model, with 255 smoothing to 76 (bad) or 0
    // staying 0 (good). Dropping from 16000 skips 12000, and dropping from 12000 skips 8000. 5000
    // at bad loss stays but still selects its preset, while 16000 at good loss selects none.
    // Packet length is never written without automatic length.
    const Case cases[] = {
        {kSilkRate5000,
         false,
         kSilkRate8000,
         EModelIeSilk8000,
         {"before change = 5000", "up bitrate change from 5000 to 8000", "current bitrate = 8000"}},
        {kSilkRate8000,
         false,
         kSilkRate12000,
         EModelIeSilk12000,
         {"before change = 8000", "up bitrate change from 8000 to 12000",
          "current bitrate = 12000"}},
        {kSilkRate12000,
         false,
         kSilkRate16000,
         EModelIeSilk16000,
         {"before change = 12000", "up bitrate change from 12000 to 16000",
          "current bitrate = 16000"}},
        {kSilkRate16000, false, kSilkRate16000, kNoPreset, {"before change = 16000"}},
        {kSilkRate16000,
         true,
         kSilkRate8000,
         EModelIeSilk8000,
         {"before change = 16000", "down bitrate change from 16000 to 8000",
          "current bitrate = 8000"}},
        {kSilkRate12000,
         true,
         kSilkRate5000,
         EModelIeSilk5000,
         {"before change = 12000", "down bitrate change from 12000 to 5000",
          "current bitrate = 5000"}},
        {kSilkRate8000,
         true,
         kSilkRate5000,
         EModelIeSilk5000,
         {"before change = 8000", "down bitrate change from 8000 to 5000",
          "current bitrate = 5000"}},
        {kSilkRate5000, true, kSilkRate5000, EModelIeSilk5000, {"before change = 5000"}},
        // A rate off the ladder is left alone either way.
        {24000, false, 24000, kNoPreset, {"before change = 24000"}},
        {24000, true, 24000, kNoPreset, {"before change = 24000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + (c.badLoss ? " bad" : " good"));
        FakeAdaptationKit fresh;
        fresh.rate = c.from;
        fresh.remoteLoss = c.badLoss ? 255 : 0;
        BitrateAdapter adapterForCase;
        EModel model;
        model.setCodec(kNoPreset);
        adapterForCase.adapt(true, flags, fresh, model);
        adapterForCase.adapt(true, flags, fresh, model);
        EXPECT_EQ(fresh.rate, c.to);
        EXPECT_DOUBLE_EQ(model.ie(), emodel_ie_preset(c.preset));
        EXPECT_EQ(fresh.traces, c.traces);
        EXPECT_TRUE(fresh.payloadWrites.empty());
    }
}

TEST_F(BitrateAdapterTest, AFailedRateReadEndsTheStep) {
    // With the rate unreadable, only the opening trace appears, showing 0 for the unread rate, and
    // the step ends before any write or preset switch.
    kit.rate = std::nullopt;
    setBadLoss();
    step();
    EXPECT_EQ(kit.traces, (std::vector<std::string>{"before change = 0"}));
    EXPECT_TRUE(kit.rateWrites.empty());
    expectNoPresetSwitch();
}

TEST_F(BitrateAdapterTest, SilkAt5000WithAutomaticLengthShortensThePacketsBeforeTheRateRises) {
    // At 5000 with good loss, the packets shorten from 60 to 40 to 20 ms first, one step each,
    // with no preset switch. Only the third step raises the rate to 8000 and selects its preset,
    // and the fourth raises it to 12000.
    flags.autoChangePayload = true;
    kit.rate = kSilkRate5000;
    kit.payload = kSilkPayload60ms;
    setGoodLoss();
    step();
    EXPECT_EQ(kit.payload, kSilkPayload40ms);
    EXPECT_EQ(kit.rate, kSilkRate5000);
    step();
    EXPECT_EQ(kit.payload, kSilkPayload20ms);
    EXPECT_EQ(kit.rate, kSilkRate5000);
    expectNoPresetSwitch();
    step();
    EXPECT_EQ(kit.rate, kSilkRate8000);
    EXPECT_EQ(kit.payload, kSilkPayload20ms);
    expectPreset(EModelIeSilk8000);
    step();
    EXPECT_EQ(kit.rate, kSilkRate12000);
    EXPECT_EQ(kit.payloadWrites, (std::vector<int>{kSilkPayload40ms, kSilkPayload20ms}));
    EXPECT_EQ(kit.rateWrites, (std::vector<int>{kSilkRate8000, kSilkRate12000}));
    // The rise from 5000 out of 20 ms packets is not traced; the one from 8000 is.
    EXPECT_EQ(kit.traces, (std::vector<std::string>{
                              "before change = 5000",
                              "before change = 5000",
                              "before change = 5000",
                              "before change = 8000",
                              "up bitrate change from 8000 to 12000",
                              "current bitrate = 12000",
                          }));
}

TEST_F(BitrateAdapterTest, PacketLengthLadders) {
    struct Case {
        const char* codec;
        int rate;
        int from;
        bool badLoss;
        int to;
    };
    // Each case is one step at loss 255 (bad) or 0 (good). Bad loss jumps straight to 60 ms from
    // 20 or 40, good loss shortens one rung, and a length off the ladder such as 480 is left as it
    // is.
    const Case cases[] = {
        {"SILK", kSilkRate5000, kSilkPayload20ms, true, kSilkPayload60ms},
        {"SILK", kSilkRate5000, kSilkPayload40ms, true, kSilkPayload60ms},
        {"SILK", kSilkRate5000, kSilkPayload60ms, true, kSilkPayload60ms},
        {"SILK", kSilkRate5000, kSilkPayload60ms, false, kSilkPayload40ms},
        {"SILK", kSilkRate5000, kSilkPayload40ms, false, kSilkPayload20ms},
        {"SILK", kSilkRate5000, 480, false, 480},  // off the ladder
        {"G729", 0, kG729Payload60ms, false, kG729Payload40ms},
        {"G729", 0, kG729Payload40ms, false, kG729Payload20ms},
        {"G729", 0, kG729Payload20ms, false, kG729Payload20ms},
        {"G729", 0, kG729Payload20ms, true, kG729Payload60ms},
        {"G729", 0, kG729Payload40ms, true, kG729Payload60ms},
        {"G729", 0, kG729Payload60ms, true, kG729Payload60ms},
        {"g729", 0, kG729Payload20ms, true, kG729Payload60ms},  // name in any case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.from) +
                     (c.badLoss ? " bad" : " good"));
        for (bool automatic : {true, false}) {
            FakeAdaptationKit fresh;
            fresh.codec = c.codec;
            fresh.rate = c.rate;
            fresh.payload = c.from;
            fresh.remoteLoss = c.badLoss ? 255 : 0;
            AdaptationFlags ownFlags;
            ownFlags.autoChangePayload = automatic;
            BitrateAdapter adapterForCase;
            EModel model;
            adapterForCase.adapt(true, ownFlags, fresh, model);
            adapterForCase.adapt(true, ownFlags, fresh, model);
            // Without automatic packet length the packets never change.
            EXPECT_EQ(fresh.payload, automatic ? c.to : c.from) << "automatic " << automatic;
        }
    }
}

TEST_F(BitrateAdapterTest, G729TracesItsLengthChanges) {
    // The rate read fails throughout, yet the G729 length still steps, and no rate is ever
    // written.
    kit.codec = "G729";
    kit.rate = std::nullopt;
    kit.payload = kG729Payload20ms;
    flags.autoChangePayload = true;
    setBadLoss();
    step();
    setGoodLoss();
    // 255 smoothed takes a while to fall to 3; run until it did and two good steps passed.
    for (int i = 0; i < 40 && kit.payload != kG729Payload20ms; ++i) step();
    EXPECT_EQ(kit.payloadWrites,
              (std::vector<int>{kG729Payload60ms, kG729Payload40ms, kG729Payload20ms}));
    std::vector<std::string> changes;
    for (const std::string& line : kit.traces)
        if (line.find("change from") != std::string::npos) changes.push_back(line);
    EXPECT_EQ(changes, (std::vector<std::string>{
                           "g729 change from payload 160 to 480 ",
                           "g729 change from payload 480 to 320 ",
                           "g729 change from payload 320 to 160 ",
                       }));
    EXPECT_EQ(kit.traces.front(), "g729 up payload m_autoChangePayload = 1");
    EXPECT_EQ(kit.traces.back(), "g729 change from payload 320 to 160 ");
    EXPECT_TRUE(kit.rateWrites.empty());
}

TEST_F(BitrateAdapterTest, G729SwitchesToItsPresetAtEveryStepButNotBetweenTheThresholds) {
    kit.codec = "G729";
    struct Case {
        std::uint16_t fractionLost;
        bool switches;
    };
    // Constant loss f drives the smoothed value towards f; the second sample is checked.
    // 0 -> 0, 0 (good); 10 -> 2, 4 (between); 255 -> 76, 129 (bad).
    const Case cases[] = {{0, true}, {10, false}, {255, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fractionLost);
        BitrateAdapter fresh;
        kit.remoteLoss = c.fractionLost;
        fresh.adapt(true, flags, kit, emodel);
        fresh.adapt(true, flags, kit, emodel);
        // Clearing the first step's switch leaves only the second step's switch to check, and G729
        // switches on good and bad steps alike.
        emodel.setCodec(kNoPreset);
        fresh.adapt(true, flags, kit, emodel);
        fresh.adapt(true, flags, kit, emodel);
        if (c.switches) {
            expectPreset(EModelIeG729);
        } else {
            expectNoPresetSwitch();
        }
    }
    EXPECT_TRUE(kit.payloadWrites.empty());  // no automatic packet length
}

TEST_F(BitrateAdapterTest, StepsAtExactlyTheGoodAndBadThresholds) {
    // From nothing, the first sample f smooths to f * 307 / 1024 (rounded down) before the
    // first adaptation step: 13 gives 3 (good: up), 14 gives 4 (between: nothing), 46 gives
    // 13 (between) and 47 gives 14 (bad: down).
    struct Case {
        std::uint16_t fractionLost;
        std::uint16_t smoothed;
        int to;
    };
    // Every case starts SILK at 8000, so a good step lands on 12000 and a bad one on 5000.
    const Case cases[] = {{13, 3, kSilkRate12000},
                          {14, 4, kSilkRate8000},
                          {46, 13, kSilkRate8000},
                          {47, 14, kSilkRate5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fractionLost);
        FakeAdaptationKit silkAt8000;
        silkAt8000.rate = kSilkRate8000;
        silkAt8000.remoteLoss = c.fractionLost;
        BitrateAdapter fresh;
        fresh.adapt(true, flags, silkAt8000, emodel);
        fresh.adapt(true, flags, silkAt8000, emodel);
        EXPECT_EQ(fresh.smoothedLoss(), c.smoothed);
        EXPECT_EQ(silkAt8000.rate, c.to);
    }
}

TEST_F(BitrateAdapterTest, TwentyOneFailedSendsStepDownTwentyDoNot) {
    setGoodLoss();
    // 20 failed sends leave the step to the reported loss alone. 21 count as a loss sample that
    // smooths from 0 to 14, the same as a reported 50 would, and the count is then reset.
    kit.failedSends = 20;
    step();
    EXPECT_EQ(adapter.smoothedLoss(), 0);
    EXPECT_EQ(kit.failedSends, 20u);  // kept, it grows on
    EXPECT_EQ(kit.rate, kSilkRate16000);

    kit.failedSends = 21;
    step();
    EXPECT_EQ(adapter.smoothedLoss(), 14);
    EXPECT_EQ(kit.failedSends, 0u);
    EXPECT_EQ(kit.rate, kSilkRate8000);
    expectPreset(EModelIeSilk8000);
}

TEST_F(BitrateAdapterTest, FailedSendsCountOnlyOnAdaptationTicks) {
    setGoodLoss();
    // Failed sends are read and cleared only on the sampling tick; the tick before leaves all 50
    // in place.
    kit.failedSends = 50;
    tick();
    EXPECT_EQ(kit.failedSends, 50u);
    EXPECT_EQ(adapter.smoothedLoss(), 0);
    tick();
    EXPECT_EQ(kit.failedSends, 0u);
    EXPECT_EQ(adapter.smoothedLoss(), 14);
}

TEST_F(BitrateAdapterTest, FixedLowModeAppliesOncePerCall) {
    struct Case {
        const char* codec;
        std::vector<int> rateWrites;
        std::vector<int> payloadWrites;
    };
    // With fixLowRate, SILK gets 5000 and 60 ms packets and G729 only 60 ms packets, written once
    // across six ticks, and adapt sets fixLowApplied.
    const Case cases[] = {
        {"SILK", {kSilkRate5000}, {kSilkPayload60ms}},
        {"G729", {}, {kG729Payload60ms}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        FakeAdaptationKit fresh;
        fresh.codec = c.codec;
        fresh.remoteLoss = 255;
        AdaptationFlags ownFlags;
        ownFlags.fixLowRate = true;
        ownFlags.autoChangePayload = true;
        BitrateAdapter adapterForCase;
        EModel model;
        model.setCodec(kNoPreset);
        for (int i = 0; i < 6; ++i) adapterForCase.adapt(true, ownFlags, fresh, model);
        EXPECT_TRUE(ownFlags.fixLowApplied);
        EXPECT_EQ(fresh.rateWrites, c.rateWrites);
        EXPECT_EQ(fresh.payloadWrites, c.payloadWrites);
        // Nothing else runs in this mode: no loss sample, no ladder, no preset switch.
        EXPECT_EQ(adapterForCase.smoothedLoss(), 0);
        EXPECT_TRUE(fresh.traces.empty());
        EXPECT_DOUBLE_EQ(model.ie(), 0.0);

        // The next call (the engine clears the applied mark) gets it again, once.
        ownFlags.fixLowApplied = false;
        // Four more ticks after clearing the mark repeat the writes exactly once, doubling the
        // payload write count.
        for (int i = 0; i < 4; ++i) adapterForCase.adapt(true, ownFlags, fresh, model);
        EXPECT_EQ(fresh.payloadWrites.size(), 2 * c.payloadWrites.size());
    }
}

TEST_F(BitrateAdapterTest, FixedLowModeWaitsForASendCodec) {
    // A failed codec read leaves the mode unapplied and the mark clear. The next tick that reads a
    // codec applies it at once, without waiting for a second tick.
    flags.fixLowRate = true;
    kit.codec = std::nullopt;
    tick();
    EXPECT_FALSE(flags.fixLowApplied);
    EXPECT_TRUE(kit.rateWrites.empty());
    kit.codec = "SILK";
    tick();
    EXPECT_TRUE(flags.fixLowApplied);
    EXPECT_EQ(kit.rateWrites, (std::vector<int>{kSilkRate5000}));
}

TEST_F(BitrateAdapterTest, LossMeasureAndDividersLastThroughTicksWithoutAChannel) {
    kit.remoteLoss = 50;
    tick(3);  // one sample in, the dividers half-way
    EXPECT_EQ(adapter.smoothedLoss(), 14);
    hasChannel = false;
    // Channel-less ticks neither sample nor advance the tick parity, so the next tick with a
    // channel is still the sampling one.
    tick(4);
    hasChannel = true;
    // Tick 2 already dropped the rate to 8000, so it is put back to 16000 and the record cleared.
    // The resumed step then smooths (14 * 717 + 50 * 307) >> 10 = 24, which is bad, and writes
    // 8000.
    kit.rate = kSilkRate16000;
    kit.rateWrites.clear();
    tick();  // completes the step begun before
    EXPECT_EQ(adapter.smoothedLoss(), 24);
    EXPECT_EQ(kit.rateWrites, (std::vector<int>{kSilkRate8000}));
}

}  // namespace
}  // namespace qx_media_engine
