#pragma once
// Whether what one side of a call heard holds the speech fixture the other side spoke: the
// envelope and the waveform correlation, as the voice kit's own loopback asks.
#include <cstdint>
#include <vector>

namespace e2e {

// The 16 kHz speech fixture the client speaks.
std::vector<std::int16_t> spokenFixture();
// What was heard holds the spoken fixture (it loops on the other side, so any whole period
// will do); fails the running test otherwise.
void expectSpeech(const std::vector<std::int16_t>& heard, const char* who, double minEnvelope,
                  double minWaveform);

}  // namespace e2e
