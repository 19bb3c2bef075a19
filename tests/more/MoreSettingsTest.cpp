// The call-mode and area-code screens, the area-code overlay a waiting call opens, and the
// tariff text: what is stored, what is checked, what is refused, and what the screens show.
#include "more/CallSetUpViewController.h"
#include "more/CityCodeContactView.h"
#include "more/CityCodeSettingViewController.h"
#include "more/MainWindowRestoring.h"
#include "more/MoreTexts.h"
#include "more/TariffViewInfoController.h"

#include "LogicLayer/source/CommonFunc.h"
#include "platform/foundation/Bundle.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"
#include "tests/more/MoreScreenFixture.h"
#include "tests/support/RowNames.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace {

using namespace platform::ui;
using netphone::test::MoreScreenFixture;

// Reads a local setting; the result is nullopt when the key is absent.
std::optional<std::string> stored(const char* key) { return CommonFunc::GetLocalDataString(key); }

// --- Call mode ---------------------------------------------------------------------------

class CallSetUpTest : public MoreScreenFixture {
protected:
    // Builds the shell and pushes a fresh call-mode screen, so it is called once per test.
    void open() {
        showShell();
        screen_ = std::make_shared<CallSetUpViewController>();
        push(screen_);
    }
    // The rows live in section 0, and the index is the row number.
    TableViewCell* row(int index) { return screen_->tableView()->cellForRowAtIndexPath(IndexPath{0, index}); }
    // Returns the one checked row among the three, or nullopt when none is checked; a second
    // checked row fails the test, but the last one found is returned.
    std::optional<int> checkedRow() {
        std::optional<int> checked;
        for (int i = 0; i < 3; ++i) {
            if (row(i)->accessoryType() == TableViewCellAccessoryType::Checkmark) {
                EXPECT_FALSE(checked) << "two rows checked";
                checked = i;
            }
        }
        return checked;
    }
    std::shared_ptr<CallSetUpViewController> screen_;
};

// One row of the call-mode table: nullopt in before means no stored mode, and nullopt in
// checkedBefore means no row is expected to be checked.
struct CallModeCase {
    const char* name;
    std::optional<std::string> before;
    std::optional<int> checkedBefore;
    int tapped;
    std::string after;
    std::optional<int> checkedAfter;
};

class CallModeTable : public CallSetUpTest, public ::testing::WithParamInterface<CallModeCase> {};

TEST_P(CallModeTable, StoresTheTappedRowAndMovesTheCheck) {
    const CallModeCase& c = GetParam();
    CommonFunc::SetLocalDataString(c.before, "callType");
    open();
    EXPECT_EQ(checkedRow(), c.checkedBefore);
    // Drawing the screen alone writes "0" when no mode was stored.
    if (!c.before) EXPECT_EQ(stored("callType"), "0") << "an absent mode is stored as 0 when drawn";
    ui_.savePng(std::string("before_") + c.name);

    // The row is tapped, then 400 ms pass before the stored value and the check mark are read.
    ASSERT_TRUE(ui_.tap(row(c.tapped)));
    ui_.advance(std::chrono::milliseconds(400));
    EXPECT_EQ(stored("callType"), c.after);
    EXPECT_EQ(checkedRow(), c.checkedAfter);
}

// The row index and the stored mode match: row 0 stores "0" and row 2 stores "2"; an unknown "7"
// checks no row until row 1 is tapped and "1" is stored.
INSTANTIATE_TEST_SUITE_P(
    Rows, CallModeTable,
    ::testing::Values(CallModeCase{"absent_tap_checked", std::nullopt, 0, 0, "0", 0},
                      CallModeCase{"smart_to_callback", std::string("0"), 0, 2, "2", 2},
                      CallModeCase{"direct_to_smart", std::string("1"), 1, 0, "0", 0},
                      CallModeCase{"unknown_mode", std::string("7"), std::nullopt, 1, "1", 1}),
    netphone::test::RowName{});

TEST_F(CallSetUpTest, ShowsTheThreeModesWithTheirDetailsAndTheNote) {
    open();
    EXPECT_EQ(screen_->title(), "拨打设置");
    const char* titles[] = {"智能拨打", "默认直拨", "默认回拨"};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(row(i)->textLabel()->text(), titles[i]);
    // Only the direct-call row's detail text is checked.
    EXPECT_EQ(row(1)->detailTextLabel()->text(), "国内资费0.10元/分钟");
    // The row height comes from the controller's own constant.
    EXPECT_EQ(row(0)->frame().height(), CallSetUpViewController::kRowHeight);
    EXPECT_NE(ui_.findLabel("温馨提示：\n非Wifi状态下直拨消耗流量约4K/秒，建议您选择智能拨打，根据网络环境为您选择最佳拨打方式。"),
              nullptr);
    ui_.savePng();
}

