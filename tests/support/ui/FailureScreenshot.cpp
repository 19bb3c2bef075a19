#include "tests/support/ui/FailureScreenshot.h"

#include "tests/support/ui/UiDriver.h"

#include <iostream>

namespace netphone::test {

void FailureScreenshot::OnTestStart(const ::testing::TestInfo& test) {
    saved_ = false;
    file_ = UiDriver::pngNameFor(&test, "failure");
}

void FailureScreenshot::OnTestPartResult(const ::testing::TestPartResult& result) {
    // Only the first failure: later ones often follow from it, and the screen at the first
    // is the one that explains the test.
    if (!result.failed() || saved_) return;
    saved_ = true;
    // Only while a driver holds a screen: a test without one has nothing on it to show.
    if (!UiDriver::current() || file_.empty()) return;
    const auto folder = UiDriver::outputFolder();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const auto file = folder / file_;
    if (UiDriver::writeScreen(file)) {
        std::cout << "[ screen   ] " << file.string() << std::endl;
    } else {
        std::cout << "[ screen   ] could not write " << file.string() << std::endl;
    }
}

}  // namespace netphone::test
