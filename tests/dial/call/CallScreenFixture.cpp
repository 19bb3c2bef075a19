/*
 * Sets up what each call-screen test relies on and gives the checks those tests share. The
 * environment's constructor installs the test account, a fixed network, the recording sound
 * player, real alert views and a call entry whose links record into the environment's services.
 * Its destructor uninstalls these again. The links are one process-wide object that holds only a
 * weak pointer to the current services, so each new environment re-points it. The screen checks
 * find labels by name through the UI driver, then look for each text's ink in a captured screen
 * image.
 */
#include "tests/dial/call/CallScreenFixture.h"

#include "Common/ContactDataCollection.h"
#include "Common/PhoneNumberAttribution.h"
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "dial/call/AccountSwitching.h"
#include "dial/call/CallReporting.h"
#include "dial/call/CallWrapper.h"
#include "dial/call/CallingView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertViewPresenter.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"
#include "screens/DialNumberReset.h"
#include "screens/TabSwitching.h"
#include "tests/support/ui/ScreenImage.h"
#include "tests/support/ui/UiDriver.h"

#include <QColor>

#include <cmath>
#include <mutex>
#include <thread>

namespace netphone::test {

namespace {

// Records into the environment's services while they live: a call window left open after a
// test and answered later records nothing. Lives for the process, so such a window never
// reaches a link that is gone.
class RecordingLinks : public TabSwitching, public AccountSwitching, public DialNumberReset, public CallReporting {
public:
    // Called once per environment; it replaces the previous target, so only the newest
    // environment's services receive records.
    void record(std::weak_ptr<RecordedServices> recorded) {
        std::lock_guard<std::mutex> lock(mutex_);
        recorded_ = std::move(recorded);
    }

    void selectTab(int tab) override {
        with([tab](RecordedServices& r) { r.selectedTabs.push_back(tab); });
    }
    void selectRechargeTabButton() override {
        with([](RecordedServices& r) { ++r.rechargeButtonSelections; });
    }
    void displaySwitchAccountWindow() override {
        with([](RecordedServices& r) { ++r.accountSwitches; });
    }
    void clearDialNumber() override {
        with([](RecordedServices& r) { ++r.dialNumberClears; });
    }
    void startPing() override {
        with([](RecordedServices& r) { ++r.pings; });
    }
    void uploadReport() override {
        with([](RecordedServices& r) { ++r.reportUploads; });
    }

private:
    template <typename Change>
    void with(Change change) {
        // Takes a strong reference under the lock and applies the change outside it, so the
        // services stay alive during the change and the mutex is not held while recording; once
        // the services are gone the change is dropped.
        std::shared_ptr<RecordedServices> recorded;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            recorded = recorded_.lock();
        }
        if (recorded) change(*recorded);
    }

    std::mutex mutex_;  // startPing comes from the soft phone's event thread
    std::weak_ptr<RecordedServices> recorded_;
};

RecordingLinks& recordingLinks() {
    // Because the pointer is never deleted, no static destructor runs at exit, so a late call from
    // any thread still finds the object.
    static RecordingLinks* links = new RecordingLinks();  // never destroyed: see above
    return *links;
}

}  // namespace

CallLinks recordingCallLinks(const std::shared_ptr<RecordedServices>& recorded) {
    // All four links point at the single process-wide recorder, which from here on records into
    // `recorded`.
    RecordingLinks& links = recordingLinks();
    links.record(recorded);
    CallLinks callLinks;
    callLinks.tabs = &links;
    callLinks.accounts = &links;
    callLinks.dialNumber = &links;
    callLinks.reporting = &links;
    return callLinks;
}

