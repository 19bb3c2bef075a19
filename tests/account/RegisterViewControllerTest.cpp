// The registration screen through the window against the local operator: its three modes,
// the number and terms checks, phone, fast and e-mail registration, the wait for the device
// id, and what each success leaves behind.
#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "account/LoginViewController.h"
#include "account/RegisterViewController.h"
#include "platform/device/DeviceInfo.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/account/AccountScreenFixture.h"
#include "tests/support/RowNames.h"
#include "tools/operator_sim/http/SimDigest.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;
using namespace platform::ui;
using operator_sim::HttpServerReply;

namespace account_test {
namespace {

class RegisterTest : public AccountScreenTest {
protected:
    TextField* number() const { return textField("register.number"); }
    TextField* password() const { return textField("register.password"); }
    // A view that cannot be found counts as not tappable.
    bool canTap(const char* objectName) {
        View* view = ui_.findNamed(objectName);
        return view && ui_.tappable(view);
    }
    // A "+1" code puts the register screen into its OtherCountry mode.
    void useOtherCountry() { PublicFunc::SetAccountCountryCodeAndName(std::string("+1"), std::string("美国")); }
    // Keys come out in the loop's fixed order, not in the order they were stored, so tests can
    // compare exact vectors. A phone registration, for example, gives {"phone"}.
    std::vector<std::string> storedAccountKeys() const {
        std::vector<std::string> stored;
        for (const char* key : {"phone", "email", "zqid", "zqpsw", "callType", "first", "sms_info"})
            if (CommonFunc::GetLocalDataString(key)) stored.push_back(key);
        return stored;
    }
};

// One mode case: the country, the own number given to the device, the expected mode, the controls
// that must and must not be tappable, and the screen height.
struct ModeCase {
    const char* name;
    bool china;
    const char* ownNumber;
    RegisterViewController::Mode mode;
    std::vector<const char*> tappable;
    std::vector<const char*> untappable;
    bool tall;
};

class RegisterModeTest : public RegisterTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(RegisterModeTest, ShowsOnlyTheControlsOfItsMode) {
    const ModeCase& c = GetParam();
    if (!c.china) useOtherCountry();
    // The own number decides between the two China modes.
    platform::DeviceInfo::shared().setOwnPhoneNumber(c.ownNumber);
    openLoginWindow(c.tall);
    auto registration = registerScreen();
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->mode(), c.mode);
    for (const char* name : c.tappable) EXPECT_TRUE(canTap(name)) << name;
    for (const char* name : c.untappable) EXPECT_FALSE(canTap(name)) << name;
    // The three registration buttons use the 20-point system font in every mode, whether they are
    // tappable or not.
    for (const char* name : {"register.fast", "register.phone", "register.email"})
        EXPECT_EQ(static_cast<Button*>(ui_.named(name))->titleFont(), Font::systemFontOfSize(20)) << name;
    // The tall screen moves the layout down 60 points; in ChinaOwnNumber, for example, the
    // description's y of 105 becomes 165.
    const double dy = c.tall ? 60 : 0;
    if (c.mode == RegisterViewController::Mode::ChinaOwnNumber) {
        EXPECT_EQ(ui_.named("register.description")->frame(), (Rect{22, 105 + dy, 276, 40}));
        EXPECT_EQ(ui_.named("register.buttons")->frame().y(), 170 + dy);
        // The own number "+86 138-0013-8000" is reduced to the eleven digits "13800138000".
        EXPECT_EQ(registration->regPhone(), "13800138000");
    } else if (c.mode == RegisterViewController::Mode::China) {
        EXPECT_EQ(ui_.named("register.chinaTable")->frame(), (Rect{10, 125 + dy, 300, 50}));
        EXPECT_EQ(ui_.named("register.buttons")->frame().y(), 220 + dy);
        EXPECT_EQ(number()->placeholder(), "请输入真实手机号注册");
        EXPECT_EQ(number()->keyboardType(), KeyboardType::PhonePad);
    } else {
        EXPECT_EQ(ui_.named("register.otherTable")->frame(), (Rect{10, 100 + dy, 300, 135}));
        EXPECT_EQ(ui_.named("register.buttons")->frame().y(), 245 + dy);
        EXPECT_EQ(number()->placeholder(), "请输入真实邮箱地址注册");
        EXPECT_EQ(number()->keyboardType(), KeyboardType::EmailAddress);
        // The country label reads the name followed by the code in parentheses.
        EXPECT_EQ(labelText("register.country"), "美国 (+1)");
        EXPECT_TRUE(password()->secureTextEntry());
    }
    saveScreen(c.name);
}

// A ten-digit own number is not used: ChinaTenDigitOwnNumber falls back to the China mode with
// fast registration untappable. RowName names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Modes, RegisterModeTest,
    ::testing::Values(
        ModeCase{"ChinaOwnNumber", true, "+86 138-0013-8000", RegisterViewController::Mode::ChinaOwnNumber,
                 {"register.fast", "register.login"},
                 {"register.phone", "register.email", "register.number", "register.agree", "register.terms"}, false},
        ModeCase{"China", true, "", RegisterViewController::Mode::China,
                 {"register.phone", "register.login", "register.number", "register.agree", "register.terms"},
                 {"register.fast", "register.email", "register.password"}, false},
        ModeCase{"ChinaTenDigitOwnNumber", true, "1380013800", RegisterViewController::Mode::China,
                 {"register.phone", "register.number"}, {"register.fast"}, false},
        ModeCase{"OtherCountry", false, "13800138000", RegisterViewController::Mode::OtherCountry,
                 {"register.email", "register.login", "register.number", "register.password"},
                 {"register.fast", "register.phone", "register.agree", "register.terms"}, false},
        ModeCase{"ChinaOwnNumberTall", true, "13800138000", RegisterViewController::Mode::ChinaOwnNumber,
                 {"register.fast", "register.login"}, {"register.phone"}, true},
        ModeCase{"ChinaTall", true, "", RegisterViewController::Mode::China,
                 {"register.phone", "register.login", "register.number"}, {"register.fast"}, true},
        ModeCase{"OtherCountryTall", false, "", RegisterViewController::Mode::OtherCountry,
                 {"register.email", "register.login", "register.password"}, {"register.phone"}, true}),
    netphone::test::RowName{});

