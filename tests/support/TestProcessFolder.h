#pragma once
// A test program's own temporary folder. Made first thing in main, it becomes $TMPDIR for the
// program and for every process it starts (a death test's child, a program under test), so
// whatever they leave in the temporary folder (a sandbox whose test never reached its clean-up,
// files of a process that was killed) goes with it. Without a session's $XDG_RUNTIME_DIR, the
// folder also holds the runtime folder Qt wants, which Qt would otherwise make as
// /tmp/runtime-<user>, warning about it, and leave behind.
//
// The process that made the folder removes it as it exits, by a return from main or by exit();
// a forked child that exits leaves it to its parent, and a child started afresh makes its own
// inside it.
#include <filesystem>

#include <sys/types.h>

namespace netphone::test {

class TestProcessFolder {
public:
    // Makes the process's folder once and points the environment at it; later calls do nothing.
    static void install();

    TestProcessFolder(const TestProcessFolder&) = delete;
    TestProcessFolder& operator=(const TestProcessFolder&) = delete;
    ~TestProcessFolder();

private:
    TestProcessFolder();
    static std::filesystem::path makeFolder();
    static void giveRuntimeFolder(const std::filesystem::path& folder);

    std::filesystem::path folder_;
    pid_t owner_;
};

}  // namespace netphone::test
