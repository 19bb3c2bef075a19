// Text fields as a person uses them: tapping one takes the keyboard (and another's), typing
// reaches the code, a delegate that refuses a change leaves the text exactly as it was
// whichever way the change came (keys, paste, the input method), the digit keyboards refuse
// letters, and a secure field draws dots.
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/RowNames.h"
#include "tests/support/ui/UiDriver.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using netphone::test::UiDriver;

// Writes down every delegate call, and refuses changes as told.
class RecordingDelegate : public TextFieldDelegate {
public:
    // Each entry is "objectName.what", so a test can tell which field made the call.
    std::vector<std::string> calls;
    // Accepts every change by default; tests swap in a lambda that refuses the change or rewrites
    // the text.
    std::function<bool(TextRange, const std::string&)> allowChange = [](TextRange, const std::string&) { return true; };
    bool allowBegin = true;
    bool allowEnd = true;
    bool allowReturn = true;
    bool allowClear = true;
    // The field's text at the moment it asks, which shows whether a change was applied before the
    // delegate answered.
    std::string textWhileAsked;

    bool textFieldShouldBeginEditing(TextField& f) override { return note(f, "shouldBegin", allowBegin); }
    void textFieldDidBeginEditing(TextField& f) override { note(f, "didBegin", true); }
    bool textFieldShouldEndEditing(TextField& f) override { return note(f, "shouldEnd", allowEnd); }
    void textFieldDidEndEditing(TextField& f) override { note(f, "didEnd", true); }
    // Logs the location, length and replacement, then returns allowChange's answer; typing "x"
    // with the caret at 2 logs change(2,0,"x").
    bool shouldChangeCharactersInRange(TextField& f, TextRange range, const std::string& replacement) override {
        textWhileAsked = f.text();
        note(f, "change(" + std::to_string(range.location) + "," + std::to_string(range.length) + ",\"" +
                    replacement + "\")",
             true);
        return allowChange(range, replacement);
    }
    bool textFieldShouldClear(TextField& f) override { return note(f, "shouldClear", allowClear); }
    bool textFieldShouldReturn(TextField& f) override { return note(f, "shouldReturn", allowReturn); }

private:
    // Logs the call and passes the answer through unchanged, so each should-method both records
    // itself and returns its flag.
    bool note(TextField& f, const std::string& what, bool answer) {
        calls.push_back(f.objectName().toStdString() + "." + what);
        return answer;
    }
};

class TextFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        Keyboard::reset();
        window_ = &ui_.makeWindow();
        window_->setBackgroundColor(Color::whiteColor());
        window_->makeKeyAndVisible();
        ui_.drain();
    }
    // The notification center is shared, so observers registered during one test are removed
    // before they can see the next test's notifications.
    void TearDown() override { platform::NotificationCenter::defaultCenter().removeAllObservers(); }

    // The objectName becomes the prefix of every recorded call, and each field shares the one
    // recording delegate; drain lays the field out before it is tapped.
    TextField* makeField(const std::string& name, const Rect& frame) {
        auto* field = window_->makeSubview<TextField>(frame);
        field->setObjectName(QString::fromStdString(name));
        field->setBorderStyle(TextBorderStyle::RoundedRect);
        field->setDelegate(delegate_);
        ui_.drain();
        return field;
    }

    UiDriver ui_;
    Window* window_ = nullptr;
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
};

TEST_F(TextFieldTest, TappingTakesTheKeyboardAndTypingReachesTheCode) {
    TextField* field = makeField("name", {20, 40, 280, 31});
    int changes = 0;
    field->addTarget(EditingChanged, [&](Control&) { ++changes; });

    ASSERT_TRUE(ui_.tap(field));
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(Responder::current(), field);
    ASSERT_TRUE(ui_.typeText("abcd"));

    EXPECT_EQ(field->text(), "abcd");
    // One EditingChanged per typed key: four keys give four.
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(delegate_->calls.front(), "name.shouldBegin");
    EXPECT_EQ(delegate_->calls[1], "name.didBegin");
    // Each key replaced nothing at the end of the text as it was before the key.
    EXPECT_EQ(delegate_->calls[2], "name.change(0,0,\"a\")");
    EXPECT_EQ(delegate_->calls.back(), "name.change(3,0,\"d\")");
}

