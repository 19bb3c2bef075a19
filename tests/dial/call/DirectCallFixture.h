#pragma once
// A direct call from the in-call screen against the local operator: the soft phone with the
// media engine on the file audio device, the operator's SIP server and RTP peer (the e2e
// harness), the screens on the test driver's clock, the test account logged in.
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/vaso_md5.h"
#include "dial/call/CallWrapper.h"
#include "dial/call/CallingView.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "tests/dial/call/CallScreenFixture.h"
#include "tests/e2e/PhoneCallHarness.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace netphone::test {

inline std::string localized(const char* key) { return platform::Bundle::main().localizedStringForKey(key); }

inline e2e::HarnessOptions harnessOptions() {
    e2e::HarnessOptions options;
    options.answerPayload = 18;
    options.user = CallScreenEnvironment::kAccount;
    // The operator knows the account by the digest of its password, as the screen sends it.
    options.password = vaso_md5::shareUtility().md5(CallScreenEnvironment::kPassword);
    return options;
}

class DirectCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(harness.start(), "");
        env = std::make_unique<CallScreenEnvironment>();
        CommonFunc::SetLocalDataString("127.0.0.1", "voip");
        CommonFunc::SetLocalDataString(std::to_string(harness.server().port()), "voipPort");
        CommonFunc::SetLocalDataString("1", "callType");
        appWindow = &ui.makeWindow(platform::ui::Window::kLevelNormal);
        appWindow->makeKeyAndVisible();
    }

    void startCall() {
        CallWrapper::share().startToConnect("13800138000", "张三", 3, -9999);
        ASSERT_NE(callingView(ui), nullptr);
        EXPECT_EQ(lineText(ui, "calling.state"), "网络电话直拨中...");
    }
    // Runs the main loop, moving the clock by `step` each round (zero: the clock stands),
    // until the condition holds.
    bool pump(const std::function<bool()>& condition, std::chrono::milliseconds step,
              std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        return ui.pumpUntil(condition, step, timeout);
    }
    bool stateIs(const std::string& state,
                 std::chrono::milliseconds step = std::chrono::milliseconds(200)) {
        return pump([&] { return lineText(ui, "calling.state") == state; }, step);
    }
    // Moves the clock until the call went out, then lets it stand.
    bool inviteSent() {
        return pump([&] { return !harness.server().requests("INVITE").empty(); },
                    std::chrono::milliseconds(200));
    }
    // Places the call and waits until it is connected and the operator's media runs.
    void connect() {
        startCall();
        ASSERT_TRUE(stateIs("直拨通话中")) << lineText(ui, "calling.state");
        ASSERT_EQ(harness.awaitAnsweredCall(), "");
    }
    bool screenGone() { return callingView(ui) == nullptr; }
    std::vector<int> keysHeard() {
        const auto media = harness.media();
        return media && media->peer ? media->peer->telephoneEvents() : std::vector<int>{};
    }

    e2e::PhoneCallHarness harness{harnessOptions()};
    UiDriver ui;
    std::unique_ptr<CallScreenEnvironment> env;
    platform::ui::Window* appWindow = nullptr;
};

}  // namespace netphone::test
