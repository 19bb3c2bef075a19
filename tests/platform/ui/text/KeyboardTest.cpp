// The keyboard as the screens hear of it: the first responder passing from one input to
// another (the first is told it ended, the keyboard stays up), and the notifications with the
// 216-point frame at the bottom of the screen that screens move their content by.
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "tests/support/ui/UiDriver.h"

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using netphone::test::UiDriver;
using std::chrono::milliseconds;

// One notification as an observer received it: its name and its user info.
struct Heard {
    std::string name;
    platform::Value info;
};

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts from the keyboard's reset state.
        Keyboard::reset();
        for (const char* name : {Keyboard::kWillShowNotification, Keyboard::kDidShowNotification,
                                 Keyboard::kWillHideNotification, Keyboard::kDidHideNotification}) {
            // One observer for each of the four keyboard notifications, kept for the whole test.
            // Each observer stores the info in heard_ and the name in log_, among the delegate
            // calls.
            observers_.emplace_back(platform::NotificationCenter::defaultCenter(), name,
                                    [this](const std::string& n, const platform::Value& info) {
                                        heard_.push_back({n, info});
                                        log_.push_back(n);
                                    });
        }
        window_ = &ui_.makeWindow();
        window_->makeKeyAndVisible();
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& h : heard_) out.push_back(h.name);
        return out;
    }

    UiDriver ui_;
    Window* window_ = nullptr;
    std::vector<platform::ScopedObserver> observers_;
    std::vector<Heard> heard_;
    std::vector<std::string> log_;  // notifications and delegate calls, in order
};

// Writes "<objectName>.<event>" to the shared log. allowEnd is the answer to shouldEnd.
class LoggingFieldDelegate : public TextFieldDelegate {
public:
    explicit LoggingFieldDelegate(std::vector<std::string>& log) : log_(log) {}
    void textFieldDidBeginEditing(TextField& f) override { log_.push_back(name(f) + ".didBegin"); }
    bool textFieldShouldEndEditing(TextField& f) override {
        log_.push_back(name(f) + ".shouldEnd");
        return allowEnd;
    }
    void textFieldDidEndEditing(TextField& f) override { log_.push_back(name(f) + ".didEnd"); }
    bool allowEnd = true;

private:
    static std::string name(TextField& f) { return f.objectName().toStdString(); }
    // Held by reference, so the log must outlive the delegate. Here the fixture's log_ does.
    std::vector<std::string>& log_;
};

TEST_F(KeyboardTest, NotificationsCarryTheKeyboardFrameAtTheBottomOfTheScreen) {
    auto* field = window_->makeSubview<TextField>(Rect{20, 100, 280, 31});
    ASSERT_TRUE(field->becomeFirstResponder());
    // Right after the field becomes first responder, only will-show has been posted.
    ASSERT_EQ(names(), std::vector<std::string>{Keyboard::kWillShowNotification})
        << "did-show waits for the keyboard to arrive";
    // 250 ms is the 0.25-second animation duration the notifications carry, so did-show has been
    // posted by then.
    ui_.advance(milliseconds(250));
    ASSERT_TRUE(field->resignFirstResponder());
    ui_.advance(milliseconds(250));

    ASSERT_EQ(names(), (std::vector<std::string>{Keyboard::kWillShowNotification, Keyboard::kDidShowNotification,
                                                 Keyboard::kWillHideNotification, Keyboard::kDidHideNotification}));
    const double screenHeight = Screen::main().bounds().height();
    // Up is 216 points high against the screen's bottom edge. Down is the same frame just below
    // the screen. On a 480-point screen, up starts at 264 and down at 480.
    const Rect up{0, screenHeight - 216, 320, 216};
    const Rect down{0, screenHeight, 320, 216};
    for (std::size_t i = 0; i < heard_.size(); ++i) {
        // The first two notifications are will-show and did-show. For those, the end frame is up
        // and the begin frame is down. The two hide notifications have the frames the other way
        // round.
        const bool showing = i < 2;
        const platform::Value& info = heard_[i].info;
        EXPECT_EQ(Keyboard::frameFromUserInfo(info, Keyboard::kFrameEndUserInfoKey), showing ? up : down)
            << heard_[i].name;
        EXPECT_EQ(Keyboard::frameFromUserInfo(info, Keyboard::kFrameBeginUserInfoKey), showing ? down : up)
            << heard_[i].name;
        EXPECT_DOUBLE_EQ(info[Keyboard::kAnimationDurationUserInfoKey].asDouble(), 0.25);
        // Screens read the frame as a plain dictionary, too.
        EXPECT_DOUBLE_EQ(info[Keyboard::kFrameEndUserInfoKey]["height"].asDouble(), 216);
    }
}