TEST_F(TextFieldTest, SecureFieldDrawsDotsAndGivesTheTextToTheCode) {
    TextField* field = makeField("password", {20, 40, 280, 31});
    field->setSecureTextEntry(true);
    field->setFont(Font::systemFontOfSize(16));
    ASSERT_TRUE(ui_.tap(field));
    ASSERT_TRUE(ui_.typeText("Wi1l"));
    EXPECT_EQ(field->text(), "Wi1l");
    // describe() must not expose the secret text.
    EXPECT_EQ(field->describe().find("Wi1l"), std::string::npos) << "secret text in a description";

    // The text's area at scale 2: one dark, round blob per character, nothing shaped like a
    // letter (a "W" or an "l" is far from round).
    ui_.savePng("secure");
    // The screenshot is taken at scale 2, so every point coordinate is doubled to find its pixel.
    QImage shot = platform::ui::Application::shared().grabScreen(2).toImage();
    // Converts the text rect out of the field's own coordinates into the coordinates that are
    // doubled below to index the screenshot.
    const Rect text = field->convertRect(field->textRect(), nullptr);
    // For example, a text rect at x 28 with width 264 becomes pixels starting at 56 with width
    // 528.
    const QRect area(int(text.x() * 2), int(text.y() * 2), int(text.width() * 2), int(text.height() * 2));
    std::vector<QRect> blobs;
    // One flag per pixel of the area, in row-major order: the index is y * width + x.
    std::vector<bool> seen(size_t(area.width() * area.height()), false);
    // A pixel counts as dark when its gray value is below 128 out of 255; x and y are relative to
    // the area.
    auto dark = [&](int x, int y) { return qGray(shot.pixel(area.x() + x, area.y() + y)) < 128; };
    // Flood fill: each unseen dark pixel starts a blob, a stack grows it through its four
    // neighbours, and box grows until it holds every pixel reached.
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            if (seen[size_t(y * area.width() + x)] || !dark(x, y)) continue;
            QRect box(x, y, 1, 1);
            std::vector<QPoint> stack{{x, y}};
            // Marking a pixel before it is pushed keeps it from being pushed twice.
            seen[size_t(y * area.width() + x)] = true;
            while (!stack.empty()) {
                const QPoint p = stack.back();
                stack.pop_back();
                box = box.united(QRect(p, QSize(1, 1)));
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    // Neighbours outside the area are skipped, so blobs are cut at its edge.
                    if (q.x() < 0 || q.y() < 0 || q.x() >= area.width() || q.y() >= area.height()) continue;
                    if (seen[size_t(q.y() * area.width() + q.x())] || !dark(q.x(), q.y())) continue;
                    seen[size_t(q.y() * area.width() + q.x())] = true;
                    stack.push_back(q);
                }
            }
            // Drops specks whose box is four pixels or fewer, such as 2x2; a tall caret like 2x30
            // still passes this and is sorted out by the width check below.
            if (box.width() * box.height() > 4) blobs.push_back(box);  // the caret is thin; see below
        }
    }
    // The caret blinks and may or may not be in the picture: it is a thin line, never round.
    std::vector<QRect> round;
    // A width-to-height ratio between 0.6 and 1.6 counts as round, as a 10x10 dot (ratio 1.0)
    // does. Any other blob must be under 4 pixels wide, like the caret: a 2x30 line has ratio 0.07
    // and passes the width check.
    for (const QRect& b : blobs) {
        const double aspect = double(b.width()) / b.height();
        if (aspect > 0.6 && aspect < 1.6) round.push_back(b);
        else EXPECT_LT(b.width(), 4) << "a shape that is neither a dot nor the caret: " << b.width() << "x" << b.height();
    }
    // One round blob for each of the four characters of "Wi1l".
    EXPECT_EQ(round.size(), 4u);
}

// One row per way a change reaches the field; the delegate refuses every change, and the text
// stays exactly as it was, with no EditingChanged.
struct RefusedChange {
    const char* name;
    // Makes the change on the field; the driver is passed for the ways that type through it.
    std::function<void(UiDriver&, TextField&)> act;
    const char* asked;  // the change the delegate was asked about
};

// Inherits TextFieldTest, so every row gets the same window, recording delegate and makeField.
class RefusedChangeTest : public TextFieldTest, public ::testing::WithParamInterface<RefusedChange> {};

