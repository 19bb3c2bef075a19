#pragma once
// Gives a test its own sandbox folder (removed afterwards), a fresh defaults store, secret
// store and main run loop, so tests never see each other's files or timers.
#include "platform/foundation/Clock.h"

#include <filesystem>
#include <memory>

namespace netphone::test {

class TestSandbox {
public:
    // manualClock: the main run loop and Clock::shared() use a ManualClock the test advances.
    explicit TestSandbox(bool manualClock = false);
    ~TestSandbox();
    TestSandbox(const TestSandbox&) = delete;
    TestSandbox& operator=(const TestSandbox&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // Non-null only when built with manualClock.
    const std::shared_ptr<platform::ManualClock>& clock() const { return clock_; }

private:
    std::filesystem::path root_;
    std::shared_ptr<platform::ManualClock> clock_;
};

} // namespace netphone::test
