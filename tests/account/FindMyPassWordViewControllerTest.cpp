// Password recovery against the local operator: by phone (type 11) or e-mail (type 12) after
// the account country, the checks, the answers and their marks, the pop 2 s after success,
// the fixed country row from the account manager and the choice from the login screen.
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "account/AccountScreenFactory.h"
#include "account/FindMyPassWordViewController.h"
#include "account/LoginAlerts.h"
#include "account/LoginViewController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/account/AccountScreenFixture.h"
#include "tools/operator_sim/http/DefaultDataSet.h"

using namespace std::chrono_literals;
using namespace platform::ui;
using operator_sim::DefaultDataSet;
using operator_sim::HttpServerReply;
using operator_sim::TestAccount;

namespace account_test {
namespace {

// type() empties the single input field before typing, confirm() taps the right navigation button,
// and country() reads the country label.
class FindPasswordTest : public PushedScreenTest<FindMyPassWordViewController> {
protected:
    void type(const std::string& text) {
        screen_->inputField()->setText("");
        typeInto(screen_->inputField(), text);
    }
    void confirm() { tapNamed("navbar.right"); }
    std::string country() const { return labelText("findpwd.country"); }
};

TEST_F(FindPasswordTest, AChinaAccountAsksByPhoneAndLeavesTwoSecondsAfterSuccess) {
    storeAccount(TestAccount{});
    show();
    // The field starts with the stored account's phone.
    EXPECT_EQ(screen_->inputField()->text(), "13800138000");
    EXPECT_EQ(screen_->note()->text(), FindMyPassWordViewController::kChinaNote);
    EXPECT_EQ(country(), "中国 (+86)");
    ui_.savePng();

    // The country row is fixed here.
    tapRow(ui_.named("findpwd.table"), 0, 0);
    EXPECT_TRUE(onScreen());

    // Four characters are refused with number_error before any request is made.
    type("1380");
    confirm();
    EXPECT_EQ(alertMessage(), LoginAlerts::localized("number_error"));
    alert()->dismissWithClickedButtonIndex(0, false);
    ui_.drain();
    EXPECT_EQ(server_.requestCount(), 0u);

    type("13800138000");
    confirm();
    ASSERT_TRUE(waitForRequests(1));
    ASSERT_TRUE(waitForOverlayMark());
    const auto sent = server_.requests().back();
    EXPECT_EQ(sent.route, "/mobile/find_password");
    EXPECT_EQ(sent.request.queryValue("phone"), "13800138000");
    EXPECT_TRUE(overlayShowsSuccess());
    EXPECT_EQ(overlayText(), "密码已通过短信发送到您的手机");
    // The screen is still there at 1900 ms. At 2000 ms the pop starts, and after the 400 ms
    // animation it is gone.
    ui_.advance(1900ms);
    EXPECT_TRUE(onScreen());
    ui_.advance(100ms);
    ui_.advance(400ms);
    EXPECT_FALSE(onScreen());
    // A recovery started from the account manager leaves the account country at +86.
    EXPECT_EQ(PublicFunc::GetAccountCountryCode(), "+86");
}

TEST_F(FindPasswordTest, FiveCharactersOfAnyKindAreSent) {
    storeAccount(TestAccount{});
    show();
    // setText stands in for a paste. Since 1380 is refused and ab-12 is sent unchanged, only the
    // length is checked, not the characters.
    screen_->inputField()->setText("ab-12");  // pasted: the number pad types no letters
    confirm();
    ASSERT_TRUE(waitForRequests(1));
    EXPECT_EQ(server_.requests().back().request.queryValue("phone"), "ab-12");
}

TEST_F(FindPasswordTest, AnEmailAccountAsksByAddress) {
    const TestAccount mail = DefaultDataSet::emailAccount();
    // The second argument stores the account as an e-mail account, so the field shows its address
    // and the request goes to the e-mail route under "account".
    storeAccount(mail, true);
    show(true);
    EXPECT_EQ(screen_->inputField()->text(), mail.email);
    EXPECT_EQ(screen_->inputField()->placeholder(), FindMyPassWordViewController::kSampleEmail);
    EXPECT_EQ(screen_->note()->text(), FindMyPassWordViewController::kEmailNote);
    ui_.savePng("tall_email");
    // A text with no at sign is refused with email_error.
    type("world.example.com");
    confirm();
    EXPECT_EQ(alertMessage(), LoginAlerts::localized("email_error"));
    alert()->dismissWithClickedButtonIndex(0, false);
    ui_.drain();
    type(mail.email);
    confirm();
    ASSERT_TRUE(waitForRequests(1));
    ASSERT_TRUE(waitForOverlayMark());
    EXPECT_EQ(server_.requests().back().route, "/mobile/email_find_password");
    EXPECT_EQ(server_.requests().back().request.queryValue("account"), mail.email);
    EXPECT_EQ(overlayText(), "密码已发送到您的邮箱");
}

TEST_F(FindPasswordTest, ABadAnswerShowsItsTextAndKeepsTheScreen) {
    const auto cases =
        badAnswers("/mobile/find_password", {"unknown number", [](operator_sim::HttpApiServer&) {}, "该号码尚未注册"});
    storeAccount(TestAccount{});
    for (const BadAnswer& bad : cases) {
        SCOPED_TRACE(bad.name);
        // Each case shows a fresh screen and ends with backToMoreRoot, so the cases do not share a
        // screen.
        show();
        bad.script(server_);
        type("13700000000");
        // The field gives up the keyboard before the request, so the check 2 s later shows whether
        // an answer gave it back.
        screen_->inputField()->resignFirstResponder();
        ASSERT_NO_FATAL_FAILURE(sendExpectingFailure(bad, [&] { confirm(); }));
        // 2000 ms covers the delay after which an answer gives the field the keyboard again.
        ui_.advance(2000ms);
        ui_.drain();
        EXPECT_TRUE(onScreen());
        // An answer gives the field the keyboard again 2 s later.
        EXPECT_EQ(screen_->inputField()->isFirstResponder(), bad.answered);
        backToMoreRoot();
    }
}

TEST_F(FindPasswordTest, FromTheLoginScreenTheCountryCanChange) {
    // As the application hands it to the login screen.
    AccountScreenFactory::setFindPasswordMaker([](bool chooseCountry, bool customNavigation) {
        return FindMyPassWordViewController::make(chooseCountry, customNavigation);
    });
    openLoginWindow();
    tapNamed("register.login");
    ui_.advance(400ms);
    ASSERT_TRUE(topLogin());
    tapNamed("login.forgetPassword");
    ui_.advance(400ms);
    // The login window's root is a navigation controller; the recovery screen must be the one on
    // top of it.
    auto& navigation = *dynamic_cast<NavigationController*>(loginWindow()->rootViewController());
    auto* recovery = dynamic_cast<FindMyPassWordViewController*>(navigation.topViewController());
    ASSERT_TRUE(recovery);
    EXPECT_TRUE(recovery->needChoseCountryCode());
    EXPECT_TRUE(ui_.named("findpwd.back"));
    saveScreen("from_login");

    tapRow(ui_.named("findpwd.table"), 0, 0);
    // Picking a country pushes the picker and returns to the recovery screen with the new country
    // in row 0.
    pickCountry(navigation, "美国");
    ASSERT_EQ(navigation.topViewController(), recovery);
    EXPECT_EQ(labelText("findpwd.country"), "美国 (+1)");
    // Row 1 follows the new country; the note keeps the text chosen when the screen was built.
    EXPECT_EQ(recovery->inputField()->keyboardType(), KeyboardType::EmailAddress);
    EXPECT_EQ(recovery->note()->text(), FindMyPassWordViewController::kChinaNote);
    saveScreen("from_login_us");
    // The maker is cleared so other tests find the factory empty again, as the forgot-password
    // login test, which expects no recovery screen, needs.
    AccountScreenFactory::setFindPasswordMaker(nullptr);

    // The choice is the account country the login screen goes on with.
    tapNamed("findpwd.back");
    ui_.advance(400ms);
    EXPECT_EQ(navigation.topViewController(), topLogin());
    // Going back hands the chosen country to the login screen as the account country, code and
    // name.
    EXPECT_EQ(PublicFunc::GetAccountCountryCode(), "+1");
    EXPECT_EQ(PublicFunc::GetAccountCountryName(), "美国");
}

}  // namespace
}  // namespace account_test