// --- Area code ---------------------------------------------------------------------------

class CityCodeTest : public MoreScreenFixture {
protected:
    void open() {
        showShell();
        screen_ = std::make_shared<CityCodeSettingViewController>();
        push(screen_);
    }
    TextField* field() { return screen_->cityCodeField(); }
    // Clears the field, then types through the driver so the screen's input checks see each
    // keystroke; the field must hold focus, because typing goes to the first responder.
    void typeCode(const std::string& text) {
        field()->setText("");
        ASSERT_TRUE(field()->isFirstResponder());
        ASSERT_TRUE(ui_.typeText(text));
        ui_.drain();
    }
    void save() {
        ASSERT_TRUE(ui_.tap(ui_.button("确定")));
        ui_.drain();
    }
    // True while the area-code screen is at the top of the More stack.
    bool shown() { return moreNavigation().topViewController() == screen_.get(); }
    std::shared_ptr<CityCodeSettingViewController> screen_;
};

struct CityCodeCase {
    const char* name;
    std::string typed;
    bool saved;
};

class CityCodeTable : public CityCodeTest, public ::testing::WithParamInterface<CityCodeCase> {};

// Codes of up to eight characters are stored and the screen pops; a ninth character is refused
// with an alert, and the old 010 stays.
TEST_P(CityCodeTable, StoresUpToEightCharactersAndPops) {
    const CityCodeCase& c = GetParam();
    CommonFunc::SetLocalDataString(std::string("010"), "cityCode");
    open();
    EXPECT_EQ(field()->text(), "010");
    typeCode(c.typed);
    // Reset after typing, so only the event from the 确定 tap is counted.
    platform::AnalyticsKit::reset();
    save();
    EXPECT_EQ(platform::AnalyticsKit::shared().events(), (std::vector<std::string>{"ClickOKOnSetCityCode"}));
    if (c.saved) {
        EXPECT_EQ(stored("cityCode"), c.typed);
        EXPECT_EQ(AlertView::visibleAlert(), nullptr);
        // The pop is seen after 400 ms.
        ui_.advance(std::chrono::milliseconds(400));
        EXPECT_FALSE(shown()) << "the screen pops after saving";
        ui_.advance(std::chrono::milliseconds(1500));
    } else {
        EXPECT_EQ(stored("cityCode"), "010") << "the old value stays";
        ui_.advance(std::chrono::milliseconds(400));
        // The refusal alert is up after 400 ms and is marked by the controller's tag.
        AlertView* alert = AlertView::visibleAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->tag(), CityCodeSettingViewController::kTooLongAlertTag);
        EXPECT_EQ(alert->message(), platform::localized("city_max_8"));
        ui_.savePng("too_long");
        // Dismissing with me_know keeps the screen open for another try.
        ASSERT_TRUE(ui_.tap(ui_.button(platform::localized("me_know"))));
        ui_.advance(std::chrono::milliseconds(400));
        EXPECT_TRUE(shown());
    }
}

// Empty and exactly eight are stored; nine is the first length refused.
INSTANTIATE_TEST_SUITE_P(Codes, CityCodeTable,
                         ::testing::Values(CityCodeCase{"empty", "", true}, CityCodeCase{"eight", "12345678", true},
                                           CityCodeCase{"nine", "123456789", false}),
                         netphone::test::RowName{});

TEST_F(CityCodeTest, LettersAreRefusedTypedOrPasted) {
    open();
    typeCode("07a5b5");
    // Each typed letter is dropped, so 07a5b5 leaves 0755.
    EXPECT_EQ(field()->text(), "0755");
    // A paste goes through the same check as typing.
    field()->editor()->insert(QStringLiteral("x1"));
    ui_.drain();
    EXPECT_EQ(field()->text(), "0755");
    ui_.savePng();
}

TEST_F(CityCodeTest, TheKeyboardIsNotRaisedAgainAfterItWasDismissed) {
    open();
    ASSERT_NE(field(), nullptr);
    EXPECT_TRUE(field()->isFirstResponder()) << "the keyboard is up when the screen opens";
    // Return dismisses the keyboard and sets the screen's hidden-keyboard flag.
    QTest::keyClick(field()->editor(), Qt::Key_Return);
    ui_.drain();
    EXPECT_TRUE(screen_->isHiddenKeyBoard());
    EXPECT_FALSE(field()->isFirstResponder());

    // Reloading rebuilds the row, so field() is asked again, and the field must still not take
    // focus.
    screen_->table()->reloadData();
    ui_.drain();
    ASSERT_NE(field(), nullptr);
    EXPECT_FALSE(field()->isFirstResponder());
}

