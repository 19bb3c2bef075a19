#pragma once
// A subscriber's journey through the whole client: the real application object (the built
// screens, the launch sequence, the soft phone on the real media engine and a file audio
// device) headless on the test driver's screen and clock, a fresh home folder, and the
// operator in-process on ephemeral ports: the HTTP API, the SIP server and the RTP peer that
// answers calls with speech. The device facts a phone would have (Wi-Fi, the address book)
// are set; everything else happens through the screens.
//
// A PNG of every screen the journey passes through is written as it goes and kept when the
// journey fails, or always with $NETPHONE_KEEP_JOURNEY_SCREENS set (the folder is printed); every log line of the client and of the operator is
// kept, and at the end no password, card password, receipt or Authorization value of the run
// may appear in any of them.
#include "app/DalmoClientAppDelegate.h"
#include "platform/device/SoundPlayer.h"
#include "platform/net/Reachability.h"
#include "tests/e2e/PhoneCallHarness.h"
#include "tests/support/FakeAddressBook.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ui/UiDriver.h"
#include "tools/operator_sim/http/ContactBackupServer.h"
#include "tools/operator_sim/http/HttpApiServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::ui {
class AlertView;
class NavigationController;
class ViewController;
class ScreenRecorder;
}  // namespace platform::ui

namespace netphone::e2e {

class JourneyTest : public ::testing::Test {
public:
    static constexpr const char* kAccount = "13800138000";  // the operator's test account
    static constexpr const char* kAccountId = "10001";
    static constexpr const char* kPassword = "123456";
    // The operator's new-subscriber offer on the dial tab's banner, and the cost summary a new
    // subscriber's direct call of a few seconds (charged as a minute) ends with.
    static constexpr const char* kNewSubscriberOffer = "新用户免费体验30分钟";
    static constexpr const char* kOneMinuteCostSummary =
        "您共通话约1分钟,消耗话费约0.10元,节省话费约0.29元!\n立刻参加充值送话费活动!\n享受低至0.05元话费!";

protected:
    JourneyTest();
    ~JourneyTest() override;
    void SetUp() override;
    void TearDown() override;

    // Creates the application object and runs its launch against the operator.
    DalmoClientAppDelegate& launch();
    // The same against another operator's API server (the contact backup stays this one's).
    DalmoClientAppDelegate& launchAgainst(const std::string& serverAddress);
    // Ends the application as the program's end does (the home folder stays).
    void quit();
    // The program ended and started again: a new process finds only what is on disk (and
    // the store's unfinished transactions, which the store keeps).
    DalmoClientAppDelegate& restart();

    // Lets the loops run in real time with the clock standing until the condition holds (for
    // the operator's answers and the soft phone's events).
    bool waitFor(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // The same, moving the clock by `step` each round.
    bool pump(const std::function<bool()>& condition, std::chrono::milliseconds step,
              std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // What a person does: taps a named view, taps a field and types into it.
    void tapNamed(const std::string& objectName);
    void typeInto(const std::string& fieldName, const std::string& text);
    static platform::ui::AlertView* alert();
    static std::string alertMessage();
    // Labelled lines of a screen ("calling.state").
    std::string lineText(const std::string& objectName) const;

    // From the registration window (a later run without an account) through the login
    // screen into the shell, as the account; the dial tab is up when it returns.
    void signInThroughScreens(const std::string& account, const std::string& password);
    // A later run of the client with no account stored: launches, signs in as the account
    // through the screens and waits until the dial pad's first search build has ended.
    void signInOnTheDialTab(const std::string& account, const std::string& password);
    // Ends the call on the in-call screen as a new subscriber, with its end button: the state
    // reads "通话结束", the cost summary of a call charged as one minute shows (kept as
    // cost_summary), 稍后再说 closes it and the in-call screen, and the operator's dialog ends.
    void hangUpThroughTheCostSummary();
    // Taps the back button of the navigation bar on screen.
    void tapBack();
    // Taps the button with the name that is on screen (several bars may hold one).
    void tapShownButton(const std::string& objectName);
    // Shows a tab through the shell's tab bar.
    void showTab(int tab);
    // Taps the table row on screen whose title is the text.
    void tapRowTitled(const std::string& title);
    // Shows the More tab and taps the row with the title, scrolled into view first.
    void openMoreRow(const std::string& title);
    // A tab's root screen, and the stack its pages are pushed on (the tab's own, or the
    // shell's).
    platform::ui::ViewController* tabScreen(int tab) const;
    platform::ui::NavigationController* tabStack(int tab) const;
    // One row of the call log tab as it is drawn.
    struct CallLogRow {
        std::string name;
        std::string number;
        bool operator==(const CallLogRow&) const = default;
    };
    // Shows the call log tab and reads its rows, top to bottom.
    std::vector<CallLogRow> callLogRows();
    // The shell's dial tab is on screen with its pad.
    ::testing::AssertionResult dialTabShown() const;
    // Routes the operator's HTTP side has answered, in order.
    std::vector<std::string> routes() const;
    std::size_t countRoute(const std::string& route) const;

    // Values that must never appear in a log of this journey (the fixture adds the
    // accounts' passwords and digests it learns of, and every Authorization value sent).
    void keepSecret(const std::string& value);
    std::vector<std::string> logLines() const;
    // The operator's registrar knows the account by its uid and its number, with the digest
    // of its password; the password and the digest join the secrets.
    void knowSipAccount(const std::string& uid, const std::string& phone, const std::string& password);

    ::e2e::PhoneCallHarness harness;
    netphone::test::TestSandbox sandbox{true};
    netphone::test::UiDriver ui{sandbox.clock()};
    operator_sim::HttpApiServer server;
    // The contact-backup service, on a listener of its own, knows the API side's accounts.
    operator_sim::ContactBackupServer contactBackup{{}, &server.dataSet()};
    netphone::test::FakeAddressBook addressBook;
    std::shared_ptr<platform::RecordingSoundPlayer> sounds = std::make_shared<platform::RecordingSoundPlayer>();

private:
    // What the program sets before its launch, and the phone's device facts.
    void prepareProcess();
    void addLog(const std::string& line);
    void checkLogsHoldNoSecret();

    std::filesystem::path screens_;
    std::unique_ptr<platform::ui::ScreenRecorder> recorder_;
    std::shared_ptr<platform::FixedReachability> reachability_ =
        std::make_shared<platform::FixedReachability>(platform::NetworkType::WiFi);
    mutable std::mutex logMutex_;
    std::shared_ptr<std::vector<std::string>> log_ = std::make_shared<std::vector<std::string>>();
    std::vector<std::string> secrets_;
};

}  // namespace netphone::e2e
