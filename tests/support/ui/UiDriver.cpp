/*
 * Drives the toolkit's screen from tests. The constructor resets the application, animations,
 * image cache and screen, puts the main run loop on a manual clock and shows the screen widget;
 * the destructor lets go of any touch or key left down and resets them again. Lookups walk the
 * visible windows, last in the list first, depth first. tappable and wholeOnScreen explain why a
 * view would take no touch or not be seen whole. Taps, drags, keys, wheel turns and typed text go
 * in as Qt input events, each followed by drain so the main loop handles it before the call
 * returns.
 */
#include "tests/support/ui/UiDriver.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Application.h"
#include "platform/ui/AttributedLabel.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/MainLoopBridge.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <QtTest/qtestspontaneevent.h>
#include <QApplication>
#include <QInputMethodEvent>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <iomanip>
#include <sstream>
#include <thread>

namespace netphone::test {

using platform::ui::Application;
using platform::ui::Button;
using platform::ui::Label;
using platform::ui::View;
using platform::ui::Window;

namespace {

// The driver made last. Only that driver's own destructor clears it, and current() returns it,
// which FailureScreenshot checks before it saves the screen.
UiDriver* g_current = nullptr;

// A timer that keeps rescheduling itself at the same instant would hold advance() forever.
constexpr int kMaxTimerSteps = 100000;
// How much of the screen's contents a failed lookup lists.
constexpr int kMaxListedViews = 60;

// Toolkit views describe themselves, windows with their level added; any other widget gives its Qt
// class name and, if set, its object name.
std::string describe(const QWidget* widget) {
    if (!widget) return "nothing";
    if (auto* view = dynamic_cast<const View*>(widget)) {
        if (auto* window = dynamic_cast<const Window*>(view)) {
            std::ostringstream out;
            out << view->describe() << " (level " << window->windowLevel() << ")";
            return out.str();
        }
        return view->describe();
    }
    std::string d = widget->metaObject()->className();
    if (!widget->objectName().isEmpty()) d += " '" + widget->objectName().toStdString() + "'";
    return d;
}

std::string pointText(QPoint p) {
    std::ostringstream out;
    out << "(" << p.x() << "," << p.y() << ")";
    return out.str();
}

// The window (a direct child of the screen) that holds the widget, or nullptr.
QWidget* windowOf(const QWidget* widget, const QWidget& screen) {
    // The const_cast only lets a mutable pointer be returned; the walk changes nothing. A widget
    // that is not under the screen walks off the top and gives nullptr.
    auto* w = const_cast<QWidget*>(widget);
    while (w && w->parentWidget() != &screen) w = w->parentWidget();
    return w;
}

// The widget and its ancestors up to and including its window.
std::vector<const QWidget*> chainOf(const QWidget* widget, const QWidget* window) {
    // The view comes first and the window last; if the window is no ancestor, the chain runs to
    // the top-level widget.
    std::vector<const QWidget*> chain;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        chain.push_back(w);
        if (w == window) break;
    }
    return chain;
}

// "Button "OK"" for the view itself, "its superview View tag 3" or "its window ..." otherwise.
std::string whose(const QWidget* w, const View* view, const QWidget* window) {
    // Failure messages name the link of the chain at fault relative to the tapped view.
    if (w == view) return describe(view);
    if (w == window) return "its window " + describe(w);
    if (w == view->parentWidget()) return "its superview " + describe(w);
    return "its ancestor " + describe(w);
}

bool isSameOrDescendant(const QWidget* widget, const QWidget* of) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == of) return true;
    }
    return false;
}

// Every character other than an ASCII letter, digit, '_', '-' or '.' becomes '_', each byte of a
// multi-byte UTF-8 character included, so gtest names holding '/' still make one file name.
std::string sanitised(std::string name) {
    for (char& c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '-' || c == '.';
        if (!plain) c = '_';
    }
    return name;
}

void appendTree(std::ostringstream& out, const View* view, int depth, int& listed) {
    // listed counts across the whole screen, not per window, so the listing stops after
    // kMaxListedViews views in all; describeScreen then adds "...".
    if (listed >= kMaxListedViews) return;
    ++listed;
    out << "\n  " << std::string(static_cast<std::size_t>(depth) * 2, ' ') << describe(view);
    if (view->isHidden()) out << " [hidden]";
    const auto subviews = view->subviews();
    // Subviews are listed last first, the same order collect and findIf visit them in.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) appendTree(out, *it, depth + 1, listed);
}

}  // namespace