TEST_F(CityCodeTest, ShowsTheRowAndTheExplanation) {
    CommonFunc::SetLocalDataString(std::string("0755"), "cityCode");
    open();
    EXPECT_EQ(screen_->title(), "设置区号");
    EXPECT_NE(ui_.findLabel("区号:"), nullptr);
    EXPECT_NE(ui_.findLabel("您可以在此设置默认区号，在呼叫时未加区号的号码会默认自动为您加拨此区号。"), nullptr);
    EXPECT_EQ(field()->keyboardType(), KeyboardType::NumberPad);
    ui_.savePng();
}

TEST_F(CityCodeTest, TheExplanationsTwoLinesFitInTheFooter) {
    open();
    Label* explanation = ui_.findLabel("您可以在此设置默认区号，在呼叫时未加区号的号码会默认自动为您加拨此区号。");
    ASSERT_NE(explanation, nullptr);
    // The height the text needs at its frame width, with room to spare.
    const double needed = explanation->sizeThatFits(Size{explanation->frame().width(), 1000}).height;
    // More than one line spacing means the text wraps.
    EXPECT_GT(needed, explanation->font().lineSpacing()) << "the explanation wraps to a second line";
    EXPECT_LE(needed, explanation->frame().height()) << "the second line is not cut";
    // The label itself fits within the footer height the table is given.
    EXPECT_LE(explanation->frame().height(),
              screen_->heightForFooterInSection(*screen_->table(), 0));
}

// Both grouped settings tables leave the grouped style's spacing under the navigation bar,
// as the More tab's own table does, and the call-mode note stays below the rows.
class GroupedSettingsTest : public MoreScreenFixture {};

// In each screen the first row's top sits 10 points below the navigation bar's bottom, both
// measured in window coordinates.
TEST_F(GroupedSettingsTest, TheRowsStandClearOfTheNavigationBar) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ViewController>()> make;
        std::function<TableView*(ViewController&)> table;
        bool hasNote;  // the call-mode note under the rows
    };
    const Case cases[] = {
        {"call_settings", [] { return std::make_shared<CallSetUpViewController>(); },
         [](ViewController& c) { return static_cast<CallSetUpViewController&>(c).tableView(); }, true},
        {"area_code", [] { return std::make_shared<CityCodeSettingViewController>(); },
         [](ViewController& c) { return static_cast<CityCodeSettingViewController&>(c).table(); }, false},
    };
    // One shell serves both cases; each screen is pushed, checked, then popped without animation.
    showShell();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = c.make();
        push(screen);
        TableView* table = c.table(*screen);
        ASSERT_NE(table, nullptr);
        TableViewCell* first = table->cellForRowAtIndexPath(IndexPath{0, 0});
        ASSERT_NE(first, nullptr);
        const double barBottom =
            moreNavigation().navigationBar()->convertPoint({0, moreNavigation().navigationBar()->bounds().height()}, nullptr).y;
        const double rowTop = first->convertPoint({0, 0}, nullptr).y;
        EXPECT_EQ(rowTop - barBottom, 10);
        ui_.savePng(c.name);
        if (c.hasNote) {
            Label* note = ui_.findLabel("温馨提示：\n非Wifi状态下直拨消耗流量约4K/秒，建议您选择智能拨打，根据网络环境为您选择最佳拨打方式。");
            ASSERT_NE(note, nullptr);
            TableViewCell* last = table->cellForRowAtIndexPath(IndexPath{0, 2});
            ASSERT_NE(last, nullptr);
            // The note's top is at or below the last row's bottom.
            EXPECT_LE(last->convertPoint({0, last->bounds().height()}, nullptr).y, note->convertPoint({0, 0}, nullptr).y);
        }
        moreNavigation().popViewController(false);
        ui_.drain();
    }
}

// The overlay a waiting call opens: saving closes it and the call goes on with the code.
class SaveBackRecorder : public CityCodeContactViewControllerDelegate {
public:
    // Records the stored code at callback time, or "" when absent, which shows whether saving
    // stored it before calling back.
    void saveBackAction() override { codes.push_back(CommonFunc::GetLocalDataString("cityCode").value_or("")); }
    std::vector<std::string> codes;
};

// The main window as the overlay asks it back: how often.
class CountedMainWindow : public MainWindowRestoring {
public:
    // Counts each time the overlay hands control back to the main window.
    void restoreMainWindow() override { ++restored; }
    int restored = 0;
};

