// The shell with the screens that are built: the registration window holds the account
// subsystem's registration screen, which reaches the shell through AccountShell, and closing it
// after a login leaves the main window key; a trial that the service configuration brought
// while the first-run guide was in front shows on the dial tab as soon as the guide ends.
#include "tests/app/AppTestFixture.h"

#include "account/AccountShell.h"
#include "account/LoginWindow.h"
#include "account/RegisterViewController.h"
#include "app/BuiltScreens.h"
#include "app/CustomTabBar.h"
#include "app/LaunchSettings.h"
#include "app/TabWiring.h"
#include "Common/ContactDataCollection.h"
#include "contacts/AddressListTableViewCell.h"
#include "contacts/AddresslistViewController.h"
#include "contacts/ContactDetailViewController.h"
#include "dial/calllog/CallListDetailViewController.h"
#include "dial/calllog/CallListViewContoller.h"
#include "dial/pad/DialViewController.h"
#include "dial/pad/ExplainView.h"
#include "dial/t9/T9SearchEngine.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/DB_CallContacts.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Application.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertViewPresenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "tests/support/FakeAddressBook.h"
#include "tests/support/app/GuidePaging.h"

#include <QPointer>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace platform::ui;

// markFirstRunDone comes before launch, so this is not a first run; the registration window, not
// the guide, is expected as the key window.
TEST_F(AppTest, TheRegistrationWindowHoldsTheRegistrationScreenThatReachesTheShell) {
    installBuiltScreens();
    markFirstRunDone();
    auto& app = launch();
    // A QPointer clears itself when the window is deleted. The check after the close depends on
    // that to see that the registration window is gone.
    QPointer<Window> registration = app.registrationWindow();
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->windowLevel(), Window::kLevelNormal);
    EXPECT_TRUE(registration->isKeyWindow());
    auto screen = LoginWindow::registerScreen(registration);
    ASSERT_NE(screen, nullptr);
    auto* stack = dynamic_cast<NavigationController*>(registration->rootViewController());
    ASSERT_NE(stack, nullptr);
    EXPECT_TRUE(stack->isNavigationBarHidden());
    // The stack's bar is hidden, but it still carries a 320×44 background image.
    EXPECT_EQ(stack->navigationBar()->backgroundImage().size(), (Size{320, 44}));
    ui.savePng("registration");

    AccountShell* shell = &appAccountShell();
    EXPECT_EQ(shell->mainWindow(), app.window());
    EXPECT_TRUE(shell->bUploadMacFlag());
    bool settled = false;
    // The upload flag is already set during launch. The callback is therefore expected to have run
    // by the next drain, not held back.
    shell->whenUploadMacSettled([&] { settled = true; });
    ui.drain();
    EXPECT_TRUE(settled) << "settled from the launch on";

    // What a successful login does.
    LoginWindow::close(*screen, shell);
    // The drain lets the close complete. The registration window is deleted and key status goes
    // back to the main window, which holds the built dial tab.
    ui.drain();
    EXPECT_FALSE(registration);
    EXPECT_TRUE(app.window()->isKeyWindow());
    EXPECT_NE(ui.findNamed("dial.sheet"), nullptr) << "the dial tab is the built one";
}

