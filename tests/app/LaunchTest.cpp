// The launch sequence against the local operator: which windows open over the main window on
// a first or later run with or without credentials, the settings seeded once and kept across
// launches, the first-run texts, and a launch without a usable configuration file.
#include "tests/app/AppTestFixture.h"

#include "app/CustomTabBar.h"
#include "app/LaunchSettings.h"
#include "app/PlaceholderViewController.h"
#include "Common/ContactDataCollection.h"
#include "LogicLayer/source/CommonFunc.h"
#include "platform/foundation/RunLoop.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/kits/messaging/MessagingAppKit.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "tests/support/RowNames.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace {

using namespace platform::ui;

// One row of the launch table: whether this is a first run, which credentials are stored (nullopt
// leaves that one unset), whether a guide and a registration window must exist, and the expected
// auto-backup flag. In the rows, registration opens when the id is empty or either credential is
// missing, and auto backup is on only when neither credential was stored.
struct LaunchCase {
    const char* name;
    bool firstRun;
    std::optional<std::string> id;
    std::optional<std::string> password;
    bool guide;
    bool registration;
    bool autoBackup;
};

// gtest calls PrintTo to show a parameter in failure messages; printing only the name keeps the
// optional fields out of the output.
void PrintTo(const LaunchCase& c, std::ostream* out) { *out << c.name; }

// AppTest supplies launch(), storeCredentials, markFirstRunDone and the ui helpers; the parameter
// interface adds one LaunchCase per instance.
class LaunchTableTest : public AppTest, public ::testing::WithParamInterface<LaunchCase> {};

// The stored state is prepared before launch() because the launch reads the first-run marker and
// the credentials only once, at start-up, to decide which windows to open over the main window.
TEST_P(LaunchTableTest, OpensTheWindowsTheRunAndTheCredentialsCallFor) {
    const auto& c = GetParam();
    // Later-run rows mark the first run done before launching. First-run rows leave the marker
    // absent, and in the table those are the only rows with a guide window.
    if (!c.firstRun) markFirstRunDone();
    // The optionals go through as they are, so a nullopt credential stays unset while the "" id in
    // one row is stored as an empty string.
    storeCredentials(c.id, c.password);
    auto& app = launch();

    // In every row the main window exists, is visible and stays at normal level. The guide and
    // registration windows, if any, are stacked over it.
    Window* main = app.window();
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(main->hidden());
    EXPECT_EQ(main->windowLevel(), Window::kLevelNormal);
    Window* guide = app.guideWindow();
    Window* registration = app.registrationWindow();
    // Presence is compared as a bool with the row's flag, so the check fails both when an expected
    // window is missing and when an unexpected one opens.
    EXPECT_EQ(guide != nullptr, c.guide);
    EXPECT_EQ(registration != nullptr, c.registration);

    // Back to front: main, registration, guide.
    std::vector<Window*> expected{main};
    // windows() lists back to front, so the order of these pushes is the required stacking:
    // registration above main, and guide above both.
    if (registration) expected.push_back(registration);
    if (guide) expected.push_back(guide);
    EXPECT_EQ(Application::shared().windows(), expected);
    // The guide has its own window level, a frame starting 20 points down, and takes key status
    // whenever it is present, even over a registration window.
    if (guide) {
        EXPECT_EQ(guide->windowLevel(), Window::kLevelGuide);
        EXPECT_EQ(guide->frame(), (Rect{0, 20, 320, 480}));
        EXPECT_TRUE(guide->isKeyWindow());
    }
    // The registration window keeps normal level and a full 320 by 480 frame. Its root is a
    // navigation stack with a hidden bar, topped by a placeholder screen whose name is the
    // registration screen's.
    if (registration) {
        EXPECT_EQ(registration->windowLevel(), Window::kLevelNormal);
        EXPECT_EQ(registration->frame(), (Rect{0, 0, 320, 480}));
        auto* stack = dynamic_cast<NavigationController*>(registration->rootViewController());
        ASSERT_NE(stack, nullptr);
        EXPECT_TRUE(stack->isNavigationBarHidden());
        auto* screen = dynamic_cast<PlaceholderViewController*>(stack->topViewController());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->screenName(), "RegisterViewController");
        // Key status goes to the registration window only when no guide covers it.
        if (!guide) {
            EXPECT_TRUE(registration->isKeyWindow());
        }
    }
    // With neither overlay, the main window is key, tab 0 is selected and the dial screen's
    // placeholder label can be found.
    if (!guide && !registration) {
        EXPECT_TRUE(main->isKeyWindow());
        EXPECT_EQ(app.customTabBar()->selectedIndex(), 0);
        EXPECT_EQ(ui.findLabel("DialViewController") != nullptr, true);
    }
    // The auto-backup flag is read back after launch. LaterRunIdWithoutPassword, for example,
    // opens registration yet expects false, because an id was stored.
    EXPECT_EQ(CommonFunc::GetLocalDataBoolen(launch::autoBackupContact), c.autoBackup);
    // The launch's own tap of tab 0 toggled the dial pad once.
    EXPECT_EQ(tabScreen(0)->calls(), std::vector<std::string>{"setHiddenSheetView"});
}

