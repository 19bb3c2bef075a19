// The new-version prompt: shown for a newer stored version (numeric comparison), once a run
// for "auto"; a "force" update ends the application after either button; "立即更新" opens
// only a web or store address; the store-page alert opens the store's page on its host.
#include "app/UpdatePrompt.h"

#include "LogicLayer/source/AppStoreHost.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/SettingKeys.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "tests/app/AppTestFixture.h"
#include "tests/support/RowNames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using operator_sim::HttpServerReply;
using platform::ui::AlertView;
using platform::ui::Application;

// Route of the operator's default-config request; the scripted upgrade answers are served here,
// and defaultRequests counts the requests recorded on it.
constexpr char kUpdatePromptTestDefaultRoute[] = "/common_interface/appserver/default_config";

// Takes the key first and the value second, the reverse of SetLocalDataString, so the call sites
// read as key then value.
void store(const char* key, const std::string& value) { CommonFunc::SetLocalDataString(value, key); }

// Builds the reply JSON by plain concatenation with no escaping, so the three arguments must not
// contain quotes or backslashes. The update information is fixed; the message expected in
// ANewerVersionFromTheOperatorIsOfferedOnceARun repeats it.
std::string upgradeAnswer(const std::string& mandatory, const std::string& version, const std::string& address) {
    return R"({"result":0,"flag":"f1","defaultconfig":{"upgradeinfo":{"mandatory":")" + mandatory +
           R"(","new_version":")" + version + R"(","update_addr":")" + address +
           R"(","update_info":"修复通话断线 100%"}}})";
}

// Fixture for tests that need a launched application, the operator server and the visible-alert
// helpers.
class UpdatePromptTest : public AppTest {
protected:
    // The first run is marked done before launch. The running version is stored after launch, and
    // it is the value that offered versions are compared with. Each listed scheme gets an opener
    // that reports success, so openedURLs reflects what the prompt chose to open. Because file and
    // itms-apps also have openers, a URL left unopened means the prompt declined it.
    DalmoClientAppDelegate& launchAt(const std::string& runningVersion) {
        markFirstRunDone();
        auto& app = launch();
        store(setting_key::kVersion, runningVersion);
        for (const char* scheme : {"http", "https", "file", "itms-apps"}) {
            Application::shared().setOpenerForScheme(scheme, [](const std::string&) { return true; });
        }
        return app;
    }
    std::size_t defaultRequests() const {
        std::size_t count = 0;
        // Adds the bool result of the route comparison, so each matching request counts as one.
        for (const auto& recorded : server.requests()) count += recorded.route == kUpdatePromptTestDefaultRoute;
        return count;
    }
    // Returns the visible alert only when it carries the update tag. Any other alert, such as the
    // store-page one, counts as no prompt.
    static AlertView* prompt() {
        AlertView* alert = AlertView::visibleAlert();
        return alert && alert->tag() == UpdatePrompt::kUpdateAlertTag ? alert : nullptr;
    }
};

// Components are compared as numbers, not as text. For example, 1.10 against 1.9 compares 10 with
// 9, so it is newer. A missing component counts as equal to zero: 1.9.0 is not newer than 1.9. An
// empty candidate is never newer, and any candidate is newer than an empty current version. A
// leading "v" makes the candidate not newer, while trailing letters, as in 1.2a, still leave it
// newer than 1.1.
TEST(UpdatePromptVersions, ComparedComponentByComponentAsNumbers) {
    struct Row {
        const char* candidate;
        const char* current;
        bool newer;
    } rows[] = {
        {"1.10", "1.9", true},  {"1.9", "1.10", false}, {"1.9", "1.9", false},   {"1.9.1", "1.9", true},
        {"1.9.0", "1.9", false}, {"2", "1.99", true},   {"10.0", "9.9", true},   {"", "1.9", false},
        {"1.9", "", true},       {"v2", "1.0", false},  {"1.2a", "1.1", true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(UpdatePrompt::isNewerVersion(row.candidate, row.current), row.newer)
            << row.candidate << " vs " << row.current;
    }
}

TEST_F(UpdatePromptTest, ANewerVersionFromTheOperatorIsOfferedOnceARun) {
    auto& app = launchAt("1.9");
    // scriptAlways answers every later request the same way, so the second activation stores the
    // very same offer.
    server.scriptAlways(kUpdatePromptTestDefaultRoute, HttpServerReply::json(upgradeAnswer("auto", "1.10", "http://127.0.0.1/netphone.deb")));
    app.startActivation();
    ASSERT_TRUE(pumpUntil([] { return prompt() != nullptr; }));
    ui.advance(400ms);  // it fades in
    AlertView* alert = prompt();
    EXPECT_EQ(alert->title(), "发现新版本");
    EXPECT_EQ(alert->message(), "最新版本号：1.10\n更新信息：\n修复通话断线 100%");
    EXPECT_EQ(alert->findChild<platform::ui::Label*>("alert.message")->textAlignment(),
              platform::ui::TextAlignment::Left);
    ui.savePng();

    ASSERT_TRUE(ui.tap(ui.button("立即更新")));
    ui.advance(500ms);
    EXPECT_EQ(Application::shared().openedURLs().back(), "http://127.0.0.1/netphone.deb");
    // The delegate's flag records that the prompt was shown in this run, and the second activation
    // relies on it.
    EXPECT_TRUE(app.bShowUpdateView());
    EXPECT_FALSE(Application::shared().terminationStatus()) << "an auto update can be put off";

    // The next activation stores the same offer again; it is not offered a second time.
    const std::size_t before = defaultRequests();
    app.startActivation();
    // The comparison waits for a fresh default-config request. The 300 ms pump that follows never
    // succeeds on purpose; it only gives a second prompt time to appear.
    ASSERT_TRUE(pumpUntil([&] { return defaultRequests() > before; }));
    pumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(prompt(), nullptr);
}

TEST_F(UpdatePromptTest, OnlyANewerVersionIsOffered) {
    struct Row {
        const char* name;
        const char* version;
        const char* mandatory;
        bool shown;
    } rows[] = {
        {"newer_auto", "1.10", "auto", true},
        {"equal_force", "1.9", "force", false},
        {"older_force", "1.8.9", "force", false},
        {"none_known", "", "auto", false},
    };
    auto& app = launchAt("1.9");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        store("update_version", row.version);
        store("update_mandatory", row.mandatory);
        // The test stores the keys directly and calls displayUpdateView, so no server round trip
        // is involved.
        app.displayUpdateView();
        ui.advance(400ms);
        EXPECT_EQ(prompt() != nullptr, row.shown);
        // Each shown prompt is dismissed without animation, so the next row starts with no alert
        // visible.
        if (AlertView* alert = prompt()) alert->dismissWithClickedButtonIndex(0, false);
        ui.advance(400ms);
    }
}

