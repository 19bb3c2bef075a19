#pragma once
// Saves the screen as <Suite>__<test>__failure.png in the UI driver's output folder at a
// test's first failure, while the screen still shows what the failing check looked at.
#include <gtest/gtest.h>

#include <string>

namespace netphone::test {

class FailureScreenshot : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& test) override;
    void OnTestPartResult(const ::testing::TestPartResult& result) override;

private:
    bool saved_ = false;
    // Named at the start: while gtest reports a result it holds the lock that asking for the
    // running test takes.
    std::string file_;
};

}  // namespace netphone::test