// The registration window covers the shell wholly: as opened, and while the number is typed
// (the form stays where it is: a desktop has no on-screen keyboard to make room for). What is
// on screen is what the registration window alone draws, and a tap where the dial pad lies
// beneath reaches nothing of it.
TEST_F(AppTest, TheRegistrationWindowCoversTheShellAlsoWhileTheNumberIsTyped) {
    installBuiltScreens();
    markFirstRunDone();
    auto& app = launch();
    QPointer<Window> registration = app.registrationWindow();
    ASSERT_TRUE(registration);
    // Advancing 500 ms of driven time lets the launch's timed UI work play out before the dial key
    // beneath is located.
    ui.advance(std::chrono::milliseconds(500));
    View* key0 = ui.findNamed("dial.key0");
    ASSERT_NE(key0, nullptr) << "the dial pad lies beneath";
    // Passing nullptr converts the key's bounds to screen coordinates. Its midpoint must lie on
    // the main screen so that the later tap lands exactly over the key that the registration
    // window covers.
    const Rect keyOnScreen = key0->convertRect(key0->bounds(), nullptr);
    ASSERT_TRUE(Screen::main().bounds().contains({keyOnScreen.midX(), keyOnScreen.midY()}));
    auto* scroll = dynamic_cast<ScrollView*>(ui.named("login.scroll"));
    ASSERT_NE(scroll, nullptr);

    struct Case {
        const char* state;
        bool typing;
        double offset;
    };
    // Both cases expect a content offset of 0: the form does not scroll even while the number
    // field is being edited.
    for (const Case& c : {Case{"opened", false, 0}, Case{"typing the number", true, 0}}) {
        SCOPED_TRACE(c.state);
        if (c.typing) {
            // Tapping the number field starts typing. The 500 ms advance lets any movement that
            // typing would cause play out before the offset is read.
            ASSERT_TRUE(ui.tap(ui.named("register.number")));
            ui.advance(std::chrono::milliseconds(500));
        }
        ASSERT_EQ(scroll->contentOffset().y, c.offset);
        // The same screen with the main window moved out of sight (its order among the
        // windows kept).
        const QImage withShell = Application::shared().grabScreen(1).toImage();
        const Rect mainFrame = app.window()->frame();
        // An x of twice the width puts the window wholly off the screen. Its size and its place
        // among the windows stay the same.
        app.window()->setFrame({mainFrame.size.width * 2, 0, mainFrame.size.width, mainFrame.size.height});
        ui.drain();
        const QImage alone = Application::shared().grabScreen(1).toImage();
        app.window()->setFrame(mainFrame);
        ui.drain();
        EXPECT_TRUE(withShell == alone) << "the main window shows through";
        ui.savePng(c.typing ? "registration_typing" : "registration_opened");

        // This tap lands over the "0" key. numberText stays empty only if the registration window
        // takes the tap and the pad never receives it.
        ui.tapAt({keyOnScreen.midX(), keyOnScreen.midY()});
        ui.advance(std::chrono::milliseconds(300));
        EXPECT_EQ(DialViewController::share()->numberText(), "") << "the tap reached the dial pad";
    }
}

// Both callbacks are registered while the flag is false and stay pending through a drain. Setting
// the flag to true runs each once (settled becomes 2). Setting true again runs neither a second
// time.
TEST_F(AppTest, TheUploadSettledCallbacksWaitForTheFlag) {
    auto& app = launch();
    app.setBUploadMacFlag(false);
    int settled = 0;
    app.whenUploadMacSettled([&] { ++settled; });
    app.whenUploadMacSettled([&] { ++settled; });
    ui.drain();
    EXPECT_EQ(settled, 0);
    app.setBUploadMacFlag(true);
    ui.drain();
    EXPECT_EQ(settled, 2);
    app.setBUploadMacFlag(true);
    ui.drain();
    EXPECT_EQ(settled, 2) << "each runs once";
}

