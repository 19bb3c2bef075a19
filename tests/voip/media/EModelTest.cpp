/*
 * Tests the E-model rating in two layers. The formula layer has emodel_compute over a path record
 * and a terminal record, per-parameter clamps, Ie presets, loss buckets and Bpl tables, the burst
 * ratio and the R-to-MOS mapping; these are checked against hand-worked ratings and monotonic
 * trends. The EModel estimator takes its Ie from the codec chosen by init, reset or setCodec and
 * turns each update's burst figure, round trip and loss into one rated sample. It also keeps
 * running records of each quantity. The helpers build ratings from the default records so each
 * test changes only the values it studies.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "voip/media/EModel.h"
#include "voip/media/EModelFormula.h"

namespace qx_media_engine {
namespace {

// Only the codec impairment differs from the defaults, so defaultR(0) is the clean baseline other
// tests subtract from or compare against.
double defaultR(double ie) {
    return emodel_compute(ie, emodel_default_path_params(), emodel_default_terminal_params(),
                          kEModelAdvantage);
}

// R of one sample as the estimator takes it: loss in percent with its table's Bpl.
double sampleR(double ie, double rttMs, double lossPercent) {
    EModelPathParams path = emodel_default_path_params();
    path.Tr = rttMs;
    // One-way delays are taken as half the round trip, the same split the hand-worked points use.
    path.T = path.Ta = rttMs / 2;
    path.Ppl = lossPercent;
    // Bpl comes from the loss bucket in the table chosen by Ie, so two codecs at the same loss can
    // get different robustness.
    path.Bpl = emodel_bpl_for_loss(lossPercent, ie);
    return emodel_compute(ie, path, emodel_default_terminal_params(), kEModelAdvantage);
}

TEST(EModelFormula, DefaultParametersGiveTheRatingOfG107) {
    EXPECT_NEAR(defaultR(0), 93.2, 0.01);
}

TEST(EModelFormula, CodecImpairmentComesOffInFullWithoutLossOrDelay) {
    // With no loss and no delay, only Ie separates a preset from the clean rating; e.g. Ie 23.7502
    // gives about 93.2 − 23.7502 = 69.4498.
    const double clean = defaultR(0);
    for (double ie : kEModelIePresets) {
        SCOPED_TRACE(ie);
        EXPECT_NEAR(sampleR(ie, 0, 0), clean - ie, 1e-9);
    }
}

TEST(EModelFormula, RatingFallsAsLossGrowsForAGivenRobustness) {
    // From robust (Bpl 51.294) to fragile (Bpl 1), R must never rise as Ppl climbs in 0.25 steps;
    // past 30 Ppl is clamped, so R stays level there, which ASSERT_LE allows.
    for (double bpl : {1.0, 10.0, 25.0, 51.294}) {
        double previous = defaultR(6.7395);
        for (double loss = 0.25; loss <= 40; loss += 0.25) {
            EModelPathParams path = emodel_default_path_params();
            path.Ppl = loss;
            path.Bpl = bpl;
            const double r =
                emodel_compute(6.7395, path, emodel_default_terminal_params(), kEModelAdvantage);
            ASSERT_LE(r, previous) << "bpl " << bpl << " loss " << loss;
            previous = r;
        }
    }
}

TEST(EModelFormula, AnyMeasuredLossRatesBelowNoLoss) {
    // The loss the estimator sees is a fraction of 255; the smallest one must not weigh more
    // than a larger one through the no-loss entry of the tables.
    for (int preset = -1; preset < 5; ++preset) {
        // Indices -1 and 5 lie off the preset table and give Ie 0, so the loop also covers the
        // no-impairment case.
        const double ie = emodel_ie_preset(preset);
        SCOPED_TRACE(ie);
        const double lossless = sampleR(ie, 0, 0);
        // 100/255 % and 200/255 % (about 0.39 and 0.78) both land in loss bucket 1, so their order
        // checks Ppl within one table entry, while zero loss uses bucket 0.
        const double one = sampleR(ie, 0, 100.0f / 255.0f);
        const double two = sampleR(ie, 0, 200.0f / 255.0f);
        EXPECT_LT(one, lossless);
        EXPECT_GT(one, two);
        // Every fraction up to 255 (100 %, clamped to Ppl 30) must rate below no loss.
        for (int fraction = 1; fraction <= 255; ++fraction)
            ASSERT_LT(sampleR(ie, 0, fraction * 100.0f / 255.0f), lossless) << fraction;
    }
}

// Ratings worked out by hand from G.107's equations (default path and terminal values, the
// listed ones changed), so a slip in the formula cannot also move what the test expects.
struct HandWorkedPoint {
    const char* name;
    double ie;
    double ppl;
    double bpl;
    // BurstR is given directly here; the estimator test instead derives it from a jitter-buffer
    // burst figure.
    double burstR;
    double roundTripMs;
    double r;
    double mos;
};

// Loss is in percent and the round trip in milliseconds; zero-loss rows carry Bpl 1 and BurstR 1.
constexpr HandWorkedPoint kHandWorked[] = {
    {"G.729, 5 % loss, Bpl 20.2077, BurstR 1.5", 23.7502, 5, 20.2077, 1.5, 0, 54.3229, 2.8027},
    {"SILK 16000, 10 % loss, Bpl 22.8409, BurstR 2", 6.7395, 10, 22.8409, 2, 0, 54.7650, 2.8260},
    {"G.729, round trip 300 ms", 23.7502, 0, 1, 1, 300, 65.7889, 3.3938},
    {"G.729, round trip 900 ms", 23.7502, 0, 1, 1, 900, 34.4604, 1.8023},
    {"SILK 16000, 10 % loss, BurstR 2, round trip 300 ms", 6.7395, 10, 22.8409, 2, 300, 51.0979,
     2.6327},
};

TEST(EModelFormula, RatingAndScoreMatchHandWorkedValues) {
    for (const HandWorkedPoint& point : kHandWorked) {
        SCOPED_TRACE(point.name);
        EModelPathParams path = emodel_default_path_params();
        path.Ppl = point.ppl;
        path.Bpl = point.bpl;
        path.BurstR = point.burstR;
        path.Tr = point.roundTripMs;
        path.T = path.Ta = point.roundTripMs / 2;  // one way is half the round trip
        const double r =
            emodel_compute(point.ie, path, emodel_default_terminal_params(), kEModelAdvantage);
        // The tolerances match the four decimals the hand-worked values were rounded to.
        EXPECT_NEAR(r, point.r, 0.001);
        EXPECT_NEAR(emodel_r_to_mos(r), point.mos, 0.0005);
    }
}

TEST(EModel, SamplesRateAsWorkedByHand) {
    // A call's sample takes the loss's Bpl from its codec's table (G.729 at 5 %: 20.2077;
    // SILK 16000 at 10 %: 22.8409) and the burst ratio from the jitter buffer (0.019 at 5 %
    // loss gives 1.5; anything up to 0.009 at 10 % gives 2).
    struct Sample {
        int payloadType;
        double burst;
        double roundTripMs;
        double lossPercent;
        const HandWorkedPoint& point;
    };
    const Sample samples[] = {
        {18, 0.019, 0, 5, kHandWorked[0]},     {105, 0.009, 0, 10, kHandWorked[1]},
        {18, 0, 300, 0, kHandWorked[2]},       {18, 0, 900, 0, kHandWorked[3]},
        {105, 0.009, 300, 10, kHandWorked[4]},
    };
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.point.name);
        EModel model;
        // reset sets Ie from the payload type and empties the records, so after one update each
        // record's last value is this sample.
        model.reset(sample.payloadType);
        EXPECT_NEAR(model.update(sample.burst, sample.roundTripMs, sample.lossPercent),
                    sample.point.r, 0.001);
        EXPECT_NEAR(model.stats().mos.last, sample.point.mos, 0.0005);
        // The expected ratios fit 1 + d/100 with d = (1 − loss/100) / burst clamped to 0..100;
        // e.g. 5 % and 0.019 give 0.95 / 0.019 = 50, so 1.5.
        EXPECT_NEAR(model.stats().burstR.last, sample.point.burstR, 1e-9);
    }
}

TEST(EModelFormula, RatingFallsAsTheRoundTripGrowsAndStopsAtTheClamp) {
    for (double ie : {0.0, 6.7395, 23.7502}) {
        double previous = sampleR(ie, 0, 0);
        for (double rtt = 10; rtt <= 3000; rtt += 10) {
            const double r = sampleR(ie, rtt, 0);
            ASSERT_LE(r, previous) << "rtt " << rtt;
            previous = r;
        }
        // Tr clamps at 1000 and T and Ta at 500, so a 2400 ms round trip rates exactly like 1000
        // ms.
        EXPECT_DOUBLE_EQ(sampleR(ie, 2400, 0), sampleR(ie, 1000, 0));
        EXPECT_LT(sampleR(ie, 1000, 0), sampleR(ie, 200, 0));
    }
}

struct ClampCase {
    const char* name;
    // Exactly one of the two member pointers is set in each case; the other is null and is skipped
    // in the lambda.
    double EModelPathParams::*path;
    double EModelTerminalParams::*terminal;
    double low;
    double high;
};

TEST(EModelFormula, EveryParameterIsClampedIntoItsRange) {
    using P = EModelPathParams;
    using T = EModelTerminalParams;
    const ClampCase cases[] = {
        {"SLR", &P::SLR, nullptr, 0, 18},      {"RLR", &P::RLR, nullptr, -5, 14},
        {"TELR", &P::TELR, nullptr, 5, 65},    {"T", &P::T, nullptr, 0, 500},
        {"Tr", &P::Tr, nullptr, 0, 1000},      {"Ta", &P::Ta, nullptr, 0, 500},
        {"Nc", &P::Nc, nullptr, -80, -40},     {"WEPL", &P::WEPL, nullptr, 5, 110},
        {"Ppl", &P::Ppl, nullptr, 0, 30},      {"Bpl", &P::Bpl, nullptr, 0, 60},
        {"BurstR", &P::BurstR, nullptr, 1, 2}, {"Ps", nullptr, &T::Ps, 35, 85},
        {"Ds", nullptr, &T::Ds, -3, 3},        {"Pr", nullptr, &T::Pr, 35, 85},
        {"Dr", nullptr, &T::Dr, -3, 3},        {"STMR", nullptr, &T::STMR, 10, 20},
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rWith = [&](double value) {
            EModelPathParams path = emodel_default_path_params();
            EModelTerminalParams terminal = emodel_default_terminal_params();
            path.Ppl = 5;  // so that Bpl and BurstR take part
            if (c.path) path.*c.path = value;
            if (c.terminal) terminal.*c.terminal = value;
            // Ie 10.3444 is preset 1, an arbitrary nonzero impairment so that every term takes
            // part.
            return emodel_compute(10.3444, path, terminal, kEModelAdvantage);
        };
        EXPECT_DOUBLE_EQ(rWith(c.low - 1000), rWith(c.low));
        EXPECT_DOUBLE_EQ(rWith(c.high + 1000), rWith(c.high));
        // A NaN input is treated as the low bound, and both bounds must still give a finite
        // rating.
        EXPECT_DOUBLE_EQ(rWith(nan), rWith(c.low));
        EXPECT_TRUE(std::isfinite(rWith(c.low)));
        EXPECT_TRUE(std::isfinite(rWith(c.high)));
    }
}

TEST(EModelFormula, ImpairmentPresetsByIndex) {
    const std::pair<int, double> cases[] = {{0, 6.7395}, {1, 10.3444}, {2, 19.3839},
                                            {3, 39.7559}, {4, 23.7502}, {5, 0.0},
                                            {-1, 0.0}};
    for (auto [index, ie] : cases) EXPECT_EQ(emodel_ie_preset(index), ie) << index;
}

TEST(EModelFormula, LossBucketEdges) {
    // Up to 20 the bucket is the loss rounded to nearest, except that any positive loss below 0.5
    // (e.g. 0.3) goes to bucket 1. Above 20, wider bands apply: (20,22] gives 21, (22,25] 22,
    // (25,28] 23 and above 28 gives 24. Negative loss and NaN give 0.
    const std::pair<double, int> cases[] = {
        {-1, 0},     {0, 0},      {0.3, 1},    {0.49, 1},  {0.5, 1},   {1.49, 1},
        {1.5, 2},    {10, 10},    {19.49, 19}, {19.5, 20}, {20, 20},   {20.01, 21},
        {22, 21},    {22.01, 22}, {25, 22},    {25.01, 23}, {28, 23},  {28.01, 24},
        {35, 24},    {100, 24},   {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (auto [loss, bucket] : cases) EXPECT_EQ(emodel_loss_bucket(loss), bucket) << loss;
}

TEST(EModelFormula, RobustnessTablePickedByTheImpairmentInUse) {
    struct Case {
        double ie;
        int bucket;
        double bpl;
    };
    // An Ie matching no preset (6.74) reads the same entry as 23.7502's table; buckets outside
    // 0..24 are clamped (99 to 24, -3 to 0).
    const Case cases[] = {
        {6.7395, 0, 1.0},     {6.7395, 1, 9.8136},   {6.7395, 24, 27.8379},
        {10.3444, 1, 12.2425}, {10.3444, 2, 6.9795},  {19.3839, 9, 23.9628},
        {39.7559, 1, 51.294}, {39.7559, 24, 35.7522}, {23.7502, 1, 16.6401},
        {23.7502, 24, 25.3495}, {0.0, 2, 15.5261},    {6.74, 1, 16.6401},
        {6.7395, 99, 27.8379}, {6.7395, -3, 1.0},
    };
    for (const auto& c : cases) EXPECT_EQ(emodel_bpl_lookup(c.ie, c.bucket), c.bpl) << c.ie << " " << c.bucket;
    // Loss 35 falls in bucket 24, so it reads that bucket of the 39.7559 table.
    EXPECT_EQ(emodel_bpl_for_loss(35, 39.7559), 35.7522);
}

TEST(EModelFormula, MeanOpinionScoreStaysOnItsScale) {
    // The middle values follow 1 + 0.035R + R(R−60)(100−R)·7e-6; at R 5 that gives about 0.992, so
    // the floor of 1 holds it, and from R 100 the score is capped at 4.5.
    const std::pair<double, double> cases[] = {
        {-5, 1.0}, {0, 1.0}, {5, 1.0}, {10, 1.035}, {50, 2.575}, {80, 1 + 2.8 + 80 * 20 * 20 * 7e-6},
        {100, 4.5}, {120, 4.5}, {std::numeric_limits<double>::quiet_NaN(), 1.0},
    };
    for (auto [r, mos] : cases) EXPECT_NEAR(emodel_r_to_mos(r), mos, 1e-9) << r;
    for (double r = -10; r <= 110; r += 0.5) {
        const double mos = emodel_r_to_mos(r);
        ASSERT_GE(mos, 1.0) << r;
        ASSERT_LE(mos, 4.5) << r;
    }
}

TEST(EModelFormula, BurstRatio) {
    EXPECT_EQ(emodel_burst_r(0, 0.8), 1.0);
    EXPECT_EQ(emodel_burst_r(10, 0), 1.0);
    EXPECT_DOUBLE_EQ(emodel_burst_r(10, 0.9), 1.01);
    EXPECT_DOUBLE_EQ(emodel_burst_r(10, 0.001), 2.0);  // d clamped to 100
    EXPECT_EQ(emodel_burst_r(10, -0.5), 1.0);          // d clamped to 0
}

TEST(EModelStats, FirstSampleSetsTheExtremesEvenWhenZero) {
    // Starting from an empty stat, the first sample 0 still becomes the minimum; the negative run
    // shows the maximum is taken from the samples, not from the zeroed start.
    EModelStat stat;
    for (double x : {0.0, 3.0, 1.0}) emodel_stats_add(stat, x);
    EXPECT_EQ(stat.count, 3);
    EXPECT_EQ(stat.sum, 4.0);
    EXPECT_DOUBLE_EQ(stat.average, 4.0 / 3);
    EXPECT_EQ(stat.minimum, 0.0);
    EXPECT_EQ(stat.maximum, 3.0);
    EXPECT_EQ(stat.last, 1.0);

    EModelStat negative;
    for (double x : {-2.0, -5.0}) emodel_stats_add(negative, x);
    EXPECT_EQ(negative.minimum, -5.0);
    EXPECT_EQ(negative.maximum, -2.0);

    emodel_stats_reset(stat);
    EXPECT_EQ(stat, EModelStat{});
}

TEST(EModel, StartsEveryCallWithTheCodecsImpairmentAndEmptyRecords) {
    EModel model;
    EXPECT_EQ(model.ie(), 0.0);
    model.init();
    // Before init the estimator has Ie 0; init gives the same Ie as payload 18.
    EXPECT_EQ(model.ie(), 23.7502);
    model.update(0, 100, 1);
    model.reset(105);
    EXPECT_EQ(model.ie(), 6.7395);
    EXPECT_EQ(model.stats(), EModelStatistics{});
    model.reset(18);
    EXPECT_EQ(model.ie(), 23.7502);
    model.setCodec(EModelIeSilk5000);
    EXPECT_EQ(model.ie(), 39.7559);
    model.setCodec(9);
    // A codec value outside the presets leaves Ie 0, as does clearCodec.
    EXPECT_EQ(model.ie(), 0.0);
    model.setCodec(EModelIeSilk8000);
    model.clearCodec();
    EXPECT_EQ(model.ie(), 0.0);
}

TEST(EModel, RecordsKeepTheMeasuredValuesWhileRUsesTheClampedOnes) {
    EModel model;
    model.reset(105);
    const double r = model.update(0, 2400, 35);
    // The expected rating uses Tr 1000, T and Ta 500 and Ppl 30; loss 30 and 35 both fall in
    // bucket 24, so Bpl matches too.
    EXPECT_DOUBLE_EQ(r, sampleR(6.7395, 1000, 30));  // Tr, T, Ta and Ppl clamped
    const EModelStatistics s = model.stats();
    EXPECT_EQ(s.tr.last, 2400);
    EXPECT_EQ(s.ppl.last, 35);
    EXPECT_EQ(s.ie.last, 6.7395);
    // Burst figure 0 gives BurstR 1.
    EXPECT_EQ(s.burstR.last, 1.0);
    EXPECT_DOUBLE_EQ(s.mos.last, emodel_r_to_mos(r));
    EXPECT_EQ(s.mos.count, 1);
}

TEST(EModel, BucketTwentyFourAndBurstRatioGoIntoR) {
    EModel model;
    model.reset(105);
    // Loss 35 % takes bucket 24 of the SILK 16000 table with Ppl 30.
    EModelPathParams path = emodel_default_path_params();
    path.Ppl = 30;
    path.Bpl = 27.8379;
    path.BurstR = emodel_burst_r(35, 0.5);
    const double expected =
        emodel_compute(6.7395, path, emodel_default_terminal_params(), kEModelAdvantage);
    EXPECT_DOUBLE_EQ(model.update(0.5, 0, 35), expected);
    // The burst ratio uses the measured 35 % loss, not the clamped 30: (1 − 0.35) / 0.5 = 1.3, so
    // 1.013.
    EXPECT_DOUBLE_EQ(model.stats().burstR.last, 1 + (0.65 / 0.5) / 100);
}

TEST(EModel, WithoutLossTheImpairmentIsTheCodecsOwn) {
    EModel model;
    model.reset(18);
    // At zero loss the burst figure has no effect, since the ratio is 1 and bucket 0 applies.
    EXPECT_NEAR(model.update(0.7, 0, 0), defaultR(0) - 23.7502, 1e-9);
}

}  // namespace
}  // namespace qx_media_engine
