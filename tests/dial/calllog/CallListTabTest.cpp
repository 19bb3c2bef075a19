// The call log tab through the window: rows from the store, edit mode, swipe delete, clearing
// the log, names after an address-book change, and a row's tap placing a call-back.
#include "Common/ContactDataCollection.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/LocalTimeStamp.h"
#include "dial/calllog/MyCallListTableViewCell.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/Button.h"
#include "platform/ui/Screen.h"
#include "tests/dial/calllog/CallLogScreenFixture.h"
#include "tests/support/TestSandbox.h"
#include "tools/operator_sim/http/HttpApiServer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace netphone::test {
namespace {

using namespace std::chrono_literals;
using platform::ui::Button;

// The clock time that the row date texts are read against.
constexpr char kCallListTabTestNow[] = "2026-12-13 15:00:00";


// True if the event was logged since the last reset. The fixture resets the log before and after
// each test, so one test's events never count in another.
bool counted(const std::string& event) {
    const auto events = platform::AnalyticsKit::shared().events();
    return std::find(events.begin(), events.end(), event) != events.end();
}

class CallListTabTest : public ::testing::Test {
protected:
    CallListTabTest() { platform::AnalyticsKit::reset(); }
    ~CallListTabTest() override { platform::AnalyticsKit::reset(); }

    // The expected date texts hold only with the clock at this fixed time.
    void setNow() { sandbox.clock()->setWallTime(*parseLocalTimeStamp(kCallListTabTestNow)); }
    // 张三 (two numbers, direct and call-back), an unknown number twice, one call-back.
    void seedSample() {
        // Five records across three groups. 张三's row shows his newest record, the call-back at
        // 14:20. The unknown number's row shows 11:15. The single record has no count and shows an
        // older date.
        env.addContact("张", "三", "13800000001");
        CallLogShell::seed("13800000001", 4, "2026-12-13 09:30:00", "北京", "01:05:30");
        CallLogShell::seed("13900006666", 3, "2026-12-12 18:00:00", "上海");
        CallLogShell::seed("13900006666", 4, "2026-12-13 11:15:00", "上海", "00:45");
        CallLogShell::seed("02088886666", 3, "2026-11-30 08:00:00", "广州");
        CallLogShell::seed("13800000001", 3, "2026-12-13 14:20:00", "北京");
        setNow();
    }
    std::vector<CallRecord> storedNumbers() { return env.callLog(); }

