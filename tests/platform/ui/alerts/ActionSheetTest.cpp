// Action sheets: the phone toolkit's button numbering, the calls a press gives, and the icon
// sheet of the sharing screens.
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/IconActionSheet.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/support/RowNames.h"
#include "tests/support/ui/UiDriver.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <string>
#include <vector>

namespace {

using namespace platform::ui;
using netphone::test::UiDriver;
using std::chrono::milliseconds;

// One second of driver time between a step and its checks. Each test here relies on it covering a
// sheet's slide up or down.
constexpr milliseconds kActionSheetTestSettle{1000};

// One row of the numbering table. The first fields are what the sheet is built from. Then come the
// titles expected at each index and the three special indices the sheet must report. -1 stands for
// a button the sheet does not have.
struct IndexCase {
    const char* name;
    std::string cancel;
    std::string destructive;
    std::vector<std::string> others;
    // Buttons added afterwards, the last of them made the cancel button when `addedCancel`.
    std::vector<std::string> added;
    bool addedCancel;
    // The expected result of buttonTitleAtIndex for 0 up to numberOfButtons() - 1. Its size is
    // therefore also the expected button count.
    std::vector<std::string> titlesByIndex;
    int cancelIndex;
    int destructiveIndex;
    int firstOtherIndex;
};

class ActionSheetIndexTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(ActionSheetIndexTest, ButtonsAreNumberedAsOnThePhone) {
    const IndexCase& c = GetParam();
    UiDriver ui;
    // Held in a QPointer because the sheet deletes itself after dismissal. The pointer becomes
    // null when that happens.
    QPointer<ActionSheet> sheet = new ActionSheet("", {}, c.cancel, c.destructive, c.others);
    for (const auto& title : c.added) sheet->addButtonWithTitle(title);
    // Marking a button as the cancel one after construction does not move it. In
    // "AddedNumbersThenCancel" the third added title stays at index 2, and cancelButtonIndex
    // reports 2.
    if (c.addedCancel) sheet->setCancelButtonIndex(sheet->numberOfButtons() - 1);

    std::vector<std::string> titles;
    for (int i = 0; i < sheet->numberOfButtons(); ++i) titles.push_back(sheet->buttonTitleAtIndex(i));
    EXPECT_EQ(titles, c.titlesByIndex);
    EXPECT_EQ(sheet->cancelButtonIndex(), c.cancelIndex);
    EXPECT_EQ(sheet->destructiveButtonIndex(), c.destructiveIndex);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), c.firstOtherIndex);
    // Asking for the index one past the last button yields an empty title rather than failing.
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->numberOfButtons()), "");

    // However numbered, the destructive button is drawn on top and the cancel one at the bottom.
    sheet->showInView(nullptr);
    ui.advance(kActionSheetTestSettle);
    // Start values outside any screen coordinate. Both extremes track button top edges, so
    // `bottom` ends as the top edge of the lowest button.
    double top = 1e9, bottom = -1e9;
    for (const auto& title : c.titlesByIndex) {
        const Rect f = ui.button(title)->frame();
        top = std::min(top, f.minY());
        bottom = std::max(bottom, f.minY());
    }
    // Worked case: in "AddedAfterTheCancel" the cancel button has index 1 and the added title has
    // index 2. The check still expects the cancel button to be drawn lowest.
    if (c.destructiveIndex >= 0) {
        EXPECT_EQ(ui.button(c.titlesByIndex[c.destructiveIndex])->frame().minY(), top);
    }
    if (c.cancelIndex >= 0) {
        EXPECT_EQ(ui.button(c.titlesByIndex[c.cancelIndex])->frame().minY(), bottom);
    }
}

// With the constructor alone, the destructive button takes index 0, the others follow, and the
// cancel button comes last. In "DestructiveOthersCancel" that gives destructive 0, the two others
// 1 and 2, cancel 3, and firstOther 1. Without a destructive button the others start at 0. Titles
// added later come after the cancel button.
INSTANTIATE_TEST_SUITE_P(
    Indices, ActionSheetIndexTest,
    ::testing::Values(
        IndexCase{"DestructiveAndCancel", "取消", "清除最近所有通话", {}, {}, false,
                  {"清除最近所有通话", "取消"}, 1, 0, -1},
        IndexCase{"DestructiveOthersCancel", "取消", "删除联系人", {"编辑", "分享"}, {}, false,
                  {"删除联系人", "编辑", "分享", "取消"}, 3, 0, 1},
        IndexCase{"OthersAndCancel", "取消", "", {"新建联系人", "添加到现有联系人"}, {}, false,
                  {"新建联系人", "添加到现有联系人", "取消"}, 2, -1, 0},
        IndexCase{"OthersOnly", "", "", {"男", "女"}, {}, false, {"男", "女"}, -1, -1, 0},
        IndexCase{"AddedNumbersThenCancel", "", "", {}, {"手机  13800138000", "住宅  010-12345678", "取消"}, true,
                  {"手机  13800138000", "住宅  010-12345678", "取消"}, 2, -1, 0},
        IndexCase{"AddedAfterTheCancel", "取消", "", {"拍照"}, {"从相册选择"}, false,
                  {"拍照", "取消", "从相册选择"}, 1, -1, 0}),
    netphone::test::RowName{});

// Turns each delegate call into one log string, with its button index. A single vector comparison
// then checks both which calls came and their order.
class RecordingSheetDelegate : public ActionSheetDelegate {
public:
    void willPresentActionSheet(ActionSheet&) override { log.push_back("willPresent"); }
    void didPresentActionSheet(ActionSheet&) override { log.push_back("didPresent"); }
    void clickedButtonAtIndex(ActionSheet&, int i) override { log.push_back("clicked " + std::to_string(i)); }
    void willDismissWithButtonIndex(ActionSheet&, int i) override { log.push_back("willDismiss " + std::to_string(i)); }
    void didDismissWithButtonIndex(ActionSheet&, int i) override { log.push_back("didDismiss " + std::to_string(i)); }
    std::vector<std::string> log;
};

