#pragma once
// The account screens in a login window over a main window, against the local operator's
// HTTP API started in-process. The shell stand-in sends the shell's real requests (template
// configuration, goods list, caller-number display, the service-configuration retries) so
// that tests see them in the operator's record.
#include "account/AccountShell.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/ui/IndexPath.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ui/UiDriver.h"
#include "tools/operator_sim/http/HttpApiServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <type_traits>
#include <string>
#include <vector>

class NetPhoneServerController;
class LoginViewController;
class RegisterViewController;
class SelectCountryViewController;

namespace platform::ui {
class AlertView;
class NavigationController;
class TabBarController;
class TextField;
class View;
class ViewController;
class Window;
}  // namespace platform::ui

class AccountSettingViewController;
class ModifyPWDViewController;
class QueryTheBalanceViewController;

namespace operator_sim {
struct TestAccount;
class HttpApiServer;
}

namespace account_test {

class ShellStandIn : public AccountShell {
public:
    ShellStandIn();
    ~ShellStandIn() override;

    platform::ui::Window* mainWindow() override { return main_; }
    void getTempletConfigure() override;
    void getRecharegeListData() override;
    void getDynamicConfigure() override;
    void setSelectedTab(int tab) override { selectedTabs.push_back(tab); }
    void setDisplayPhoneServer(int operation) override;
    void setNeedCountRequest(int limit) override { limit_ = limit; }
    void setICountRequest(int count) override { count_ = count; }
    void requestOutTimer() override;
    void displayView(int tag) override { displayedTags.push_back(tag); }
    bool bUploadMacFlag() const override { return uploadSettled_; }
    void whenUploadMacSettled(std::function<void()> settled) override;

    void setMainWindow(platform::ui::Window* window) { main_ = window; }
    void setUploadSettled(bool settled);
    int retryLimit() const { return limit_; }
    int retryCount() const { return count_; }

    std::vector<int> displayedTags;
    std::vector<int> selectedTabs;

private:
    void post(int type, const std::string& bid, const std::string& fid, const std::string& biz);

    platform::ui::Window* main_ = nullptr;
    std::vector<std::unique_ptr<NetPhoneServerController>> requests_;
    platform::TimerHandle retryTimer_;
    int limit_ = 0;
    int count_ = 0;
    bool uploadSettled_ = true;
    std::vector<std::function<void()>> waiting_;
};

// An answer a request must survive: nothing stored, the failure mark with `text`.
struct BadAnswer {
    std::string name;
    std::function<void(operator_sim::HttpApiServer&)> script;
    std::string text;
    bool reachesServer = true;  // the operator records the request
    bool answered = true;       // a reply came (not a failure without one)
};

class AccountScreenTest : public ::testing::Test {
protected:
    // The screen's own refusal, then a reply without `result`, HTTP 500 and, last, a stopped
    // operator, for requests of that route.
    static std::vector<BadAnswer> badAnswers(const std::string& route, BadAnswer refusal);

    AccountScreenTest();
    ~AccountScreenTest() override;

    // Makes the main window and opens the login window (registration screen at its root)
    // over it; `tall` first turns the screen into the 320 x 568 one.
    void openLoginWindow(bool tall = false);
    platform::ui::Window* loginWindow() const { return loginWindow_; }
    std::shared_ptr<RegisterViewController> registerScreen() const;
    // The login screen on top of the login window's stack, or nullptr.
    LoginViewController* topLogin() const;
    // The main window with the five tabs and the More tab's navigation stack shown; `tall`
    // first turns the screen into the 320 x 568 one.
    void openMoreStack(bool tall = false);
    platform::ui::NavigationController& moreNavigation() const { return *moreNavigation_; }
    // Pushes onto the More tab's stack and lets the slide finish.
    void push(std::shared_ptr<platform::ui::ViewController> screen);
    platform::ui::ViewController* topScreen() const;
    // Stores an account of the operator's as a login by phone (or by e-mail) would have.
    static void storeAccount(const operator_sim::TestAccount& account, bool byEmail = false);
    // Waits until the screen's overlay shows its mark (or has gone), then lets `seconds` pass.
    bool waitForOverlayMark();
    // The text of the overlay over the More stack, empty when none; its mode.
    std::string overlayText() const;
    bool overlayShowsError() const;
    bool overlayShowsSuccess() const;

