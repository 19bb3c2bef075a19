// The account switch against the local operator, from the More tab's stack: the settings a
// switch writes by phone and by e-mail, the per-user data that follows the new account, the
// requests for its configuration, bad answers that change nothing, and the country that lasts
// only with a successful switch.
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/DB_CallContacts.h"
#include "account/AccountSettingViewController.h"
#include "account/LoginAlerts.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "tests/account/AccountScreenFixture.h"
#include "tools/operator_sim/http/DefaultDataSet.h"

#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using namespace platform::ui;
using operator_sim::DefaultDataSet;
using operator_sim::HttpServerReply;
using operator_sim::TestAccount;

namespace account_test {
namespace {

class AccountSwitchTest : public PushedScreenTest<AccountSettingViewController> {
protected:
    // Both fields are cleared first, so the typed text replaces the stored prefill instead of
    // adding to it.
    void fill(const std::string& account, const std::string& password) {
        screen_->accountField()->setText("");
        screen_->passwordField()->setText("");
        typeInto(screen_->accountField(), account);
        typeInto(screen_->passwordField(), password);
    }
    // "保存", then the answer and its mark.
    void save() { sendAndWaitForMark([&] { tapNamed("navbar.right"); }); }
    // The business text of the last common-interface POST with that function.
    std::string bizOf(const std::string& fid) const {
        // Keeps the biz form value of the last recorded request whose route ends with fid, so
        // "goods_cfg" matches its common-interface route; empty when none does.
        std::string biz;
        for (const auto& request : server_.requests())
            if (request.route.size() >= fid.size() && request.route.compare(request.route.size() - fid.size(), fid.size(), fid) == 0)
                biz = request.request.formValue("biz").value_or("");
        return biz;
    }
};

TEST_F(AccountSwitchTest, APhoneSwitchStoresTheNewAccountAndFollowsItsData) {
    const TestAccount a;
    const TestAccount b = DefaultDataSet::secondPhoneAccount();
    storeAccount(a);
    // Written under account A, so the checks after the switch show what a phone switch keeps
    // (callType) and clears (email).
    CommonFunc::SetLocalDataString(std::string("2"), "callType");
    CommonFunc::SetLocalDataString(std::string("a@old.example"), "email");
    DB_CallContacts::instance().createCallContactFromAddressString("02011112222", "广州", 4, "00:10", -9999);
    show();
    EXPECT_EQ(screen_->accountField()->text(), a.phone);
    EXPECT_EQ(screen_->passwordField()->text(), a.password);

    fill(b.phone, b.password);
    save();
    EXPECT_TRUE(overlayShowsSuccess());
    EXPECT_EQ(overlayText(), LoginAlerts::localized("save_successed"));
    EXPECT_EQ(setting("zqid"), b.uid);
    EXPECT_EQ(PublicFunc::GetUserPwd(), b.password);
    EXPECT_EQ(setting("phone"), b.phone);
    EXPECT_EQ(setting("email"), "");
    EXPECT_EQ(setting("first"), "1");
    EXPECT_EQ(setting("callType"), "2");  // a phone switch keeps the call mode
    EXPECT_NE(setting("sms_info").find("a" + b.uid), std::string::npos);
    EXPECT_NE(PublicFunc::getInvitedMessage().find(b.uid), std::string::npos);

    // The new account's configuration, asked for with its id; the caller-number display too.
    ASSERT_TRUE(waitFor([&] { return countRoute("/common_interface/appserver/service_config") == 1 &&
                                     countRoute("/common_interface/term_conf/goods_cfg") == 1 &&
                                     countRoute("/common_interface/appserver/template_config") == 1 &&
                                     countRoute("/mobile/openService") == 1; }));
    // Each configuration request must carry B's uid as a quoted JSON string.
    for (const char* fid : {"service_config", "goods_cfg", "template_config"})
        EXPECT_NE(bizOf(fid).find("\"" + b.uid + "\""), std::string::npos) << fid;

    // The call log opens the new account's file: A's record is not B's.
    const auto records = DB_CallContacts::instance().getCallContact();
    ASSERT_TRUE(records);
    EXPECT_TRUE(records->empty());

    EXPECT_TRUE(onScreen());
    // 1000 ms then 400 ms of test clock let the delayed pop and its slide run; the e-mail test
    // does it in one 1400 ms step.
    ui_.advance(1000ms);
    ui_.advance(400ms);
    EXPECT_FALSE(onScreen());
}

TEST_F(AccountSwitchTest, AnEmailSwitchStoresTheAddressAndDropsTheOldInvitation) {
    const TestAccount b = DefaultDataSet::emailAccount();
    // The default account is stored as a phone login; the sms_info text shows the e-mail switch
    // empties it.
    storeAccount(TestAccount{});
    CommonFunc::SetLocalDataString(std::string("A's template"), "sms_info");
    show();
    // The picker's callback is called directly; a non-China country turns the account field to
    // e-mail entry.
    screen_->selectedCountry("美国", "+1");  // as the picker reports it
    ui_.drain();
    EXPECT_EQ(screen_->accountField()->placeholder(), AccountSettingViewController::kSampleEmail);
    fill(b.email, b.password);
    save();
    EXPECT_TRUE(overlayShowsSuccess());
    EXPECT_EQ(setting("zqid"), b.uid);
    EXPECT_EQ(setting("email"), b.email);
    EXPECT_EQ(setting("phone"), "");
    EXPECT_EQ(setting("first"), "0");
    EXPECT_EQ(setting("callType"), "1");
    EXPECT_EQ(setting("sms_info"), "");
    EXPECT_NE(PublicFunc::getInvitedMessage().find(b.uid), std::string::npos);
    ASSERT_TRUE(waitFor([&] { return countRoute("/common_interface/appserver/service_config") == 1; }));
    EXPECT_EQ(countRoute("/mobile/openService"), 0u);  // only after a phone switch

    // The country chosen for the successful switch stays when the screen goes.
    ui_.advance(1400ms);
    EXPECT_FALSE(onScreen());
    EXPECT_EQ(PublicFunc::GetAccountCountryCode(), "+1");
    EXPECT_FALSE(PublicFunc::isAccountCHN());
}

TEST_F(AccountSwitchTest, ABadAnswerChangesNothing) {
    // The operator refuses the wrong password itself, so the refusal needs no script. The inserted
    // case runs second: result 0 without a uid still fails, showing the reply's reason.
    auto cases = badAnswers("/mobile/login", {"refused", [](operator_sim::HttpApiServer&) {}, "账号或密码错误"});
    cases.insert(cases.begin() + 1,
                 {"success without uid",
                  [](operator_sim::HttpApiServer& s) {
                      s.scriptOnce("/mobile/login", HttpServerReply::json(R"({"result":0,"reason":"ok"})"));
                  },
                  "ok"});
    const TestAccount a;
    // Each round stores A again, pushes a fresh screen and pops back at its end, so no case sees
    // another's screen.
    for (const BadAnswer& bad : cases) {
        SCOPED_TRACE(bad.name);
        storeAccount(a);
        show();
        bad.script(server_);
        // Only the refused case sends the wrong password; the others fail through the scripted
        // answer or the stopped operator.
        fill("13900139000", bad.name == "refused" ? "wrong-pw" : "654321");
        ASSERT_NO_FATAL_FAILURE(sendExpectingFailure(bad, [&] { tapNamed("navbar.right"); }));
        EXPECT_EQ(setting("zqid"), a.uid);
        EXPECT_EQ(PublicFunc::GetUserPwd(), a.password);
        EXPECT_EQ(setting("phone"), a.phone);
        // After 1.5 s the failed screen is still on top and the country still +86, unlike after a
        // success.
        ui_.advance(1500ms);
        EXPECT_TRUE(onScreen());
        EXPECT_EQ(PublicFunc::GetAccountCountryCode(), "+86");
        backToMoreRoot();
    }
}

// The United States is chosen and the switch then fails, so popping the screen must restore the
// stored China country.
TEST_F(AccountSwitchTest, ACountryChosenAndAbandonedIsRestored) {
    storeAccount(TestAccount{});
    show();
    screen_->selectedCountry("美国", "+1");
    ui_.drain();
    EXPECT_FALSE(PublicFunc::isAccountCHN());
    fill("nobody@example.com", "whatever");
    save();
    EXPECT_TRUE(overlayShowsError());
    moreNavigation().popViewController(false);
    ui_.drain();
    EXPECT_EQ(PublicFunc::GetAccountCountryCode(), "+86");
    EXPECT_EQ(PublicFunc::GetAccountCountryName(), "中国");
    EXPECT_TRUE(PublicFunc::isAccountCHN());
}

// One submitted form per row; china picks the stored login kind, and alertKey names the expected
// alert text.
struct AccountSettingViewControllerTestFormCase {
    const char* name;
    bool china;
    const char* account;
    const char* password;
    const char* alertKey;  // nullptr: sent
};

// The empty form expects only the account alert, so the account is checked before the password.
TEST_F(AccountSwitchTest, FormChecksInOrder) {
    const AccountSettingViewControllerTestFormCase cases[] = {
        {"all empty", true, "", "", "input_Dalmo_number"},
        {"no password", true, "13900139000", "", "input_password"},
        {"e-mail without at sign", false, "world.example.com", "x", "email_error"},
        {"at sign with a China account", true, "a@b", "12345", nullptr},
        {"five characters are sent", true, "13900139000", "12345", nullptr},
    };
    for (const AccountSettingViewControllerTestFormCase& form : cases) {
        SCOPED_TRACE(form.name);
        // A non-China row stores an e-mail login, which makes the screen expect an e-mail address.
        storeAccount(TestAccount{}, !form.china);
        show();
        fill(form.account, form.password);
        // Pasted: the number pad types no at sign.
        screen_->accountField()->setText(form.account);
        // Taken after filling, so only a request sent by the tap counts.
        const std::size_t before = server_.requestCount();
        tapNamed("navbar.right");
        if (form.alertKey) {
            EXPECT_EQ(alertMessage(), LoginAlerts::localized(form.alertKey));
            ASSERT_TRUE(alert());
            // The form alerts carry tag 1; dismissing button 0 and draining closes each before the
            // request count is compared.
            EXPECT_EQ(alert()->tag(), 1);
            alert()->dismissWithClickedButtonIndex(0, false);
            ui_.drain();
            EXPECT_EQ(server_.requestCount(), before);
        } else {
            ASSERT_TRUE(waitFor([&] { return server_.requestCount() > before; }));
            // A China account goes to the phone login route even with an at sign; an e-mail
            // account goes to the e-mail route.
            EXPECT_EQ(server_.requests().back().route, form.china ? "/mobile/login" : "/mobile/emaillogin");
            ASSERT_TRUE(waitForOverlayMark());
        }
        // The 2 s advance lets what the tap left on the clock run before the next case pushes a
        // new screen.
        moreNavigation().popToRootViewController(false);
        ui_.advance(2000ms);
    }
}

// A stored number with the 0086 prefix shows as the digits after it, on a number pad; one without
// the prefix shows unchanged.
TEST_F(AccountSwitchTest, PrefillRemovesTheCountryPrefix) {
    storeAccount(TestAccount{});
    CommonFunc::SetLocalDataString(std::string("008613800138000"), "phone");
    show();
    EXPECT_EQ(screen_->accountField()->text(), "13800138000");
    EXPECT_EQ(screen_->accountField()->keyboardType(), KeyboardType::NumberPad);
    ui_.savePng();
    backToMoreRoot();
    CommonFunc::SetLocalDataString(std::string("13800138000"), "phone");
    show();
    EXPECT_EQ(screen_->accountField()->text(), "13800138000");
}

// An e-mail login on the tall screen opens with the stored address and password filled in.
TEST_F(AccountSwitchTest, TallScreenAndEmailForm) {
    storeAccount(DefaultDataSet::emailAccount(), true);
    show(true);
    EXPECT_EQ(screen_->accountField()->text(), "world@example.com");
    EXPECT_EQ(screen_->passwordField()->text(), "mail-pw1");
    ui_.savePng("tall_email");
}

}  // namespace
}  // namespace account_test
