#pragma once
// The dial tab in a window of its own, as the shell holds it (the root of a navigation stack
// whose bar is hidden), over an address book seeded with 张三 13800138000, Anna with a mobile
// and a home number, and Zoe (a Latin name found only by her number); the shell's services
// recorded; the test account logged in; the search built before the test starts.
#include "dial/pad/DialModeButtons.h"
#include "dial/pad/DialViewController.h"
#include "dial/pad/SimCountry.h"
#include "platform/addressbook/AddressBookRecords.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/dial/call/CallScreenFixture.h"
#include "tests/support/FakeAddressBook.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ui/UiDriver.h"
#include "screens/ContactScreens.h"
#include "screens/ContactStoreReadiness.h"
#include "screens/TabBadges.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::ui {
class AttributedString;
}

namespace netphone::test {

// What the dial tab asked of the tab shell, as its state now.
struct ShellState {
    bool tabButtonsShown = true;
    bool dialButtonsShown = false;
    std::vector<std::pair<int, bool>> badges;
    std::vector<bool> tabImages;  // changeButtonImage, in order
};

// The rest of the application as the dial tab sees it: the shell's buttons and badges
// recorded into a ShellState; the contact store ready at once unless a test holds it; the
// SIM's country; the contact screens a test provides (none opens otherwise).
class RecordingDialShell : public DialModeButtons,
                           public TabBadges,
                           public ContactStoreReadiness,
                           public SimCountry,
                           public ContactScreens {
public:
    explicit RecordingDialShell(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}
    DialViewController::Collaborators collaborators() { return {*this, *this, *this, *this, *this}; }

    void hideTabButtons() override { state_->tabButtonsShown = false; }
    void showTabButtons() override { state_->tabButtonsShown = true; }
    void showDailButton() override { state_->dialButtonsShown = true; }
    void hideDailButton() override { state_->dialButtonsShown = false; }
    void changeButtonImage(bool selected) override { state_->tabImages.push_back(selected); }
    void setBadgeValue(int, int) override {}
    void setBadgeImage(int tabIndex, bool show) override { state_->badges.emplace_back(tabIndex, show); }

    void whenReady(std::function<void()> ready) override {
        if (whenAddressListReady) whenAddressListReady(std::move(ready));
        else ready();
    }
    void waitUntilReady() override {}
    int mccCountry() override { return mcc; }

    std::shared_ptr<platform::ui::ViewController> makeContactList() override { return nullptr; }
    std::shared_ptr<platform::ui::ViewController> makeAddToContactList(const std::string&) override { return nullptr; }
    std::shared_ptr<platform::ui::ViewController> makeContactDetail(int recordId) override {
        return contactDetail ? contactDetail(recordId) : nullptr;
    }
    std::shared_ptr<platform::ui::ViewController> makeContactPicker(const std::string& number,
                                                                    std::function<void()> finished) override {
        return contactPicker ? contactPicker(number, std::move(finished)) : nullptr;
    }

    // Empty: the store is complete already.
    std::function<void(std::function<void()> ready)> whenAddressListReady;
    int mcc = SimCountry::kOther;
    std::function<std::shared_ptr<platform::ui::ViewController>(int recordId)> contactDetail;
    std::function<std::shared_ptr<platform::ui::ViewController>(const std::string& number,
                                                                std::function<void()> finished)>
        contactPicker;

private:
    std::shared_ptr<ShellState> state_;
};

// One row of the result table as a person reads it: the highlighted characters in brackets.
struct ShownRow {
    std::string name;
    std::string value;
    bool operator==(const ShownRow&) const = default;
};
void PrintTo(const ShownRow& row, std::ostream* os);

// "[138]00138000": the characters drawn in the highlight colour in brackets.
std::string bracketHighlights(const platform::ui::AttributedString& text);

// The free-trial settings as the service configuration stores them: the notice text and the
// end (`endSecond` as computed from the remaining seconds, `endTime` as the server sent it).
void storeTrial(const std::string& endSecond, const std::string& endTime = "");
// The stamp the trial settings keep for the calendar time `from` now.
std::string stampIn(std::chrono::seconds from);
// The calendar clock on a whole second, so the stamps (whole seconds) lie exactly where a
// test puts them.
void wallClockOnAWholeSecond(platform::ManualClock& clock);
// A setting as stored, "<absent>" when there is none.
std::string setting(const char* key);

struct SeededBook {
    platform::RecordId zhangSan = 0;
    platform::RecordId anna = 0;
    platform::RecordId zoe = 0;
};
SeededBook seedAddressBook(FakeAddressBook& book);

class DialTabTest : public ::testing::Test {
protected:
    DialTabTest();
    ~DialTabTest() override;

    // Puts the dial tab on the screen; `buildSearch` waits until the first search build ended.
    void openDialTab(bool buildSearch = true);
    // Types through the window: digits, "*", "#", "+" (a long press on 0), "<" (delete).
    void type(const std::string& keys);
    std::vector<ShownRow> rows();
    std::string numberShown();
    bool bannerShown();
    bool tableShown();
    bool waitForSearchBuilt();

    TestSandbox sandbox_{true};
    std::shared_ptr<ShellState> shell = std::make_shared<ShellState>();
    RecordingDialShell dialShell{shell};
    UiDriver ui{sandbox_.clock()};
    CallScreenEnvironment env;
    FakeAddressBook book;
    SeededBook seeded;
    std::shared_ptr<DialViewController> dial;
    std::shared_ptr<platform::ui::NavigationController> stack;
    platform::ui::Window* window = nullptr;
};

}  // namespace netphone::test
