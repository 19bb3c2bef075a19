#pragma once
// Transmission rating R after ITU-T G.107 (the E-Model) and the tables that feed it: codec
// impairment presets, packet-loss robustness per codec and loss bucket, the burst ratio, and
// the mapping of R to a mean opinion score. Pure functions; EModel keeps the call's state.
#include <array>

namespace qx_media_engine {

// Codec impairment factor Ie by preset index; any other index gives 0.
inline constexpr std::array<double, 5> kEModelIePresets = {
    6.7395,   // 0: SILK at 16000 bit/s
    10.3444,  // 1: SILK at 12000 bit/s
    19.3839,  // 2: SILK at 8000 bit/s
    39.7559,  // 3: SILK at 5000 bit/s
    23.7502,  // 4: G.729
};
enum EModelIePreset : int {
    EModelIeSilk16000 = 0,
    EModelIeSilk12000 = 1,
    EModelIeSilk8000 = 2,
    EModelIeSilk5000 = 3,
    EModelIeG729 = 4,
};
double emodel_ie_preset(int index);

inline constexpr int kEModelLossBuckets = 25;

// Path parameters of one sample, with G.107's default values; each is clamped into its
// range before R is computed (emodel_check_params).
struct EModelPathParams {
    double SLR = 8;      // [0, 18]
    double RLR = 2;      // [-5, 14]
    double TELR = 65;    // [5, 65]
    double T = 0;        // [0, 500]  mean one-way delay of the echo path, ms
    double Tr = 0;       // [0, 1000] round-trip delay, ms
    double Ta = 0;       // [0, 500]  absolute one-way delay, ms
    double Nc = -70;     // [-80, -40]
    double WEPL = 110;   // [5, 110]
    double Ppl = 0;      // [0, 30]   packet loss, percent
    double Bpl = 1;      // [0, 60]   packet-loss robustness
    double BurstR = 1;   // [1, 2]
};

struct EModelTerminalParams {
    double Ps = 35;    // [35, 85]
    double Ds = 3;     // [-3, 3]
    double Pr = 35;    // [35, 85]
    double Dr = 3;     // [-3, 3]
    double STMR = 15;  // [10, 20]
};

inline constexpr double kEModelQdu = 1;      // quantizing distortion units
inline constexpr double kEModelNfor = -64;   // noise floor, dBmp
inline constexpr double kEModelAdvantage = 0;

EModelPathParams emodel_default_path_params();
EModelTerminalParams emodel_default_terminal_params();

// value inside [low, high]; below (or not a number) gives low, above gives high.
double emodel_clamp_param(double value, double low, double high);
void emodel_check_params(EModelPathParams& path, EModelTerminalParams& terminal);

// R from parameters taken as they are (no clamping).
double emodel_r_factor(double ie, const EModelPathParams& path,
                       const EModelTerminalParams& terminal, double advantage);
// R after clamping every parameter into its range.
double emodel_compute(double ie, EModelPathParams path, EModelTerminalParams terminal,
                      double advantage);

// Mean opinion score for R, always within [1, 4.5].
double emodel_r_to_mos(double r);

// Loss bucket 0..24 of a loss in percent: 0 without loss; whole percents (halves up, but at
// least 1) up to 20 %, then 21 up to 22 %, 22 up to 25 %, 23 up to 28 % and 24 above.
int emodel_loss_bucket(double lossPercent);
// Bpl of a bucket in the table of the codec impairment ie (matched exactly against the SILK
// presets; any other value uses the G.729 table). A bucket outside 0..24 is clamped.
double emodel_bpl_lookup(double ie, int bucket);
double emodel_bpl_for_loss(double lossPercent, double ie);

// Burst ratio from the loss and the jitter buffer's burst statistic; 1 when either is 0.
double emodel_burst_r(double lossPercent, double burstStatistic);

}  // namespace qx_media_engine
