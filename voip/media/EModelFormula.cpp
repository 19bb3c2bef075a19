/*
 * Computes the transmission rating R from path and terminal parameters, with tables that supply
 * packet-loss robustness per codec impairment and loss bucket. An update's flow is
 * emodel_loss_bucket and emodel_bpl_lookup for Bpl, emodel_burst_r for BurstR, then
 * emodel_compute, which clamps every parameter before emodel_r_factor. emodel_r_to_mos maps the
 * result onto [1, 4.5]. All functions are pure.
 */
#include "voip/media/EModelFormula.h"

#include <algorithm>
#include <cmath>

namespace qx_media_engine {
namespace {

using BplTable = std::array<double, kEModelLossBuckets>;

constexpr BplTable kBplSilk16000 = {
    1.0,     9.8136,  9.5564,  13.0052, 15.6457, 17.6151, 19.4183, 21.4688, 22.3396,
    23.4847, 22.8409, 24.2803, 24.0065, 24.3064, 24.0327, 24.6934, 24.9357, 25.3872,
    25.8443, 27.0793, 27.9661, 29.0946, 27.4106, 27.854,  27.8379};
constexpr BplTable kBplSilk12000 = {
    1.0,     12.2425, 6.9795,  9.9095,  12.254,  13.9714, 15.3871, 17.2718, 18.0093,
    19.6976, 19.1783, 20.6539, 20.9114, 21.6911, 22.2909, 23.1403, 23.9236, 24.2051,
    24.8579, 26.0772, 27.1067, 28.6692, 27.7047, 28.3606, 28.4087};
constexpr BplTable kBplSilk8000 = {
    1.0,     20.1576, 15.4393, 17.8148, 19.7361, 21.0143, 22.345,  23.2911, 23.8644,
    23.9628, 22.3983, 22.7041, 22.04,   21.7896, 21.9846, 22.5811, 22.8937, 22.6405,
    22.5041, 23.3748, 24.295,  24.8686, 24.121,  24.5058, 24.2764};
constexpr BplTable kBplSilk5000 = {
    1.0,     51.294,  43.632,  45.9196, 46.44,   50.8906, 45.5433, 49.2009, 48.5752,
    46.1001, 42.5394, 41.998,  39.2936, 37.6507, 38.4221, 38.3516, 38.1221, 36.8188,
    36.7081, 38.1149, 39.2172, 39.6302, 37.8348, 37.1755, 35.7522};
constexpr BplTable kBplOther = {
    1.0,     16.6401, 15.5261, 17.5782, 20.0303, 20.2077, 21.0536, 21.6902, 22.7466,
    23.4704, 23.2044, 24.3595, 25.0613, 25.4134, 25.464,  24.929,  25.768,  25.3593,
    25.2824, 25.2444, 25.8319, 26.0634, 26.6466, 25.4024, 25.3495};

// Matching is by exact floating-point equality with the presets, so only an ie taken from
// kEModelIePresets finds a SILK table. Any other value, 0 included, uses kBplOther.
const BplTable& bplTableFor(double ie) {
    if (ie == kEModelIePresets[EModelIeSilk16000]) return kBplSilk16000;
    if (ie == kEModelIePresets[EModelIeSilk12000]) return kBplSilk12000;
    if (ie == kEModelIePresets[EModelIeSilk8000]) return kBplSilk8000;
    if (ie == kEModelIePresets[EModelIeSilk5000]) return kBplSilk5000;
    return kBplOther;
}

// Returns 10^a + 10^b, the sum of two levels given in tenths of decibels, before the caller takes
// log10 again.
double log10Sum(double a, double b) { return std::pow(10.0, a) + std::pow(10.0, b); }

}  // namespace

// Negative or too-large indexes give 0, the same impairment as clearCodec.
double emodel_ie_preset(int index) {
    if (index < 0 || index >= static_cast<int>(kEModelIePresets.size())) return 0.0;
    return kEModelIePresets[static_cast<std::size_t>(index)];
}

EModelPathParams emodel_default_path_params() { return EModelPathParams{}; }

EModelTerminalParams emodel_default_terminal_params() { return EModelTerminalParams{}; }

// Written as !(value >= low) so that NaN fails the test and becomes low instead of passing
// through.
double emodel_clamp_param(double value, double low, double high) {
    if (!(value >= low)) return low;
    if (value > high) return high;
    return value;
}

void emodel_check_params(EModelPathParams& p, EModelTerminalParams& t) {
    p.SLR = emodel_clamp_param(p.SLR, 0, 18);
    p.RLR = emodel_clamp_param(p.RLR, -5, 14);
    p.TELR = emodel_clamp_param(p.TELR, 5, 65);
    p.T = emodel_clamp_param(p.T, 0, 500);
    p.Tr = emodel_clamp_param(p.Tr, 0, 1000);
    p.Ta = emodel_clamp_param(p.Ta, 0, 500);
    p.Nc = emodel_clamp_param(p.Nc, -80, -40);
    p.WEPL = emodel_clamp_param(p.WEPL, 5, 110);
    p.Ppl = emodel_clamp_param(p.Ppl, 0, 30);
    p.Bpl = emodel_clamp_param(p.Bpl, 0, 60);
    p.BurstR = emodel_clamp_param(p.BurstR, 1, 2);
    t.Ps = emodel_clamp_param(t.Ps, 35, 85);
    t.Ds = emodel_clamp_param(t.Ds, -3, 3);
    t.Pr = emodel_clamp_param(t.Pr, 35, 85);
    t.Dr = emodel_clamp_param(t.Dr, -3, 3);
    t.STMR = emodel_clamp_param(t.STMR, 10, 20);
}

// Takes parameters as given. Values outside their ranges can reach pow and log, so callers go
// through emodel_compute.
double emodel_r_factor(double ie, const EModelPathParams& p, const EModelTerminalParams& t,
                       double advantage) {
    using std::exp;
    using std::log;
    using std::log10;
    using std::pow;
    using std::sqrt;

    // Basic signal-to-noise ratio.
    const double olr = p.SLR + p.RLR;
    const double lstr = t.STMR + t.Dr;
    const double nfo = kEModelNfor + p.RLR;
    const double pre = t.Pr + 10 * log10(1 + pow(10.0, (10 - lstr) / 10));
    const double nor = p.RLR - 121 + pre + 0.008 * pow(pre - 35, 2);
    const double nos = t.Ps - p.SLR - t.Ds - 100 + 0.004 * pow(t.Ps - olr - t.Ds - 14, 2);
    const double no = 10 * log10(log10Sum(p.Nc / 10, nos / 10) + log10Sum(nor / 10, nfo / 10));
    const double ro = 15 - 1.5 * (p.SLR + no);

    // Simultaneous impairments.
    const double xolr = olr + 0.2 * (64 + no - p.RLR);
    const double iolr = 20 * (pow(1 + pow(xolr / 8, 8), 1.0 / 8) - xolr / 8);
    const double stmro =
        -10 * log10(pow(10.0, -t.STMR / 10) + exp(-p.T / 4) * pow(10.0, -p.TELR / 10));
    const double ist = 12 * pow(1 + pow((stmro - 13) / 6, 8), 1.0 / 8) -
                       28 * pow(1 + pow((stmro + 1) / 19.4, 35), 1.0 / 35) -
                       13 * pow(1 + pow((stmro - 3) / 33, 13), 1.0 / 13) + 29;
    // The guard keeps the log10 argument at least 1, so q never exceeds 37.
    const double q = 37 - 15 * log10(kEModelQdu < 1 ? 1 : kEModelQdu);
    const double g = 1.07 + 0.258 * q + 0.0602 * q * q;
    const double y = (ro - 100) / 15 + 46 / 8.4 - g / 9;
    const double z = 46 / 30.0 - g / 40;
    const double iq = 15 * log10(1 + pow(10.0, y) + pow(10.0, z));
    const double is = iolr + ist + iq;

    // Delay impairments: talker echo, listener echo, absolute delay.
    double terv = p.TELR - 40 * log10((1 + p.T / 10) / (1 + p.T / 150)) + 6 * exp(-0.3 * p.T * p.T);
    // The side-tone terms apply only when STMR is below 9 or above 15. With clamping to [10, 20],
    // only the second can occur through emodel_compute.
    if (t.STMR < 9) terv += ist / 2;
    const double roe = -1.5 * (no - p.RLR);
    const double re = 80 + 2.5 * (terv - 14);
    double idte = ((roe - re) / 2 + sqrt(pow(roe - re, 2) / 4 + 100) - 1) * (1 - exp(-p.T));
    if (t.STMR > 15) idte = sqrt(idte * idte + ist * ist);
    const double rle = 10.5 * (p.WEPL + 7) * pow(p.Tr + 1, -0.25);
    const double idle = (ro - rle) / 2 + sqrt(pow(ro - rle, 2) / 4 + 169);
    double idd = 0;
    // Ta of 100 ms or less adds no delay impairment. At 200 ms, x = 1.
    if (p.Ta > 100) {
        const double x = log(p.Ta / 100) / log(2.0);
        idd = 25 * (pow(1 + pow(x, 6), 1.0 / 6) - 3 * pow(1 + pow(x / 3, 6), 1.0 / 6) + 2);
    }
    const double id = idte + idle + idd;

    // Equipment impairment under packet loss. Without loss it is the codec's own; guarding
    // the quotient also keeps a zero Bpl from dividing zero by zero.
    double ieEff = ie;
    // With Ppl 10, BurstR 1, Bpl 20 and ie 23.7502, ieEff = 23.7502 + 71.2498 · 10 / 30 ≈ 47.5.
    if (p.Ppl > 0) ieEff = ie + (95 - ie) * p.Ppl / (p.Ppl / p.BurstR + p.Bpl);

    return ro - is - id - ieEff + advantage;
}

// Parameters are taken by value, so clamping never changes the caller's structs.
double emodel_compute(double ie, EModelPathParams path, EModelTerminalParams terminal,
                      double advantage) {
    emodel_check_params(path, terminal);
    return emodel_r_factor(ie, path, terminal, advantage);
}

// NaN and negative R give 1.0. R = 100 gives exactly 1 + 3.5 = 4.5. R = 5 gives about 0.992 before
// the clamp.
double emodel_r_to_mos(double r) {
    if (!(r >= 0)) return 1.0;
    if (r > 100) return 4.5;
    const double mos = 1 + 0.035 * r + r * (r - 60) * (100 - r) * 7e-6;
    // The cubic dips just below 1 for small R; a score stays on its scale.
    return emodel_clamp_param(mos, 1.0, 4.5);
}

// NaN, zero and negative losses all give bucket 0. Above bucket 0, 0.3 gives 1, 2.5 gives 3 and
// 20.4 gives 20.
int emodel_loss_bucket(double loss) {
    if (!(loss > 0)) return 0;
    // Bucket 0 is the no-loss entry (Bpl 1), which would make a loss below half a percent
    // weigh more than ten percent; any loss starts at bucket 1.
    if (loss <= 20) return std::max(1, static_cast<int>(std::floor(loss + 0.5)));
    // Above 20 %, buckets cover wider ranges: 21.5 gives 21, 25 gives 22 and 30 gives 24.
    if (loss <= 22) return 21;
    if (loss <= 25) return 22;
    if (loss <= 28) return 23;
    return 24;
}

// Out-of-range buckets are clamped rather than rejected, so every call reads inside a 25-entry
// table.
double emodel_bpl_lookup(double ie, int bucket) {
    if (bucket < 0) bucket = 0;
    if (bucket >= kEModelLossBuckets) bucket = kEModelLossBuckets - 1;
    return bplTableFor(ie)[static_cast<std::size_t>(bucket)];
}

double emodel_bpl_for_loss(double loss, double ie) {
    return emodel_bpl_lookup(ie, emodel_loss_bucket(loss));
}

// The ratio stays in [1, 2]. Loss 5 with burst 0.5 gives d = 0.95 / 0.5 = 1.9 and a ratio of
// 1.019. A negative quotient clamps to 0, which gives 1.
double emodel_burst_r(double loss, double burst) {
    if (loss == 0 || burst == 0) return 1.0;
    const double d = emodel_clamp_param((1 - loss / 100) / burst, 0, 100);
    return 1 + d / 100;
}

}  // namespace qx_media_engine