// RowName takes the test names from the name field. The last three columns follow the LaunchCase
// order: guide, registration, autoBackup.
INSTANTIATE_TEST_SUITE_P(
    Runs, LaunchTableTest,
    ::testing::Values(
        LaunchCase{"FirstRunNoCredentials", true, std::nullopt, std::nullopt, true, true, true},
        LaunchCase{"FirstRunWithCredentials", true, "10001", "123456", true, false, false},
        LaunchCase{"LaterRunNoCredentials", false, std::nullopt, std::nullopt, false, true, true},
        LaunchCase{"LaterRunWithCredentials", false, "10001", "123456", false, false, false},
        LaunchCase{"LaterRunEmptyIdNoPassword", false, "", std::nullopt, false, true, false},
        LaunchCase{"LaterRunIdWithoutPassword", false, "10001", std::nullopt, false, true, false}),
    netphone::test::RowName{});

// A first launch with nothing prepared. It checks the delegate singleton, the settings seeded into
// local storage, the first-run texts, the delegate and application flags, the softphone identity,
// and the services started on launch threads.
TEST_F(AppTest, LaunchSeedsTheSettingsAndStartsTheServices) {
    auto& app = launch();
    // Other code reaches the delegate through shareAppDelegate, so the launched instance must be
    // the one that accessor returns.
    EXPECT_EQ(DalmoClientAppDelegate::shareAppDelegate(), &app);
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::kVersion), platform::Bundle::main().version());
    // The expected server address is the base URL of the operator the fixture runs, not a fixed
    // string.
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::kServerAddress), server.baseUrl());
    EXPECT_EQ(CommonFunc::GetLocalDataString(launch::product_id_url),
              "http://127.0.0.1:8080/orders/recharge/pay/goodsinfo.php");
    EXPECT_EQ(CommonFunc::GetLocalDataString(launch::charge_record_url),
              "http://127.0.0.1:8080/orders/recharge/pay/iphoneorders.php");
    EXPECT_EQ(CommonFunc::GetLocalDataString(launch::hideFunctionForApp), "1");
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::customserver_phone), "4000000000");
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::customserver_qq), "10000");
    // For the two web customer-service entries only presence is checked, not the values.
    EXPECT_TRUE(CommonFunc::GetLocalDataString(setting_key::DATA_STORE_CUSTOMSERVER_WEB));
    EXPECT_TRUE(CommonFunc::GetLocalDataString(setting_key::DATA_STORE_CUSTOMSERVER_PCWEB));
    const auto sid = CommonFunc::GetLocalDataString(launch::sid);
    // The sid is asserted present before the regex dereferences it. The pattern requires a "q",
    // ten digits, a "1" and three more digits, fifteen characters in all.
    ASSERT_TRUE(sid);
    EXPECT_TRUE(std::regex_match(*sid, std::regex("q[0-9]{10}1[0-9]{3}"))) << *sid;

    // First-run texts, exactly.
    EXPECT_EQ(CommonFunc::GetLocalDataString(launch::isFirstLoad), "1");
    // A first run writes the first-load marker, these flags and both SMS tip texts exactly. A
    // second launch keeps what is stored, as ASecondLaunchKeepsWhatTheFirstStored shows.
    EXPECT_TRUE(CommonFunc::GetLocalDataBoolen(launch::displayPhoneSet));
    EXPECT_TRUE(CommonFunc::GetLocalDataBoolen(setting_key::favourable_info_read));
    EXPECT_EQ(CommonFunc::GetLocalDataString(launch::sms_tip_title), "邀请成功\n最高可获赠51.5元/人奖励！");
    EXPECT_EQ(CommonFunc::GetLocalDataString(launch::sms_tip_content),
              "1. 您的好友成功注册Tuvo并登录，奖励1.5元/人；\n2. 您的好友首次成功充值Tuvo，奖励该充值金额10%的话费；\n\n"
              "（注：对方需通过邀请地址注册，登录软件后才算邀请成");

    // The delegate flags and the application's notification types, status bar style and badge
    // number are compared as plain stored values.
    EXPECT_TRUE(app.bUploadMacFlag());
    EXPECT_TRUE(app.isNeedReloadRechargeData());
    EXPECT_EQ(app.displayPhoneOperate(), 3);
    EXPECT_EQ(app.scene(), 1);
    auto& application = Application::shared();
    EXPECT_EQ(application.registeredRemoteNotificationTypes(), 7);
    EXPECT_EQ(application.statusBarStyle(), 2);
    EXPECT_EQ(application.applicationIconBadgeNumber(), 0);

    // The softphone singleton is given its platform, name and the bundle's version during launch.
    // hasMediaEngine is the sign that sp_start ran.
    auto& phone = SoftPhoneController::share();
    EXPECT_EQ(phone.platform(), "ios");
    EXPECT_EQ(phone.name(), "tuvo");
    EXPECT_EQ(phone.version(), platform::Bundle::main().version());
    EXPECT_TRUE(phone.hasMediaEngine()) << "sp_start ran";

    // The kits and the contact store start on their own threads.
    // The contact store registers on the main loop, so the loop turns while it is awaited.
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return app.bFinishLoadAddressListData(); },
                                                   std::chrono::seconds(30)));
    // Once address-list loading has finished, the delegate must hold the contact collection, and
    // it must be the same object the collection's own singleton returns.
    ASSERT_NE(app.contactDataCollection(), nullptr);
    EXPECT_EQ(app.contactDataCollection(), ContactDataCollection::share());
    // destroy joins the launch threads, so the analytics and messaging kits are read below only
    // after their start-up calls have returned.
    DalmoClientAppDelegate::destroy();  // joins the launch threads
    ASSERT_TRUE(platform::AnalyticsKit::shared().started());
    // The start parameters are copied into an optional before the checks. Only the app key's
    // length is compared, not its content.
    const auto started = std::make_optional(platform::AnalyticsKit::shared().startParameters());
    EXPECT_EQ(started->appKey.size(), 24u);
    EXPECT_EQ(started->reportPolicy, 1);
    EXPECT_EQ(started->channel, "iphone");
    // The messaging app id registered at launch must exist and be 18 characters long; its content
    // is not compared.
    const auto appId = platform::MessagingAppKit::shared().registeredAppId();
    ASSERT_TRUE(appId);
    EXPECT_EQ(appId->size(), 18u);
}