// A null clock gets a ManualClock of the driver's own.
UiDriver::UiDriver(std::shared_ptr<platform::ManualClock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<platform::ManualClock>()) {
    // Set first, so current() names this driver while the rest of setup runs.
    g_current = this;
    // Windows of an earlier test go with their views; their animations and images with them.
    Application::reset();
    platform::ui::Animator::shared().reset();
    platform::ui::Image::clearCache();
    auto& screen = platform::ui::Screen::main();
    screen.setTallMode(false);
    screen.setScale(2);
    // The main run loop is reset onto this clock; advance moves it from one timer deadline to the
    // next.
    platform::RunLoop::resetMain(clock_);
    platform::ui::MainLoopBridge::install();
    QWidget& widget = Application::shared().screenWidget();
    widget.show();
    widget.activateWindow();
    // Lets the shown screen widget settle before the test's first lookup.
    drain();
}

UiDriver::~UiDriver() {
    // QTest remembers held buttons across tests; a touch left down would turn the next
    // test's first click into a move.
    if (pressed_) release();
    // Nor is a key left down for the next test's window.
    for (char key : std::string(heldKeys_)) letGoKey(key);
    otherProgram_.reset();
    Application::reset();
    platform::ui::Animator::shared().reset();
    drain();
    platform::RunLoop::resetMain();
    platform::ui::MainLoopBridge::install();
    // Cleared only when no later driver has taken over as current.
    if (g_current == this) g_current = nullptr;
}

UiDriver* UiDriver::current() { return g_current; }

void UiDriver::drain() { platform::ui::MainLoopBridge::drain(); }

bool UiDriver::pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds step,
                         std::chrono::milliseconds timeout) {
    // The timeout is in real time, not on the manual clock, so work on other threads gets that
    // much wall time. Each round moves the manual clock by step (not at all when step is zero),
    // drains, and sleeps 5 ms.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (step.count() > 0) advance(step);
        drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void UiDriver::advance(std::chrono::milliseconds by) {
    using std::chrono::milliseconds;
    // A negative duration counts as zero, so the clock never runs backwards.
    const auto target = clock_->now() + std::max(by, milliseconds(0));
    drain();
    // Each round moves the clock only to the next timer deadline and drains, so timers fire in
    // order and timers they schedule before target run in this same call. advance(100) with timers
    // at +30 and +80 goes to 30, drains, goes to 80, drains, then covers the last 20 below.
    for (int step = 0; step < kMaxTimerSteps; ++step) {
        const auto deadline = platform::RunLoop::main().nextTimerDeadline();
        const auto now = clock_->now();
        // No timer, or a next timer after target, ends the stepping.
        if (!deadline || *deadline > target) break;
        // Rounded up to whole milliseconds so the clock reaches the deadline; a timer already due
        // only needs the drain.
        if (*deadline > now) clock_->advance(std::chrono::ceil<milliseconds>(*deadline - now));
        drain();
    }
    // Covers the rest of the way to target after the last timer.
    if (const auto now = clock_->now(); now < target) {
        clock_->advance(std::chrono::ceil<milliseconds>(target - now));
    }
    drain();
}

QWidget& UiDriver::screenWidget() { return Application::shared().screenWidget(); }

Window& UiDriver::makeWindow(double level) {
    // A window joins the screen as it is made; the screen owns it from then on.
    auto* window = new Window();
    window->setWindowLevel(level);
    return *window;
}

std::vector<View*> UiDriver::collect(const std::function<bool(View*)>& match) const {
    std::vector<View*> found;
    // A std::function lets the lambda call itself. Windows are taken last in the list first, and
    // hidden windows are skipped with everything they hold; hidden subviews of a shown window are
    // still visited and can match.
    std::function<void(View*)> visit = [&](View* view) {
        if (match(view)) found.push_back(view);
        const auto subviews = view->subviews();
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) visit(*it);
    };
    const auto windows = Application::shared().windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (!(*it)->isHidden()) visit(*it);
    }
    return found;
}

