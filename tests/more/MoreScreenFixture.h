#pragma once
// What the More tab's screen tests share: a sandbox on the driver's clock, the local
// operator's HTTP API on 127.0.0.1 with the client's settings pointing at it, the five-tab
// shell in a window with the More tab's navigation stack (tab 4), and a wait in real time for
// answers that travel over a socket.
#include "platform/ui/AttributedLabel.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/ViewController.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ui/UiDriver.h"
#include "tools/operator_sim/http/HttpApiServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace netphone::test {

class MoreScreenFixture : public ::testing::Test {
protected:
    static constexpr int kMoreTab = 4;

    MoreScreenFixture();
    ~MoreScreenFixture() override;

    // Shows the tab shell with `root` at the bottom of the More tab's stack.
    void showShell(std::shared_ptr<platform::ui::ViewController> root = nullptr);
    // Pushes onto the More tab's stack and lets the slide finish.
    void push(std::shared_ptr<platform::ui::ViewController> controller);
    // Lets Qt, the run loop and the sockets work in real time until the condition holds.
    bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000);
    // Taps the first place the text is drawn in a rendered markup label, then lets 0.5 s pass.
    void tapText(platform::ui::AttributedLabel& label, const std::string& text);

    platform::ui::NavigationController& moreNavigation() { return *moreNavigation_; }
    platform::ui::TabBarController& tabs() { return *tabs_; }

    TestSandbox sandbox_{true};
    UiDriver ui_{sandbox_.clock()};
    operator_sim::HttpApiServer server_;
    std::shared_ptr<platform::ui::TabBarController> tabs_;
    std::shared_ptr<platform::ui::NavigationController> moreNavigation_;
};

}  // namespace netphone::test