TEST(ActionSheetTest, PressGivesClickedThenDismissWithTheIndexAndTheSheetGoes) {
    UiDriver ui;
    auto delegate = std::make_shared<RecordingSheetDelegate>();
    QPointer<ActionSheet> sheet = new ActionSheet("", delegate, "取消", "删除联系人");
    sheet->setTag(1114);
    // A null view shows the sheet against the whole screen. That is why the check below compares
    // with the main screen's bottom edge.
    sheet->showInView(nullptr);
    ui.advance(kActionSheetTestSettle);
    // Slid up against the screen's bottom edge.
    EXPECT_DOUBLE_EQ(sheet->frame().maxY(), Screen::main().bounds().maxY());

    ASSERT_TRUE(ui.tap(ui.button("删除联系人")));
    ui.advance(kActionSheetTestSettle);
    // The tapped button's index reaches clicked and both dismiss calls. The destructive title is
    // index 0 in a sheet built with no other titles.
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"willPresent", "didPresent", "clicked 0", "willDismiss 0",
                                                       "didDismiss 0"}));
    // The sheet deleted itself after didDismiss, which is what cleared the QPointer.
    EXPECT_TRUE(sheet.isNull());
    // findButton is the lookup that may return nullptr. Here it shows that no button of the sheet
    // is left on screen.
    EXPECT_EQ(ui.findButton("取消"), nullptr);
}

TEST(ActionSheetTest, ShownInAViewSitsOnThatViewsBottomEdge) {
    UiDriver ui;
    Window& window = ui.makeWindow();
    auto* content = window.makeSubview<View>(Rect{0, 64, 320, 367});  // above a 49-point tab bar
    window.setVisible(true);
    auto delegate = std::make_shared<RecordingSheetDelegate>();
    QPointer<ActionSheet> sheet = new ActionSheet("拨打电话 张三", delegate, "取消", "", {"手机  13800138000"});
    sheet->showInView(content);
    ui.advance(kActionSheetTestSettle);
    // 64 + 367 = 431, the content view's bottom edge in window coordinates. The sheet's bottom
    // lands there, not at the screen's bottom.
    EXPECT_DOUBLE_EQ(sheet->frame().maxY(), 431);
    // A dismissal by call rather than by tap. The log gets willDismiss and didDismiss with the
    // cancel index but no clicked. The index is 1 because the single other title takes 0.
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), true);
    ui.advance(kActionSheetTestSettle);
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"willPresent", "didPresent", "willDismiss 1", "didDismiss 1"}));
}

// Supplies six share titles to the icon sheet by index and records each index the sheet reports as
// tapped.
class ShareSheetDelegate : public IconActionSheetDelegate {
public:
    int numberOfItemsInIconActionSheet(IconActionSheet&) override { return static_cast<int>(titles.size()); }
    IconActionSheetItem iconActionSheetItemAtIndex(IconActionSheet&, int index) override {
        // The index comes from the sheet, which asked numberOfItems first. No bounds check is made
        // here.
        return {titles[static_cast<std::size_t>(index)], Image()};
    }
    void iconActionSheetDidTapItemAtIndex(IconActionSheet&, int index) override { tapped.push_back(index); }

    std::vector<std::string> titles{"短信邀请", "微信朋友圈", "微信好友", "新浪微博", "腾讯微博", "人人网"};
    std::vector<int> tapped;
};

TEST(IconActionSheetTest, TappedIconReachesTheDelegateByIndex) {
    UiDriver ui;
    auto delegate = std::make_shared<ShareSheetDelegate>();
    QPointer<IconActionSheet> sheet = new IconActionSheet(delegate);
    sheet->showInView(nullptr);
    ui.advance(kActionSheetTestSettle);
    // The sheet built one item per title the delegate reported when it was shown.
    ASSERT_EQ(sheet->items().size(), 6u);
    // Four to a row: the fifth item starts the second row under the first.
    View* first = ui.named("iconSheet.item0");
    View* fifth = ui.named("iconSheet.item4");
    ASSERT_TRUE(first && fifth);
    EXPECT_EQ(fifth->frame().x(), first->frame().x());
    EXPECT_GT(fifth->frame().y(), first->frame().y());

    // Item 3 is the fourth title. The delegate learns of it only through
    // iconActionSheetDidTapItemAtIndex, and the sheet then goes away.
    ASSERT_TRUE(ui.tap(ui.named("iconSheet.item3")));
    ui.advance(kActionSheetTestSettle);
    EXPECT_EQ(delegate->tapped, (std::vector<int>{3}));
    EXPECT_TRUE(sheet.isNull());
}

TEST(IconActionSheetTest, CancelOnlyTakesTheSheetAway) {
    UiDriver ui;
    auto delegate = std::make_shared<ShareSheetDelegate>();
    // The sheet has a cancel button of its own that the delegate never supplies. Tapping it
    // reports no index to the delegate.
    QPointer<IconActionSheet> sheet = new IconActionSheet(delegate, "分享到");
    sheet->showInView(nullptr);
    ui.advance(kActionSheetTestSettle);
    ASSERT_TRUE(ui.tap(ui.button("取消")));
    ui.advance(kActionSheetTestSettle);
    EXPECT_TRUE(delegate->tapped.empty());
    EXPECT_TRUE(sheet.isNull());
}

}  // namespace
