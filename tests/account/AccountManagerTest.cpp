// The account manager of the More tab and its menu cell: rows, arrow buttons and "切换"/"修改"
// reach the same screens, the section title follows the account country, the values shown,
// and the password hint flag cleared by showing it.
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "account/AccountManagementViewController.h"
#include "account/AccountManagerViewController.h"
#include "account/AccountSettingViewController.h"
#include "account/BindMobileViewController.h"
#include "account/FindMyPassWordViewController.h"
#include "account/ModifyPWDViewController.h"
#include "screens/MoreCellView.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "tests/account/AccountScreenFixture.h"
#include "tools/operator_sim/http/DefaultDataSet.h"

#include <functional>

using namespace std::chrono_literals;
using namespace platform::ui;

namespace account_test {
namespace {

class AccountManagerTest : public AccountScreenTest {
protected:
    // Opens the More stack, tall when asked as the email test does, then pushes a new manager
    // bound to the shell.
    void show(bool tall = false) {
        openMoreStack(tall);
        manager_ = AccountManagerViewController::make(&shell_);
        push(manager_);
    }
    // Pops without animation and advances 400 ms so the manager is on top again before the next
    // tap.
    void backToManager() {
        moreNavigation().popToViewController(manager_.get(), false);
        ui_.advance(400ms);
    }
    std::shared_ptr<AccountManagerViewController> manager_;
};

// The index maps to row index % 2 in section index / 2: entries 0 and 1 are in the first section,
// 2 and 3 in the second.
struct EntryCase {
    int index;
    const char* button;  // the row's own button, when it has one
    const char* event;
    std::function<bool(ViewController*)> isTarget;
};

// Each entry is reached by a row tap, an arrow tap and, when it has one, its own button. Analytics
// is reset per entry, so the row and the arrow give exactly two copies of the entry's event, and
// the button adds none.
TEST_F(AccountManagerTest, RowArrowAndButtonReachTheSameScreen) {
    storeAccount(operator_sim::TestAccount{});
    show();
    const EntryCase cases[] = {
        {0, "manager.switch", "ClickQHZHOnAccoutManage",
         [](ViewController* c) { return dynamic_cast<AccountSettingViewController*>(c) != nullptr; }},
        {1, "manager.rebind", "ClickBandPhoneOnAccountManage",
         [](ViewController* c) { return dynamic_cast<BindMobileViewController*>(c) != nullptr; }},
        {2, nullptr, "ClickChangePwdOnAccountManage",
         [](ViewController* c) { return dynamic_cast<ModifyPWDViewController*>(c) != nullptr; }},
        {3, nullptr, "ClickFindPwdOnAccountManage",
         [](ViewController* c) { return dynamic_cast<FindMyPassWordViewController*>(c) != nullptr; }},
    };
    for (const EntryCase& entry : cases) {
        SCOPED_TRACE("entry " + std::to_string(entry.index));
        platform::AnalyticsKit::reset();
        TableViewCell* cell =
            manager_->utv()->cellForRowAtIndexPath(IndexPath::indexPathForRow(entry.index % 2, entry.index / 2));
        ASSERT_TRUE(cell);
        // The row, away from its value and buttons.
        ui_.tapAt(cell->convertPoint(Point{60, 20}, nullptr));
        ui_.advance(400ms);
        EXPECT_TRUE(entry.isTarget(topScreen()));
        backToManager();

        // The arrow's right edge: on the first section's rows "切换" and "修改" cover the rest of it.
        View* arrow = ui_.named("manager.arrow" + std::to_string(entry.index));
        ASSERT_TRUE(arrow);
        // (7, 5) in the arrow's coordinates, converted to window coordinates, is the point the
        // test taps on each row's arrow.
        ui_.tapAt(arrow->convertPoint(Point{7, 5}, nullptr));
        ui_.advance(400ms);
        EXPECT_TRUE(entry.isTarget(topScreen()));
        backToManager();
        EXPECT_EQ(platform::AnalyticsKit::shared().events(), (std::vector<std::string>{entry.event, entry.event}));

        if (!entry.button) continue;
        ASSERT_TRUE(ui_.tap(ui_.named(entry.button)));
        ui_.advance(400ms);
        EXPECT_TRUE(entry.isTarget(topScreen()));
        backToManager();
        // The row's own button counts nothing.
        EXPECT_EQ(platform::AnalyticsKit::shared().events().size(), 2u);
    }
}

// Showing the manager clears the password-hint flag. The section titles, the uid and phone, and
// the second section's first cell with its text and icon frame are checked before a snapshot is
// saved.
TEST_F(AccountManagerTest, ShowsTheAccountAndClearsThePasswordHint) {
    storeAccount(operator_sim::TestAccount{});
    CommonFunc::SetLocalDataBoolen(true, "show_tip_modify_password");
    show();
    EXPECT_FALSE(CommonFunc::GetLocalDataBoolen("show_tip_modify_password"));
    EXPECT_EQ(labelText("manager.section0"), "当前账号（支持ID/手机号登录）");
    EXPECT_EQ(labelText("manager.section1"), "账号安全");
    EXPECT_EQ(labelText("manager.uid"), "10001");
    EXPECT_EQ(labelText("manager.phone"), "13800138000");
    auto* cell = dynamic_cast<MoreCellView*>(manager_->utv()->cellForRowAtIndexPath(IndexPath::indexPathForRow(0, 1)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->textLable()->text(), "修改密码");
    EXPECT_EQ(cell->IconView()->frame(), (Rect{14, 11, 14, 16}));
    ui_.savePng();
}

// An email account shown on the tall screen gets the email section title and an empty phone label,
// yet the rebind button stays tappable.
TEST_F(AccountManagerTest, AnEmailAccountWithoutPhoneStillOffersTheRebind) {
    storeAccount(operator_sim::DefaultDataSet::emailAccount(), true);
    show(true);
    EXPECT_EQ(labelText("manager.section0"), "当前账号（支持ID/邮箱登录）");
    EXPECT_EQ(labelText("manager.phone"), "");
    EXPECT_TRUE(ui_.tappable(ui_.named("manager.rebind")));
    ui_.savePng("tall");
}

// The country changes to +1 while the password screen is on top; returning to the manager already
// shows the email section title, without the manager being shown again.
TEST_F(AccountManagerTest, TheMenuFollowsACountryChangedMeanwhile) {
    storeAccount(operator_sim::TestAccount{});
    show();
    ASSERT_TRUE(ui_.tap(ui_.named("manager.arrow2")));  // no button covers it on this row
    ui_.advance(400ms);
    PublicFunc::SetAccountCountryCodeAndName(std::string("+1"), std::string("美国"));
    backToManager();
    EXPECT_EQ(labelText("manager.section0"), "当前账号（支持ID/邮箱登录）");
}

// In section 0 of the older menu, row 0 opens the account settings with the account field focused,
// row 1 opens the password change, and row 2 opens the password recovery. Recovery offers no
// country-code choice and logs one "ForgetPwdOnMore" event; ui_.drain() runs after each pop.
TEST_F(AccountManagerTest, TheOlderMenuOpensTheSameScreens) {
    storeAccount(operator_sim::TestAccount{});
    openMoreStack();
    auto older = std::make_shared<AccountManagementViewController>(&shell_);
    push(older);
    EXPECT_EQ(older->title(), "账号管理");
    ui_.savePng("older_menu");

    tapRow(older->tableView(), 0, 0);
    auto* settings = dynamic_cast<AccountSettingViewController*>(topScreen());
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->accountField()->isFirstResponder());
    moreNavigation().popToViewController(older.get(), false);
    ui_.drain();

    tapRow(older->tableView(), 0, 1);
    EXPECT_TRUE(dynamic_cast<ModifyPWDViewController*>(topScreen()));
    moreNavigation().popToViewController(older.get(), false);
    ui_.drain();

    platform::AnalyticsKit::reset();
    tapRow(older->tableView(), 0, 2);
    auto* recovery = dynamic_cast<FindMyPassWordViewController*>(topScreen());
    ASSERT_TRUE(recovery);
    EXPECT_FALSE(recovery->needChoseCountryCode());
    EXPECT_EQ(platform::AnalyticsKit::shared().events(), (std::vector<std::string>{"ForgetPwdOnMore"}));
    moreNavigation().popToViewController(older.get(), false);
    ui_.drain();

    // Asked to, the switch gives the password field the keyboard.
    older->DisplayAccountSettingWindow(true);
    ui_.advance(400ms);
    settings = dynamic_cast<AccountSettingViewController*>(topScreen());
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->passwordField()->isFirstResponder());
}

}  // namespace
}  // namespace account_test
