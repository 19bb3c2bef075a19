// The application's alert presenter: a request becomes a real alert, and a press on it reaches
// the request's delegate with the tag and the index, as the logic below the screens expects.
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertViewPresenter.h"
#include "platform/ui/Button.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace platform::ui;
using netphone::test::UiDriver;
using std::chrono::milliseconds;

// One second of driver time after each step. The tests rely on it covering an alert's presentation
// or dismissal.
constexpr milliseconds kAlertViewPresenterTestSettle{1000};

// Records each press as a (tag, index) pair, the two values the presenter passes on to its
// delegate.
class PressRecorder : public platform::AlertDelegate {
public:
    void alertViewClickedButtonAtIndex(int tag, int index) override { presses.emplace_back(tag, index); }
    std::vector<std::pair<int, int>> presses;
};

// A two-button request with tag 10. The first title becomes the cancel button at index 0 and the
// second takes index 1, as the first test checks.
platform::AlertRequest confirmRequest(std::weak_ptr<platform::AlertDelegate> delegate) {
    platform::AlertRequest request;
    request.tag = 10;
    request.title = "备份";
    request.message = "将手机通讯录备份到服务器？";
    request.buttonTitles = {"取消", "继续"};
    // The request holds its delegate as a weak_ptr, so showing an alert does not keep the caller's
    // delegate alive.
    request.delegate = std::move(delegate);
    return request;
}

TEST(AlertViewPresenterTest, RequestBecomesAnAlertAndAPressReachesTheDelegateWithTagAndIndex) {
    UiDriver ui;
    AlertViewPresenter presenter;
    auto delegate = std::make_shared<PressRecorder>();
    // The returned id is the only handle to the alert. alertView(id) returns the live alert, or
    // nullptr before it is built and after it has gone.
    const platform::AlertId id = presenter.show(confirmRequest(delegate));
    ui.advance(kAlertViewPresenterTestSettle);

    QPointer<AlertView> alert = presenter.alertView(id);
    ASSERT_TRUE(alert);
    EXPECT_EQ(AlertView::visibleAlert(), alert.data());
    EXPECT_EQ(alert->tag(), 10);
    EXPECT_EQ(alert->title(), "备份");
    EXPECT_EQ(alert->message(), "将手机通讯录备份到服务器？");
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "继续");

    ASSERT_TRUE(ui.tap(ui.button("继续")));
    ui.advance(kAlertViewPresenterTestSettle);
    // Tag 10 from the request and index 1 for the second title, in one call.
    EXPECT_EQ(delegate->presses, (std::vector<std::pair<int, int>>{{10, 1}}));
    EXPECT_TRUE(alert.isNull());
    // Once the alert is gone the presenter no longer finds it by the old id.
    EXPECT_EQ(presenter.alertView(id), nullptr);
}

TEST(AlertViewPresenterTest, ProgressBoxGetsItsFrameAndASpinningIndicator) {
    UiDriver ui;
    AlertViewPresenter presenter;
    platform::AlertRequest request;
    request.tag = 3;
    request.title = "正在登录";
    // The frame gives only the size; center places it. 160 - 279 / 2 = 20.5 and 220 - 150 / 2 =
    // 145 give the frame checked below.
    request.frame = platform::AlertRect{0, 0, 279, 150};
    request.center = platform::AlertPoint{160, 220};
    // In the alert's own coordinates: the indicator's frame is expected unchanged once it sits
    // inside the alert.
    request.activityIndicator = platform::AlertRect{120, 50, 40, 40};
    const platform::AlertId id = presenter.show(request);
    ui.advance(kAlertViewPresenterTestSettle);

    AlertView* alert = presenter.alertView(id);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->frame(), (Rect{20.5, 145, 279, 150}));
    auto* indicator = ui.ofType<ActivityIndicatorView>();
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(indicator->isDescendantOfView(alert));
    EXPECT_EQ(indicator->frame(), (Rect{120, 50, 40, 40}));
    EXPECT_TRUE(indicator->isAnimating());

    // The caller ends the box; nobody hears of a press.
    presenter.dismiss(id);
    ui.advance(kAlertViewPresenterTestSettle);
    EXPECT_EQ(presenter.alertView(id), nullptr);
    EXPECT_EQ(AlertView::visibleAlert(), nullptr);
}

TEST(AlertViewPresenterTest, DelegateGoneBeforeThePressHearsNothing) {
    UiDriver ui;
    AlertViewPresenter presenter;
    auto delegate = std::make_shared<PressRecorder>();
    std::weak_ptr<PressRecorder> watch = delegate;
    presenter.show(confirmRequest(delegate));
    ui.advance(kAlertViewPresenterTestSettle);
    // From here only the request's weak_ptr could refer to the delegate. watch being expired after
    // the press shows that nothing took a strong copy of it.
    delegate.reset();
    ASSERT_TRUE(ui.tap(ui.button("继续")));
    ui.advance(kAlertViewPresenterTestSettle);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(AlertView::visibleAlert(), nullptr);
}

TEST(AlertViewPresenterTest, RequestFromAnotherThreadIsShownOnTheMainLoop) {
    UiDriver ui;
    AlertViewPresenter presenter;
    auto delegate = std::make_shared<PressRecorder>();
    platform::AlertId id = 0;
    // The id is written on the worker thread. join() makes the write visible here before the
    // checks read it.
    std::thread worker([&] { id = presenter.show(confirmRequest(delegate)); });
    worker.join();
    EXPECT_EQ(presenter.alertView(id), nullptr) << "made only when the main loop runs";
    // advance() runs the main loop, where the request queued from the worker is turned into an
    // alert.
    ui.advance(kAlertViewPresenterTestSettle);
    ASSERT_NE(presenter.alertView(id), nullptr);
    ASSERT_TRUE(ui.tap(ui.button("取消")));
    ui.advance(kAlertViewPresenterTestSettle);
    // The cancel title is index 0, and the tag still arrives from a request made off the main
    // thread.
    EXPECT_EQ(delegate->presses, (std::vector<std::pair<int, int>>{{10, 0}}));
}

}  // namespace
