// Journey: a subscriber chooses call-back in the More tab's call settings and calls a
// contact from the dial pad. The call goes to the operator as a call-back request, the
// in-call screen waits, reports the accepted request and closes; a second call-back that the
// operator refuses shows the operator's reason and closes too, and the call log holds both
// calls as call-backs of that contact, without a talk time.
#include "tests/e2e/JourneyFixture.h"

#include "LogicLayer/source/CommonFunc.h"
#include "app/CustomTabBar.h"
#include "LogicLayer/source/DB_CallContacts.h"
#include "dial/call/CallingView.h"
#include "dial/calllog/CallListViewContoller.h"
#include "dial/calllog/MyCallListTableViewCell.h"
#include "dial/pad/DialViewController.h"
#include "more/CallSetUpViewController.h"
#include "more/MoreViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"

#include <algorithm>

namespace netphone::e2e {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;

class CallBackJourneyTest : public JourneyTest {
protected:
    CallingView* callingView() const { return ui.findType<CallingView>(); }
    // 李四 by the initials L S (keys 5 and 7), then the result row.
    void callLiSi() {
        for (const char* key : {"dial.key5", "dial.key7"}) ASSERT_TRUE(ui.tap(ui.named(key)));
        ui.drain();
        TableViewCell* row = DialViewController::share()->utv()->cellForRowAtIndexPath({0, 0});
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(ui.tap(row->contentView()));
        ui.drain();
        ASSERT_NE(callingView(), nullptr);
        EXPECT_EQ(lineText("calling.name"), "李四");
        // Waiting, unless the operator's answer came in with the tap already.
        const std::string state = lineText("calling.state");
        EXPECT_TRUE(state == "网络电话回拨中..." || state == "回拨请求成功" || state == "呼叫失败") << state;
        EXPECT_TRUE(ui.findNamed("calling.back") != nullptr);
    }
    std::size_t callBackRequests() const { return countRoute("/mobile/call"); }
};

TEST_F(CallBackJourneyTest, TheCallSettingChoosesCallBackAndARefusalLeavesTheLogConsistent) {
    addressBook.add(netphone::test::FakeAddressBook::person("四", "李", {"13900139000"}));
    ASSERT_NO_FATAL_FAILURE(signInOnTheDialTab(kAccount, kPassword));

    // More → 拨打设置 → 默认回拨.
    ASSERT_NO_FATAL_FAILURE(openMoreRow("拨打设置"));
    ASSERT_NO_FATAL_FAILURE(tapRowTitled("默认回拨"));
    EXPECT_EQ(CommonFunc::GetLocalDataString("callType"), "2");
    ui.savePng("call_settings");
    ASSERT_NO_FATAL_FAILURE(tapBack());
    ASSERT_NO_FATAL_FAILURE(showTab(0));
    ASSERT_TRUE(dialTabShown());

    // The call-back: the request to the operator, the waiting screen, the accepted request.
    ASSERT_NO_FATAL_FAILURE(callLiSi());
    EXPECT_TRUE(harness.server().requests("INVITE").empty());
    ASSERT_TRUE(waitFor([&] { return lineText("calling.state") == "回拨请求成功"; })) << lineText("calling.state");
    const auto requests = server.requests();
    const auto request = std::find_if(requests.begin(), requests.end(),
                                      [](const auto& r) { return r.route == "/mobile/call"; });
    ASSERT_NE(request, requests.end());
    EXPECT_EQ(request->request.queryValue("called_number").value_or(""), "13900139000");
    EXPECT_EQ(request->request.queryValue("zqid").value_or(""), kAccountId);
    ui.advance(1000ms);
    ASSERT_NE(alert(), nullptr);
    EXPECT_NE(alertMessage().find("回拨请求成功"), std::string::npos) << alertMessage();
    ui.savePng("callback_accepted");
    ui.advance(3000ms);
    ui.advance(500ms);
    ui.drain();
    EXPECT_EQ(callingView(), nullptr);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_TRUE(harness.server().requests("INVITE").empty()) << "a call-back places no call of its own";

    // A refused call-back: the operator's reason on the screen, closed a second later.
    server.scriptOnce("/mobile/call",
                      operator_sim::HttpServerReply::json(R"({"result":1,"reason":"余额不足，回拨失败"})"));
    ASSERT_TRUE(dialTabShown());
    ASSERT_NO_FATAL_FAILURE(callLiSi());
    ASSERT_TRUE(waitFor([&] { return lineText("calling.state") == "呼叫失败"; })) << lineText("calling.state");
    EXPECT_EQ(lineText("calling.message"), "余额不足，回拨失败");
    ui.savePng("callback_refused");
    ui.advance(1000ms);
    ui.drain();
    EXPECT_EQ(callingView(), nullptr);
    EXPECT_EQ(callBackRequests(), 2u);

    // The log: both calls, call-backs of 李四 without talk time, one row in the call log tab.
    const auto records = DB_CallContacts::instance().getCallContact().value_or(std::vector<CallRecord>{});
    ASSERT_EQ(records.size(), 2u);
    for (const auto& record : records) {
        EXPECT_EQ(record.telephone, "13900139000");
        EXPECT_EQ(record.calltype, "3");
        EXPECT_EQ(record.calltime, "00:00");
    }
    const auto rows = callLogRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "李四 (2)");
    ui.savePng("call_log");
}

}  // namespace
}  // namespace netphone::e2e