View* UiDriver::findIf(const std::function<bool(View*)>& match) const {
    // Depth first, so the first match is what collect() would list first; stop there.
    View* result = nullptr;
    std::function<bool(View*)> visit = [&](View* view) {
        if (match(view)) {
            result = view;
            return true;
        }
        const auto subviews = view->subviews();
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
            if (visit(*it)) return true;
        }
        return false;
    };
    const auto windows = Application::shared().windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        // A match stops the window loop as well as the walk.
        if (!(*it)->isHidden() && visit(*it)) break;
    }
    return result;
}

View* UiDriver::findTag(int tag) const {
    return findIf([tag](View* v) { return v->tag() == tag; });
}

Button* UiDriver::findButton(const std::string& title) const {
    // Either the normal-state title or the current title matches, so a button that shows another
    // state's title is found too.
    return static_cast<Button*>(findIf([&title](View* v) {
        auto* b = dynamic_cast<Button*>(v);
        return b && (b->titleForState(platform::ui::StateNormal) == title || b->currentTitle() == title);
    }));
}

Label* UiDriver::findLabel(const std::string& text) const {
    return static_cast<Label*>(findIf([&text](View* v) {
        auto* l = dynamic_cast<Label*>(v);
        return l && l->text() == text;
    }));
}

View* UiDriver::findNamed(const std::string& objectName) const {
    const QString name = QString::fromStdString(objectName);
    return findIf([&name](View* v) { return v->objectName() == name; });
}

// The asserting lookups add a gtest failure that lists the screen when nothing matches, and still
// return nullptr, which tap and the checks below turn into a failure of their own.
View* UiDriver::viewWithTag(int tag) const {
    View* found = findTag(tag);
    if (!found) reportMissing("view with tag " + std::to_string(tag));
    return found;
}

Button* UiDriver::button(const std::string& title) const {
    Button* found = findButton(title);
    if (!found) reportMissing("button titled \"" + title + "\"");
    return found;
}

Label* UiDriver::label(const std::string& text) const {
    Label* found = findLabel(text);
    if (!found) reportMissing("label reading \"" + text + "\"");
    return found;
}

View* UiDriver::named(const std::string& objectName) const {
    View* found = findNamed(objectName);
    if (!found) reportMissing("view named '" + objectName + "'");
    return found;
}

std::string UiDriver::typeName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns a malloc'ed string, freed through the unique_ptr; a nonzero status or
    // a null name falls back to the mangled name.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

void UiDriver::reportMissing(const std::string& wanted) const {
    ADD_FAILURE() << "UI driver: found no " << wanted << " in the visible windows. The screen holds:"
                  << describeScreen();
}

std::string UiDriver::describeScreen() const {
    std::ostringstream out;
    int listed = 0;
    int windows = 0;
    const auto all = Application::shared().windows();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if ((*it)->isHidden()) continue;
        ++windows;
        appendTree(out, *it, 0, listed);
    }
    // Only shown windows count, so a screen whose windows are all hidden reads as having none.
    if (windows == 0) return "\n  no visible window";
    if (listed >= kMaxListedViews) out << "\n  ...";
    return out.str();
}

