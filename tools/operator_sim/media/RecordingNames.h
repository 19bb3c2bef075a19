#pragma once
// Names of the voice peer's recordings in a folder: call-<n>.wav, numbered on from the highest
// number already there when the operator starts, so that a run never writes over a recording
// of an earlier one (runs share the folder: scripts/run keeps build-run/calls).
#include <filesystem>
#include <string>

namespace operator_sim {

class RecordingNames {
public:
    // Reads the folder once; a folder that does not exist yet holds nothing.
    explicit RecordingNames(std::filesystem::path folder);

    // The recording of this run's call `callNumber` (1, 2, ...).
    std::string forCall(int callNumber) const;

private:
    std::filesystem::path folder_;
    long long highestEarlier_ = 0;
};

}  // namespace operator_sim