// Members are initialised before this body runs, so links_ has already pointed the recorder at
// services_ when the call entry is built. The attribution data is loaded and waited for before the
// call entry is created and installed as the shared one.
CallScreenEnvironment::CallScreenEnvironment() {
    // Value first, key second, as in the other SetLocalDataString calls.
    CommonFunc::SetLocalDataString(kAccount, "zqid");
    CommonFunc::SetLocalDataString(kPassword, "zqpsw");
    platform::Reachability::setShared(reachability_);
    platform::SoundPlayer::setShared(sounds_);
    platform::AlertPresenter::setShared(std::make_shared<platform::ui::AlertViewPresenter>());
    PhoneNumberAttribution::instance().loadDataFromFile();
    PhoneNumberAttribution::instance().waitUntilLoaded();

    callEntry_ = std::make_unique<CallWrapper>(links_);
    CallWrapper::setShared(callEntry_.get());
}

CallScreenEnvironment::~CallScreenEnvironment() {
    // The call entry is uninstalled first; the contact store that addContact may have built is
    // reset, then the platform services in the reverse order of their installation. callEntry_
    // itself is destroyed afterwards with the members.
    CallWrapper::setShared(nullptr);
    ContactDataCollection::resetShare();
    platform::AlertPresenter::setShared(nullptr);
    platform::SoundPlayer::setShared(nullptr);
    platform::Reachability::setShared(nullptr);
}

void CallScreenEnvironment::addContact(const std::string& familyName, const std::string& givenName,
                                       const std::string& number) {
    addressBook_.add(FakeAddressBook::person(givenName, familyName, {number}));
    // The contact store is rebuilt only after the person is in the address book, so the rebuild
    // can see the new entry.
    ContactDataCollection::init();
}

std::vector<CallRecord> CallScreenEnvironment::callLog() const {
    DB_CallContacts log(PublicFunc::GetUserPath());
    // A read that gives no value yields an empty vector, so onlyLoggedCall reports zero rows
    // instead of failing on an empty optional.
    return log.getCallContact().value_or(std::vector<CallRecord>{});
}

CallingView* callingView(UiDriver& ui) { return ui.findType<CallingView>(); }

platform::ui::AlertView* visibleAlert() { return platform::ui::AlertView::visibleAlert(); }

std::string lineText(UiDriver& ui, const std::string& name) {
    auto* label = dynamic_cast<platform::ui::Label*>(ui.findNamed(name));
    // A missing view, or one that is not a label, gives a placeholder such as "<no
    // calling.state>", so a failed comparison shows which view was absent.
    return label ? label->text() : "<no " + name + ">";
}

bool lineShown(UiDriver& ui, const std::string& name) {
    platform::ui::View* view = ui.findNamed(name);
    if (!view) return false;
    // Walks up to the root: any hidden ancestor hides the view too.
    for (; view; view = view->superview())
        if (view->hidden()) return false;
    return true;
}

