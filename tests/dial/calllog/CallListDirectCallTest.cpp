// A row's tap on Wi-Fi with the direct-call setting: the INVITE for the row's number reaches
// the local operator's SIP server, and the ended call shows up in the tab.
#include "tests/dial/call/DirectCallFixture.h"
#include "tests/dial/calllog/CallLogScreenFixture.h"

namespace netphone::test {
namespace {

using namespace std::chrono_literals;

class CallListDirectCallTest : public DirectCallTest {
protected:
    void SetUp() override {
        DirectCallTest::SetUp();
        shell = std::make_unique<CallLogShell>(ui);
    }
    void TearDown() override { shell.reset(); }

    std::unique_ptr<CallLogShell> shell;
};

TEST_F(CallListDirectCallTest, RowTapCallsTheRowsNumberDirectly) {
    CallLogShell::seed("13900139000", 3, {}, "北京");
    shell->show();
    ASSERT_EQ(shell->rows().size(), 1u);
    ASSERT_TRUE(ui.tap(shell->cellAt(0)));
    ASSERT_NE(callingView(ui), nullptr);
    EXPECT_EQ(lineText(ui, "calling.state"), "网络电话直拨中...");
    ASSERT_TRUE(inviteSent());
    const auto invites = harness.server().requests("INVITE");
    EXPECT_NE(invites.front().text.find("INVITE sip:013900139000@"), std::string::npos) << invites.front().text;

    ASSERT_TRUE(ui.tap(ui.named("calling.end")));
    ui.advance(500ms);
    ui.drain();
    EXPECT_TRUE(screenGone());
    // The direct call joins the number's row.
    const auto rows = shell->rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "13900139000 (2)");
    const auto log = env->callLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.front().calltype, "4");
}

}  // namespace
}  // namespace netphone::test