// The yellow headline reads at a contrast of 4.5:1 or better against every pixel drawn behind
// it, in both China modes, on both screen heights.
struct HeadlineCase {
    const char* name;
    const char* ownNumber;
    bool tall;
};

// WCAG's relative luminance of an sRGB colour.
double relativeLuminance(const QColor& color) {
    // Channels come in as 0 to 1. Values up to 0.04045 are divided by 12.92, and larger ones go
    // through the power-2.4 curve, so 0 stays 0 and 1 stays 1.
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    // The weighted sum for yellow (255, 255, 0) is 0.2126 + 0.7152 = 0.9278.
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

// The ratio is (lighter + 0.05) / (darker + 0.05), between 1 and 21 whichever colour comes first.
// Yellow on black gives 0.9778 / 0.05 ≈ 19.6; yellow on white gives 1.05 / 0.9778 ≈ 1.07.
double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

class RegisterHeadlineTest : public RegisterTest, public ::testing::WithParamInterface<HeadlineCase> {};

TEST_P(RegisterHeadlineTest, TheYellowHeadlineReadsOnWhatIsDrawnBehindIt) {
    platform::DeviceInfo::shared().setOwnPhoneNumber(GetParam().ownNumber);
    openLoginWindow(GetParam().tall);
    auto* headline = dynamic_cast<Label*>(ui_.named("register.description"));
    ASSERT_NE(headline, nullptr);
    EXPECT_EQ(headline->text(), RegisterViewController::kDescription);
    const QColor yellow(255, 255, 0);
    EXPECT_EQ(headline->textColor().toQColor(), yellow);
    ASSERT_TRUE(headline->isVisible());
    saveScreen(GetParam().name);

    // The screen as drawn without the headline: what its letters stand on.
    const Rect frame = headline->convertRect(headline->bounds(), nullptr);
    // The headline is hidden, drained so the screen repaints without it, cropped to its frame,
    // then shown again.
    headline->setVisible(false);
    ui_.drain();
    const QImage behind = ui_.screenImage().crop(frame);
    headline->setVisible(true);
    ASSERT_FALSE(behind.isNull());
    // worst starts at 21, the highest possible ratio, so each pixel can only lower it, and every
    // pixel must reach 4.5.
    double worst = 21;
    for (int y = 0; y < behind.height(); ++y)
        for (int x = 0; x < behind.width(); ++x) worst = std::min(worst, contrastRatio(yellow, behind.pixelColor(x, y)));
    EXPECT_GE(worst, 4.5);
}

INSTANTIATE_TEST_SUITE_P(Modes, RegisterHeadlineTest,
                         ::testing::Values(HeadlineCase{"china", "", false},
                                           HeadlineCase{"china_own_number", "13800138000", false},
                                           HeadlineCase{"china_tall", "", true},
                                           HeadlineCase{"china_own_number_tall", "13800138000", true}),
                         netphone::test::RowName{});

// The first tap unticks the terms, which are ticked by default. Each bad number still gets the
// format alert with an empty title rather than the terms alert, so the number is checked first.
// The bad numbers have ten digits, twelve digits, spaces, a "+86" prefix with too few digits, or
// nothing at all.
TEST_F(RegisterTest, ABadNumberIsRefusedBeforeTheTermsAreChecked) {
    openLoginWindow();
    tapNamed("register.agree");  // terms no longer accepted
    ASSERT_FALSE(registerScreen()->agreed());
    for (const char* bad : {"1380013800", "138001380001", "138 0013 800", "+8613800138", ""}) {
        SCOPED_TRACE(bad);
        number()->setText(bad);
        tapNamed("register.phone");
        ui_.advance(400ms);
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->title(), "");
        EXPECT_EQ(alertMessage(), RegisterViewController::kNumberFormatError);
        ASSERT_TRUE(ui_.tap(ui_.button("我知道了")));
        ui_.advance(400ms);
    }
    // None of the attempts sent a request.
    EXPECT_EQ(server_.requestCount(), 0u);
}

