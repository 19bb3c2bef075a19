#pragma once
// A fresh client per test: its own sandbox on a driven clock, the UI driver, the operator's
// API server in-process on an ephemeral port, the soft phone on a fake media engine, and the
// placeholders as tab screens. launch() runs the application delegate's launch sequence
// against that server.
#include "app/DalmoClientAppDelegate.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ui/UiDriver.h"
#include "tools/operator_sim/http/HttpApiServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class PlaceholderViewController;

namespace platform::ui {
class NavigationController;
class TableViewCell;
}

class AppTest : public ::testing::Test {
protected:
    AppTest();
    ~AppTest() override;

    // With `launchOptions`, the server's address in place of theirs.
    DalmoClientAppDelegate& launch();
    // The next launch is not the first one.
    void markFirstRunDone();
    void storeCredentials(const std::optional<std::string>& id, const std::optional<std::string>& password);
    // The top screen of a tab's stack, or the tab's screen itself.
    PlaceholderViewController* tabScreen(int tab) const;
    platform::ui::NavigationController* tabStack(int tab) const;
    // Runs both loops until the condition holds (answers travel over a socket); false when
    // it does not within the limit (real time).
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // The More tab's menu row of that title, scrolled into view; nullptr when the menu has none.
    platform::ui::TableViewCell* moreMenuCell(const std::string& title);

    netphone::test::TestSandbox sandbox{true};
    netphone::test::UiDriver ui{sandbox.clock()};
    operator_sim::HttpApiServer server;
    DalmoClientAppDelegate::LaunchOptions launchOptions;
};
