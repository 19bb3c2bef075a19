// The login screen through the window against the local operator: logins by phone, account
// number and e-mail, the form's checks, bad answers, the success transition and the two
// variants' layouts.
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "account/LoginViewController.h"
#include "account/RegisterViewController.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/account/AccountScreenFixture.h"
#include "tests/support/RowNames.h"
#include "tools/operator_sim/http/SimDigest.h"

#include <QPointer>

using namespace std::chrono_literals;
using namespace platform::ui;
using operator_sim::HttpServerReply;

namespace account_test {
namespace {

// These helpers drive the login screen in its own window through named views, with the local
// operator answering.
class LoginTest : public AccountScreenTest {
protected:
    // Registration -> "直接登录": the login screen with country choice.
    LoginViewController* openLogin(bool tall = false) {
        // openLogin goes through the registration screen's "直接登录" button and waits 400 ms for the
        // push. It returns null if no login screen ends up on top.
        openLoginWindow(tall);
        tapNamed("register.login");
        ui_.advance(400ms);
        return topLogin();
    }
    TextField* account() const { return textField("login.account"); }
    TextField* password() const { return textField("login.password"); }
    void fillAndLogin(const std::string& accountText, const std::string& passwordText) {
        if (!accountText.empty()) typeInto(account(), accountText);
        if (!passwordText.empty()) typeInto(password(), passwordText);
        tapNamed("login.login");
    }
    void storeAccount() {
        // Four keys get the value "old", so accountRemoved can tell whether pressing login cleared
        // them.
        for (const char* key : {"phone", "email", "zqid", "zqpsw"}) CommonFunc::SetLocalDataString(std::string("old"), key);
    }
    bool accountRemoved() const {
        // This is true only when none of the four keys has a stored string.
        for (const char* key : {"phone", "email", "zqid", "zqpsw"})
            if (CommonFunc::GetLocalDataString(key)) return false;
        return true;
    }
};

// A case gives the account country to set, the account to type, and the route and password
// parameter expected in the first request.
struct LoginCase {
    const char* name;
    const char* countryCode;
    const char* countryName;
    const char* account;
    const char* path;
    const char* passwordParameter;
};

class LoginSuccessTest : public LoginTest, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginSuccessTest, StoresTheAccountAndClosesTheLoginWindowTwoSecondsLater) {
    const LoginCase& c = GetParam();
    PublicFunc::SetAccountCountryCodeAndName(std::string(c.countryCode), std::string(c.countryName));
    ASSERT_TRUE(openLogin());
    QPointer<Window> window(loginWindow());
    fillAndLogin(c.account, "123456");
    // The login tap records exactly one analytics event.
    EXPECT_EQ(platform::AnalyticsKit::shared().events(), std::vector<std::string>{"ClickLoginOnLogin"});

    ASSERT_TRUE(waitFor([&] { return topLogin()->loginSucceeded(); }));
    const auto requests = server_.requests();
    ASSERT_GE(requests.size(), 1u);
    EXPECT_EQ(requests[0].request.path, c.path);
    EXPECT_EQ(requests[0].request.queryValue("account"), c.account);
    // The password goes out as the MD5 hex of "123456", under the parameter named by the case.
    EXPECT_EQ(requests[0].request.queryValue(c.passwordParameter), operator_sim::md5Hex("123456"));
    ui_.advance(500ms);
    EXPECT_EQ(alertMessage(), "登录成功");
    // 500 ms after success the prompt shows "登录成功" in a 279 by 120 alert.
    EXPECT_EQ(alert()->frame().size, (Size{279, 120}));
    saveScreen("prompt");

    // The route tells the two kinds of login apart. An e-mail login stores the address but no
    // phone, no share text, first "0" and call type "1"; a phone login stores the reverse.
    const bool email = std::string(c.path) == "/mobile/emaillogin";
    EXPECT_EQ(setting("zqid"), "10001");
    // The plain password is stored, not its hash.
    EXPECT_EQ(setting("zqpsw"), "123456");
    EXPECT_TRUE(CommonFunc::GetLocalDataBoolen("show_tip_modify_password"));
    if (email) {
        EXPECT_FALSE(CommonFunc::GetLocalDataString("phone"));
        EXPECT_EQ(setting("email"), c.account);
        EXPECT_FALSE(CommonFunc::GetLocalDataString("sms_info"));
        EXPECT_EQ(setting("first"), "0");
        EXPECT_EQ(setting("callType"), "1");
    } else {
        EXPECT_EQ(setting("phone"), "13800138000");
        EXPECT_FALSE(CommonFunc::GetLocalDataString("email"));
        EXPECT_EQ(setting("sms_info"), "我在用网络电话，打电话超便宜！下载地址：http://127.0.0.1/d/a10001");
        EXPECT_EQ(setting("first"), "1");
        EXPECT_EQ(setting("callType"), "0");
    }