::testing::AssertionResult UiDriver::tappable(const View* view, platform::ui::Point* point) {
    // The checks run in this order: hidden anywhere up the chain, alpha below 0.01, disabled,
    // interaction off, empty frame, centre off the screen, covered by a window in front, then the
    // point hitting something else.
    if (!view) return ::testing::AssertionFailure() << "no view to tap (the lookup found none)";
    QWidget& screen = screenWidget();
    const QWidget* window = windowOf(view, screen);
    if (!window) {
        return ::testing::AssertionFailure() << describe(view) << " is in no window of the screen";
    }
    const auto chain = chainOf(view, window);
    for (const QWidget* w : chain) {
        if (w->isHidden()) return ::testing::AssertionFailure() << "not tapped: " << whose(w, view, window) << " is hidden";
    }
    for (const QWidget* w : chain) {
        auto* v = dynamic_cast<const View*>(w);
        if (v && v->presentationAlpha() < 0.01) {
            std::ostringstream alpha;
            alpha << std::setprecision(2) << v->presentationAlpha();
            return ::testing::AssertionFailure() << "not tapped: " << whose(w, view, window) << " has alpha "
                                                 << alpha.str() << " (below 0.01 a view takes no touches)";
        }
    }
    for (const QWidget* w : chain) {
        // WA_ForceDisabled is set only on a widget disabled itself, not on one disabled through a
        // parent, so each link of the chain is checked.
        if (w->testAttribute(Qt::WA_ForceDisabled)) {
            return ::testing::AssertionFailure() << "not tapped: " << whose(w, view, window) << " is disabled";
        }
    }
    for (const QWidget* w : chain) {
        auto* v = dynamic_cast<const View*>(w);
        if (v && !v->userInteractionEnabled()) {
            return ::testing::AssertionFailure() << "not tapped: user interaction is off on " << whose(w, view, window);
        }
    }
    if (view->width() <= 0 || view->height() <= 0) {
        return ::testing::AssertionFailure() << "not tapped: " << describe(view) << " has an empty frame";
    }
    // The centre of the view in screen coordinates: a 100x44 view has local centre (50,22), mapped
    // up through its ancestors.
    const QPoint p = view->mapTo(&screen, QPoint(view->width() / 2, view->height() / 2));
    if (!screen.rect().contains(p)) {
        return ::testing::AssertionFailure() << "not tapped: the centre of " << describe(view) << " " << pointText(p)
                                             << " lies outside the screen (" << screen.width() << "x"
                                             << screen.height() << ")";
    }
    // childAt gives the deepest visible widget under the point, whichever window holds it.
    const QWidget* hit = screen.childAt(p);
    const QWidget* hitWindow = hit ? windowOf(hit, screen) : nullptr;
    if (hitWindow && hitWindow != window) {
        // Only a window in front covers; one behind is hit when the point is outside ours.
        const auto windows = Application::shared().windows();
        const auto indexOf = [&windows](const QWidget* w) {
            return std::find(windows.begin(), windows.end(), w) - windows.begin();
        };
        // A later window in windows() is in front. A hit on a window behind ours means the point
        // missed ours, which the bounds check below then explains.
        if (indexOf(hitWindow) > indexOf(window)) {
            return ::testing::AssertionFailure() << "not tapped: " << describe(view) << " at " << pointText(p)
                                                 << " is covered by window " << describe(hitWindow)
                                                 << ", the point hits " << describe(hit);
        }
    }
    // The point went to something other than the view or its subviews: either an ancestor clips it
    // away, reported with that ancestor, or another view lies in front.
    if (!isSameOrDescendant(hit, view)) {
        for (const QWidget* w : chain) {
            if (w == view) continue;
            // mapFrom puts p in w's own coordinates, where w's rect starts at (0,0).
            if (!w->rect().contains(w->mapFrom(&screen, p))) {
                return ::testing::AssertionFailure() << "not tapped: the centre of " << describe(view) << " "
                                                     << pointText(p) << " lies outside the bounds of "
                                                     << whose(w, view, window) << ", the point hits " << describe(hit);
            }
        }
        return ::testing::AssertionFailure() << "not tapped: the point " << pointText(p) << " at the centre of "
                                             << describe(view) << " hits " << describe(hit) << " in front of it";
    }
    // point receives screen coordinates, which tap and press hand straight to the screen's window.
    if (point) *point = {double(p.x()), double(p.y())};
    return ::testing::AssertionSuccess() << describe(view) << " is tappable at " << pointText(p);
}