TEST_F(AppTest, TheCallLogIsTabOnesRootAndClearingItHidesTheTabsBadge) {
    installBuiltScreens();
    markFirstRunDone();
    CommonFunc::SetLocalDataBoolen(true, "favourable_info_read");
    storeCredentials("10001", "123456");
    launch();
    auto& log = DB_CallContacts::instance();
    // Both call records are written after launch. Tab 1's root is then expected to list exactly
    // these two.
    ASSERT_TRUE(log.createCallContactFromAddressString("13800138000", "北京", 4, "00:30", -9999));
    ASSERT_TRUE(log.createCallContactFromAddressString("13900139000", "", 3, "00:00", -9999));
    ASSERT_TRUE(ui.tap(ui.named("tabshell.tab1")));
    ui.advance(std::chrono::milliseconds(400));
    auto* callList = dynamic_cast<CallListViewContoller*>(tabStack(1)->topViewController());
    ASSERT_NE(callList, nullptr);
    EXPECT_EQ(callList->callArray().size(), 2u);
    ui.savePng("call_log_tab");

    // A badge is set on the tab bar before the clear. After the clear, the view tagged
    // kBadgeTagBase + 1 must be hidden.
    CustomTabBar::shareCustomTabBar()->setBadgeValue(2, 1);
    // First the "清除" button is tapped, then "清除最近所有通话" in what it opens, with 400 ms of driven
    // time after each tap.
    ASSERT_TRUE(ui.tap(ui.button("清除")));
    ui.advance(std::chrono::milliseconds(400));
    ASSERT_TRUE(ui.tap(ui.button("清除最近所有通话")));
    ui.advance(std::chrono::milliseconds(400));
    EXPECT_TRUE(callList->callArray().empty());
    // value_or supplies a one-element vector when getCallContact returns nothing. A missing result
    // therefore fails this check instead of counting as an empty log.
    EXPECT_TRUE(log.getCallContact().value_or(std::vector<CallRecord>{{}}).empty());
    EXPECT_TRUE(ui.findTag(CustomTabBar::kBadgeTagBase + 1)->hidden());
}

