// The password change against the local operator: the seven checks in order, success that
// stores the new password, asks for the account's configuration and lets a login with the
// new password in, and answers that change nothing.
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/NetPhoneServerController.h"
#include "account/FindMyPassWordViewController.h"
#include "account/LoginAlerts.h"
#include "account/ModifyPWDViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "tests/account/AccountScreenFixture.h"
#include "tests/support/ui/ScreenImage.h"
#include "tools/operator_sim/http/DefaultDataSet.h"

#include <cstdlib>
#include <utility>

using namespace std::chrono_literals;
using namespace platform::ui;
using operator_sim::HttpServerReply;
using operator_sim::TestAccount;

namespace account_test {
namespace {

struct ModifyPWDViewControllerTestCheckCase {
    const char* name;
    const char* oldPassword;
    const char* newPassword;
    const char* confirmation;
    const char* key;  // nullptr: all pass
};

// The stored password is "123456".
const ModifyPWDViewControllerTestCheckCase kChecks[] = {
    {"all empty", "", "", "", "old_password_null"},
    {"wrong old before the empty new one", "654321", "", "", "old_password_error"},
    {"new empty", "123456", "", "abcdef", "new_password_null"},
    {"confirmation empty", "123456", "abcdef", "", "input_new_password_again"},
    {"confirmation differs", "123456", "abcdef", "abcdeg", "passwords_isnot_same"},
    {"same as old before the length", "123456", "123456", "123456", "same_passwords"},
    {"five characters", "123456", "abcde", "abcde", "password_length_error"},
    {"six characters", "123456", "abcdef", "abcdef", nullptr},
    {"sixteen characters", "123456", "abcdefghijklmnop", "abcdefghijklmnop", nullptr},
    {"seventeen characters", "123456", "abcdefghijklmnopq", "abcdefghijklmnopq", "password_length_error"},
    {"six Chinese characters", "123456", "一二三四五六", "一二三四五六", nullptr},
};

// Rows are ordered so each pair of conditions shows which check wins. "654321" with an empty new
// password gives old_password_error, so the old password is compared before the new one is looked
// at. "123456" typed three times gives same_passwords, although six characters would pass the
// length check. "一二三四五六" is 18 bytes in UTF-8, past the limit of 16, so its passing row expects
// the length to be counted in characters.
TEST(ModifyPasswordChecks, RunInOrderAndStopAtTheFirstFailure) {
    for (const ModifyPWDViewControllerTestCheckCase& check : kChecks) {
        SCOPED_TRACE(check.name);
        // checkPasswords returns the key of the first check that fails, or an empty optional when
        // all pass. Its fourth argument is the stored password that the old one is compared with.
        const auto key = ModifyPWDViewController::checkPasswords(check.oldPassword, check.newPassword,
                                                                 check.confirmation, "123456");
        // The streamed *key is built only when EXPECT_FALSE fails, that is when a key came back,
        // so an empty optional is never dereferenced.
        if (check.key) EXPECT_EQ(key, std::optional<std::string>(check.key));
        else EXPECT_FALSE(key) << *key;
    }
}

// Fixture that pushes a ModifyPWDViewController. fill types the three texts in screen order: old,
// new, then confirmation.
class ModifyPasswordTest : public PushedScreenTest<ModifyPWDViewController> {
protected:
    void fill(const std::string& oldPassword, const std::string& newPassword, const std::string& confirmation) {
        typeInto(screen_->oldField(), oldPassword);
        typeInto(screen_->newField(), newPassword);
        typeInto(screen_->confirmField(), confirmation);
    }
};

// Each row's placeholder stands level with its caption, on both screens: within a point and a
// half, as the field's line, at the top of a field 28 high, sits half a point below the caption's middle.
class ModifyPasswordRowsTable : public ModifyPasswordTest, public ::testing::WithParamInterface<bool> {};

// Runs once per screen height. The caption's ink is taken as dark pixels inside the label's
// rectangle and the placeholder's as light grey pixels inside the field's rectangle; only their
// vertical middles are compared.
TEST_P(ModifyPasswordRowsTable, PlaceholdersStandLevelWithTheirCaptions) {
    platform::ui::Screen::main().setTallMode(GetParam());  // the next test's driver puts it back
    storeAccount(TestAccount{});
    show();
    Responder::endEditing(screen_->view(), true);  // no caret in the first row
    // Draining lets the ended editing redraw before the image is taken.
    ui_.drain();
    const netphone::test::ScreenImage shot = ui_.screenImage();
    // A pixel counts as caption ink when every channel is below 90: (40, 40, 40) does, (40, 40,
    // 120) does not.
    auto black = [](QColor c) { return c.red() < 90 && c.green() < 90 && c.blue() < 90; };
    // Placeholder ink is a grey whose red lies between 120 and 215, with green and blue within 8
    // of it. (160, 162, 158) counts, (160, 170, 160) does not, and a near-white background such as
    // (240, 240, 240) is kept out by the upper bound.
    auto grey = [](QColor c) {
        return c.red() > 120 && c.red() < 215 && std::abs(c.red() - c.blue()) < 8 && std::abs(c.red() - c.green()) < 8;
    };
    // Each caption is found by its text and paired with the field on its row.
    const std::pair<const char*, TextField*> rows[] = {{"原有密码", screen_->oldField()},
                                                       {"新的密码", screen_->newField()},
                                                       {"确认密码", screen_->confirmField()}};
    for (const auto& [caption, field] : rows) {
        SCOPED_TRACE(caption);
        Label* label = ui_.label(caption);
        ASSERT_NE(label, nullptr);
        ASSERT_NE(field, nullptr);
        // Both rectangles are converted with a null target view, so they are measured in the same
        // space as the whole-screen image.
        const auto captionInk = shot.inkExtent(label->convertRect(label->bounds(), nullptr), black);
        const auto placeholderInk = shot.inkExtent(field->convertRect(field->bounds(), nullptr), grey);
        // found is false when no matching pixel lies in the rectangle, and the middles would mean
        // nothing, so the row stops here.
        ASSERT_TRUE(captionInk.found && placeholderInk.found);
        EXPECT_NEAR(placeholderInk.middleY(), captionInk.middleY(), 1.5)
            << "caption " << captionInk.top << "-" << captionInk.bottom << ", placeholder " << placeholderInk.top << "-"
            << placeholderInk.bottom;
    }
    // The image is named after the screen height, so the two instantiations do not overwrite each
    // other.
    ui_.savePng(GetParam() ? "tall" : "standard");
}

// The name generator turns false and true into "standard" and "tall" for readable test names.
INSTANTIATE_TEST_SUITE_P(Screens, ModifyPasswordRowsTable, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "tall" : "standard"); });

