/*
 * Points the platform's sandbox, defaults, secret store, clock and main run loop at fresh state
 * for one test, and restores the clock and run loop when done.
 */
#include "tests/support/TestSandbox.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/SecretStore.h"
#include "platform/foundation/UserDefaults.h"

#include <cstdlib>
#include <stdexcept>
#include <unistd.h>

namespace netphone::test {

TestSandbox::TestSandbox(bool manualClock) {
    std::string pattern = (std::filesystem::temp_directory_path() / "netphone-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    platform::Sandbox::useRoot(root_);
    platform::UserDefaults::resetStandard();
    platform::SecretStore::resetShared();
    if (manualClock) {
        clock_ = std::make_shared<platform::ManualClock>();
        platform::Clock::setShared(clock_);
    } else {
        platform::Clock::setShared(nullptr);
    }
    // Built after the clock is set, so the run loop's timers follow the manual clock when one was
    // asked for.
    platform::RunLoop::resetMain(platform::Clock::shared());
}

TestSandbox::~TestSandbox() {
    platform::RunLoop::resetMain(platform::Clock::system());
    platform::Clock::setShared(nullptr);
    std::error_code ignored;
    // Errors are ignored so destruction never throws.
    std::filesystem::remove_all(root_, ignored);
}

} // namespace netphone::test