    // Before the prompt's 2 seconds nothing closes.
    EXPECT_TRUE(window && window->isVisible());
    EXPECT_EQ(countRoute("/common_interface/appserver/template_config"), 0u);
    // 500 ms plus 1600 ms makes 2100 ms, past the prompt's 2 s, so the login window closes.
    ui_.advance(1600ms);
    ASSERT_TRUE(waitFor([&] { return !window; }));
    ui_.advance(400ms);  // the prompt fades out
    EXPECT_EQ(alert(), nullptr);
    EXPECT_TRUE(mainWindow_->isKeyWindow());
    // Closing shows only the dial banner in the shell.
    EXPECT_EQ(shell_.displayedTags, std::vector<int>{LoginViewController::kDialBannerTag});
    // Only after the window closes are the goods and template settings fetched, once each.
    ASSERT_TRUE(waitFor([&] {
        return countRoute("/common_interface/term_conf/goods_cfg") == 1 &&
               countRoute("/common_interface/appserver/template_config") == 1;
    }));
    EXPECT_EQ(countRoute("/common_interface/appserver/template_config"), 1u);
    // The service is opened only after a phone login.
    EXPECT_EQ(countRoute("/mobile/openService"), email ? 0u : 1u);
    if (!email) {
        const auto display = server_.requests();
        EXPECT_EQ(shell_.retryLimit(), LoginViewController::kRetryLimit);
        EXPECT_EQ(countRoute("/common_interface/appserver/service_config"), 0u);
        // Service settings are not requested until 6000 ms have passed; after that, one request
        // arrives and the shell counts one retry.
        ui_.advance(6000ms);
        ASSERT_TRUE(waitFor([&] { return countRoute("/common_interface/appserver/service_config") == 1; }));
        EXPECT_EQ(shell_.retryCount(), 1);
    }
    // Three more seconds bring no repeated settings requests.
    ui_.advance(3000ms);
    EXPECT_EQ(countRoute("/common_interface/appserver/template_config"), 1u);
    EXPECT_EQ(countRoute("/common_interface/term_conf/goods_cfg"), 1u);
}

// Phone numbers and account numbers share the phone route and the "pwd" parameter; e-mail, under
// the +1 country, uses the e-mail route and "password".
INSTANTIATE_TEST_SUITE_P(
    Accounts, LoginSuccessTest,
    ::testing::Values(LoginCase{"Phone", "+86", "中国", "13800138000", "/mobile/login", "pwd"},
                      LoginCase{"AccountNumber", "+86", "中国", "10001", "/mobile/login", "pwd"},
                      LoginCase{"Email", "+1", "美国", "test@example.com", "/mobile/emaillogin", "password"}),
    netphone::test::RowName{});

// The alert key names the expected refusal. When it is null, the form is sent, and path names the
// route expected.
struct LoginViewControllerTestFormCase {
    const char* name;
    const char* countryCode;
    const char* countryName;
    const char* account;
    const char* password;
    const char* alertKey;  // nullptr: sent
    const char* path;
};

class LoginFormTest : public LoginTest, public ::testing::WithParamInterface<LoginViewControllerTestFormCase> {};

TEST_P(LoginFormTest, ChecksInOrderAndSendsOnlyAValidForm) {
    const LoginViewControllerTestFormCase& c = GetParam();
    PublicFunc::SetAccountCountryCodeAndName(std::string(c.countryCode), std::string(c.countryName));
    ASSERT_TRUE(openLogin());
    // The stored account is filled in just before the tap so that its removal can be seen.
    storeAccount();
    // The number pad cannot type an at sign: the texts are set as a paste by code would.
    account()->setText(c.account);
    password()->setText(c.password);
    tapNamed("login.login");
    // A pressed login button logs the stored account out, whatever follows.
    EXPECT_TRUE(accountRemoved());
    // A refusal is a form-error alert with no title, the localised message and a single "me_know"
    // button. The fixed 200 ms wait shows that no request went out, and tapping the button closes
    // the alert.
    if (c.alertKey) {
        ui_.advance(400ms);
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->tag(), LoginAlerts::kFormErrorTag);
        EXPECT_EQ(alert()->title(), "");
        EXPECT_EQ(alertMessage(), LoginAlerts::localized(c.alertKey));
        EXPECT_EQ(alert()->buttonTitleAtIndex(0), LoginAlerts::localized("me_know"));
        waitFor([] { return false; }, 200ms);
        EXPECT_EQ(server_.requestCount(), 0u);
        ASSERT_TRUE(ui_.tap(ui_.button(LoginAlerts::localized("me_know"))));
        ui_.advance(400ms);
        EXPECT_EQ(alert(), nullptr);
    } else {
        ASSERT_TRUE(server_.waitForRequests(1, 10s));
        EXPECT_EQ(server_.requests()[0].request.path, c.path);
        EXPECT_EQ(server_.requests()[0].request.queryValue("account"), c.account);
    }
}