class CityCodeOverlayTest : public MoreScreenFixture {
protected:
    // A separate window at level 50 holds the overlay above the shell; the fixture keeps the
    // window through a QPointer, which becomes null if the window is deleted elsewhere.
    void SetUp() override {
        showShell();
        window_ = new Window(Rect{0, 0, 320, 480});
        window_->setWindowLevel(50);
        overlay_ = new CityCodeContactView(window_->bounds(), mainWindow_);
        overlay_->setDelegate(&recorder_);
        window_->addSubview(overlay_);
        window_->makeKeyAndVisible();
        ui_.drain();
    }
    void TearDown() override {
        // If saving already released the window, the QPointer is null, and deleting null does
        // nothing.
        delete window_.data();
    }

    SaveBackRecorder recorder_;
    CountedMainWindow mainWindow_;
    QPointer<Window> window_;
    CityCodeContactView* overlay_ = nullptr;
};

TEST_F(CityCodeOverlayTest, SavingClosesTheOverlayAndTheCallGoesOnWithTheNewCode) {
    CityCodeSettingViewController* hosted = overlay_->cityCodeSettingsView();
    // Hosted in the overlay, the settings controller runs in its call mode.
    EXPECT_TRUE(hosted->isCallIN());
    ASSERT_TRUE(hosted->cityCodeField()->isFirstResponder());
    ASSERT_TRUE(ui_.typeText("0755"));
    ui_.savePng("hosted");
    ASSERT_TRUE(ui_.tap(ui_.button("确定")));
    ui_.drain();
    // There was one callback, and the code it saw was already stored.
    EXPECT_EQ(recorder_.codes, (std::vector<std::string>{"0755"}));
    EXPECT_EQ(mainWindow_.restored, 1);
    // Released on the run loop after the tap, never inside it (ASan would see a use after free).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ui_.drain();
    // The QPointer is null once the window has been deleted.
    EXPECT_FALSE(window_) << "the window is gone";
}

TEST_F(CityCodeOverlayTest, CancelClosesWithoutCallingOrStoring) {
    CommonFunc::SetLocalDataString(std::string("021"), "cityCode");
    // Cancelling throws away the typed 9.
    ASSERT_TRUE(ui_.typeText("9"));
    ASSERT_TRUE(ui_.tap(ui_.button("取消")));
    ui_.drain();
    EXPECT_TRUE(recorder_.codes.empty());
    EXPECT_EQ(stored("cityCode"), "021");
    EXPECT_EQ(mainWindow_.restored, 1);
    // The window is either gone or hidden; both count as closed.
    EXPECT_TRUE(!window_ || !window_->isVisible());
}

// --- Tariff text -------------------------------------------------------------------------

class TariffTest : public MoreScreenFixture {};

// The tariff screen shows the bundle's TariffText resource verbatim, in a read-only text view 300
// by 416 at x 10.
TEST_F(TariffTest, ShowsTheBundleTextReadOnly) {
    showShell();
    auto screen = std::make_shared<TariffViewInfoController>();
    push(screen);
    EXPECT_EQ(screen->title(), "资费说明");
    const std::string text = platform::Bundle::main().textForResource("TariffText", "").value_or("");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(screen->utv()->text(), text);
    EXPECT_TRUE(screen->utv()->editor()->isReadOnly());
    EXPECT_EQ(screen->utv()->frame(), (Rect{10, 0, 300, 416}));
    // Tapping and typing leave the text unchanged.
    ASSERT_TRUE(ui_.tap(screen->utv()));
    (void)ui_.typeText("x");
    EXPECT_EQ(screen->utv()->text(), text) << "typing changes nothing";
    ui_.savePng();
}

TEST_F(TariffTest, AMissingFileGivesAnEmptyView) {
    const auto folder = platform::Bundle::main().folder();
    const auto empty = sandbox_.root() / "empty-bundle";  // goes with the sandbox
    std::filesystem::create_directories(empty);
    // Points both bundle folders at the empty one, so TariffText cannot be found.
    platform::Bundle::useFolders(empty, empty);
    showShell();
    auto screen = std::make_shared<TariffViewInfoController>();
    push(screen);
    EXPECT_EQ(screen->utv()->text(), "");
    // Restores the main folder, and for the second folder uses the NETPHONE_GENERATED_BUNDLE path
    // when it is set, otherwise the main folder again.
    platform::Bundle::useFolders(folder, std::getenv("NETPHONE_GENERATED_BUNDLE") ? std::getenv("NETPHONE_GENERATED_BUNDLE") : folder);
}

}  // namespace
