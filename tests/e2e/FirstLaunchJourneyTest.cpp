// Journey: a person installs the client and starts it for the first time. The guide pages
// through to its end, the registration screen registers the phone's number, the operator's
// text message brings the password, the login screen logs in with it, the client fetches its
// configuration and the goods, and the dial tab is there for the account, with the operator's
// SIP server of this run handed out for its calls and its new-subscriber offer counting down.
// A later start opens straight on the dial tab as the same account.
#include "tests/e2e/JourneyFixture.h"

#include "LogicLayer/source/CommonFunc.h"
#include "account/LoginViewController.h"
#include "account/RegisterViewController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/app/GuidePaging.h"

#include <QPointer>
#include <regex>

namespace netphone::e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kNewNumber = "13955558888";

std::string setting(const char* key) { return CommonFunc::GetLocalDataString(key).value_or("<absent>"); }

TEST_F(JourneyTest, FirstLaunchGuideRegistrationLoginAndTheDialTab) {
    auto& app = launch();

    // The guide: four pictures, a drag to the left each, the empty page after them ends it.
    QPointer<platform::ui::Window> guide = app.guideWindow();
    ASSERT_TRUE(guide) << "a first run shows the guide";
    ASSERT_TRUE(test::pageThroughTheGuide(ui));
    ASSERT_FALSE(guide) << "the guide's window is released after its last page";
    ASSERT_NE(app.registrationWindow(), nullptr);
    EXPECT_TRUE(app.registrationWindow()->isKeyWindow());

    // Registration with the phone's number: the operator sends the password by text message.
    ASSERT_NO_FATAL_FAILURE(typeInto("register.number", kNewNumber));
    tapNamed("register.phone");
    ASSERT_TRUE(waitFor([&] { return alertMessage() == RegisterViewController::kPhoneThanks; })) << alertMessage();
    const auto messages = server.dataSet().sentSms();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].phone, kNewNumber);
    std::smatch digits;
    ASSERT_TRUE(std::regex_search(messages[0].text, digits, std::regex("[0-9]{6}"))) << messages[0].text;
    const std::string password = digits[0];
    keepSecret(password);

    // Two seconds later the login form, the number filled in; the password from the message.
    ui.advance(2000ms);
    ui.advance(400ms);
    auto* number = dynamic_cast<platform::ui::TextField*>(ui.named("login.account"));
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->text(), kNewNumber);
    ASSERT_NO_FATAL_FAILURE(typeInto("login.password", password));
    tapNamed("login.login");
    ASSERT_TRUE(pump([&] { return app.registrationWindow() == nullptr; }, 200ms)) << alertMessage();
    ui.advance(500ms);

    // Logged in as the new account.
    const std::string uid = setting("zqid");
    EXPECT_NE(uid, "<absent>");
    EXPECT_NE(uid, kAccountId) << "a new account, not the test account";
    EXPECT_EQ(setting("zqpsw"), password);
    EXPECT_EQ(setting("phone"), kNewNumber);

    // The configuration and the goods fetched once the account is known.
    ASSERT_TRUE(waitFor([&] {
        return countRoute("/common_interface/term_conf/goods_cfg") >= 1 &&
               countRoute("/common_interface/appserver/template_config") >= 1 &&
               countRoute("/common_interface/appserver/default_config") >= 1;
    })) << ::testing::PrintToString(routes());
    // Direct calls go to this run's SIP server.
    ASSERT_TRUE(waitFor([&] { return setting("voipPort") == std::to_string(harness.server().port()); }))
        << setting("voip") << ":" << setting("voipPort");
    EXPECT_EQ(setting("voip"), harness.server().host());

    // The dial tab, with the account's pad.
    ASSERT_TRUE(dialTabShown());
    // The new-subscriber offer on its banner counts down the thirty minutes its text names (the
    // countdown shows minutes and seconds only, so a longer trial would read as another time).
    ASSERT_TRUE(pump([&] { return lineText("dial.bannerInfo") == kNewSubscriberOffer; }, 500ms))
        << lineText("dial.bannerInfo");
    const std::string left = lineText("dial.bannerCountdown");
    EXPECT_TRUE(left.size() == 5 && left >= "29:00" && left <= "30:00") << left << " (the trial's end stored: " << setting("new_user_end_second") << ")";
    ui.savePng("dial_tab");

    // A later start: no guide, no registration, the same account on the dial tab.
    quit();
    auto& again = launch();
    EXPECT_EQ(again.guideWindow(), nullptr);
    EXPECT_EQ(again.registrationWindow(), nullptr);
    ui.advance(500ms);
    EXPECT_TRUE(dialTabShown());
    EXPECT_EQ(setting("zqid"), uid);
}

}  // namespace
}  // namespace netphone::e2e