// The cases show the order: an empty account, then an empty password. Outside China the at-sign
// check comes before the password length (five characters still get email_error). In China an at
// sign does not make an e-mail login. Passwords of 6 to 16 characters pass; 5 and 17 are refused.
INSTANTIATE_TEST_SUITE_P(
    Forms, LoginFormTest,
    ::testing::Values(
        LoginViewControllerTestFormCase{"EmptyAccount", "+86", "中国", "", "123456", "input_dalmo_accounts", nullptr},
        LoginViewControllerTestFormCase{"EmptyPassword", "+86", "中国", "13800138000", "", "input_password", nullptr},
        LoginViewControllerTestFormCase{"NoAtSignOutsideChina", "+1", "美国", "someone", "123456", "email_error", nullptr},
        LoginViewControllerTestFormCase{"EmailCheckBeforeLength", "+1", "美国", "someone", "12345", "email_error", nullptr},
        LoginViewControllerTestFormCase{"AtSignInChinaIsAPhoneLogin", "+86", "中国", "a@b.cn", "123456", nullptr, "/mobile/login"},
        LoginViewControllerTestFormCase{"FiveCharacters", "+86", "中国", "13800138000", "12345", "password_length_error", nullptr},
        LoginViewControllerTestFormCase{"SixCharacters", "+86", "中国", "13900000000", "123456", nullptr, "/mobile/login"},
        LoginViewControllerTestFormCase{"SixteenCharacters", "+86", "中国", "13900000000", "1234567890123456", nullptr, "/mobile/login"},
        LoginViewControllerTestFormCase{"SeventeenCharacters", "+86", "中国", "13800138000", "12345678901234567", "password_length_error", nullptr},
        LoginViewControllerTestFormCase{"EmailSixteen", "+1", "美国", "a@b.cn", "1234567890123456", nullptr, "/mobile/emaillogin"}),
    netphone::test::RowName{});

// The answer is a body with a status, or no body. With no body and no stopped server, the
// connection closes without an answer. The expected prompt is a localisation key or a literal
// text.
struct BadAnswerCase {
    const char* name;
    bool email;
    const char* body;  // nullptr: no answer
    int status;
    bool stopServer;
    const char* promptKey;   // a localisation key, or
    const char* promptText;  // the text itself
};

class LoginBadAnswerTest : public LoginTest, public ::testing::WithParamInterface<BadAnswerCase> {};

TEST_P(LoginBadAnswerTest, StoresNothingKeepsTheScreenAndClosesThePrompt) {
    const BadAnswerCase& c = GetParam();
    // E-mail cases set the +1 country so the form sends to the e-mail route.
    if (c.email) PublicFunc::SetAccountCountryCodeAndName(std::string("+1"), std::string("美国"));
    ASSERT_TRUE(openLogin());
    const std::string path = c.email ? "/mobile/emaillogin" : "/mobile/login";
    // Only one of the three failures is set up. When the server is stopped, nothing is scripted.
    if (c.body) server_.scriptOnce(path, HttpServerReply::json(c.body, c.status));
    else if (!c.stopServer) server_.scriptOnce(path, HttpServerReply::closeWithoutAnswer());
    if (c.stopServer) server_.stop();

    fillAndLogin(c.email ? "test@example.com" : "13800138000", "123456");
    const std::string expected = c.promptKey ? LoginAlerts::localized(c.promptKey) : c.promptText;
    ASSERT_TRUE(waitFor([&] { return alertMessage() == expected; })) << "shown: " << alertMessage();
    EXPECT_FALSE(topLogin()->loginSucceeded());
    // No account, share text, first-run flag or call type is stored after a failure.
    for (const char* key : {"phone", "email", "zqid", "zqpsw", "sms_info", "first", "callType"})
        EXPECT_FALSE(CommonFunc::GetLocalDataString(key)) << key;
    // The failure prompt is gone by 2500 ms, while the login window stays with the typed account.
    ui_.advance(2500ms);
    EXPECT_EQ(alert(), nullptr);
    ASSERT_TRUE(topLogin());
    EXPECT_TRUE(loginWindow()->isVisible());
    EXPECT_EQ(account()->text(), c.email ? "test@example.com" : "13800138000");
    EXPECT_EQ(countRoute("/common_interface/appserver/template_config"), 0u);
    EXPECT_TRUE(shell_.displayedTags.empty());
}