// A later-run launch with credentials. Every tab's navigation bar takes its look from the one
// appearance returned by NavigationBar::flatAppearance.
TEST_F(AppTest, EveryNavigationBarIsFlatGreyThroughTheOneHook) {
    markFirstRunDone();
    storeCredentials("10001", "123456");
    auto& app = launch();
    // flatAppearance returns an optional, and the assert guards the dereferences below.
    const auto look = NavigationBar::flatAppearance();
    ASSERT_TRUE(look);
    EXPECT_EQ(look->background, Color::rgb(44, 44, 44));
    EXPECT_EQ(look->tint, Color::rgb(58, 58, 58));
    // Tab 0's bar carries the tint colour and a 320 by 44 background image.
    EXPECT_EQ(tabStack(0)->navigationBar()->tintColor(), Color::rgb(58, 58, 58));
    EXPECT_EQ(tabStack(0)->navigationBar()->backgroundImage().size(), (Size{320, 44}));
    // One picture for all the bars, not one each.
    const qint64 shared = tabStack(0)->navigationBar()->backgroundImage().pixmap().cacheKey();
    for (int tab : {1, 2}) EXPECT_EQ(tabStack(tab)->navigationBar()->backgroundImage().pixmap().cacheKey(), shared) << tab;
    // The bar as drawn: flat RGB(44,44,44) across, no gradient.
    const auto image = ui.screenImage();
    // Samples are taken at x 5 and three heights down the bar. Each must be near the same grey,
    // which rules out a gradient. near tolerates small rendering differences.
    for (double y : {21.0, 42.0, 62.0}) {
        EXPECT_TRUE(netphone::test::ScreenImage::near(image.colorAt({5, y}), QColor(44, 44, 44))) << "y " << y;
    }
    // transformToSize builds the bar picture at the given size. An inner pixel and the
    // bottom-right corner pixel must both be the grey, so the fill reaches the edge.
    const QImage pic = DalmoClientAppDelegate::transformToSize({320, 44}).pixmap().toImage();
    EXPECT_EQ(pic.pixelColor(10, 10), QColor(44, 44, 44));
    EXPECT_EQ(pic.pixelColor(pic.width() - 1, pic.height() - 1), QColor(44, 44, 44));
    (void)app;
}

