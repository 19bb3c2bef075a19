// Journeys: a subscriber registered with the operator by a direct call changes the account's
// credentials through the More tab's account manager. A switch to another account: the
// registrar sees the first account unregister (a refused switch leaves it registered), and
// the next direct call registers and calls as the second account. A password change: the
// registration made with the old password goes, and the next call registers with the new one.
#include "tests/e2e/JourneyFixture.h"

#include "LogicLayer/source/CommonFunc.h"
#include "account/AccountManagerViewController.h"
#include "account/AccountSettingViewController.h"
#include "account/ModifyPWDViewController.h"
#include "app/CustomTabBar.h"
#include "dial/call/CallingView.h"
#include "dial/pad/DialViewController.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "tools/operator_sim/http/DefaultDataSet.h"
#include "tools/operator_sim/sip/SimMessage.h"

#include <algorithm>

namespace netphone::e2e {
namespace {

using namespace std::chrono_literals;
using namespace platform::ui;
using operator_sim::SipDatagramRecord;

class AccountCredentialsJourneyTest : public JourneyTest {
protected:
    void SetUp() override {
        JourneyTest::SetUp();
        knowSipAccount(second.uid, second.phone, second.password);
    }

    // The REGISTERs the registrar received for the user, one per transaction, with the
    // expiry each asked for.
    std::vector<std::optional<int>> registersOf(const std::string& user) {
        std::vector<std::optional<int>> asked;
        for (const SipDatagramRecord& request : harness.server().transactionRequests("REGISTER")) {
            operator_sim::SimMessage message(request.text);
            if (message.valid() && message.toUser() == user) asked.push_back(message.expires());
        }
        return asked;
    }
    bool unregistered(const std::string& user) {
        const auto asked = registersOf(user);
        return std::any_of(asked.begin(), asked.end(), [](const auto& expires) { return expires == 0; });
    }
    // The From users of the INVITEs the operator received, one per transaction.
    std::vector<std::string> callers() {
        std::vector<std::string> users;
        for (const SipDatagramRecord& request : harness.server().transactionRequests("INVITE")) {
            operator_sim::SimMessage message(request.text);
            if (message.valid()) users.push_back(message.fromUser());
        }
        return users;
    }

    // Dials the number on the pad and presses call: a direct call, connected, then ended by
    // the person.
    void callAndHangUp(const std::string& number) {
        // Pages pushed over the tab shell go first, as the person steps back from them.
        auto shell = DalmoClientAppDelegate::shareAppDelegate()->tabBarNavigation();
        while (shell->viewControllers().size() > 1) ASSERT_NO_FATAL_FAILURE(tapBack());
        if (DalmoClientAppDelegate::shareAppDelegate()->customTabBar()->selectedIndex() != 0) {
            ASSERT_NO_FATAL_FAILURE(showTab(0));
        }
        for (char digit : number) ASSERT_TRUE(ui.tap(ui.named(std::string("dial.key") + digit)));
        ui.drain();
        ASSERT_TRUE(ui.tap(ui.named("tabshell.call")));
        ui.drain();
        ASSERT_NE(ui.findType<CallingView>(), nullptr);
        ASSERT_TRUE(pump([&] { return lineText("calling.state") == "直拨通话中"; }, 200ms)) << lineText("calling.state");
        // The operator's side of this call: a dialog answered after the earlier calls.
        operator_sim::SipDialogRecord dialog;
        ASSERT_TRUE(harness.server().waitForDialog(
            "",
            [&](const operator_sim::SipDialogRecord& d) {
                return d.state == operator_sim::SipDialogState::Confirmed &&
                       std::find(calls_.begin(), calls_.end(), d.callId) == calls_.end();
            },
            10s, &dialog));
        calls_.push_back(dialog.callId);
        ASSERT_TRUE(ui.tap(ui.named("calling.end")));
        ui.advance(500ms);
        ui.advance(500ms);
        if (alert() && ui.findButton("稍后再说")) {
            ASSERT_TRUE(ui.tap(ui.button("稍后再说")));
            ui.advance(500ms);
        }
        ui.drain();
        ASSERT_EQ(ui.findType<CallingView>(), nullptr);
        ASSERT_TRUE(harness.server().waitForDialogState(dialog.callId, operator_sim::SipDialogState::Terminated, 10s));
    }

    // More → 账号管理 → the manager's row: its screen on top of the More tab's stack.
    void openManagerRow(IndexPath indexPath) {
        ASSERT_NO_FATAL_FAILURE(openMoreRow("账号管理"));
        manager_ = dynamic_cast<AccountManagerViewController*>(tabStack(4)->topViewController());
        ASSERT_NE(manager_, nullptr);
        TableViewCell* row = manager_->utv()->cellForRowAtIndexPath(indexPath);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(ui.tap(row));
        ui.advance(500ms);
    }
    void openSwitchScreen() {
        ASSERT_NO_FATAL_FAILURE(openManagerRow(IndexPath{0, 0}));
        ASSERT_NE(switchScreen(), nullptr);
    }
    AccountSettingViewController* switchScreen() const {
        return dynamic_cast<AccountSettingViewController*>(tabStack(4)->topViewController());
    }
    // The account and password typed, 保存, and the mark the overlay ends with.
    void save(const std::string& account, const std::string& password, ProgressOverlayMode* mark) {
        AccountSettingViewController* screen = switchScreen();
        ASSERT_NE(screen, nullptr);
        screen->accountField()->setText("");
        screen->passwordField()->setText("");
        ASSERT_NO_FATAL_FAILURE(typeInto("switch.account", account));
        ASSERT_NO_FATAL_FAILURE(typeInto("switch.password", password));
        ASSERT_NO_FATAL_FAILURE(confirm(mark));
    }
    // The bar's right button, and the mark the overlay ends with.
    void confirm(ProgressOverlayMode* mark) {
        ASSERT_NO_FATAL_FAILURE(tapShownButton("navbar.right"));
        ProgressOverlay* overlay = nullptr;
        ASSERT_TRUE(waitFor([&] {
            overlay = ProgressOverlay::overlayForView(tabStack(4)->view());
            return overlay && overlay->mode() != ProgressOverlayMode::Indeterminate;
        })) << "no answer";
        *mark = overlay->mode();
        ui.savePng("answered");
        // The mark goes; a success closes the screen 1 or 1.5 s after it.
        ui.advance(1000ms);
        ui.advance(1000ms);
    }