TEST_P(RefusedChangeTest, KeepsTheOldTextExactly) {
    TextField* field = makeField("f", {20, 40, 280, 31});
    field->setText("1234");
    ASSERT_TRUE(ui_.tap(field));
    // The caret sits between "12" and "34", and every row's expected range counts from there.
    field->editor()->setCursorPosition(2);
    int changes = 0;
    // The counter and the refusal are set up after setText and the tap, so the setup itself is
    // neither counted nor refused.
    field->addTarget(EditingChanged, [&](Control&) { ++changes; });
    delegate_->allowChange = [](TextRange, const std::string&) { return false; };

    GetParam().act(ui_, *field);
    ui_.drain();

    EXPECT_EQ(field->text(), "1234");
    // Checks the QLineEdit too, because the editor could go on showing a change that the field
    // refused.
    EXPECT_EQ(field->editor()->text(), "1234");
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(delegate_->textWhileAsked, "1234") << "the field showed the new text while asking";
    ASSERT_FALSE(delegate_->calls.empty());
    // The last delegate call must be this row's change; for example, backspace at caret 2 asks to
    // replace range (1,1) with "".
    EXPECT_EQ(delegate_->calls.back(), std::string("f.") + GetParam().asked);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, RefusedChangeTest,
    ::testing::Values(
        RefusedChange{"typedKey", [](UiDriver& ui, TextField&) { ASSERT_TRUE(ui.typeText("x")); }, "change(2,0,\"x\")"},
        RefusedChange{"backspace",
                      [](UiDriver&, TextField& f) { QTest::keyClick(f.editor(), Qt::Key_Backspace); },
                      "change(1,1,\"\")"},
        RefusedChange{"paste",
                      [](UiDriver&, TextField& f) {
                          // The clipboard text is pasted at the caret as one change:
                          // change(2,0,"粘贴").
                          QApplication::clipboard()->setText(QStringLiteral("粘贴"));
                          QTest::keyClick(f.editor(), Qt::Key_V, Qt::ControlModifier);
                      },
                      "change(2,0,\"粘贴\")"},
        RefusedChange{"inputMethodCommit",
                      [](UiDriver&, TextField& f) {
                          // The preedit "zhong" is still being composed; the row expects the
                          // delegate's last call to be about the committed "中".
                          QInputMethodEvent preedit(QStringLiteral("zhong"), {});
                          QApplication::sendEvent(f.editor(), &preedit);
                          QInputMethodEvent commit;
                          commit.setCommitString(QStringLiteral("中"));
                          QApplication::sendEvent(f.editor(), &commit);
                      },
                      "change(2,0,\"中\")"},
        RefusedChange{"selectionReplaced",
                      [](UiDriver& ui, TextField& f) {
                          // Selects "23" (start 1, length 2), so typing "9" asks change(1,2,"9").
                          f.editor()->setSelection(1, 2);
                          ASSERT_TRUE(ui.typeText("9"));
                      },
                      "change(1,2,\"9\")"}),
    netphone::test::RowName{});

TEST_F(TextFieldTest, InputMethodCommitsChineseIntoAField) {
    TextField* field = makeField("name", {20, 40, 280, 31});
    ASSERT_TRUE(ui_.tap(field));
    QLineEdit* editor = field->editor();
    // The editor must accept input-method events, or the commit below would never arrive.
    EXPECT_TRUE(editor->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(editor)) << "the input method talks to the focused widget";

    QInputMethodEvent preedit(QStringLiteral("nihao"), {});
    QApplication::sendEvent(editor, &preedit);
    EXPECT_EQ(field->text(), "") << "text being composed is not the field's text yet";
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你好"));
    QApplication::sendEvent(editor, &commit);
    EXPECT_EQ(field->text(), "你好");
}

