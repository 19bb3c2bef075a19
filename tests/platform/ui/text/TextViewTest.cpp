// Text views: many lines, the same guard as text fields (a refused change leaves the text
// as it was, whichever way it came), and the return key as a change of "\n" that a screen
// turns into "done", as the feedback form does.
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "tests/support/ui/UiDriver.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using netphone::test::UiDriver;

class FormDelegate : public TextViewDelegate {
public:
    std::vector<std::string> asked;
    std::string textWhileAsked;
    int changes = 0;
    int submitted = 0;
    std::function<bool(const std::string&)> allow = [](const std::string&) { return true; };

    bool shouldChangeTextInRange(TextView& view, TextRange range, const std::string& text) override {
        asked.push_back(std::to_string(range.location) + "," + std::to_string(range.length) + ":" + text);
        textWhileAsked = view.text();
        if (text == "\n") {
            // A typed line break is not inserted: it ends editing and submits.
            view.resignFirstResponder();
            ++submitted;
            return false;
        }
        return allow(text);
    }
    void textViewDidChange(TextView&) override { ++changes; }
};

class TextViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        Keyboard::reset();
        window_ = &ui_.makeWindow();
        window_->setBackgroundColor(Color::rgb(237, 237, 237));
        window_->makeKeyAndVisible();
        view_ = window_->makeSubview<TextView>(Rect{10, 50, 300, 140});
        view_->setBackgroundColor(Color::whiteColor());
        view_->setFont(Font::systemFontOfSize(14));
        view_->setDelegate(delegate_);
        ui_.drain();
    }

    UiDriver ui_;
    Window* window_ = nullptr;
    TextView* view_ = nullptr;
    std::shared_ptr<FormDelegate> delegate_ = std::make_shared<FormDelegate>();
};

TEST_F(TextViewTest, TypingPastingAndTheInputMethodReachTheText) {
    ASSERT_TRUE(ui_.tap(view_));
    ASSERT_TRUE(view_->isFirstResponder());
    ASSERT_TRUE(ui_.typeText("ok "));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("意见"));
    QApplication::sendEvent(view_->editor(), &commit);
    QApplication::clipboard()->setText(QStringLiteral("，谢谢"));
    QTest::keyClick(view_->editor(), Qt::Key_V, Qt::ControlModifier);

    EXPECT_EQ(view_->text(), "ok 意见，谢谢");
    EXPECT_EQ(delegate_->changes, 5);
    EXPECT_EQ(delegate_->asked.back(), "5,0:，谢谢");
    EXPECT_EQ(delegate_->textWhileAsked, "ok 意见") << "the view showed the new text while asking";
    EXPECT_EQ(view_->selectedRange(), (TextRange{8, 0})) << "the caret follows what was put in";
    ui_.savePng("typed");
}

TEST_F(TextViewTest, RefusedChangesLeaveTheTextAsItWas) {
    view_->setText("第一行\n第二行");
    ASSERT_TRUE(ui_.tap(view_));
    view_->setSelectedRange({3, 0});
    delegate_->allow = [](const std::string&) { return false; };

    ASSERT_TRUE(ui_.typeText("x"));
    QTest::keyClick(view_->editor(), Qt::Key_Backspace);
    QApplication::clipboard()->setText(QStringLiteral("粘贴"));
    QTest::keyClick(view_->editor(), Qt::Key_V, Qt::ControlModifier);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("中"));
    QApplication::sendEvent(view_->editor(), &commit);

    EXPECT_EQ(view_->text(), "第一行\n第二行");
    EXPECT_EQ(view_->selectedRange(), (TextRange{3, 0}));
    EXPECT_EQ(delegate_->changes, 0);
    EXPECT_EQ(delegate_->asked, (std::vector<std::string>{"3,0:x", "2,1:", "3,0:粘贴", "3,0:中"}));
}

TEST_F(TextViewTest, ReturnKeyEndsEditingInsteadOfBreakingTheLine) {
    ASSERT_TRUE(ui_.tap(view_));
    ASSERT_TRUE(ui_.typeText("hello"));
    QTest::keyClick(view_->editor(), Qt::Key_Return);
    EXPECT_EQ(view_->text(), "hello");
    EXPECT_EQ(delegate_->submitted, 1);
    EXPECT_FALSE(view_->isFirstResponder());
    EXPECT_FALSE(Keyboard::isVisible());
}

TEST_F(TextViewTest, DelegateThatSetsTheTextWhileAskedHasTheLastWord) {
    ASSERT_TRUE(ui_.tap(view_));
    delegate_->allow = [this](const std::string& text) {
        view_->setText("[" + text + "]");
        return false;
    };
    ASSERT_TRUE(ui_.typeText("a"));
    EXPECT_EQ(view_->text(), "[a]");
}

TEST_F(TextViewTest, ReadOnlyViewTakesNoKeyboard) {
    view_->setText("只读");
    view_->setEditable(false);
    ASSERT_TRUE(ui_.tap(view_));
    EXPECT_FALSE(view_->isFirstResponder());
    EXPECT_FALSE(Keyboard::isVisible());
    EXPECT_EQ(view_->text(), "只读");
}

}  // namespace

namespace {

// As on the phone, a text view nobody gave a colour is white: a page of text on a screen that
// leaves its own background clear (the service terms) shows its text on white, not on the black
// behind every window.
TEST(TextViewLook, ANewTextViewIsWhiteBehindItsText) {
    UiDriver ui;
    Window& window = ui.makeWindow();
    window.makeKeyAndVisible();
    auto* view = window.makeSubview<TextView>(Rect{0, 0, 320, 200});
    view->setText("服务条款");
    view->setEditable(false);
    ui.drain();
    EXPECT_EQ(view->backgroundColor(), Color::whiteColor());
    const QImage shot = Application::shared().grabScreen(1).toImage();
    EXPECT_EQ(shot.pixelColor(300, 190), QColor(Qt::white)) << "below the text, inside the view";
}

}  // namespace