// Phone failures without a usable result show 登陆失败. E-mail failures show the server's reason when
// there is one, or else 系统繁忙，请稍后再试. A 500 status fails even with result 0 in the body. A stopped
// server gives net_error.
INSTANTIATE_TEST_SUITE_P(
    Answers, LoginBadAnswerTest,
    ::testing::Values(
        BadAnswerCase{"Refused", false, R"({"result":2,"reason":"账号或密码错误"})", 200, false, nullptr, "账号或密码错误"},
        BadAnswerCase{"RefusedEmail", true, R"({"result":3,"reason":"邮箱未注册"})", 200, false, nullptr, "邮箱未注册"},
        BadAnswerCase{"EmptyPhoneReply", false, "{}", 200, false, nullptr, "登陆失败"},
        BadAnswerCase{"EmailReplyWithoutResult", true, R"({"uid":"10001","reason":"请稍后再登录"})", 200, false,
                      nullptr, "请稍后再登录"},
        BadAnswerCase{"EmailReplyWithoutResultOrReason", true, R"({"uid":"10001"})", 200, false, nullptr,
                      "系统繁忙，请稍后再试"},
        BadAnswerCase{"PhoneReplyWithoutResult", false, R"({"uid":"10001","mobile":"1"})", 200, false, nullptr, "登陆失败"},
        BadAnswerCase{"PhoneSuccessWithoutUid", false, R"({"result":0,"reason":"登录成功","mobile":"1"})", 200, false, nullptr, "登陆失败"},
        BadAnswerCase{"EmailSuccessWithoutUid", true, R"({"result":0,"reason":"登录成功"})", 200, false, nullptr, "登陆失败"},
        // An error page or a body that is not JSON is an empty reply with the busy text.
        BadAnswerCase{"PhoneServerErrorPage", false, "<html><body>500 Internal Server Error</body></html>", 500, false,
                      nullptr, "登陆失败"},
        BadAnswerCase{"PhoneServerErrorSayingSuccess", false, R"({"result":0,"uid":"1"})", 500, false, nullptr, "登陆失败"},
        BadAnswerCase{"PhoneBodyNotJson", false, "Service Unavailable", 200, false, nullptr, "登陆失败"},
        BadAnswerCase{"EmailServerErrorPage", true, "<html><body>500 Internal Server Error</body></html>", 500, false,
                      nullptr, "系统繁忙，请稍后再试"},
        BadAnswerCase{"EmailBodyNotJson", true, "Service Unavailable", 200, false, nullptr, "系统繁忙，请稍后再试"},
        BadAnswerCase{"ServerStopped", false, nullptr, 0, true, "net_error", nullptr}),
    netphone::test::RowName{});

TEST_F(LoginTest, WhileTheAnswerIsOutTheProgressAlertCoversTheScreen) {
    // The login request is never answered, so the progress alert stays up.
    server_.scriptOnce("/mobile/login", HttpServerReply::neverAnswer());
    ASSERT_TRUE(openLogin());
    fillAndLogin("13800138000", "123456");
    ASSERT_TRUE(server_.waitForRequests(1, 10s));
    ui_.advance(400ms);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alertMessage(), LoginAlerts::localized("logining"));
    // The alert is 279 by 150 and centred on (160, 240): x is 160 - 139.5 = 20.5 and y is 240 - 75
    // = 165.
    EXPECT_EQ(alert()->frame(), (Rect{160 - 279 / 2.0, 240 - 75, 279, 150}));
    EXPECT_EQ(alert()->buttonTitleAtIndex(0), "");
    saveScreen("progress");
    // The form underneath takes no taps while the alert is up.
    EXPECT_FALSE(ui_.tappable(ui_.named("login.login")));
}