    // Members are built in declaration order: the driver needs the sandbox's clock, and the shell
    // needs the driver.
    TestSandbox sandbox{true};
    UiDriver ui{sandbox.clock()};
    CallScreenEnvironment env;
    CallLogShell shell{ui};
};

TEST_F(CallListTabTest, OneRowPerContactOrNumberNewestFirst) {
    seedSample();
    shell.show();
    EXPECT_EQ(shell.callList().title(), "通话记录");
    EXPECT_EQ(shell.rows(), (std::vector<CallLogRow>{{"张三 (2)", "13800000001", "14:20", "北京"},
                                                     {"13900006666 (2)", "13900006666", "11:15", "上海"},
                                                     {"02088886666", "02088886666", "11月30日", "广州"}}));
    ui.savePng("several_rows");
}

TEST_F(CallListTabTest, EditModeTogglesTheButtonTitle) {
    seedSample();
    shell.show();
    ASSERT_TRUE(ui.tap(ui.button("编辑")));
    ui.advance(400ms);
    EXPECT_TRUE(shell.callList().tableView()->isEditing());
    EXPECT_NE(ui.findButton("完成"), nullptr);
    EXPECT_TRUE(counted("ClickEditOnTongHuaJL"));
    ui.savePng("edit_mode");
    ASSERT_TRUE(ui.tap(ui.button("完成")));
    EXPECT_FALSE(shell.callList().tableView()->isEditing());
    EXPECT_NE(ui.findButton("编辑"), nullptr);
}

TEST_F(CallListTabTest, SwipeDeleteRemovesEveryRecordOfTheGroup) {
    seedSample();
    shell.show();
    // A leftward drag across the first row reveals its delete confirmation.
    ASSERT_TRUE(ui.drag(shell.cellAt(0), {250, 25}, {150, 25}));
    ASSERT_TRUE(shell.cellAt(0)->showingDeleteConfirmation());
    ASSERT_TRUE(ui.tap(shell.cellAt(0)->findChild<platform::ui::View*>("table.deleteConfirmation")));
    ui.drain();
    EXPECT_EQ(shell.rows().size(), 2u);
    EXPECT_EQ(shell.rows().front().number, "13900006666");
    // Both of 张三's records are gone from the store; the others stay.
    for (const CallRecord& record : env.callLog()) EXPECT_NE(record.telephone, "13800000001");
    // 张三's group held two of the five records, so three remain.
    EXPECT_EQ(env.callLog().size(), 3u);
}

TEST_F(CallListTabTest, ClearEmptiesStoreAndTableAndAsksTheBadge) {
    seedSample();
    shell.show();
    ASSERT_TRUE(ui.tap(ui.button("清除")));
    ui.advance(400ms);
    EXPECT_TRUE(counted("ClickCleanOnTongHuaJL"));
    ui.savePng("clear_sheet");
    // Cancel first: nothing happens.
    ASSERT_TRUE(ui.tap(ui.button("取消")));
    ui.advance(400ms);
    // Cancelling leaves all five records and asks for no badge.
    EXPECT_EQ(env.callLog().size(), 5u);
    EXPECT_TRUE(shell.badges().empty());

    ASSERT_TRUE(ui.tap(ui.button("清除")));
    ui.advance(400ms);
    ASSERT_TRUE(ui.tap(ui.button("清除最近所有通话")));
    ui.advance(400ms);
    EXPECT_TRUE(env.callLog().empty());
    EXPECT_TRUE(shell.rows().empty());
    // Confirming asks the badge exactly once, with the pair {0, 1}.
    EXPECT_EQ(shell.badges(), (std::vector<std::pair<int, int>>{{0, 1}}));
}

TEST_F(CallListTabTest, ContactChangeRenamesRowsAndTheNextBuildRegroups) {
    seedSample();
    shell.show();
    ASSERT_EQ(shell.rows().size(), 3u);
    // 张三 becomes 张大三 and 李四 takes the unknown number; the contact store tells the screens.
    auto book = platform::AddressBook::create();
    for (const auto& person : book->people())
        if (person->lastName == "张") person->firstName = "大三";
    ASSERT_TRUE(book->save());
    env.addContact("李", "四", "13900006666");
    // The reload notification only renames rows. The rows keep their grouping until
    // callListReloadData rebuilds them from the store.
    platform::NotificationCenter::defaultCenter().post(ContactDataCollection::kReloadNotification);
    ui.drain();
    // Names again, grouping as it was: the number's row still stands alone.
    const auto renamed = shell.rows();
    ASSERT_EQ(renamed.size(), 3u);
    EXPECT_EQ(renamed[0].name, "张大三 (2)");
    EXPECT_EQ(renamed[1].name, "13900006666 (2)");

    platform::NotificationCenter::defaultCenter().post("callListReloadData");
    ui.drain();
    const auto regrouped = shell.rows();
    ASSERT_EQ(regrouped.size(), 3u);
    // After the rebuild, the number 李四 now holds groups under his name.
    EXPECT_EQ(regrouped[1].name, "李四 (2)");
}

TEST_F(CallListTabTest, TallScreenTableReachesFurther) {
    useTallScreen(ui);
    seedSample();
    shell.show();
    // On the tall screen the table is 456 high, against 368 on the default screen.
    EXPECT_EQ(shell.callList().tableView()->frame().size.height, 456);
    ui.savePng("tall");
}

TEST_F(CallListTabTest, EmptyOrUnreadableLogShowsNoRows) {
    shell.show();
    EXPECT_TRUE(shell.rows().empty());
    EXPECT_EQ(shell.callList().tableView()->frame().size.height, 368);
}

// --- Calls from a row -----------------------------------------------------------------------

class CallListCallBackTest : public CallListTabTest {
protected:
    // Declared before server, so the reference binds to an already-built operator.
    CallBackOperator operator_;
    operator_sim::HttpApiServer& server = operator_.server;
};

TEST_F(CallListCallBackTest, RowTapAsksTheOperatorToCallTheRowsNumberBack) {
    CallLogShell::seed("13900139000", 4, "2026-12-13 09:30:00", "北京");
    setNow();
    shell.show();
    ASSERT_TRUE(ui.tap(shell.cellAt(0)));
    EXPECT_TRUE(counted("ClickCallListCallOnTongHuaJL"));
    ASSERT_NE(callingView(ui), nullptr);
    // Waits up to ten seconds for the operator's HTTP server to get the request.
    ASSERT_TRUE(server.waitForRequests(1, 10s));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].route, "/mobile/call");
    // The number is sent unchanged, whereas the direct call's INVITE adds a leading 0.
    EXPECT_EQ(requests[0].request.queryValue("called_number").value_or(""), "13900139000");

    // The call-back ends in the log, and the tab shows it at once.
    ASSERT_TRUE(waitFor(ui, [&] { return lineText(ui, "calling.state") == "回拨请求成功"; }));
    // Once the call-back succeeds, the screen closes after this wait. The new record then joins
    // the row at once, giving count 2.
    ui.advance(3500ms);
    ui.drain();
    EXPECT_EQ(callingView(ui), nullptr);
    ASSERT_EQ(env.callLog().size(), 2u);
    const auto rows = shell.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "13900139000 (2)");
}

}  // namespace
}  // namespace netphone::test