::testing::AssertionResult UiDriver::wholeOnScreen(const View* view) {
    // Like tappable but for the whole frame: each ancestor and the screen must contain it and
    // nothing drawn may overlap it. Disabled views and views with interaction off still count as
    // seen.
    if (!view) return ::testing::AssertionFailure() << "no view to look at (the lookup found none)";
    QWidget& screen = screenWidget();
    const QWidget* window = windowOf(view, screen);
    if (!window) return ::testing::AssertionFailure() << describe(view) << " is in no window of the screen";
    const auto chain = chainOf(view, window);
    for (const QWidget* w : chain) {
        if (w->isHidden()) return ::testing::AssertionFailure() << "not seen: " << whose(w, view, window) << " is hidden";
        auto* v = dynamic_cast<const View*>(w);
        if (v && v->presentationAlpha() < 0.01) {
            return ::testing::AssertionFailure() << "not seen: " << whose(w, view, window) << " is faded out";
        }
    }
    if (view->width() <= 0 || view->height() <= 0) {
        return ::testing::AssertionFailure() << "not seen: " << describe(view) << " has an empty frame";
    }
    const auto rectText = [](const QRect& r) {
        std::ostringstream out;
        out << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
        return out.str();
    };
    // The view's frame in w's coordinates: its top-left corner mapped through every ancestor, at
    // the view's own size.
    const auto rectIn = [view](const QWidget* w) { return QRect(view->mapTo(w, QPoint(0, 0)), view->size()); };
    for (const QWidget* w : chain) {
        if (w == view) continue;
        if (!w->rect().contains(rectIn(w))) {
            return ::testing::AssertionFailure() << "not seen whole: " << describe(view) << " at " << rectText(rectIn(w))
                                                 << " lies outside the bounds " << rectText(w->rect()) << " of "
                                                 << whose(w, view, window);
        }
    }
    if (!screen.rect().contains(rectIn(&screen))) {
        return ::testing::AssertionFailure() << "not seen whole: " << describe(view) << " at "
                                             << rectText(rectIn(&screen)) << " lies outside the screen "
                                             << rectText(screen.rect());
    }
    // What lies in front: later siblings at each level of the chain, then windows in front.
    for (const QWidget* w : chain) {
        // A window's siblings are other windows, which the window check below covers.
        if (w == window) break;
        const QWidget* parent = w->parentWidget();
        const QObjectList& siblings = parent->children();
        const auto at = std::find(siblings.begin(), siblings.end(), w);
        for (auto it = at + 1; it != siblings.end(); ++it) {
            auto* front = dynamic_cast<const View*>(*it);
            // Only views that draw count: non-views, windows, hidden views and those with alpha
            // below 0.01 are skipped. Any overlap at all covers, even a corner.
            if (!front || front->isWindow() || front->isHidden() || front->presentationAlpha() < 0.01) continue;
            // The rect in the parent's coordinates, the ones a sibling's geometry is in.
            if (front->geometry().intersects(rectIn(parent))) {
                return ::testing::AssertionFailure() << "not seen whole: " << describe(view) << " is covered by "
                                                     << describe(front) << " in front of " << whose(w, view, window);
            }
        }
    }
    const auto windows = Application::shared().windows();
    // Windows after ours in the list are in front, as in tappable.
    for (auto it = std::find(windows.begin(), windows.end(), window); it != windows.end(); ++it) {
        if (*it == window || (*it)->isHidden()) continue;
        if ((*it)->geometry().intersects(rectIn(&screen))) {
            return ::testing::AssertionFailure() << "not seen whole: " << describe(view) << " is covered by window "
                                                 << describe(*it);
        }
    }
    return ::testing::AssertionSuccess() << describe(view) << " is seen whole at " << rectText(rectIn(&screen));
}

::testing::AssertionResult UiDriver::tap(const View* view) {
    platform::ui::Point p;
    auto result = tappable(view, &p);
    if (!result) return result;
    // Described before the click: the tap may end the view (a screen closing itself).
    const std::string tapped = describe(view);
    // The click goes to the screen's window in screen coordinates, so Qt routes it to whatever
    // lies there as it would a real click.
    QTest::mouseClick(screenWidget().windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(int(p.x), int(p.y)));
    drain();
    return ::testing::AssertionSuccess() << "tapped " << tapped;
}

// No checks: the point is clicked whatever lies there.
void UiDriver::tapAt(platform::ui::Point screenPoint) {
    QTest::mouseClick(screenWidget().windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(int(screenPoint.x), int(screenPoint.y)));
    drain();
}