TEST_F(ModifyPasswordTest, AFailedCheckShowsItsAlertAndSendsNothing) {
    storeAccount(TestAccount{});
    show();
    EXPECT_TRUE(screen_->oldField()->isFirstResponder());
    ui_.savePng();
    // As in the check table, a wrong old password with empty new fields fails on
    // old_password_error before anything else.
    fill("654321", "", "");
    tapNamed("navbar.right");
    ASSERT_TRUE(alert());
    // The alert for a failed check carries tag 1.
    EXPECT_EQ(alert()->tag(), 1);
    EXPECT_EQ(alertMessage(), LoginAlerts::localized("old_password_error"));
    // The alert is dismissed with button 0, unanimated, then drained, so the field state is read
    // after the alert has gone.
    alert()->dismissWithClickedButtonIndex(0, false);
    ui_.drain();
    // The typed text stays in the field after the alert is dismissed.
    EXPECT_EQ(screen_->oldField()->text(), "654321");
    // Nothing reached the local operator.
    EXPECT_EQ(server_.requestCount(), 0u);
}

// Delegate that records the login's result. It holds -100 until something comes back, then the
// reply's "result" (or -1 when the reply has none) on an answer, and -2 on a failed request.
class LoginProbe : public NetPhoneServerControllerDelegate {
public:
    void requestNetPhoneServerFinish(const platform::Value& reply, const std::string&, int) override {
        result = reply["result"].asInt(-1);
    }
    void requestNetPhoneServerFailed(int) override { result = -2; }
    int result = -100;
};