TEST_F(RegisterTest, UntickedTermsStopTheRegistrationUntilTickedAgain) {
    openLoginWindow();
    typeInto(number(), "13900001111");
    tapNamed("register.agree");
    tapNamed("register.phone");
    ui_.advance(400ms);
    ASSERT_TRUE(alert());
    // The terms alert carries the register title and the read_items message.
    EXPECT_EQ(alert()->title(), LoginAlerts::localized("register"));
    EXPECT_EQ(alertMessage(), LoginAlerts::localized("read_items"));
    ASSERT_TRUE(ui_.tap(ui_.button(LoginAlerts::localized("que_ding"))));
    ui_.advance(400ms);
    EXPECT_EQ(server_.requestCount(), 0u);

    // Ticking the terms again lets the same number through.
    tapNamed("register.agree");
    EXPECT_TRUE(registerScreen()->agreed());
    tapNamed("register.phone");
    ASSERT_TRUE(server_.waitForRequests(1, 10s));
    const auto request = server_.requests()[0].request;
    EXPECT_EQ(request.path, "/mobile/register");
    EXPECT_EQ(request.queryValue("phone"), "13900001111");
    // The device_id is the fixture's hardware address, and invitedflag is empty with no invitation
    // stored.
    EXPECT_EQ(request.queryValue("device_id"), "0A:1B:2C:3D:4E:5F");
    EXPECT_EQ(request.queryValue("invitedflag"), "");
    // ClickNormalSmgOnRegisterView is logged twice, once per tap, including the tap stopped by the
    // terms, so the event is logged before the terms check.
    EXPECT_EQ(platform::AnalyticsKit::shared().events(),
              (std::vector<std::string>{"ClickNormalSmgOnRegisterView", "ClickNormalSmgOnRegisterView"}));
}

