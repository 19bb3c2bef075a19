// The voice peer's recordings of one run never take the name of an earlier run's.
#include "tests/support/TestSandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tools/operator_sim/media/RecordingNames.h"

namespace operator_sim {
namespace {

void touch(const std::filesystem::path& file) { std::ofstream(file) << "x"; }

std::string nameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

TEST(RecordingNamesTest, AFolderWithoutRecordingsStartsAtCallOne) {
    netphone::test::TestSandbox sandbox;
    const RecordingNames empty(sandbox.root());
    EXPECT_EQ(empty.forCall(1), (sandbox.root() / "call-1.wav").string());
    EXPECT_EQ(nameOf(empty.forCall(2)), "call-2.wav");
    const RecordingNames missing(sandbox.root() / "not-there");
    EXPECT_EQ(nameOf(missing.forCall(1)), "call-1.wav");
}

TEST(RecordingNamesTest, NumbersOnPastTheHighestRecordingThere) {
    netphone::test::TestSandbox sandbox;
    // Only call-<n>.wav counts; other files, however near that name, do not.
    for (const char* name : {"call-1.wav", "call-7.wav", "call-x.wav", "call-.wav", "call-40.txt",
                             "other-50.wav", "call-60.wav.part", "netphone-heard-70.wav"})
        touch(sandbox.root() / name);
    const RecordingNames names(sandbox.root());
    EXPECT_EQ(nameOf(names.forCall(1)), "call-8.wav");
    EXPECT_EQ(nameOf(names.forCall(2)), "call-9.wav");
}

// Two runs on one folder, as scripts/run keeps build-run/calls: the second run's calls are
// named past the first run's, however many calls each made.
TEST(RecordingNamesTest, ASecondRunNeverWritesOverTheFirstRunsRecordings) {
    netphone::test::TestSandbox sandbox;
    std::set<std::string> firstRun;
    const RecordingNames first(sandbox.root());
    for (int call = 1; call <= 3; ++call) {
        touch(first.forCall(call));
        firstRun.insert(first.forCall(call));
    }
    const RecordingNames second(sandbox.root());
    for (int call = 1; call <= 3; ++call)
        EXPECT_EQ(firstRun.count(second.forCall(call)), 0u) << second.forCall(call);
    EXPECT_EQ(nameOf(second.forCall(1)), "call-4.wav");
}

}  // namespace
}  // namespace operator_sim
