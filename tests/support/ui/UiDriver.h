#pragma once
// Drives the screen toolkit in a test as a person would: finds views the way a person names
// them (a tag, a button's title, a label's text, a type), taps the point at a view's centre
// through the screen's window so Qt's own delivery decides what is hit, long-presses for a
// time on the clock, types into the focused editor, moves the clock, and saves the screen as
// a PNG. A tap that a person could not make (the view hidden, faded out, disabled, covered,
// off the screen, outside its superview) is refused with a message naming why.
//
// One driver per test: it gives the test a fresh screen (no windows, no animations, no cached
// images, 320x480 at scale 2, the screen widget shown offscreen) and a main run loop on a
// ManualClock, joined to Qt's loop.
#include "platform/foundation/Clock.h"
#include "platform/ui/Geometry.h"
#include "tests/support/ui/ScreenImage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

class QWidget;

namespace platform::ui {
class AttributedLabel;
class Button;
class Label;
class View;
class Window;
}  // namespace platform::ui

namespace netphone::test {

class UiDriver {
public:
    // A test that also keeps a TestSandbox(true) passes the sandbox's clock, so the run loop,
    // the screens and the code below them share one time.
    explicit UiDriver(std::shared_ptr<platform::ManualClock> clock = nullptr);
    ~UiDriver();
    UiDriver(const UiDriver&) = delete;
    UiDriver& operator=(const UiDriver&) = delete;

    // The driver of the running test, if any (the failure screenshot uses it).
    static UiDriver* current();

    platform::ManualClock& clock() { return *clock_; }
    const std::shared_ptr<platform::ManualClock>& sharedClock() const { return clock_; }
    // Moves the clock forward, stopping at each timer deadline on the way so that work a
    // timer starts sees the time it would see on the phone; both loops run until quiet
    // after every step.
    void advance(std::chrono::milliseconds by);
    // Runs pending work of Qt's loop and the main run loop until both are quiet.
    void drain();
    // Runs the loops, moving the clock by `step` each round (zero: the clock stands while the
    // other threads' work arrives in real time), until the condition holds; false when it still
    // does not after `timeout` of wall time.
    bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds step,
                   std::chrono::milliseconds timeout = std::chrono::seconds(20));

    QWidget& screenWidget();
    // A new window of the screen at a level, hidden until made visible; the screen owns it.
    platform::ui::Window& makeWindow(double level = 0);

    // Lookups search the visible windows front to back, each window's subviews front to back,
    // depth first. Hidden views are found too, so that a tap can say that they are hidden.
    // find*() answer nullptr when nothing matches; the others also fail the test with a
    // message naming what was looked for and what the screen holds.
    platform::ui::View* findTag(int tag) const;
    platform::ui::Button* findButton(const std::string& title) const;
    platform::ui::Label* findLabel(const std::string& text) const;
    platform::ui::View* findNamed(const std::string& objectName) const;
    template <class T>
    T* findType() const {
        return static_cast<T*>(findIf([](platform::ui::View* v) { return dynamic_cast<T*>(v) != nullptr; }));
    }
    template <class T>
    std::vector<T*> allOfType() const {
        std::vector<T*> out;
        for (platform::ui::View* v : collect([](platform::ui::View* v) { return dynamic_cast<T*>(v) != nullptr; })) {
            out.push_back(static_cast<T*>(v));
        }
        return out;
    }

    platform::ui::View* viewWithTag(int tag) const;
    platform::ui::Button* button(const std::string& title) const;
    platform::ui::Label* label(const std::string& text) const;
    platform::ui::View* named(const std::string& objectName) const;
    template <class T>
    T* ofType() const {
        T* found = findType<T>();
        if (!found) reportMissing("view of type " + typeName(typeid(T)));
        return found;
    }