// Two launches in one test. What the first launch stores must survive destroy and changes made in
// between, while the server address must follow the restarted operator.
TEST_F(AppTest, ASecondLaunchKeepsWhatTheFirstStored) {
    launch();
    // The sid and the two order addresses are kept from the first launch for comparison after the
    // relaunch; the assert makes sure all three exist.
    const auto sid = CommonFunc::GetLocalDataString(launch::sid);
    const auto product = CommonFunc::GetLocalDataString(launch::product_id_url);
    const auto receipts = CommonFunc::GetLocalDataString(launch::charge_record_url);
    ASSERT_TRUE(sid && product && receipts);
    // destroy ends the first delegate and joins its threads, and drain flushes its pending UI work
    // before the next launch.
    DalmoClientAppDelegate::destroy();
    ui.drain();

    // Between the runs: the server offered an update, the texts were changed by the server,
    // and the operator moved (the order addresses stay as first stored).
    CommonFunc::SetLocalDataString(std::string("2.0"), launch::update_version);
    CommonFunc::SetLocalDataString(std::string("服务器的文字"), launch::sms_tip_title);
    // After the restart the operator's base URL is read again, and kServerAddress is expected to
    // match it. The order addresses still equal the values stored by the first launch.
    server.stop();
    ASSERT_TRUE(server.start());
    // Five seconds of simulated time pass between the two runs.
    ui.advance(std::chrono::seconds(5));

    auto& again = launch();
    // The first run's marker is kept, so no guide window opens.
    EXPECT_EQ(again.guideWindow(), nullptr) << "not a first run";
    EXPECT_EQ(CommonFunc::GetLocalDataString(launch::sid), sid);
    EXPECT_EQ(CommonFunc::GetLocalDataString(launch::product_id_url), product);
    EXPECT_EQ(CommonFunc::GetLocalDataString(launch::charge_record_url), receipts);
    // The relaunch removes the stored update version.
    EXPECT_FALSE(CommonFunc::GetLocalDataString(launch::update_version));
    EXPECT_EQ(CommonFunc::GetLocalDataString(launch::sms_tip_title), "服务器的文字");
    EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::kServerAddress), server.baseUrl());
}

