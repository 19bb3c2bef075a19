// Journey: two subscribers share one phone. The first chooses call-back and calls a
// contact; they log out in the More tab and the second logs in: the first's call log and
// call setting are not shown. The second logs out, the first logs in again and finds their
// call log as they left it.
#include "tests/e2e/JourneyFixture.h"

#include "LogicLayer/source/CommonFunc.h"
#include "app/CustomTabBar.h"
#include "dial/call/CallingView.h"
#include "dial/calllog/CallListViewContoller.h"
#include "dial/calllog/MyCallListTableViewCell.h"
#include "dial/pad/DialViewController.h"
#include "more/MoreTexts.h"
#include "platform/foundation/Bundle.h"
#include "more/MoreViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <algorithm>

namespace netphone::e2e {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;

constexpr const char* kSecondPhone = "13700137000";
constexpr const char* kSecondPassword = "654321";

class TwoAccountsJourneyTest : public JourneyTest {
protected:
    void SetUp() override {
        JourneyTest::SetUp();
        operator_sim::TestAccount second;
        second.uid = "10002";
        second.phone = kSecondPhone;
        second.email = "second@example.com";
        second.password = kSecondPassword;
        server.dataSet().addAccount(second);
        keepSecret(kSecondPassword);
    }

    std::vector<std::string> callLogNames() {
        std::vector<std::string> names;
        for (const auto& row : callLogRows()) names.push_back(row.name);
        return names;
    }
    // More → 拨打设置: the checked row's title.
    std::string checkedCallMode() {
        openMoreRow("拨打设置");
        std::string checked = "<none>";
        for (auto* cell : ui.allOfType<TableViewCell>()) {
            if (cell->accessoryType() == TableViewCellAccessoryType::Checkmark && cell->textLabel())
                checked = cell->textLabel()->text();
        }
        tapBack();
        return checked;
    }
    void logOut() {
        showTab(4);
        TableView* table = MoreViewController::share()->table();
        table->setContentOffset(Point{0, std::max(0.0, table->contentSize().height - table->frame().height())}, false);
        ui.drain();
        ASSERT_TRUE(ui.tap(ui.named("more.logout")));
        ui.advance(500ms);
        ASSERT_NE(alert(), nullptr);
        ASSERT_TRUE(ui.tap(ui.button(platform::localized("que_ding"))));
        ui.advance(500ms);
    }
    // The login window the logout opened, with its login form: logs in there.
    void logIn(const std::string& account, const std::string& password) {
        Window* key = Application::shared().keyWindow();
        ASSERT_NE(key, nullptr);
        ASSERT_NE(key, DalmoClientAppDelegate::shareAppDelegate()->window()) << "no login window";
        ASSERT_NO_FATAL_FAILURE(typeInto("login.account", account));
        ASSERT_NO_FATAL_FAILURE(typeInto("login.password", password));
        tapNamed("login.login");
        ASSERT_TRUE(pump([&] { return DalmoClientAppDelegate::shareAppDelegate()->window()->isKeyWindow(); }, 200ms))
            << alertMessage();
        ui.advance(500ms);
    }
};

TEST_F(TwoAccountsJourneyTest, TheSecondAccountSeesNothingOfTheFirstAndTheFirstFindsItAgain) {
    addressBook.add(netphone::test::FakeAddressBook::person("四", "李", {"13900139000"}));
    ASSERT_NO_FATAL_FAILURE(signInOnTheDialTab(kAccount, kPassword));

    // The first account: call-back chosen, a call-back to 李四.
    ASSERT_NO_FATAL_FAILURE(openMoreRow("拨打设置"));
    ASSERT_NO_FATAL_FAILURE(tapRowTitled("默认回拨"));
    ASSERT_NO_FATAL_FAILURE(tapBack());
    showTab(0);
    for (const char* key : {"dial.key5", "dial.key7"}) ASSERT_TRUE(ui.tap(ui.named(key)));
    ui.drain();
    TableViewCell* row = DialViewController::share()->utv()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(ui.tap(row->contentView()));
    ASSERT_TRUE(waitFor([&] { return lineText("calling.state") == "回拨请求成功"; })) << lineText("calling.state");
    ui.advance(4500ms);
    ui.drain();
    ASSERT_EQ(ui.findType<CallingView>(), nullptr);
    const auto firstLog = callLogNames();
    ASSERT_EQ(firstLog, std::vector<std::string>{"李四"});
    ASSERT_EQ(checkedCallMode(), "默认回拨");

    // The second account: nothing of the first.
    ASSERT_NO_FATAL_FAILURE(logOut());
    ASSERT_NO_FATAL_FAILURE(logIn(kSecondPhone, kSecondPassword));
    EXPECT_EQ(CommonFunc::GetLocalDataString("zqid"), "10002");
    EXPECT_EQ(callLogNames(), std::vector<std::string>{}) << "the first account's call log";
    EXPECT_NE(checkedCallMode(), "默认回拨") << "the first account's call setting";
    ui.savePng("second_account");

    // Back to the first: their call log again.
    ASSERT_NO_FATAL_FAILURE(logOut());
    ASSERT_NO_FATAL_FAILURE(logIn(kAccount, kPassword));
    EXPECT_EQ(CommonFunc::GetLocalDataString("zqid"), kAccountId);
    EXPECT_EQ(callLogNames(), firstLog);
    ui.savePng("first_account_again");
}

}  // namespace
}  // namespace netphone::e2e