    // Why a person could or could not tap the view now; on success `point` is the view's
    // centre in the screen's coordinates.
    ::testing::AssertionResult tappable(const platform::ui::View* view,
                                        platform::ui::Point* point = nullptr);
    // Whether a person sees the whole view now: it is in a shown window of the screen; neither
    // it nor a view above it up to the window is hidden or faded out; its frame lies inside
    // the bounds of every view above it (a view is drawn only inside its superview) and inside
    // the screen; and no shown view in front of it (a later sibling of it or of a view above
    // it, or a window in front) overlaps it. The failure names what hides it.
    ::testing::AssertionResult wholeOnScreen(const platform::ui::View* view);
    // Clicks the view's centre through the screen's window, then lets both loops run.
    // Refused taps click nothing; use ASSERT_TRUE(ui.tap(v)) or check the refusal's message.
    [[nodiscard]] ::testing::AssertionResult tap(const platform::ui::View* view);
    // Presses at the view's centre, keeps the finger down for `held` on the clock, releases.
    [[nodiscard]] ::testing::AssertionResult longPress(const platform::ui::View* view,
                                                       std::chrono::milliseconds held);
    // Clicks a point of the screen with no questions asked: whatever Qt finds there is hit.
    void tapAt(platform::ui::Point screenPoint);
    // Clicks the middle of the first line of that text (a link's, say) in the label, then
    // lets both loops run; refused when the label does not hold the text.
    [[nodiscard]] ::testing::AssertionResult tapText(const platform::ui::AttributedLabel& label, const std::string& text);
    // A touch in steps: press on a view, move to a point of the screen, release where it is.
    [[nodiscard]] ::testing::AssertionResult press(const platform::ui::View* view);
    void moveTo(platform::ui::Point screenPoint);
    void release();
    // A finger's drag over a view: presses at `from`, moves to `to` in `steps` even steps and
    // releases there (points in the view's coordinates), letting both loops run after each
    // step. The clock stands still, so the drag has no speed. Refused like a tap when the
    // view cannot be touched or `from` hits something else.
    [[nodiscard]] ::testing::AssertionResult drag(const platform::ui::View* view, platform::ui::Point from,
                                                  platform::ui::Point to, int steps = 5);

    // Turns the mouse wheel over a point of the screen, as the window system sends it: the
    // widget under the pointer hears it first, the views holding it when it passes. Positive
    // notches turn it toward the user (a list moves on); then both loops run.
    void turnWheel(platform::ui::Point screenPoint, int notches);
    // Presses and releases a key (a Qt::Key) on the keyboard: the focused view hears it; then
    // both loops run.
    void pressKey(int key);
    // Presses and releases, one after another, the keys that type these characters (ASCII) on
    // the keyboard: the focused view hears them, or the screen's window when none has the
    // focus; both loops run after each.
    void pressKeys(const std::string& characters);
    // Presses the key that types this character (ASCII) on the keyboard and keeps it down, as
    // pressKeys delivers it; then both loops run.
    void holdKey(char character);
    // Lets go of a key held with holdKey: the window that has the keyboard now hears it (the
    // other program's, after switchToAnotherProgram); then both loops run.
    void letGoKey(char character);
    // Another program's window comes in front and takes the keyboard, as when the person clicks
    // it; switchBackToTheScreen makes the screen's window the active one again. Both loops run.
    void switchToAnotherProgram();
    void switchBackToTheScreen();

    // Types the text into the focused widget (the first responder): ASCII as key presses,
    // other text (Chinese) as the input method commits it.
    [[nodiscard]] ::testing::AssertionResult typeText(const std::string& text);

    // Saves the screen at scale 2 as <Suite>__<test>[__<name>].png in the output folder
    // ($NETPHONE_TEST_OUTPUT, else the build's test output folder); returns the file.
    std::filesystem::path savePng(const std::string& name = {});
    // The screen as drawn now, at scale 2.
    ScreenImage screenImage() const;
    // Writes the screen to the file without failing the test (the failure screenshot).
    static bool writeScreen(const std::filesystem::path& file);
    static std::filesystem::path outputFolder();
    // The file name for the running test: <Suite>__<test>[__<suffix>].png.
    static std::string pngNameForCurrentTest(const std::string& suffix);
    static std::string pngNameFor(const ::testing::TestInfo* test, const std::string& suffix);

private:
    platform::ui::View* findIf(const std::function<bool(platform::ui::View*)>& match) const;
    std::vector<platform::ui::View*> collect(const std::function<bool(platform::ui::View*)>& match) const;
    void reportMissing(const std::string& wanted) const;
    static std::string typeName(const std::type_info& type);
    std::string describeScreen() const;

    std::shared_ptr<platform::ManualClock> clock_;
    std::unique_ptr<QWidget> otherProgram_;
    std::string heldKeys_;
    bool pressed_ = false;
    platform::ui::Point touchPoint_;
};

}  // namespace netphone::test