// Points the main bundle at a folder the test writes. Teardown restores the folders named by
// NETPHONE_BUNDLE and NETPHONE_GENERATED_BUNDLE so later tests see the usual bundle.
class BundleFolderTest : public AppTest {
protected:
    // Only the main bundle folder changes. The generated folder stays as the environment gives it,
    // or becomes an empty path when the variable is unset.
    void useBundle(const std::filesystem::path& folder) {
        const char* generated = std::getenv("NETPHONE_GENERATED_BUNDLE");
        platform::Bundle::useFolders(folder, generated ? generated : "");
    }
    // Each unset variable becomes an empty path.
    ~BundleFolderTest() override {
        const char* bundle = std::getenv("NETPHONE_BUNDLE");
        const char* generated = std::getenv("NETPHONE_GENERATED_BUNDLE");
        platform::Bundle::useFolders(bundle ? bundle : "", generated ? generated : "");
    }
};

// Three passes: no configuration file, text that is not JSON, and valid JSON that is an array. In
// each the launch must succeed and show its window, while the settings the configuration supplies
// end up absent.
TEST_F(BundleFolderTest, AMissingOrBrokenConfigurationFileLeavesItsSettingsAbsent) {
    for (const char* content : {static_cast<const char*>(nullptr), "{ not json", "[1, 2]"}) {
        // SCOPED_TRACE tags failures with the content, or "(no file)" for the nullptr pass.
        SCOPED_TRACE(content ? content : "(no file)");
        const auto folder = sandbox.root() / "bundle";
        // The folder is rebuilt each pass so a file written for an earlier pass cannot leak into
        // the next.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // Info.json always gives version 3.1.4, so kVersion is checked apart from the
        // configuration file.
        std::ofstream(folder / "Info.json") << R"({"CFBundleVersion": "3.1.4"})";
        if (content) std::ofstream(folder / "vasoClientConfigureFile.json") << content;
        useBundle(folder);
        // A server address is stored before the launch, so finding it absent afterwards shows the
        // launch removed it.
        CommonFunc::SetLocalDataString(std::string("http://old.example"), setting_key::kServerAddress);

        // The delegate is created and launched directly instead of through launch(). Each pass
        // drives didFinishLaunchingWithOptions itself and destroys the delegate before the next.
        auto& app = DalmoClientAppDelegate::create({});
        EXPECT_TRUE(app.didFinishLaunchingWithOptions());
        ui.drain();
        EXPECT_FALSE(app.window()->hidden());
        EXPECT_EQ(CommonFunc::GetLocalDataString(setting_key::kVersion), "3.1.4");
        // With no usable configuration, the server address and public key are left unset, yet the
        // tab bar is still built.
        EXPECT_FALSE(CommonFunc::GetLocalDataString(setting_key::kServerAddress));
        EXPECT_FALSE(CommonFunc::GetLocalDataString(setting_key::kPublicKey));
        EXPECT_NE(app.customTabBar(), nullptr);
        DalmoClientAppDelegate::destroy();
        ui.drain();
    }
}

// After launch, the application's own finishLaunching and activation are sent. The state must
// become Active without changing what the launch set up.
TEST_F(AppTest, TheLaunchNotificationAndActivationReachTheDelegate) {
    auto& app = launch();
    // Nothing of these is the launch's own work; they must simply arrive without harm.
    Application::shared().finishLaunching();
    ui.drain();
    EXPECT_EQ(Application::shared().applicationState(), Application::State::Active);
    // Built before the first run's defaults marked the recharge-bonus notice read, the shell
    // counts it unread; the delegate's own badge call changes nothing.
    auto* badge = static_cast<Button*>(ui.findTag(CustomTabBar::kBadgeTagBase + 4));
    ASSERT_NE(badge, nullptr);
    EXPECT_FALSE(badge->hidden());
    // setBadgeValue(0, 4) leaves the badge visible and its label at 1, because the shell counted
    // the recharge-bonus notice as unread when it was built.
    app.setBadgeValue(0, 4);
    EXPECT_FALSE(badge->hidden());
    EXPECT_EQ(app.customTabBar()->testLabel()->text(), "1");
}

}  // namespace