TEST_F(LoginTest, TheCountryVariantLaysOutThreeRowsAndItsButtons) {
    LoginViewController* login = openLogin();
    ASSERT_TRUE(login);
    // The country variant has one section with three rows, and the first row names the country
    // with its code.
    EXPECT_EQ(login->loginArray().size(), 1u);
    EXPECT_EQ(login->loginArray()[0].children.size(), 3u);
    EXPECT_EQ(login->loginArray()[0].children[0].rowName, "中国 (+86)");
    EXPECT_EQ(ui_.named("login.table")->frame(), (Rect{10, 110, 300, 150}));
    EXPECT_EQ(ui_.named("login.footer")->frame(), (Rect{10, 250, 300, 120}));
    EXPECT_EQ(ui_.named("login.login")->frame(), (Rect{10, 55, 280, 42}));
    EXPECT_EQ(ui_.named("login.registerNew")->frame(), (Rect{10, 6, 93, 24}));
    EXPECT_FALSE(ui_.named("login.forgetPassword")->hidden());
    EXPECT_EQ(labelText("login.country"), "中国+86");
    EXPECT_EQ(account()->placeholder(), "输入手机号/Tuvo号");
    EXPECT_EQ(account()->keyboardType(), KeyboardType::NumberPad);
    EXPECT_EQ(password()->placeholder(), "输入6-16位密码");
    EXPECT_TRUE(password()->secureTextEntry());
    saveScreen("country_variant");

    // The register-new button goes back to the registration screen.
    tapNamed("login.registerNew");
    ui_.advance(400ms);
    // That button pops the login screen, so no login screen is on top.
    EXPECT_EQ(topLogin(), nullptr);
}

TEST_F(LoginTest, TallScreenMovesEverything60PointsDown) {
    ASSERT_TRUE(openLogin(true));
    // Every y is 60 more than on the normal screen: the table moves from 110 to 170 and the footer
    // from 250 to 310. The scroll view fills the 320 by 568 screen.
    EXPECT_EQ(ui_.named("login.table")->frame(), (Rect{10, 170, 300, 150}));
    EXPECT_EQ(ui_.named("login.footer")->frame(), (Rect{10, 310, 300, 120}));
    EXPECT_EQ(ui_.named("login.scroll")->frame(), (Rect{0, 0, 320, 568}));
    saveScreen("country_variant_tall");
}

TEST_F(LoginTest, ForgotPasswordRecordsItsEventAndOpensWhatTheFactoryMakes) {
    ASSERT_TRUE(openLogin());
    tapNamed("login.forgetPassword");
    ui_.advance(400ms);
    EXPECT_EQ(platform::AnalyticsKit::shared().events(), std::vector<std::string>{"ForgetPwdOnLogin"});
    // With no maker set in the factory, the event is still recorded but no screen is pushed.
    EXPECT_TRUE(topLogin()) << "no recovery screen yet: the login screen stays";
}

// The buttons under the form are as wide as the box of its rows, the small ones flush with its
// left and right borders, and a field's clear button stays as far in from the box's right
// border as the row's title from its left one.
struct PlacedButton {
    const char* name;
    Rect frame;  // in the footer, whose rows' box spans 10 to 290
};

struct LoginVariantCase {
    const char* name;
    bool countryChoice;  // reached by "直接登录"; without: after a registration by phone
    std::vector<PlacedButton> buttons;
};

// Without country choice, the variant is built on the shell, told not to offer countries, and
// pushed onto the registration screen's navigation controller.
class LoginBoxTest : public LoginTest, public ::testing::WithParamInterface<LoginVariantCase> {
protected:
    LoginViewController* openVariant() {
        if (GetParam().countryChoice) return openLogin();
        openLoginWindow();
        auto login = std::make_shared<LoginViewController>(&shell_);
        login->setIsNeedCountryChoose(false);
        registerScreen()->navigationController()->pushViewController(login, false);
        ui_.advance(400ms);
        return topLogin();
    }
};

