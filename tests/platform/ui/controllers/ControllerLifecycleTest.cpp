// The order in which controllers hear loadView/viewDidLoad and will/did appear and disappear,
// for every way the screen changes: one table of expected call sequences. Animated changes
// run on the driver's manual clock: only will-calls happen at once, nothing "did" before the
// clock passes 0.3 s, the did-calls (and a completion) come after.
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "tests/platform/ui/controllers/RecordingController.h"
#include "tests/support/RowNames.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using netphone::test::CallLog;
using netphone::test::RecordingController;
using namespace std::chrono_literals;

// A window, a log and controllers made by name on first use.
struct Scene {
    // The driver owns the manual clock and the run loop; Scene holds it by reference, so a Scene
    // must not outlive the driver it was built from.
    netphone::test::UiDriver& ui;
    Window& window;
    // Every controller made by vc() shares this one log, so a test sees a single interleaved order
    // of calls across all controllers, e.g. "A.viewWillDisappear" followed by "B.viewWillAppear".
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    // These entries are strong references that keep each named controller alive for the whole
    // test. ControllerRelease erases "B" here so that only the navigation controller still owns
    // it.
    std::map<std::string, std::shared_ptr<RecordingController>> controllers;
    // Set by showStack() and showTabs(), or directly by a case's arrange step. It stays null until
    // one of them runs.
    std::shared_ptr<NavigationController> nav;
    std::shared_ptr<TabBarController> tab;

    explicit Scene(netphone::test::UiDriver& driver) : ui(driver), window(driver.makeWindow()) {}

    // operator[] inserts an empty pointer for a new name, which is then filled in. Later calls
    // with the same name return that same object, so "A" in arrange, act and a hook all refer to
    // one controller.
    std::shared_ptr<RecordingController> vc(const std::string& name) {
        auto& c = controllers[name];
        if (!c) c = std::make_shared<RecordingController>(name, log);
        return c;
    }
    // A shown navigation stack of the named controllers as the window's root.
    void showStack(const std::vector<std::string>& names) {
        nav = std::make_shared<NavigationController>();
        std::vector<std::shared_ptr<ViewController>> stack;
        for (const auto& n : names) stack.push_back(vc(n));
        // The stack is set without animation, so arrange finishes without moving the clock.
        nav->setViewControllers(stack, false);
        // show() sets the root before making the window visible. In the expected logs, the appear
        // calls come only with visibility (see WindowShowsRoot).
        show(nav);
    }
    // A shown tab bar controller: tab 0 a navigation stack of A, tab 1 the controller C.
    void showTabs() {
        // Only tab 0 is shown at first. C's view stays unloaded, which is why
        // TabSwitchReachesTheChildOfANavigationStack expects "C.viewDidLoad" when switching.
        nav = std::make_shared<NavigationController>(vc("A"));
        tab = std::make_shared<TabBarController>();
        tab->setViewControllers({nav, vc("C")});
        show(tab);
    }
    void show(std::shared_ptr<ViewController> root) {
        window.setRootViewController(std::move(root));
        window.makeKeyAndVisible();
    }
};

// Each row is checked in three steps. First arrange runs, pending run-loop work is drained, and
// the log is cleared. Then act runs and the log must equal atOnce. Once the clock passes 0.3 s,
// the log must equal atOnce followed by afterSlide.
struct LifecycleCase {
    std::string name;
    std::function<void(Scene&)> arrange;  // the log is cleared after it
    std::function<void(Scene&)> act;
    CallLog atOnce;      // before the clock moves
    CallLog afterSlide;  // once the clock has passed 0.3 s
};

// This lets gtest print a failing row by its name instead of by its bytes.
std::ostream& operator<<(std::ostream& out, const LifecycleCase& c) { return out << c.name; }