    // Taps the row of a table as a person would (scrolled into view first), then lets a
    // push or pop it starts finish.
    void tapRow(platform::ui::View* table, int section, int row);
    // The same without letting the clock move: only what the tap posted has run.
    void tapCell(platform::ui::View* table, const platform::ui::IndexPath& indexPath);
    // On the country picker on top of `navigation`: taps the country's row.
    void pickCountry(platform::ui::NavigationController& navigation, const std::string& name);
    // Where the picker lists the country (a failure and the first row when nowhere).
    static platform::ui::IndexPath countryRow(const SelectCountryViewController& picker, const std::string& name);

    // Lets the loops run in real time until `done` (the operator answers on its own threads).
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Waits until the operator has recorded `count` requests and their answers have arrived.
    bool waitForRequests(std::size_t count);
    // Taps the field and types the text into it.
    void typeInto(platform::ui::TextField* field, const std::string& text);
    void tapNamed(const std::string& objectName);
    // Views by object name (a missing one fails the test): a label's text ("<no NAME>" when
    // there is no such label), a field.
    std::string labelText(const std::string& objectName) const;
    platform::ui::TextField* textField(const std::string& objectName) const;

    // Sends through `send` (a tap, an action) and waits until the operator has recorded the
    // request and the screen's overlay shows its mark.
    void sendAndWaitForMark(const std::function<void()>& send);
    // Sends through `send` while the operator answers `bad`: waits for the request (when it
    // reaches the operator) and the mark, and expects the failure mark with the bad answer's
    // text.
    void sendExpectingFailure(const BadAnswer& bad, const std::function<void()>& send);
    // Back to the More tab's root screen at once (the screens above it go).
    void backToMoreRoot();
    // The alert on screen now (nullptr when none) and its message.
    static platform::ui::AlertView* alert();
    static std::string alertMessage();
    // Routes the operator recorded, in order.
    std::vector<std::string> routes() const;
    std::size_t countRoute(const std::string& route) const;
    // Settings as the screens wrote them.
    static std::string setting(const char* key);
    void saveScreen(const std::string& name);

    netphone::test::TestSandbox sandbox_{true};
    netphone::test::UiDriver ui_{sandbox_.clock()};
    operator_sim::HttpApiServer server_;
    std::shared_ptr<platform::FixedReachability> reachability_;
    ShellStandIn shell_;
    platform::ui::Window* mainWindow_ = nullptr;
    platform::ui::Window* loginWindow_ = nullptr;
    std::shared_ptr<platform::ui::TabBarController> tabs_;
    std::shared_ptr<platform::ui::NavigationController> moreNavigation_;
};

// One screen of the account folder pushed on the More tab's stack.
template <class Screen>
class PushedScreenTest : public AccountScreenTest {
protected:
    // Named, since a screen whose first parameter is a flag would take the pointer as one.
    static constexpr bool kReportsToShell = std::is_same_v<Screen, AccountSettingViewController> ||
                                            std::is_same_v<Screen, ModifyPWDViewController> ||
                                            std::is_same_v<Screen, QueryTheBalanceViewController>;

    // Opens the More stack and pushes a new screen (`tall`: the 320 x 568 screen).
    void show(bool tall = false) {
        openMoreStack(tall);
        pushNew();
        ui_.drain();
    }
    // Pushes a new screen on the stack already shown.
    void pushNew() {
        // A screen that reports to the shell is given the stand-in.
        if constexpr (kReportsToShell) screen_ = std::make_shared<Screen>(&shell_);
        else screen_ = std::make_shared<Screen>();
        push(screen_);
    }
    bool onScreen() const { return topScreen() == screen_.get(); }

    std::shared_ptr<Screen> screen_;
};

}  // namespace account_test