TEST_P(LoginBoxTest, ButtonsAndClearButtonsStayInsideTheFieldsBox) {
    ASSERT_TRUE(openVariant());
    auto* table = dynamic_cast<TableView*>(ui_.named("login.table"));
    ASSERT_NE(table, nullptr);
    TableViewCell* row = table->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(row, nullptr);
    // The box is the first row's bounds in window coordinates. Buttons must stay within its left
    // and right edges.
    const Rect box = row->convertRect(row->bounds(), nullptr);
    constexpr double kTitleInset = 10;  // the row titles' x in their rows

    for (const PlacedButton& placed : GetParam().buttons) {
        View* button = ui_.named(placed.name);
        EXPECT_EQ(button->frame(), placed.frame) << placed.name;
        const Rect shown = button->convertRect(button->bounds(), nullptr);
        EXPECT_GE(shown.minX(), box.minX()) << placed.name;
        EXPECT_LE(shown.maxX(), box.maxX()) << placed.name;
    }
    for (TextField* field : {account(), password()}) {
        // Eight characters make the clear button show, so its rectangle can be measured.
        typeInto(field, "12345678");
        ASSERT_TRUE(field->clearButtonShown()) << field->objectName().toStdString();
        const Rect clear = field->convertRect(field->clearButtonRect(), nullptr);
        // The clear button must end at least 10 points inside the box's right edge, matching the
        // title's inset on the left.
        EXPECT_LE(clear.maxX(), box.maxX() - kTitleInset) << field->objectName().toStdString();
    }
    saveScreen(std::string(GetParam().name) + "_box");
}

// In the country variant, forgetPassword runs from 197 to 197 + 93 = 290, flush with the box's
// right edge, and registerNew starts at its left edge, 10. After a registration, the two buttons
// are each 280 wide, spanning 10 to 290.
INSTANTIATE_TEST_SUITE_P(
    Variants, LoginBoxTest,
    ::testing::Values(LoginVariantCase{"country_choice",
                                       true,
                                       {{"login.login", {10, 55, 280, 42}},
                                        {"login.forgetPassword", {197, 6, 93, 24}},
                                        {"login.registerNew", {10, 6, 93, 24}}}},
                      LoginVariantCase{"after_registration",
                                       false,
                                       {{"login.login", {10, 10, 280, 42}},
                                        {"login.registerAgain", {10, 65, 280, 42}}}}),
    netphone::test::RowName{});

// No on-screen keyboard comes up on a desktop: the form stays where it is while a field has the
// keyboard, so a click aimed at a row where it was drawn lands on that row.
class LoginStillFormTest : public LoginTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LoginStillFormTest, EditingKeepsTheFormStillAndTheNextClickLandsWhereAimed) {
    // The parameter selects the tall screen.
    ASSERT_TRUE(openLogin(GetParam()));
    auto* scroll = dynamic_cast<ScrollView*>(ui_.named("login.scroll"));
    ASSERT_NE(scroll, nullptr);
    // The password field's centre is recorded in window coordinates before any field is edited, so
    // the later click aims where the field was first drawn.
    const Point passwordCentre = password()->convertPoint(password()->bounds().center(), nullptr);
    const std::string accountBefore = account()->text();

    ASSERT_TRUE(ui_.tap(account()));
    ui_.advance(400ms);
    EXPECT_TRUE(account()->editing());
    // Editing the account does not scroll, and the password field has not moved.
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(password()->convertPoint(password()->bounds().center(), nullptr), passwordCentre);

    ui_.tapAt(passwordCentre);
    ui_.advance(400ms);
    ASSERT_TRUE(password()->editing()) << "the click aimed at the password row went elsewhere";
    ASSERT_TRUE(ui_.typeText("secret1"));
    EXPECT_EQ(password()->text(), "secret1");
    // The typed text lands in the password field only; the account text is unchanged.
    EXPECT_EQ(account()->text(), accountBefore);

    // A tap on the button area beside the buttons puts the keyboard away; nothing moves.
    View* footer = ui_.named("login.footer");
    // The point (150, 110) in the footer lies below the login button, which ends at 55 + 42 = 97,
    // and beside the small buttons at 6 to 30. It hits no button, only the footer.
    ui_.tapAt(footer->convertPoint({150, 110}, nullptr));
    ui_.advance(400ms);
    EXPECT_FALSE(password()->editing());
    EXPECT_EQ(scroll->contentOffset().y, 0);
}

// The test names read "tall" for true and "normal" for false.
INSTANTIATE_TEST_SUITE_P(Screens, LoginStillFormTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "tall" : "normal"; });

}  // namespace
}  // namespace account_test