TEST_F(ModifyPasswordTest, SuccessStoresTheNewPasswordAndALoginWithItWorks) {
    storeAccount(TestAccount{});
    show();
    fill("123456", "n3w-pass", "n3w-pass");
    tapNamed("navbar.right");
    // The test waits for the change request and the overlay's mark before reading the route and
    // the overlay.
    ASSERT_TRUE(waitForRequests(1));
    ASSERT_TRUE(waitForOverlayMark());
    EXPECT_EQ(server_.requests().back().route, "/mobile/change_password");
    EXPECT_TRUE(overlayShowsSuccess());
    EXPECT_EQ(overlayText(), "密码修改成功");
    // The new password is already stored when the success shows, before the delayed steps run.
    EXPECT_EQ(PublicFunc::GetUserPwd(), "n3w-pass");

    // 1.5 s later: the account's configuration again, and back to the menu.
    ui_.advance(1400ms);
    // At 1.4 s nothing has been asked for yet and the screen is still shown, so the delay is not
    // shorter than that.
    EXPECT_EQ(countRoute("/common_interface/appserver/service_config"), 0u);
    EXPECT_TRUE(onScreen());
    // The 100 ms reaches 1.5 s; the 400 ms after it lets the pop finish before onScreen is checked
    // again.
    ui_.advance(100ms);
    ui_.advance(400ms);
    EXPECT_FALSE(onScreen());
    // Each of the three configuration routes must be asked for exactly once; a repeated request of
    // any of them keeps waitFor false.
    ASSERT_TRUE(waitFor([&] { return countRoute("/common_interface/appserver/service_config") == 1 &&
                                     countRoute("/common_interface/term_conf/goods_cfg") == 1 &&
                                     countRoute("/common_interface/appserver/template_config") == 1; }));

    // A separate NetPhoneServerController logs in with the new password against the same operator.
    // Result 0 shows that the operator took the change.
    LoginProbe probe;
    NetPhoneServerController login;
    login.setDelegate(&probe);
    platform::Value info{platform::Value::Dictionary{}};
    info.set("kLoginAccount", "13800138000");
    info.set("kLoginPwd", "n3w-pass");
    login.requestHttpServerType(NetPhoneHttpTypeGet, NetPhoneServerTypeLogin, info);
    ASSERT_TRUE(waitFor([&] { return probe.result != -100; }));
    EXPECT_EQ(probe.result, 0);
}

TEST_F(ModifyPasswordTest, ABadAnswerKeepsTheStoredPassword) {
    // badAnswers adds a "refused" case to the route's bad answers. Its script gives the operator's
    // account another password, so the stored "123456" is rejected with the given text.
    const auto cases = badAnswers("/mobile/change_password", {"refused", [](operator_sim::HttpApiServer& s) {
                                                                    TestAccount changed;
                                                                    changed.password = "elsewhere";
                                                                    s.dataSet().setAccount(changed);
                                                                },
                                                                "账号或密码错误"});
    // Each case stores the account again and pushes a fresh screen; backToMoreRoot at the end pops
    // it, so no case sees another's screen.
    for (const BadAnswer& bad : cases) {
        SCOPED_TRACE(bad.name);
        storeAccount(TestAccount{});
        show();
        bad.script(server_);
        fill("123456", "abcdef", "abcdef");
        ASSERT_NO_FATAL_FAILURE(sendExpectingFailure(bad, [&] { tapNamed("navbar.right"); }));
        // After any bad answer the stored password is still the old one.
        EXPECT_EQ(PublicFunc::GetUserPwd(), "123456");
        // The 2000 ms let the failure's alert or overlay go away before focus and texts are read.
        ui_.advance(2000ms);
        ui_.drain();
        EXPECT_TRUE(onScreen());
        // The new-password field takes focus again only when the server gave an answer.
        EXPECT_EQ(screen_->newField()->isFirstResponder(), bad.answered);
        EXPECT_EQ(screen_->newField()->text(), "abcdef");
        backToMoreRoot();
    }
}

TEST_F(ModifyPasswordTest, ForgotPasswordOpensTheRecovery) {
    storeAccount(TestAccount{});
    // Shown on the tall screen.
    show(true);
    ui_.savePng("tall");
    tapNamed("modifypwd.recover");
    ui_.advance(400ms);
    // After the push, the top screen must be the recovery screen, opened without a country code
    // choice.
    auto* recovery = dynamic_cast<FindMyPassWordViewController*>(topScreen());
    ASSERT_TRUE(recovery);
    EXPECT_FALSE(recovery->needChoseCountryCode());
}

}  // namespace
}  // namespace account_test