struct ForcedCase {
    const char* name;
    const char* button;
    const char* address;
    bool opened;
};

// Lets gtest print a parameter by its name instead of dumping raw bytes.
void PrintTo(const ForcedCase& c, std::ostream* out) { *out << c.name; }

class ForcedUpdateTest : public UpdatePromptTest, public ::testing::WithParamInterface<ForcedCase> {};

TEST_P(ForcedUpdateTest, EndsTheApplicationAfterEitherButton) {
    const ForcedCase& row = GetParam();
    auto& app = launchAt("1.9");
    store("update_version", "2.0");
    store("update_mandatory", "force");
    store("update_addr", row.address);
    store("update_info", "安全更新");
    // The count is taken first because openedURLs accumulates across prompts. Only what this tap
    // opens is compared.
    const std::size_t openedBefore = Application::shared().openedURLs().size();
    app.displayUpdateView();
    ui.advance(400ms);
    ASSERT_NE(prompt(), nullptr);
    EXPECT_EQ(prompt()->title(), "亲，您的版本已经太太太out啦，求更新");
    EXPECT_EQ(prompt()->message(), "最新版本号：2.0\n更新信息：\n安全更新\n强烈建议您使用新版本，不然将无法使用哦！");
    ui.savePng();
    ASSERT_TRUE(ui.tap(ui.button(row.button)));
    ui.advance(400ms);
    EXPECT_EQ(Application::shared().terminationStatus(), 0);
    // Only web and store addresses are opened. The file, javascript and "later" cases end the
    // application without opening anything.
    EXPECT_EQ(Application::shared().openedURLs().size(), openedBefore + (row.opened ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Buttons, ForcedUpdateTest,
                         ::testing::Values(ForcedCase{"Later", "稍后再说", "http://127.0.0.1/new", false},
                                           ForcedCase{"UpdateWeb", "立即更新", "https://127.0.0.1/new", true},
                                           ForcedCase{"UpdateStore", "立即更新", "itms-apps://127.0.0.1/app/id1", true},
                                           ForcedCase{"UpdateFile", "立即更新", "file:///etc/passwd", false},
                                           ForcedCase{"UpdateScript", "立即更新", "javascript:alert(1)", false}),
                         netphone::test::RowName{});

TEST_F(UpdatePromptTest, TheStorePageAlertOpensTheApplicationsPage) {
    launchAt("1.9");
    // The store id is the value the store-page URL carries, as in the expected id=123456789.
    store(setting_key::kAppStoreId, "123456789");
    // The update prompt is the alert's delegate, and kStorePageAlertTag selects its store-page
    // branch rather than the update branch.
    auto* alert = new AlertView("评分", "去商店看看？", DalmoClientAppDelegate::shareAppDelegate()->updatePrompt(),
                                "取消", {"去看看"});
    alert->setTag(UpdatePrompt::kStorePageAlertTag);
    alert->show();
    ui.advance(400ms);
    ASSERT_TRUE(ui.tap(ui.button("去看看")));
    ui.advance(400ms);
    // Checked first, because an empty host would make the expected URL below meaningless.
    ASSERT_FALSE(appStoreHost().empty());
    EXPECT_EQ(Application::shared().openedURLs().back(),
              "itms-apps://" + appStoreHost() + "/WebObjects/MZStore.woa/wa/viewSoftware?id=123456789");
}

}  // namespace