::testing::AssertionResult UiDriver::tapText(const platform::ui::AttributedLabel& label, const std::string& text) {
    const QString needle = QString::fromStdString(text);
    // Only the first occurrence is tapped; the range is counted in the QString's UTF-16 units.
    const int at = static_cast<int>(label.attributedText().string().indexOf(needle));
    if (at < 0) return ::testing::AssertionFailure() << "the label does not hold \"" << text << "\"";
    const auto rects = label.rectsForRange({at, static_cast<int>(needle.size())});
    if (rects.empty()) return ::testing::AssertionFailure() << "\"" << text << "\" is not laid out in the label";
    // The centre of the first rect is tapped, the first line when the text wraps, converted from
    // the label's coordinates to the screen's.
    tapAt(label.convertPoint(rects.front().center(), nullptr));
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult UiDriver::press(const View* view) {
    // One touch at a time; release() or the destructor lifts it.
    if (pressed_) return ::testing::AssertionFailure() << "a touch is already down; release it first";
    platform::ui::Point p;
    auto result = tappable(view, &p);
    if (!result) return result;
    // Kept so release lifts the touch where moveTo last put it.
    touchPoint_ = p;
    pressed_ = true;
    const std::string pressedView = describe(view);
    QTest::mousePress(screenWidget().windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(int(p.x), int(p.y)));
    drain();
    return ::testing::AssertionSuccess() << "pressed " << pressedView;
}

void UiDriver::turnWheel(platform::ui::Point screenPoint, int notches) {
    const QPointF at(screenPoint.x, screenPoint.y);
    // One notch is 120 units of angle delta, and positive notches give a negative y delta: 2
    // notches give -240.
    QWheelEvent wheel(at, screenWidget().mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // As from the window system: sendEvent would mark it as sent by code, which Qt hands to the
    // widget under the pointer only, never on to the scroll view holding it.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    qApp->notify(screenWidget().windowHandle(), &wheel);
    drain();
}

void UiDriver::pressKey(int key) {
    QTest::keyClick(screenWidget().windowHandle(), static_cast<Qt::Key>(key));
    drain();
}

void UiDriver::pressKeys(const std::string& characters) {
    for (char c : characters) {
        // One click and drain per character, so each key is handled before the next.
        QTest::keyClick(screenWidget().windowHandle(), c);
        drain();
    }
}

void UiDriver::holdKey(char character) {
    QTest::keyPress(screenWidget().windowHandle(), character);
    // Recorded so the destructor can let go of keys a test left down.
    heldKeys_ += character;
    drain();
}

void UiDriver::letGoKey(char character) {
    const auto held = heldKeys_.find(character);
    if (held == std::string::npos) {
        ADD_FAILURE() << "UI driver: letGoKey('" << character << "') without holdKey";
        return;
    }
    heldKeys_.erase(held, 1);
    // Released to the window that has focus by then, which may be another program's window; the
    // screen's window when none has focus.
    QWindow* keyboard = QGuiApplication::focusWindow();
    QTest::keyRelease(keyboard ? keyboard : screenWidget().windowHandle(), character);
    drain();
}

void UiDriver::switchToAnotherProgram() {
    if (!otherProgram_) {
        // Made once and kept until the destructor, so switching again shows the same window.
        otherProgram_ = std::make_unique<QWidget>();
        otherProgram_->setWindowTitle(QStringLiteral("another program"));
        otherProgram_->resize(200, 100);
    }
    otherProgram_->show();
    otherProgram_->activateWindow();
    drain();
}

void UiDriver::switchBackToTheScreen() {
    if (otherProgram_) otherProgram_->hide();
    screenWidget().activateWindow();
    drain();
}

void UiDriver::moveTo(platform::ui::Point screenPoint) {
    touchPoint_ = screenPoint;
    QTest::mouseMove(screenWidget().windowHandle(), QPoint(int(screenPoint.x), int(screenPoint.y)));
    drain();
}

void UiDriver::release() {
    // Without this check a stray release would send Qt a button-up with no press before it.
    if (!pressed_) {
        ADD_FAILURE() << "UI driver: release() without a touch down";
        return;
    }
    pressed_ = false;
    QTest::mouseRelease(screenWidget().windowHandle(), Qt::LeftButton, Qt::NoModifier,
                        QPoint(int(touchPoint_.x), int(touchPoint_.y)));
    drain();
}

::testing::AssertionResult UiDriver::drag(const View* view, platform::ui::Point from, platform::ui::Point to,
                                          int steps) {
    if (pressed_) return ::testing::AssertionFailure() << "a touch is already down; release it first";
    auto result = tappable(view);
    if (!result) return result;
    QWidget& screen = screenWidget();
    // from and to are in the view's own coordinates and are mapped to the screen.
    const QPoint start = view->mapTo(&screen, QPoint(int(from.x), int(from.y)));
    const QPoint end = view->mapTo(&screen, QPoint(int(to.x), int(to.y)));
    const QWidget* hit = screen.childAt(start);
    // tappable checked only the centre; the start point must land on the view or one of its
    // subviews too.
    if (!isSameOrDescendant(hit, view)) {
        return ::testing::AssertionFailure() << "not dragged: the start " << pointText(start) << " on "
                                             << describe(view) << " hits " << describe(hit);
    }
    QWindow* window = screen.windowHandle();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, start);
    drain();
    // At least one move, in even steps: from (0,0) to (100,0) in 4 steps moves to x 25, 50, 75 and
    // 100.
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = start + (end - start) * i / steps;
        QTest::mouseMove(window, p);
        drain();
    }
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, end);
    drain();
    return ::testing::AssertionSuccess() << "dragged " << describe(view) << " from " << pointText(start) << " to "
                                         << pointText(end);
}