TEST_F(TextFieldTest, DigitKeyboardsRefuseOtherCharacters) {
    struct Row {
        KeyboardType type;
        const char* typed;
        const char* kept;
    };
    // NumberPad keeps only digits; PhonePad also keeps + * # but drops the space and the letter;
    // Default keeps everything.
    for (const Row& row : {Row{KeyboardType::NumberPad, "1a2-3", "123"},
                           Row{KeyboardType::PhonePad, "+86 138*#a", "+86138*#"},
                           Row{KeyboardType::Default, "1a", "1a"}}) {
        // Each row makes a new field with the same name and removes it at the end, so only one
        // field is on screen at a time.
        TextField* field = makeField("digits", {20, 40, 280, 31});
        field->setKeyboardType(row.type);
        ASSERT_TRUE(ui_.tap(field));
        ASSERT_TRUE(ui_.typeText(row.typed));
        EXPECT_EQ(field->text(), row.kept) << row.typed;
        // A digit field refuses the whole paste "x9", not just the letter, which is why nothing is
        // appended for those rows.
        QApplication::clipboard()->setText(QStringLiteral("x9"));
        QTest::keyClick(field->editor(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(field->text(), std::string(row.kept) + (row.type == KeyboardType::Default ? "x9" : ""))
            << "pasting letters into the digit keyboard's field";
        // Resetting what removeFromSuperview hands back lets go of this row's field.
        field->removeFromSuperview().reset();
        ui_.drain();
    }
}

TEST_F(TextFieldTest, DelegateThatSetsTheTextWhileAskedHasTheLastWord) {
    // A screen that formats what is typed sets the text itself and refuses the change.
    TextField* field = makeField("f", {20, 40, 280, 31});
    ASSERT_TRUE(ui_.tap(field));
    // Refuses each change but sets its own text while asked, and the field must keep that text:
    // "a" gives "[a]", and then "b" appends to give "[a][b]".
    delegate_->allowChange = [field](TextRange, const std::string& replacement) {
        field->setText(field->text() + "[" + replacement + "]");
        return false;
    };
    ASSERT_TRUE(ui_.typeText("ab"));
    EXPECT_EQ(field->text(), "[a][b]");
    // The editor shows the delegate's text too, not the refused keystroke.
    EXPECT_EQ(field->editor()->text(), "[a][b]");
}

TEST_F(TextFieldTest, ReturnKeyAsksTheDelegateThenEndsOnExit) {
    TextField* field = makeField("f", {20, 40, 280, 31});
    int exits = 0;
    field->addTarget(EditingDidEndOnExit, [&](Control&) { ++exits; });
    ASSERT_TRUE(ui_.tap(field));
    delegate_->allowReturn = false;
    // With shouldReturn refused, Return sends no EditingDidEndOnExit; once it is allowed, exactly
    // one is sent.
    QTest::keyClick(field->editor(), Qt::Key_Return);
    EXPECT_EQ(exits, 0);
    delegate_->allowReturn = true;
    QTest::keyClick(field->editor(), Qt::Key_Return);
    EXPECT_EQ(exits, 1);
    // No delegate call follows shouldReturn.
    EXPECT_EQ(delegate_->calls.back(), "f.shouldReturn");
}

TEST_F(TextFieldTest, RefusedBeginLeavesTheKeyboardDown) {
    TextField* field = makeField("f", {20, 40, 280, 31});
    delegate_->allowBegin = false;
    ASSERT_TRUE(ui_.tap(field));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(Keyboard::isVisible());
    // typeText returns false when no widget has the focus.
    EXPECT_FALSE(ui_.typeText("a")) << "nothing has the focus";
    EXPECT_EQ(field->text(), "");
}

TEST_F(TextFieldTest, ClearButtonAsksTheDelegate) {
    TextField* field = makeField("f", {20, 40, 280, 31});
    // WhileEditing hides the clear button until the field is editing, even when it has text.
    field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field->setText("abc");
    EXPECT_FALSE(field->clearButtonShown());
    ASSERT_TRUE(ui_.tap(field));
    ASSERT_TRUE(field->clearButtonShown());
    int changes = 0;
    field->addTarget(EditingChanged, [&](Control&) { ++changes; });
    const auto subviews = field->subviews();
    // The clear button is reached as the field's only subview.
    ASSERT_EQ(subviews.size(), 1u) << "the clear button is the field's one subview";

    delegate_->allowClear = false;
    // A refused clear leaves the text untouched and sends no EditingChanged.
    ASSERT_TRUE(ui_.tap(subviews[0]));
    EXPECT_EQ(field->text(), "abc");
    delegate_->allowClear = true;
    ASSERT_TRUE(ui_.tap(subviews[0]));
    EXPECT_EQ(field->text(), "");
    // Only the allowed clear counts, once.
    EXPECT_EQ(changes, 1);
    // With the text gone the clear button hides, but the field keeps the focus.
    EXPECT_FALSE(field->clearButtonShown());
    EXPECT_TRUE(field->isFirstResponder());
}

}  // namespace