TEST_F(KeyboardTest, SecondFieldTakesTheKeyboardFromTheFirst) {
    LoggingFieldDelegate delegate(log_);
    auto* first = window_->makeSubview<TextField>(Rect{20, 60, 280, 31});
    auto* second = window_->makeSubview<TextField>(Rect{20, 110, 280, 31});
    first->setObjectName("first");
    second->setObjectName("second");
    first->setDelegate(&delegate);
    second->setDelegate(&delegate);
    int firstEnded = 0;
    // Counts the EditingDidEnd control events, apart from the delegate calls.
    first->addTarget(EditingDidEnd, [&](Control&) { ++firstEnded; });

    ASSERT_TRUE(ui_.tap(first));
    ui_.advance(milliseconds(300));
    log_.clear();
    ASSERT_TRUE(ui_.tap(second));
    ui_.advance(milliseconds(300));

    // The first field is asked, ends, and the second begins. No hide notifications come in
    // between; will-show and did-show are posted again for the second field.
    EXPECT_EQ(log_, (std::vector<std::string>{"first.shouldEnd", "first.didEnd", "second.didBegin",
                                              Keyboard::kWillShowNotification, Keyboard::kDidShowNotification}))
        << "the keyboard passes from one field to the other without going down";
    EXPECT_EQ(firstEnded, 1);
    EXPECT_FALSE(first->isFirstResponder());
    EXPECT_TRUE(second->isFirstResponder());
    // Keyboard focus is on the second field's editor, so the typed "42" lands there and not in the
    // first field.
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(second->editor()));
    ASSERT_TRUE(ui_.typeText("42"));
    EXPECT_EQ(second->text(), "42");
    EXPECT_EQ(first->text(), "");
}

TEST_F(KeyboardTest, FieldThatWillNotEndKeepsTheKeyboard) {
    LoggingFieldDelegate delegate(log_);
    delegate.allowEnd = false;
    auto* first = window_->makeSubview<TextField>(Rect{20, 60, 280, 31});
    auto* view = window_->makeSubview<TextView>(Rect{20, 110, 280, 100});
    first->setObjectName("first");
    first->setDelegate(&delegate);
    ASSERT_TRUE(first->becomeFirstResponder());

    // The delegate refuses to end editing, so the text view cannot take over and the field stays
    // first responder.
    EXPECT_FALSE(view->becomeFirstResponder());
    EXPECT_TRUE(first->isFirstResponder());
    EXPECT_FALSE(Responder::endEditing(window_));
    // Without force, endEditing fails because of that refusal. With force, it ends editing anyway,
    // no responder is left and the keyboard goes down.
    EXPECT_TRUE(Responder::endEditing(window_, /*force=*/true));
    EXPECT_EQ(Responder::current(), nullptr);
    EXPECT_FALSE(Keyboard::isVisible());
}

TEST_F(KeyboardTest, ScreenGoingAwayWithTheKeyboardUpPutsItDown) {
    auto* field = window_->makeSubview<TextField>(Rect{20, 60, 280, 31});
    ASSERT_TRUE(field->becomeFirstResponder());
    ui_.advance(milliseconds(300));
    heard_.clear();
    // removeFromSuperview hands back the field, and reset lets it go while it is still first
    // responder.
    field->removeFromSuperview().reset();
    ui_.drain();  // the field is released on the run loop
    ui_.advance(milliseconds(300));
    EXPECT_EQ(Responder::current(), nullptr);
    // Only the two hide notifications are heard after heard_ was cleared, once the field's release
    // has run.
    EXPECT_EQ(names(), (std::vector<std::string>{Keyboard::kWillHideNotification, Keyboard::kDidHideNotification}));
}

}  // namespace
