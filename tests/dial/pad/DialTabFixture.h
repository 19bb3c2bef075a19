#pragma once
// The dial tab in a window of its own, as the shell holds it (the root of a navigation stack
// whose bar is hidden), over an address book seeded with 张三 13800138000, Anna with a mobile
// and a home number, and Zoe (a Latin name found only by her number); the shell's services
// recorded; the test account logged in; the search built before the test starts.
#include "dial/pad/DialViewController.h"
#include "platform/addressbook/AddressBookRecords.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/dial/call/CallScreenFixture.h"
#include "tests/support/FakeAddressBook.h"
#include "tests/support/TestSandbox.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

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

// One row of the result table as a person reads it: the highlighted characters in brackets.
struct ShownRow {
    std::string name;
    std::string value;
    bool operator==(const ShownRow&) const = default;
};
void PrintTo(const ShownRow& row, std::ostream* os);

// "[138]00138000": the characters drawn in the highlight colour in brackets.
std::string bracketHighlights(const platform::ui::AttributedString& text);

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
    UiDriver ui{sandbox_.clock()};
    CallScreenEnvironment env;
    FakeAddressBook book;
    SeededBook seeded;
    std::shared_ptr<ShellState> shell = std::make_shared<ShellState>();
    std::shared_ptr<DialViewController> dial;
    std::shared_ptr<platform::ui::NavigationController> stack;
    platform::ui::Window* window = nullptr;
};

}  // namespace netphone::test