::testing::AssertionResult UiDriver::longPress(const View* view, std::chrono::milliseconds held) {
    auto result = press(view);
    if (!result) return result;
    // The manual clock moves by held, firing any timers due within it, while the touch stays down.
    advance(held);
    release();
    return ::testing::AssertionSuccess() << "long-pressed " << describe(view);
}

::testing::AssertionResult UiDriver::typeText(const std::string& text) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return ::testing::AssertionFailure() << "no widget has the keyboard focus to type \"" << text << "\" into";
    // Keys for what a keyboard has keys for; other text (Chinese) arrives as the window
    // system's input method hands it over, committed a run at a time.
    const QString all = QString::fromStdString(text);
    int start = 0;
    while (start < all.size()) {
        // Splits the text into alternating runs of ASCII and non-ASCII UTF-16 units. Each ASCII
        // run is typed as key clicks; each other run is committed as one input-method event.
        const bool ascii = all.at(start).unicode() < 0x80;
        int end = start;
        while (end < all.size() && (all.at(end).unicode() < 0x80) == ascii) ++end;
        const QString run = all.mid(start, end - start);
        if (ascii) {
            QTest::keyClicks(focus, run);
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(run);
            QApplication::sendEvent(focus, &commit);
        }
        start = end;
    }
    drain();
    return ::testing::AssertionSuccess() << "typed into " << describe(focus);
}

std::filesystem::path UiDriver::outputFolder() {
    // An empty variable counts as unset.
    if (const char* env = std::getenv("NETPHONE_TEST_OUTPUT"); env && *env) return env;
    return NETPHONE_UI_TEST_OUTPUT_DEFAULT;
}

std::string UiDriver::pngNameForCurrentTest(const std::string& suffix) {
    return pngNameFor(::testing::UnitTest::GetInstance()->current_test_info(), suffix);
}

std::string UiDriver::pngNameFor(const ::testing::TestInfo* info, const std::string& suffix) {
    // Outside a running test the name is outside_a_test. Suite Dial, test Shows and suffix failure
    // give Dial__Shows__failure.png.
    std::string name = info ? std::string(info->test_suite_name()) + "__" + info->name() : "outside_a_test";
    if (!suffix.empty()) name += "__" + suffix;
    return sanitised(name) + ".png";
}

std::filesystem::path UiDriver::savePng(const std::string& name) {
    const auto folder = outputFolder();
    std::error_code ignored;  // a folder that cannot be made shows as the write failing
    std::filesystem::create_directories(folder, ignored);
    const auto file = folder / pngNameForCurrentTest(name);
    if (!writeScreen(file)) ADD_FAILURE() << "UI driver: could not write " << file;
    return file;
}

ScreenImage UiDriver::screenImage() const {
    // The same 2 goes to the grab and to ScreenImage, so its point lookups land on the grab's
    // pixels.
    return ScreenImage(Application::shared().grabScreen(2).toImage(), 2);
}

bool UiDriver::writeScreen(const std::filesystem::path& file) {
    // Unlike screenImage, the grab is taken without an argument. False when the PNG cannot be
    // saved.
    return Application::shared().grabScreen().save(QString::fromStdString(file.string()), "PNG");
}

}  // namespace netphone::test