TEST_F(AppTest, TheDialTabTypesSearchesAndSwitchesTheShellToItsCallButtons) {
    using namespace std::chrono_literals;
    netphone::test::FakeAddressBook book;
    // A shared alert presenter makes the "has_person" alert appear as a visible AlertView. It is
    // set back to nullptr at the end so the setting does not outlive this test.
    platform::AlertPresenter::setShared(std::make_shared<platform::ui::AlertViewPresenter>());
    book.add(netphone::test::FakeAddressBook::person("三", "张", {"13800138000"}));
    installBuiltScreens();
    markFirstRunDone();
    CommonFunc::SetLocalDataBoolen(true, setting_key::favourable_info_read);
    storeCredentials("10001", "123456");
    launch();
    auto dial = DialViewController::share();
    ASSERT_NE(dial, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Polls in real time, for up to 20 s, until the T9 search reports a successful build and is no
    // longer building. The UI is drained between checks.
    while (!dial->inputT9().bInitSuccess() || dial->inputT9().bIniting()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the first search build never ended";
        ui.drain();
        std::this_thread::sleep_for(5ms);
    }
    ui.advance(500ms);
    ui.savePng("dial_tab");
    auto* call = ui.named("tabshell.call");
    EXPECT_FALSE(ui.tappable(call));
    // Typing 1, 3, 8 gives "138". That is a prefix of 张三's 13800138000 only, so exactly one result
    // is expected. The call button becomes tappable while the other tabs are covered.
    for (const char* key : {"dial.key1", "dial.key3", "dial.key8"}) ASSERT_TRUE(ui.tap(ui.named(key)));
    EXPECT_EQ(dial->t9result().size(), 1u);
    EXPECT_TRUE(ui.tappable(call));
    EXPECT_FALSE(ui.tappable(ui.named("tabshell.tab2"))) << "tabs 1-4 are covered while typing";
    ui.savePng("dial_typing");
    // The typed digits belong to an existing contact, so addContact is expected to show the
    // "has_person" alert. With unmatched digits it offers "添加到现有联系人" instead.
    ASSERT_TRUE(ui.tap(ui.named("tabshell.addContact")));
    ui.drain();
    ASSERT_NE(AlertView::visibleAlert(), nullptr) << "the number lists a contact";
    EXPECT_EQ(AlertView::visibleAlert()->message(), platform::Bundle::main().localizedStringForKey("has_person"));
    AlertView::visibleAlert()->dismissWithClickedButtonIndex(0, false);
    ui.advance(500ms);
    // A 600 ms long press on delete is expected to empty the typed number, because afterwards the
    // call button is untappable and tab 2 is reachable again.
    ASSERT_TRUE(ui.longPress(ui.named("dial.delete"), 600ms));
    EXPECT_FALSE(ui.tappable(call));
    EXPECT_TRUE(ui.tappable(ui.named("tabshell.tab2")));

    // A second tap on the dial tab slides the pad away, a third brings it back.
    ASSERT_TRUE(ui.tap(ui.named("tabshell.tab0")));
    ui.advance(500ms);
    EXPECT_EQ(ui.findNamed("dial.sheet"), nullptr);
    ASSERT_TRUE(ui.tap(ui.named("tabshell.tab0")));
    ui.advance(500ms);
    EXPECT_NE(ui.findNamed("dial.sheet"), nullptr);
    platform::AlertPresenter::setShared(nullptr);
}

TEST_F(AppTest, TheGuidesEndShowsTheTrialThatArrivedBehindIt) {
    using namespace std::chrono_literals;
    installBuiltScreens();
    // Credentials are stored but markFirstRunDone is not called, so this launch is a first run and
    // the guide window opens.
    storeCredentials("10001", "123456");
    auto& app = launch();
    QPointer<Window> guide = app.guideWindow();
    ASSERT_TRUE(guide) << "a first run shows the guide";
    auto dial = DialViewController::share();
    ASSERT_NE(dial, nullptr);
    ExplainView* banner = dial->explainView();
    EXPECT_EQ(banner->imageCentral()->image().name(), ExplainView::kRegularImage) << "no trial known at launch";

    // The service configuration brings a trial while the guide is the key window.
    app.startActivation();
    ASSERT_TRUE(pumpUntil([] { return !CommonFunc::GetLocalDataText("new_user_info").empty(); }));
    ui.drain();
    // The guide must still be open here, so the trial arrives behind it and not after it.
    ASSERT_TRUE(guide);

    ASSERT_TRUE(netphone::test::pageThroughTheGuide(ui));
    ASSERT_FALSE(guide) << "the guide ends after its last page";
    EXPECT_TRUE(app.window()->isKeyWindow());

    // The dial tab shows the trial at once, not after leaving it and coming back.
    EXPECT_EQ(banner->imageCentral()->image().name(), ExplainView::kTrialImage);
    // Each of the three banner labels must lie wholly on screen, not just exist.
    for (Label* label : {banner->labelInfo(), banner->labelDateTip(), banner->labelDate()}) {
        EXPECT_TRUE(ui.wholeOnScreen(label));
    }
    EXPECT_EQ(banner->labelInfo()->text(), CommonFunc::GetLocalDataText("new_user_info"));
    // The date label is read before and after advancing the driven clock by 1 s. A change shows
    // that the countdown runs on the sandbox's clock.
    const std::string shown = banner->labelDate()->text();
    ui.advance(1s);
    EXPECT_NE(banner->labelDate()->text(), shown) << "the countdown runs";
    ui.savePng("dial_tab_after_the_guide");
}

// --- The contact screens the dial tab and the call log open -----------------------------------

class AppContactScreensTest : public AppTest {
protected:
    // The person 张三 with one phone is added to the fake address book before the screens are
    // installed and the app launches. Not-first-run, the favourable-info flag and the credentials
    // are set the same way the dial tab test sets them inline.
    AppContactScreensTest() {
        zhangSan = book.add(netphone::test::FakeAddressBook::person("三", "张", {"13800138000"}));
        installBuiltScreens();
        markFirstRunDone();
        CommonFunc::SetLocalDataBoolen(true, setting_key::favourable_info_read);
        storeCredentials("10001", "123456");
    }

    // The ASSERTs in this void helper return only from the helper. Callers wrap it in
    // ASSERT_NO_FATAL_FAILURE so that a failure here stops the test.
    void launchAndWaitForTheSearch() {
        launch();
        dial = DialViewController::share();
        ASSERT_NE(dial, nullptr);
        ASSERT_TRUE(waitUntil([&] { return dial->inputT9().bInitSuccess() && !dial->inputT9().bIniting(); }))
            << "the first search build never ended";
        ui.advance(std::chrono::milliseconds(500));
    }

    // Polls like pumpUntil, but with a fixed 20 s real-time deadline and no final drain after
    // success.
    bool waitUntil(const std::function<bool()>& done) {
        using namespace std::chrono_literals;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            ui.drain();
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    void typeOnThePad(const std::string& digits) {
        // Taps the key named "dial.key" plus each character, in order; a tap that fails stops the
        // helper at that character.
        for (char digit : digits) ASSERT_TRUE(ui.tap(ui.named(std::string("dial.key") + digit)));
    }

    // The picker presented by `presenter`, once its first copy of the contacts is in place.
    AddresslistViewController* shownPicker(platform::ui::ViewController& presenter) {
        auto* stack = dynamic_cast<NavigationController*>(presenter.presentedViewController());
        auto* picker = stack ? dynamic_cast<AddresslistViewController*>(stack->topViewController()) : nullptr;
        if (!picker || !waitUntil([&] { return picker->contactsLoaded(); })) return nullptr;
        ui.drain();
        return picker;
    }

    ::testing::AssertionResult tapPerson(AddresslistViewController& picker, const std::string& name) {
        // Every row is scrolled to the middle and drained so that its cell exists. The row's name
        // label is then found by AddressListTableViewCell::kTagName. The first row whose name
        // matches is tapped; if none matches, the failure names the missing person.
        TableView& table = *picker.tableView();
        for (int s = 0; s < table.numberOfSections(); ++s) {
            for (int r = 0; r < table.numberOfRowsInSection(s); ++r) {
                table.scrollToRowAtIndexPath({s, r}, TableViewScrollPosition::Middle, false);
                ui.drain();
                TableViewCell* cell = table.cellForRowAtIndexPath({s, r});
                auto* label = cell ? dynamic_cast<Label*>(cell->contentView()->viewWithTag(AddressListTableViewCell::kTagName))
                                   : nullptr;
                if (label && label->text() == name) return ui.tap(cell);
            }
        }
        return ::testing::AssertionFailure() << "no row " << name;
    }

    std::vector<platform::LabeledValue<std::string>> phonesOfZhangSan() const {
        // Reads the phones back through a new platform::AddressBook. An empty list results when no
        // book or no such record exists, so a comparison with the expected list fails instead of
        // dereferencing null.
        auto file = platform::AddressBook::create();
        auto person = file ? file->personWithId(zhangSan) : nullptr;
        return person ? person->phones : std::vector<platform::LabeledValue<std::string>>{};
    }

    netphone::test::FakeAddressBook book;
    // Stays 0 until the constructor stores the id the fake book returned for 张三.
    platform::RecordId zhangSan = 0;
    std::shared_ptr<DialViewController> dial;
};

TEST_F(AppContactScreensTest, TheDialTabsDetailButtonPushesTheContactDetailOfTheRow) {
    using namespace std::chrono_literals;
    ASSERT_NO_FATAL_FAILURE(launchAndWaitForTheSearch());
    // "138" matches only 张三, so row {0, 0} in the dial table is his.
    ASSERT_NO_FATAL_FAILURE(typeOnThePad("138"));
    ASSERT_EQ(dial->t9result().size(), 1u);
    TableViewCell* row = dial->utv()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(ui.tap(row->findChild<View*>("table.detailDisclosureButton")));
    ui.advance(1s);
    auto* detail = dynamic_cast<ContactDetailViewController*>(tabStack(0)->topViewController());
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->recordID(), static_cast<int>(zhangSan));
    EXPECT_EQ(detail->viewType(), 0);
    EXPECT_EQ(detail->addressViewType(), 0) << "the calling style";
    // The shown name is "张三", the family name "张" followed by the given name "三" as they were
    // added.
    EXPECT_EQ(detail->nameLable()->text(), "张三");
    EXPECT_TRUE(ui.tappable(ui.named("tabshell.tab2"))) << "the tab buttons are back";
    ui.savePng("dial_contact_detail");
}

// A screen pushed onto a tab's own stack keeps that stack's bar under the status bar, as the
// tab's root screen has it, and the root has it there again when the screen is popped.
TEST_F(AppContactScreensTest, ScreensPushedInATabKeepTheBarUnderTheStatusBar) {
    using namespace std::chrono_literals;
    // The record is created before launch, so the call log tab already has a row {0, 0} for the
    // third case.
    ASSERT_TRUE(DB_CallContacts::instance().createCallContactFromAddressString("13800138000", "北京", 4, "00:03:12", -1));
    ASSERT_NO_FATAL_FAILURE(launchAndWaitForTheSearch());
    // The bar is expected at y 20, just under a 20-point status bar, 44 high. The pushed content
    // is therefore expected to start at 20 + 44 = 64.
    const Rect underTheStatusBar{0, 20, 320, 44};
    auto barOnScreen = [&](int tab) {
        NavigationBar* bar = tabStack(tab)->navigationBar();
        return bar->convertRect(bar->bounds(), nullptr);
    };
    struct Case {
        const char* name;
        int tab;
        std::function<::testing::AssertionResult()> open;
    };
    // Each case opens one screen from its tab's root: tapping 张三 in the contacts list, tapping
    // "备份" on the contacts tab, or tapping the detail button of the first call log row.
    const Case cases[] = {
        {"contact detail", 2,
         [&] {
             auto* list = dynamic_cast<AddresslistViewController*>(tabStack(2)->viewControllers().front().get());
             if (!list || !waitUntil([&] { return list->contactsLoaded(); })) return ::testing::AssertionFailure() << "no list";
             ui.drain();
             return tapPerson(*list, "张三");
         }},
        {"contact backup", 2, [&] { return ui.tap(ui.button("备份")); }},
        {"call log detail", 1,
         [&] {
             auto* log = dynamic_cast<CallListViewContoller*>(tabStack(1)->topViewController());
             TableViewCell* row = log ? log->tableView()->cellForRowAtIndexPath({0, 0}) : nullptr;
             if (!row) return ::testing::AssertionFailure() << "no call log row";
             return ui.tap(row->findChild<View*>("table.detailDisclosureButton"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ui.tap(ui.named("tabshell.tab" + std::to_string(c.tab))));
        ui.advance(500ms);
        EXPECT_EQ(barOnScreen(c.tab), underTheStatusBar) << "the tab's root screen";
        // The stack depth is read before opening. The push is then checked as exactly one
        // controller more, and the back tap as a return to the same count.
        const std::size_t depth = tabStack(c.tab)->viewControllers().size();
        ASSERT_TRUE(c.open());
        ui.advance(1s);
        ASSERT_EQ(tabStack(c.tab)->viewControllers().size(), depth + 1) << "the screen was pushed";
        EXPECT_EQ(barOnScreen(c.tab), underTheStatusBar);
        View* content = tabStack(c.tab)->topViewController()->view();
        EXPECT_EQ(content->convertRect(content->bounds(), nullptr).y(), 64) << "the screen starts under the bar";
        ui.savePng(std::string("pushed_in_tab_") + std::to_string(c.tab) + "_" + std::to_string(depth));
        ASSERT_TRUE(ui.tap(tabStack(c.tab)->navigationBar()->backButton()));
        ui.advance(1s);
        EXPECT_EQ(tabStack(c.tab)->viewControllers().size(), depth);
        EXPECT_EQ(barOnScreen(c.tab), underTheStatusBar) << "back on the tab's root screen";
    }
}

TEST_F(AppContactScreensTest, TheDialTabAddsTheTypedNumberToTheContactPicked) {
    using namespace std::chrono_literals;
    ASSERT_NO_FATAL_FAILURE(launchAndWaitForTheSearch());
    const auto before = phonesOfZhangSan();
    ASSERT_NO_FATAL_FAILURE(typeOnThePad("55501"));
    // "55501" matches no contact, so addContact offers "添加到现有联系人" rather than the has_person
    // alert.
    ASSERT_TRUE(dial->t9result().empty());
    ASSERT_TRUE(ui.tap(ui.named("tabshell.addContact")));
    ui.advance(500ms);
    ASSERT_TRUE(ui.tap(ui.button("添加到现有联系人")));
    ui.advance(1s);
    AddresslistViewController* picker = shownPicker(*dial);
    ASSERT_NE(picker, nullptr);
    // The picker is presented in its own navigation stack, whose bar tint is rgb(58, 58, 58).
    EXPECT_EQ(dynamic_cast<NavigationController*>(dial->presentedViewController())->navigationBar()->tintColor(),
              Color::rgb(58, 58, 58));
    EXPECT_EQ(picker->addNumber(), "55501");
    ui.savePng("dial_picker");
    ASSERT_TRUE(tapPerson(*picker, "张三"));
    ui.advance(1s);
    ASSERT_NE(picker->personView(), nullptr);
    ui.savePng("dial_picker_person");
    ASSERT_TRUE(ui.tap(ui.button(platform::Bundle::main().localizedStringForKey("finish"))));
    ui.advance(1s);
    EXPECT_EQ(dial->presentedViewController(), nullptr) << "the dial tab closed its picker";
    // The expected list keeps 张三's existing phones in order and appends "55501" last, under the
    // mobile label.
    auto expected = before;
    expected.push_back({platform::AddressBookLabels::kMobile, "55501"});
    EXPECT_EQ(phonesOfZhangSan(), expected);
    // The store hears of the change and the typed number now finds 张三.
    EXPECT_TRUE(waitUntil([&] { return dial->t9result().size() == 1; }));
}

TEST_F(AppContactScreensTest, TheCallLogDetailAddsItsNumberToTheContactPicked) {
    using namespace std::chrono_literals;
    ASSERT_TRUE(DB_CallContacts::instance().createCallContactFromAddressString("13900006666", "", 3, "00:00", -9999));
    ASSERT_NO_FATAL_FAILURE(launchAndWaitForTheSearch());
    const auto before = phonesOfZhangSan();
    ASSERT_TRUE(ui.tap(ui.named("tabshell.tab1")));
    ui.advance(500ms);
    auto* callList = dynamic_cast<CallListViewContoller*>(tabStack(1)->topViewController());
    ASSERT_NE(callList, nullptr);
    ASSERT_EQ(callList->callArray().size(), 1u);
    TableViewCell* row = callList->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(ui.tap(row->findChild<View*>("table.detailDisclosureButton")));
    ui.advance(500ms);
    auto detail = CallListDetailViewController::shareContactDeatailView();
    ASSERT_NE(detail, nullptr);
    TableView& table = *detail->detailTableView();
    // numberOfSections() - 1 takes the last section. It is checked to be the actions section
    // before its row 1 is used.
    const int actions = table.numberOfSections() - 1;
    ASSERT_EQ(detail->sectionKind(actions), CallListDetailViewController::Section::Actions);
    table.scrollToRowAtIndexPath({actions, 1}, TableViewScrollPosition::Middle, false);
    ui.drain();
    TableViewCell* addToExisting = table.cellForRowAtIndexPath({actions, 1});
    ASSERT_NE(addToExisting, nullptr);
    // Row 1 of the actions section is expected to be "添加到现有联系人"; it is scrolled into view first so
    // its cell exists.
    EXPECT_EQ(addToExisting->textLabel()->text(), "添加到现有联系人");
    ASSERT_TRUE(ui.tap(addToExisting));
    ui.advance(1s);
    AddresslistViewController* picker = shownPicker(*detail);
    ASSERT_NE(picker, nullptr) << "the call log's 添加到现有联系人 opens the contacts picker";
    EXPECT_EQ(picker->addNumber(), "13900006666");
    ASSERT_TRUE(tapPerson(*picker, "张三"));
    ui.advance(1s);
    ASSERT_TRUE(ui.tap(ui.button(platform::Bundle::main().localizedStringForKey("finish"))));
    ui.advance(1s);
    EXPECT_EQ(detail->presentedViewController(), nullptr) << "the picker closed itself";
    auto expected = before;
    // The call log's number "13900006666" is appended after 张三's existing phones, under the mobile
    // label, the same way the dial tab appends a typed number.
    expected.push_back({platform::AddressBookLabels::kMobile, "13900006666"});
    EXPECT_EQ(phonesOfZhangSan(), expected);
}

}  // namespace