TEST_F(RegisterTest, FastRegistrationSendsTheOwnNumberWithTheStoredInvitationAndNoDeviceId) {
    platform::DeviceInfo::shared().setOwnPhoneNumber("+86 (138) 0013-8000");
    platform::DeviceInfo::shared().setHardwareAddress(std::nullopt);
    CommonFunc::SetLocalDataString(std::string("1"), "invited_flag");
    CommonFunc::SetLocalDataString(std::string("sms"), "invited_way");
    openLoginWindow();
    tapNamed("register.fast");
    ASSERT_TRUE(server_.waitForRequests(1, 10s));
    const auto request = server_.requests()[0].request;
    // "+86 (138) 0013-8000" is sent as "13800138000". With no hardware address, device_id is
    // empty, and the stored invitation flag and way are passed through.
    EXPECT_EQ(request.queryValue("phone"), "13800138000");
    EXPECT_EQ(request.queryValue("device_id"), "");
    EXPECT_EQ(request.queryValue("invitedflag"), "1");
    EXPECT_EQ(request.queryValue("invitedway"), "sms");
    EXPECT_EQ(platform::AnalyticsKit::shared().events(), std::vector<std::string>{"RegFastOnReg"});
}

TEST_F(RegisterTest, ThePhoneRegistrationWaitsForTheDeviceIdUpload) {
    // The fixture's shell reports that the device id upload has not settled.
    shell_.setUploadSettled(false);
    openLoginWindow();
    typeInto(number(), "13900001111");
    tapNamed("register.phone");
    // Waiting 300 ms of real time and then 400 ms gives any premature request the chance to reach
    // the server.
    waitFor([] { return false; }, 300ms);
    ui_.advance(400ms);
    EXPECT_EQ(server_.requestCount(), 0u);
    // Meanwhile a progress alert of 279 by 150 is shown.
    EXPECT_EQ(alertMessage(), RegisterViewController::kProgressText);
    EXPECT_EQ(alert()->frame().size, (Size{279, 150}));
    saveScreen("progress");
    // Once the upload settles, the held registration goes out without another tap.
    shell_.setUploadSettled(true);
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() == 1; }));
    EXPECT_EQ(server_.requests()[0].request.path, "/mobile/register");
}

TEST_F(RegisterTest, APhoneRegistrationStoresTheNumberAndLandsOnTheTwoRowLogin) {
    openLoginWindow();
    typeInto(number(), "13900001111");
    tapNamed("register.phone");
    // The thanks alert is 279 by 120, 30 points shorter than the progress alert.
    ASSERT_TRUE(waitFor([&] { return alertMessage() == RegisterViewController::kPhoneThanks; }));
    EXPECT_EQ(alert()->frame().size, (Size{279, 120}));
    // Only the number is stored; there is no zqid or password yet.
    EXPECT_EQ(storedAccountKeys(), std::vector<std::string>{"phone"});
    EXPECT_EQ(setting("phone"), "13900001111");
    // The login screen comes only after the thanks: 2000 ms, then 400 ms for the push.
    EXPECT_EQ(topLogin(), nullptr);
    ui_.advance(2000ms);
    ui_.advance(400ms);
    LoginViewController* login = topLogin();
    ASSERT_TRUE(login);
    EXPECT_FALSE(login->isNeedCountryChoose());
    // The first section of loginArray holds two rows.
    EXPECT_EQ(login->loginArray()[0].children.size(), 2u);
    EXPECT_EQ(textField("login.account")->text(), "13900001111");
    EXPECT_EQ(textField("login.account")->placeholder(), "请输入真实手机号");
    EXPECT_EQ(textField("login.password")->placeholder(), "请输入6-16位密码");
    EXPECT_EQ(ui_.named("login.login")->frame(), (Rect{10, 10, 280, 42}));
    EXPECT_EQ(ui_.named("login.registerAgain")->frame(), (Rect{10, 65, 280, 42}));
    EXPECT_EQ(ui_.named("login.table")->frame(), (Rect{10, 110, 300, 95}));
    EXPECT_TRUE(ui_.named("login.forgetPassword")->hidden());
    // Showing the login screen stores nothing more.
    EXPECT_EQ(storedAccountKeys(), std::vector<std::string>{"phone"});
    saveScreen("two_row_login");

    // "重新注册" goes back.
    tapNamed("login.registerAgain");
    ui_.advance(400ms);
    EXPECT_EQ(topLogin(), nullptr);
}