// Takes a by value, so the caller's log is untouched. joined({"x"}, {"y", "z"}) gives {"x", "y",
// "z"}, the full log expected after the slide.
CallLog joined(CallLog a, const CallLog& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<LifecycleCase> kCases = {
    {"WindowShowsRoot",
     [](Scene& s) { s.window.setRootViewController(s.vc("A")); },
     [](Scene& s) { s.window.makeKeyAndVisible(); },
     {"A.viewWillAppear", "A.viewDidAppear"},
     {}},
    {"WindowShowsNavigationRoot",
     [](Scene& s) {
         // The window is not yet visible here, so act's makeKeyAndVisible() is the first
         // appearance. Only A is expected to log; the navigation controller itself records
         // nothing.
         s.nav = std::make_shared<NavigationController>(s.vc("A"));
         s.window.setRootViewController(s.nav);
     },
     [](Scene& s) { s.window.makeKeyAndVisible(); },
     {"A.viewWillAppear", "A.viewDidAppear"},
     {}},
    {"WindowHidden",
     [](Scene& s) { s.showStack({"A"}); },
     [](Scene& s) { s.window.setVisible(false); },
     {"A.viewWillDisappear", "A.viewDidDisappear"},
     {}},
    {"RootReplacedOnVisibleWindow",
     [](Scene& s) { s.show(s.vc("A")); },
     [](Scene& s) { s.window.setRootViewController(s.vc("B")); },
     {"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear", "B.viewDidAppear"},
     {}},
    {"Push",
     [](Scene& s) { s.showStack({"A"}); },
     [](Scene& s) { s.nav->pushViewController(s.vc("B"), false); },
     {"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear", "B.viewDidAppear"},
     {}},
    {"PushAnimated",
     [](Scene& s) { s.showStack({"A"}); },
     [](Scene& s) { s.nav->pushViewController(s.vc("B"), true); },
     {"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear"},
     {"A.viewDidDisappear", "B.viewDidAppear"}},
    {"Pop",
     [](Scene& s) { s.showStack({"A", "B"}); },
     [](Scene& s) { s.nav->popViewController(false); },
     {"A.viewDidLoad", "B.viewWillDisappear", "A.viewWillAppear", "B.viewDidDisappear", "A.viewDidAppear"},
     {}},
    {"PopAnimated",
     [](Scene& s) {
         // Unlike in Pop, A has already appeared here before B covers it, so its view is loaded
         // and no "A.viewDidLoad" is expected.
         s.showStack({"A"});
         s.nav->pushViewController(s.vc("B"), false);
     },
     [](Scene& s) { s.nav->popViewController(true); },
     {"B.viewWillDisappear", "A.viewWillAppear"},
     {"B.viewDidDisappear", "A.viewDidAppear"}},
    {"PopToRootSkipsTheMiddle",
     [](Scene& s) { s.showStack({"A", "B", "C"}); },
     [](Scene& s) { s.nav->popToRootViewController(false); },
     {"A.viewDidLoad", "C.viewWillDisappear", "A.viewWillAppear", "C.viewDidDisappear", "A.viewDidAppear"},
     {}},
    {"PopToRootAnimated",
     [](Scene& s) {
         // B is pushed and then covered by C. Popping to root therefore logs nothing for B, only C
         // leaving and A returning.
         s.showStack({"A"});
         s.nav->pushViewController(s.vc("B"), false);
         s.nav->pushViewController(s.vc("C"), false);
     },
     [](Scene& s) { s.nav->popToRootViewController(true); },
     {"C.viewWillDisappear", "A.viewWillAppear"},
     {"C.viewDidDisappear", "A.viewDidAppear"}},
    {"SetViewControllersNewTop",
     [](Scene& s) { s.showStack({"A"}); },
     [](Scene& s) { s.nav->setViewControllers({s.vc("A"), s.vc("B"), s.vc("C")}, false); },
     {"C.viewDidLoad", "A.viewWillDisappear", "C.viewWillAppear", "A.viewDidDisappear", "C.viewDidAppear"},
     {}},
    {"SetViewControllersSameTopIsQuiet",
     [](Scene& s) { s.showStack({"A", "B"}); },
     [](Scene& s) { s.nav->setViewControllers({s.vc("C"), s.vc("B")}, true); },
     {},
     {}},
    {"PushDuringAnimatedPushFinishesItFirst",
     [](Scene& s) { s.showStack({"A"}); },
     [](Scene& s) {
         // The second push starts while the first is still sliding. The expected log shows the
         // first push completing at once (A did-disappear, B did-appear) before C's push begins,
         // and only C's push waits for the clock.
         s.nav->pushViewController(s.vc("B"), true);
         s.nav->pushViewController(s.vc("C"), true);
     },
     {"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear", "B.viewDidAppear",
      "C.viewDidLoad", "B.viewWillDisappear", "C.viewWillAppear"},
     {"B.viewDidDisappear", "C.viewDidAppear"}},
    {"PushFromViewWillAppearRunsAfterThePushStarted",
     [](Scene& s) {
         // The hook is installed during arrange but fires inside B's viewWillAppear during act. It
         // captures the Scene by reference, and the Scene outlives the test body.
         s.showStack({"A"});
         // The nested push is expected to run only after B's own push has finished:
         // "B.viewDidAppear" comes before "C.viewDidLoad".
         s.vc("B")->onNext("viewWillAppear", [&s] { s.nav->pushViewController(s.vc("C"), false); });
     },
     [](Scene& s) { s.nav->pushViewController(s.vc("B"), false); },
     {"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear", "B.viewDidAppear",
      "C.viewDidLoad", "B.viewWillDisappear", "C.viewWillAppear", "B.viewDidDisappear", "C.viewDidAppear"},
     {}},
    {"TabSwitchReachesTheChildOfANavigationStack",
     [](Scene& s) { s.showTabs(); },
     [](Scene& s) { s.tab->setSelectedIndex(1); },
     {"C.viewDidLoad", "A.viewWillDisappear", "C.viewWillAppear", "A.viewDidDisappear", "C.viewDidAppear"},
     {}},
    {"TabSwitchBack",
     [](Scene& s) {
         // Tab 1 is selected during arrange, so C's view is already loaded and switching back logs
         // no viewDidLoad.
         s.showTabs();
         s.tab->setSelectedIndex(1);
     },
     [](Scene& s) { s.tab->setSelectedIndex(0); },
     {"C.viewWillDisappear", "A.viewWillAppear", "C.viewDidDisappear", "A.viewDidAppear"},
     {}},
    {"TabSwitchDuringAnimatedPushFinishesThePushFirst",
     [](Scene& s) { s.showTabs(); },
     [](Scene& s) {
         // The tab switch is requested mid-slide. The expected log shows the push finishing at
         // once, then C replacing B, with nothing left for the clock.
         s.nav->pushViewController(s.vc("B"), true);
         s.tab->setSelectedIndex(1);
     },
     {"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear", "B.viewDidAppear",
      "C.viewDidLoad", "B.viewWillDisappear", "C.viewWillAppear", "B.viewDidDisappear", "C.viewDidAppear"},
     {}},
    {"PushInAnUnselectedTabIsQuiet",
     [](Scene& s) {
         // Tab 1 is shown, so the navigation stack is off screen. The push only loads B's view and
         // no appear or disappear calls follow, even though it is animated.
         s.showTabs();
         s.tab->setSelectedIndex(1);
     },
     [](Scene& s) { s.nav->pushViewController(s.vc("B"), true); },
     {"B.viewDidLoad"},
     {}},
    {"Present",
     [](Scene& s) { s.show(s.vc("A")); },
     [](Scene& s) { s.vc("A")->presentViewController(s.vc("B"), false, [&s] { s.log->push_back("completion"); }); },
     {"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear", "B.viewDidAppear", "completion"},
     {}},
    {"PresentAnimated",
     [](Scene& s) { s.show(s.vc("A")); },
     [](Scene& s) { s.vc("A")->presentViewController(s.vc("B"), true, [&s] { s.log->push_back("completion"); }); },
     {"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear"},
     {"A.viewDidDisappear", "B.viewDidAppear", "completion"}},
    {"PresentFromANavigationChildInATabCoversTheTabs",
     [](Scene& s) { s.showTabs(); },
     [](Scene& s) { s.vc("A")->presentViewController(s.vc("B"), true); },
     {"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear"},
     {"A.viewDidDisappear", "B.viewDidAppear"}},
    {"DismissAnimated",
     [](Scene& s) {
         // B is presented without animation, so it is fully on screen before the log is cleared.
         s.show(s.vc("A"));
         s.vc("A")->presentViewController(s.vc("B"), false);
     },
     [](Scene& s) { s.vc("B")->dismissViewController(true, [&s] { s.log->push_back("completion"); }); },
     {"B.viewWillDisappear", "A.viewWillAppear"},
     {"B.viewDidDisappear", "A.viewDidAppear", "completion"}},
    {"DismissAskedOfThePresenter",
     [](Scene& s) {
         // Here the dismiss is sent to the presenter A, not to B. The expected log is the same as
         // when B dismisses itself, without animation.
         s.show(s.vc("A"));
         s.vc("A")->presentViewController(s.vc("B"), false);
     },
     [](Scene& s) { s.vc("A")->dismissViewController(false, [&s] { s.log->push_back("completion"); }); },
     {"B.viewWillDisappear", "A.viewWillAppear", "B.viewDidDisappear", "A.viewDidAppear", "completion"},
     {}},
    {"DismissDuringAnimatedPresentFinishesThePresentFirst",
     [](Scene& s) { s.show(s.vc("A")); },
     [](Scene& s) {
         // The "presented" completion is expected to run before any dismiss call, which shows the
         // present being finished before the dismiss starts.
         s.vc("A")->presentViewController(s.vc("B"), true, [&s] { s.log->push_back("presented"); });
         s.vc("A")->dismissViewController(true, [&s] { s.log->push_back("dismissed"); });
     },
     {"B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear", "B.viewDidAppear", "presented",
      "B.viewWillDisappear", "A.viewWillAppear"},
     {"B.viewDidDisappear", "A.viewDidAppear", "dismissed"}},
    {"PresentFromViewWillAppearOfTheRoot",
     [](Scene& s) {
         // The root is set but the window is still hidden. The hook presents B from inside A's
         // first viewWillAppear, and the expected log shows A never receiving viewDidAppear.
         s.window.setRootViewController(s.vc("A"));
         s.vc("A")->onNext("viewWillAppear", [&s] { s.vc("A")->presentViewController(s.vc("B"), false); });
     },
     [](Scene& s) { s.window.makeKeyAndVisible(); },
     {"A.viewWillAppear", "B.viewDidLoad", "A.viewWillDisappear", "B.viewWillAppear", "A.viewDidDisappear",
      "B.viewDidAppear"},
     {}},
};

// gtest builds a new fixture for every row, so each case gets its own driver, clock and window.
class ControllerLifecycleTest : public ::testing::TestWithParam<LifecycleCase> {
protected:
    netphone::test::UiDriver ui;
};

TEST_P(ControllerLifecycleTest, CallsComeInTheToolkitsOrder) {
    const LifecycleCase& c = GetParam();
    Scene scene(ui);
    c.arrange(scene);
    // The drain settles whatever arrange queued on the run loop, so none of it leaks into the log
    // compared below.
    ui.drain();
    scene.log->clear();

    c.act(scene);
    EXPECT_EQ(*scene.log, c.atOnce) << "at once";
    // After 290 ms the 0.3 s slide is not over yet, so the log must not have grown.
    ui.advance(290ms);
    EXPECT_EQ(*scene.log, c.atOnce) << "nothing did before the slide's 0.3 s have passed";
    // This brings the clock to 310 ms, just past the slide, when the did-calls and any completion
    // are due.
    ui.advance(20ms);
    EXPECT_EQ(*scene.log, joined(c.atOnce, c.afterSlide)) << "after the slide";
    // Another second checks that nothing arrives late or twice.
    ui.advance(1s);
    EXPECT_EQ(*scene.log, joined(c.atOnce, c.afterSlide)) << "nothing more later";
}

// The fourth argument is gtest's name generator, which gives each instance its row's name.
INSTANTIATE_TEST_SUITE_P(Changes, ControllerLifecycleTest, ::testing::ValuesIn(kCases),
                         netphone::test::RowName{});

// A controller's view is built once, on first use, before it appears.
TEST(ControllerViewLoading, LoadViewThenViewDidLoadOnFirstAccessOnly) {
    netphone::test::UiDriver ui;
    // Overrides loadView to build its own view. viewDidLoad reads that view's name, which shows
    // the view is set before viewDidLoad runs.
    struct Loading : ViewController {
        CallLog calls;
        void loadView() override {
            calls.push_back("loadView");
            auto* v = new View(Rect{0, 20, 320, 460});
            v->setObjectName("loading.view");
            // setView hands the view to the controller; the log expects view() to return this same
            // object afterwards.
            setView(v);
        }
        void viewDidLoad() override { calls.push_back("viewDidLoad:" + view()->objectName().toStdString()); }
    };
    auto controller = std::make_shared<Loading>();
    EXPECT_FALSE(controller->isViewLoaded());
    // The first view() triggers loadView and then viewDidLoad; the second call must return the
    // same pointer without loading again.
    View* first = controller->view();
    View* again = controller->view();
    EXPECT_EQ(first, again);
    EXPECT_EQ(controller->calls, (CallLog{"loadView", "viewDidLoad:loading.view"}));
}

// Popped controllers are released after their viewDidDisappear, on the run loop, and by then no
// longer answer to a navigation controller; their views go with them.
TEST(ControllerRelease, PoppedControllerAndItsViewAreReleasedAfterDidDisappear) {
    netphone::test::UiDriver ui;
    Scene scene(ui);
    scene.showStack({"A"});
    // The weak pointer does not keep B alive, so expired() later shows whether every owner has let
    // go.
    std::weak_ptr<RecordingController> b = scene.vc("B");
    scene.nav->pushViewController(scene.vc("B"), false);
    // QPointer turns null once the View object is destroyed, which tracks the view's release apart
    // from the controller's.
    QPointer<View> bView = scene.vc("B")->view();
    // After this erase, only the navigation stack and whatever it hands out keep B alive.
    scene.controllers.erase("B");
    ui.drain();

    // lock() succeeds because the stack still holds B. Clearing this field drops what B recorded
    // while it was pushed.
    b.lock()->navigationSeen.clear();
    scene.nav->popViewController(true);
    // At 150 ms the slide is half done, so B and its view must still exist.
    ui.advance(150ms);
    ASSERT_FALSE(b.expired()) << "kept while it slides out";
    EXPECT_NE(bView, nullptr);
    // At 350 ms in total, the slide and B's viewDidDisappear are over. Per the test's comment, the
    // release comes on the run loop, and the clock advance runs it.
    ui.advance(200ms);
    EXPECT_TRUE(b.expired());
    EXPECT_TRUE(bView.isNull());
    EXPECT_EQ(scene.nav->viewControllers().size(), 1u);
}

TEST(ControllerRelease, NavigationControllerAnswersWhileInTheStackOnly) {
    netphone::test::UiDriver ui;
    Scene scene(ui);
    scene.showStack({"A", "B"});
    auto b = scene.vc("B");
    b->navigationSeen.clear();
    // This pop is not animated, so the will- and did-disappear calls both happen inside this call.
    scene.nav->popViewController(false);
    // It still has its stack while it is told it will go, no longer when it has gone.
    EXPECT_EQ(b->navigationSeen, (std::vector<std::string>{"viewWillDisappear", "-"}));
    // Once popped, B has lost both its navigation controller and its parent.
    EXPECT_EQ(b->navigationController(), nullptr);
    EXPECT_EQ(b->parentViewController(), nullptr);
}

}  // namespace