    AccountManagerViewController* manager_ = nullptr;
    std::vector<std::string> calls_;  // the Call-IDs of the calls placed so far
    const operator_sim::TestAccount first{};
    const operator_sim::TestAccount second = operator_sim::DefaultDataSet::secondPhoneAccount();
};

TEST_F(AccountCredentialsJourneyTest, TheFirstAccountUnregistersAndTheNextCallRegistersAsTheSecond) {
    ASSERT_NO_FATAL_FAILURE(signInOnTheDialTab(first.phone, first.password));

    // Registered as the first account by its first direct call.
    ASSERT_NO_FATAL_FAILURE(callAndHangUp("13700137000"));
    ASSERT_TRUE(harness.server().binding(first.uid)) << "registered as the first account's uid";
    ASSERT_FALSE(unregistered(first.uid));
    ASSERT_EQ(callers(), std::vector<std::string>{first.uid});

    // A refused switch leaves the first account registered.
    ASSERT_NO_FATAL_FAILURE(openSwitchScreen());
    ProgressOverlayMode mark = ProgressOverlayMode::Indeterminate;
    ASSERT_NO_FATAL_FAILURE(save(second.phone, "not-" + second.password, &mark));
    EXPECT_EQ(mark, ProgressOverlayMode::Error);
    ASSERT_NE(switchScreen(), nullptr) << "a refused switch keeps the screen";
    EXPECT_EQ(CommonFunc::GetLocalDataString("zqid"), first.uid);
    EXPECT_TRUE(harness.server().binding(first.uid)) << "a refused switch dropped the registration";
    EXPECT_FALSE(unregistered(first.uid));

    ASSERT_NO_FATAL_FAILURE(save(second.phone, second.password, &mark));
    EXPECT_EQ(mark, ProgressOverlayMode::Success);
    EXPECT_EQ(tabStack(4)->topViewController(), manager_) << "the switch screen closes after a second";
    EXPECT_EQ(CommonFunc::GetLocalDataString("zqid"), second.uid);

    // The registrar hears the first account leave, and nothing yet of the second.
    EXPECT_TRUE(harness.server().waitForBinding(first.uid, 0, 10s)) << "the first account's binding stays";
    EXPECT_TRUE(unregistered(first.uid)) << "no REGISTER with expiry 0 for the first account";
    EXPECT_FALSE(harness.server().binding(second.uid));

    // The next call registers as the second account and calls as it.
    ASSERT_NO_FATAL_FAILURE(callAndHangUp("13700137000"));
    EXPECT_TRUE(harness.server().binding(second.uid)) << "registered as the second account's uid";
    EXPECT_FALSE(harness.server().binding(first.uid)) << "the first account registered again";
    const auto secondAsked = registersOf(second.uid);
    EXPECT_FALSE(secondAsked.empty());
    for (const auto& expires : secondAsked) EXPECT_NE(expires, 0);
    EXPECT_EQ(callers(), (std::vector<std::string>{first.uid, second.uid}));
}

TEST_F(AccountCredentialsJourneyTest, APasswordChangeUnregistersAndTheNextCallRegistersWithTheNewPassword) {
    const std::string newPassword = "n3w-pass7";
    ASSERT_NO_FATAL_FAILURE(signInOnTheDialTab(first.phone, first.password));
    ASSERT_NO_FATAL_FAILURE(callAndHangUp("13700137000"));
    ASSERT_TRUE(harness.server().binding(first.uid));

    // More → 账号管理 → 修改密码.
    ASSERT_NO_FATAL_FAILURE(openManagerRow(IndexPath{1, 0}));
    ASSERT_NE(dynamic_cast<ModifyPWDViewController*>(tabStack(4)->topViewController()), nullptr);
    ASSERT_NO_FATAL_FAILURE(typeInto("modifypwd.old", first.password));
    ASSERT_NO_FATAL_FAILURE(typeInto("modifypwd.new", newPassword));
    ASSERT_NO_FATAL_FAILURE(typeInto("modifypwd.confirm", newPassword));
    ProgressOverlayMode mark = ProgressOverlayMode::Indeterminate;
    ASSERT_NO_FATAL_FAILURE(confirm(&mark));
    EXPECT_EQ(mark, ProgressOverlayMode::Success);
    EXPECT_TRUE(harness.server().waitForBinding(first.uid, 0, 10s)) << "the old registration stays";
    EXPECT_TRUE(unregistered(first.uid));

    // From now on the operator's registrar takes only the new password.
    knowSipAccount(first.uid, first.phone, newPassword);
    ASSERT_NO_FATAL_FAILURE(callAndHangUp("13700137000"));
    EXPECT_TRUE(harness.server().binding(first.uid)) << "registered again with the new password";
    EXPECT_EQ(callers(), (std::vector<std::string>{first.uid, first.uid}));
}

}  // namespace
}  // namespace netphone::e2e