TEST_F(RegisterTest, ARefusedPhoneRegistrationShowsTheServersTextAndStays) {
    server_.scriptOnce("/mobile/register", HttpServerReply::json(R"({"result":3,"reason":"该号码已注册"})"));
    openLoginWindow();
    typeInto(number(), "13900001111");
    tapNamed("register.phone");
    // The message is the server's reason after a newline.
    ASSERT_TRUE(waitFor([&] { return alertMessage() == "\n该号码已注册"; }));
    // After 2400 ms the alert has gone by itself; the screen stays, nothing is stored and the
    // typed number is kept.
    ui_.advance(2400ms);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(topLogin(), nullptr);
    EXPECT_TRUE(storedAccountKeys().empty());
    EXPECT_EQ(number()->text(), "13900001111");
}

// An answer without a result registered nothing: no thanks, no login screen, nothing stored.
TEST_F(RegisterTest, AnErrorPageOrABodyThatIsNotJsonIsNoPhoneRegistration) {
    // The rows are a 500 HTML page, a 500 whose JSON body says result 0, and a 200 that is not
    // JSON. Each must give the busy prompt, so the status code counts as well as the body.
    const std::pair<const char*, HttpServerReply> table[] = {
        {"500 page", HttpServerReply::text(500, "<html><body>500 Internal Server Error</body></html>", "text/html")},
        {"500 saying success", HttpServerReply::json(R"({"result":0})", 500)},
        {"not JSON", HttpServerReply::text(200, "Service Unavailable")},
    };
    // The window is opened once and every row runs on the same screen, with setText putting the
    // number back each time.
    openLoginWindow();
    for (const auto& [name, reply] : table) {
        SCOPED_TRACE(name);
        server_.scriptOnce("/mobile/register", reply);
        number()->setText("13900001111");
        tapNamed("register.phone");
        ASSERT_TRUE(waitFor([&] { return alertMessage() == "\n系统繁忙，请稍后再试"; })) << alertMessage();
        ui_.advance(2400ms);
        EXPECT_EQ(alert(), nullptr);
        EXPECT_EQ(topLogin(), nullptr);
        EXPECT_TRUE(storedAccountKeys().empty());
    }
}

TEST_F(RegisterTest, AnEmailRegistrationLogsInAndClosesTheWindowWithoutALoginScreen) {
    useOtherCountry();
    openLoginWindow();
    // The QPointer becomes null when the window is destroyed, which is how its closing is awaited.
    QPointer<Window> window(loginWindow());
    typeInto(number(), "new@example.cn");
    typeInto(password(), "secret7");
    tapNamed("register.email");
    ASSERT_TRUE(waitFor([&] { return alertMessage() == LoginAlerts::localized("register_success"); }));
    const auto request = server_.requests()[0].request;
    EXPECT_EQ(request.path, "/mobile/emailreg");
    EXPECT_EQ(request.queryValue("account"), "new@example.cn");
    // The password is not sent as typed.
    EXPECT_NE(request.queryValue("password"), "secret7");
    // The zqid "10003" comes from the operator's answer.
    EXPECT_EQ(setting("zqid"), "10003");
    EXPECT_EQ(setting("email"), "new@example.cn");
    EXPECT_EQ(setting("zqpsw"), "secret7");
    EXPECT_EQ(setting("callType"), "1");
    // Exactly these four keys are stored, in this order, and no phone.
    EXPECT_EQ(storedAccountKeys(), (std::vector<std::string>{"email", "zqid", "zqpsw", "callType"}));
    EXPECT_EQ(platform::AnalyticsKit::shared().events(), std::vector<std::string>{"ClickEmailOnRegisterView"});

    // After 2000 ms the login window closes and the main window becomes the key window again.
    ui_.advance(2000ms);
    ASSERT_TRUE(waitFor([&] { return !window; }));
    EXPECT_TRUE(mainWindow_->isKeyWindow());
    EXPECT_EQ(alert(), nullptr);
    // Closing the window asks for no configuration: it comes with the next activation.
    EXPECT_FALSE(waitFor(
        [&] {
            return countRoute("/common_interface/term_conf/goods_cfg") > 0 ||
                   countRoute("/common_interface/appserver/template_config") > 0;
        },
        1500ms));

    // The operator knows the new account: a later login with it succeeds.
    openLoginWindow();
    // "register.login" moves from registration to the login screen.
    tapNamed("register.login");
    ui_.advance(400ms);
    typeInto(textField("login.account"), "new@example.cn");
    typeInto(textField("login.password"), "secret7");
    tapNamed("login.login");
    // The login succeeds and the stored zqid stays the same id.
    ASSERT_TRUE(waitFor([&] { return topLogin() && topLogin()->loginSucceeded(); }));
    EXPECT_EQ(setting("zqid"), "10003");
}

