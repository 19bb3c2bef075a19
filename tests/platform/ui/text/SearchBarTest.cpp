// The search bar as the contact lists use it: the field takes the keyboard and the cancel
// button appears, each change reaches textDidChange, the search key and the cancel button
// reach the delegate.
#include "platform/ui/Button.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/ui/UiDriver.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using netphone::test::UiDriver;

// Records each SearchBarDelegate call in order as a short string, so one EXPECT_EQ can check the
// whole sequence; it answers cancel as the contact lists do, by clearing the text and giving up
// the keyboard.
class RecordingSearchDelegate : public SearchBarDelegate {
public:
    std::vector<std::string> calls;
    // The answer given to shouldBegin; a test sets it false to see the bar refuse editing.
    bool allowBegin = true;
    bool searchBarShouldBeginEditing(SearchBar&) override {
        calls.push_back("shouldBegin");
        return allowBegin;
    }
    void searchBarTextDidBeginEditing(SearchBar&) override { calls.push_back("didBegin"); }
    void searchBarTextDidEndEditing(SearchBar&) override { calls.push_back("didEnd"); }
    void textDidChange(SearchBar&, const std::string& text) override { calls.push_back("text:" + text); }
    void searchBarSearchButtonClicked(SearchBar&) override { calls.push_back("search"); }
    // Clearing before resigning gives the order the test expects, with "cancel" before "didEnd";
    // the setText("") from code adds no "text:" entry to the recorded calls.
    void searchBarCancelButtonClicked(SearchBar& bar) override {
        calls.push_back("cancel");
        bar.setText("");
        bar.resignFirstResponder();
    }
};

class SearchBarTest : public ::testing::Test {
protected:
    // Keyboard::reset clears keyboard state left by an earlier test, so the final
    // Keyboard::isVisible check reflects only this test; drain runs pending UI work before any
    // tap.
    void SetUp() override {
        Keyboard::reset();
        window_ = &ui_.makeWindow();
        window_->setBackgroundColor(Color::whiteColor());
        window_->makeKeyAndVisible();
        bar_ = window_->makeSubview<SearchBar>(Rect{0, 20, 320, 44});
        bar_->setPlaceholder("可按数字，拼音，拼音首字母搜索");
        bar_->setTintColor(Color::rgb(206, 213, 216));
        bar_->setDelegate(delegate_);
        ui_.drain();
    }

    UiDriver ui_;
    Window* window_ = nullptr;
    SearchBar* bar_ = nullptr;
    // The bar receives this shared pointer through setDelegate, and the test reads calls and
    // allowBegin through it.
    std::shared_ptr<RecordingSearchDelegate> delegate_ = std::make_shared<RecordingSearchDelegate>();
};

TEST_F(SearchBarTest, EditingShowsCancelAndReportsEveryStep) {
    ui_.savePng("idle");
    EXPECT_FALSE(bar_->cancelButtonShown());
    ASSERT_TRUE(ui_.tap(bar_->searchField()));
    EXPECT_TRUE(bar_->isFirstResponder());
    EXPECT_TRUE(bar_->cancelButtonShown());
    // One textDidChange per key: typing "zh" records "text:z" and then "text:zh".
    ASSERT_TRUE(ui_.typeText("zh"));
    // Return goes straight to the field's editor and is recorded as "search"; it does not end
    // editing, because "didEnd" appears only after cancel.
    QTest::keyClick(bar_->searchField()->editor(), Qt::Key_Return);
    ui_.savePng("editing");
    ASSERT_TRUE(ui_.tap(bar_->cancelButton()));

    EXPECT_EQ(delegate_->calls, (std::vector<std::string>{"shouldBegin", "didBegin", "text:z", "text:zh", "search",
                                                          "cancel", "didEnd"}));
    EXPECT_EQ(bar_->text(), "");
    EXPECT_FALSE(bar_->cancelButtonShown());
    EXPECT_FALSE(Keyboard::isVisible());
}

TEST_F(SearchBarTest, RefusedBeginShowsNoCancelButton) {
    // With shouldBegin refused, the tap is still delivered, but the bar neither takes focus nor
    // shows cancel.
    delegate_->allowBegin = false;
    ASSERT_TRUE(ui_.tap(bar_->searchField()));
    EXPECT_FALSE(bar_->isFirstResponder());
    EXPECT_FALSE(bar_->cancelButtonShown());
    // Showing the cancel button from code works without editing.
    bar_->setShowsCancelButton(true);
    EXPECT_TRUE(bar_->cancelButtonShown());
}

}  // namespace
