#pragma once
// Measures for comparing a played-out signal with what was spoken: the lag between them
// (found on the 10 ms envelope, refined on the waveform), and the correlation of envelopes
// and waveforms once aligned.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace voice::test {

struct Alignment {
    long lag = 0;           // samples by which `received` trails `sent`
    double waveform = 0.0;  // Pearson correlation of the aligned samples
    double envelope = 0.0;  // Pearson correlation of aligned 10 ms RMS envelopes
};

// Searches lags from 0 to maxLag samples. `frame` is the envelope frame in samples.
Alignment align(const std::vector<int16_t>& sent, const std::vector<int16_t>& received, long maxLag,
                size_t frame);

double rms(const std::vector<int16_t>& samples, size_t begin, size_t end);
double rmsDb(const std::vector<int16_t>& samples, size_t begin, size_t end);  // dB full scale

// A speech fixture from tests/data/voice at its own rate (16 kHz or 8 kHz).
std::vector<int16_t> loadFixture(const char* name, int& rate);
std::string fixturePath(const char* name);

}  // namespace voice::test