TEST_F(RegisterTest, EmailFormChecksComeInOrder) {
    useOtherCountry();
    openLoginWindow();
    struct Case {
        const char* email;
        const char* password;
        const char* key;
    };
    // An address without "@" gives email_error even with a too-short password, so the address is
    // checked first. Passwords of 5 and 17 characters give password_length_error.
    for (const Case& c : {Case{"no-at-sign", "1234", "email_error"}, Case{"a@b.cn", "12345", "password_length_error"},
                          Case{"a@b.cn", "12345678901234567", "password_length_error"}}) {
        SCOPED_TRACE(c.password);
        number()->setText(c.email);
        password()->setText(c.password);
        tapNamed("register.email");
        ui_.advance(400ms);
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->tag(), LoginAlerts::kFormErrorTag);
        EXPECT_EQ(alertMessage(), LoginAlerts::localized(c.key));
        ASSERT_TRUE(ui_.tap(ui_.button(LoginAlerts::localized("me_know"))));
        ui_.advance(400ms);
    }
    EXPECT_EQ(server_.requestCount(), 0u);
    // A valid six-character password then sends the request.
    number()->setText("a@b.cn");
    password()->setText("123456");
    tapNamed("register.email");
    ASSERT_TRUE(server_.waitForRequests(1, 10s));
}

struct BadRegistrationCase {
    const char* name;
    const char* body;
    const char* prompt;
};

class RegisterBadAnswerTest : public RegisterTest, public ::testing::WithParamInterface<BadRegistrationCase> {};

TEST_P(RegisterBadAnswerTest, AnEmailRegistrationThatDidNotOpenAnAccountStoresNothing) {
    const BadRegistrationCase& c = GetParam();
    useOtherCountry();
    // A null body scripts a 500 HTML page instead of JSON.
    if (c.body) server_.scriptOnce("/mobile/emailreg", HttpServerReply::json(c.body));
    else server_.scriptOnce("/mobile/emailreg", HttpServerReply::text(500, "<html>500</html>", "text/html"));
    openLoginWindow();
    QPointer<Window> window(loginWindow());
    number()->setText("new@example.cn");
    password()->setText("secret7");
    tapNamed("register.email");
    // The expected prompt is the case's text, or the busy text when the case gives none.
    const std::string expected = c.prompt ? c.prompt : "系统繁忙，请稍后再试";
    ASSERT_TRUE(waitFor([&] { return alertMessage() == expected; })) << alertMessage();
    EXPECT_TRUE(storedAccountKeys().empty());
    ui_.advance(2400ms);
    EXPECT_EQ(alert(), nullptr);
    // The login window stays open and visible after a failed registration.
    EXPECT_TRUE(window && window->isVisible());
    // No template configuration is requested.
    EXPECT_EQ(countRoute("/common_interface/appserver/template_config"), 0u);
}

// NoResult has a uid but no result, and SuccessWithoutUid has result 0 but no uid; both count as
// failures, while their reason text is still shown.
INSTANTIATE_TEST_SUITE_P(
    Answers, RegisterBadAnswerTest,
    ::testing::Values(BadRegistrationCase{"Refused", R"({"result":5,"reason":"该邮箱已注册"})", "该邮箱已注册"},
                      BadRegistrationCase{"NoResult", R"({"uid":"10009","reason":"好"})", "好"},
                      BadRegistrationCase{"SuccessWithoutUid", R"({"result":0,"reason":"注册成功"})", "注册成功"},
                      BadRegistrationCase{"ServerError", nullptr, nullptr}),
    netphone::test::RowName{});

}  // namespace
}  // namespace account_test