namespace {

// The label's frame on the screen, in points.
platform::ui::Rect screenFrame(const platform::ui::Label& label) {
    // The label's origin within its window plus the window's position on the screen; the size is
    // taken from the label's own frame.
    const QPoint origin = label.mapTo(label.window(), QPoint(0, 0)) + label.window()->pos();
    return platform::ui::Rect{static_cast<double>(origin.x()), static_cast<double>(origin.y()),
                              label.frame().width(), label.frame().height()};
}

// The line's text is drawn: ink that `isInk` tells from the line's own ground, centred on the
// line and as wide as the text in the line's font, give or take a glyph's side bearings.
::testing::AssertionResult textInk(const ScreenImage& screen, const platform::ui::Label& label,
                                   const std::string& text, const std::function<bool(QColor)>& isInk) {
    const platform::ui::Rect line = screenFrame(label);
    const ScreenImage::InkExtent ink = screen.inkExtent(line, isInk);
    if (!ink.found) return ::testing::AssertionFailure() << "no ink of \"" << text << "\" in its line";
    const double width = label.font().measure(text).width;
    const double middle = line.x() + line.width() / 2;
    constexpr double kSlack = 4;
    // Fails if the ink's width is more than 4 points from the measured text width, or its centre
    // is more than 4 points from the line's centre. Example: a line at x 100 that is 200 wide has
    // its middle at 200. Text measuring 80 passes with ink from 161 to 239 (width 78, centre 200).
    // It fails with ink from 100 to 180, whose centre of 140 shows left alignment.
    if (std::abs((ink.right - ink.left) - width) > kSlack || std::abs((ink.left + ink.right) / 2 - middle) > kSlack)
        return ::testing::AssertionFailure()
               << "the ink in the line of \"" << text << "\" runs from " << ink.left << " to " << ink.right
               << ", the text is " << width << " wide about " << middle;
    return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult linesDrawn(UiDriver& ui, const std::string& state, const std::string& message) {
    auto* stateLine = dynamic_cast<platform::ui::Label*>(ui.findNamed("calling.state"));
    auto* messageLine = dynamic_cast<platform::ui::Label*>(ui.findNamed("calling.message"));
    // Both labels must exist before anything else is checked; otherwise the in-call screen counts
    // as absent.
    if (!stateLine || !messageLine) return ::testing::AssertionFailure() << "no in-call screen";
    if (stateLine->text() != state || !lineShown(ui, "calling.state"))
        return ::testing::AssertionFailure() << "the state line shows \"" << stateLine->text() << "\"";
    const bool messageShown = lineShown(ui, "calling.message");
    // An empty expected message means the message line must be hidden, whatever text it holds.
    if (message.empty()) {
        if (messageShown)
            return ::testing::AssertionFailure() << "the message line shows \"" << messageLine->text() << "\"";
    } else if (!messageShown || messageLine->text() != message) {
        return ::testing::AssertionFailure()
               << "the message line " << (messageShown ? "shows \"" + messageLine->text() + "\"" : "is hidden");
    }

    // The text checks run first, so the pixels are only examined on lines already known to hold
    // the right text.
    const ScreenImage screen = ui.screenImage();
    // The state's amber, dimmed or not, is far redder than blue.
    auto amber = [](QColor c) { return c.red() - c.blue() > 60 && c.green() > c.blue(); };
    if (auto drawn = textInk(screen, *stateLine, state, amber); !drawn) return drawn;
    if (message.empty()) return ::testing::AssertionSuccess();
    // The message's grey is much lighter than the line's dark ground.
    const int ground = screen.colorAt({screenFrame(*messageLine).x() + 2, screenFrame(*messageLine).y() + 2}).lightness();
    // A pixel counts as message ink when its lightness is more than 40 above the ground sampled 2
    // points inside the line's top-left corner; with a ground of 30, ink needs a lightness above
    // 70.
    auto grey = [ground](QColor c) { return c.lightness() > ground + 40; };
    return textInk(screen, *messageLine, message, grey);
}

::testing::AssertionResult closesAfter(UiDriver& ui, std::chrono::milliseconds delay) {
    // Stops one millisecond short of the delay, so a screen that closes early is caught; the last
    // millisecond plus a drain of pending work must then close it. With a delay of 3000 the screen
    // must be open at 2999 ms and gone at 3000 ms.
    ui.advance(delay - std::chrono::milliseconds(1));
    if (!callingView(ui)) return ::testing::AssertionFailure() << "closed before " << delay.count() << " ms";
    ui.advance(std::chrono::milliseconds(1));
    ui.drain();
    if (callingView(ui)) return ::testing::AssertionFailure() << "still open at " << delay.count() << " ms";
    return ::testing::AssertionSuccess();
}

CallRecord onlyLoggedCall(const CallScreenEnvironment& env) {
    const auto log = env.callLog();
    // A non-fatal failure, so the test goes on; with several rows the first is returned, and with
    // none a default record.
    EXPECT_EQ(log.size(), 1u) << "call-log rows";
    return log.empty() ? CallRecord{} : log.front();
}

// Uses the real steady clock, not the UI clock, so the time-out runs out even while the test's
// clock stands still. A condition that already holds returns at once; otherwise each round drains
// the main loop and sleeps 5 ms to let other threads work.
bool waitFor(UiDriver& ui, const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ui.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace netphone::test
