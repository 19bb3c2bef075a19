/*
 * The shared fixture behind every journey: it starts the SIP operator harness, the HTTP operator
 * server and the contact-backup service, prepares the process as the program's start does, then
 * launches, restarts and quits the client and drives its screens through the UI driver. SetUp
 * sends every log source into one buffer and starts a screen recorder in a folder for the test.
 * TearDown quits the client, then checks that no collected secret appears in that buffer and
 * writes it beside the folder. The folder is deleted unless the test failed or keeping was asked
 * for. Secrets come from keepSecret calls and from every Authorization header the client sent.
 */
#include "tests/e2e/JourneyFixture.h"

#include "account/AccountShell.h"
#include "app/AppScreens.h"
#include "app/BuiltScreens.h"
#include "app/CustomTabBar.h"
#include "Common/ContactDataCollection.h"
#include "contacts/backup/ContactBackupClient.h"
#include "Common/DB_SystemMessage.h"
#include "Common/PhoneNumberAttribution.h"
#include "Common/PublicFunc.h"
#include "LogicLayer/source/DB_CallContacts.h"
#include "LogicLayer/source/CommonFunc.h"
#include "app/LaunchSettings.h"
#include "dial/call/CallingView.h"
#include "dial/calllog/CallListViewContoller.h"
#include "dial/calllog/MyCallListTableViewCell.h"
#include "platform/ui/NavigationController.h"
#include "dial/pad/DialViewController.h"
#include "dial/t9/T9SearchEngine.h"
#include "more/MoreViewController.h"
#include "platform/device/DeviceInfo.h"
#include "platform/foundation/Logger.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/net/HttpClient.h"
#include "platform/kits/messaging/MessagingAppKit.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertViewPresenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScreenRecorder.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/app/AppProcessState.h"
#include "tools/operator_sim/sip/SipDigest.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

#include "platform/ui/Application.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <regex>
#include <thread>

namespace netphone::e2e {
namespace {

using namespace std::chrono_literals;

::e2e::HarnessOptions harnessOptions() {
    ::e2e::HarnessOptions options;
    options.startPhone = false;  // the application's launch starts it
    options.answerPayload = 18;
    // The harness's SIP user is the test account's uid and its password the MD5 hex digest of the
    // test password, the same pair knowSipAccount later registers on the server.
    options.user = JourneyTest::kAccountId;
    options.password = operator_sim::SipDigest::md5Hex(JourneyTest::kPassword);
    return options;
}

// The value of every Authorization header of a request text.
std::vector<std::string> authorizationValues(const std::string& text) {
    // Matches Authorization and Proxy-Authorization at the text's start or a line's start, in any
    // letter case, and captures the rest of that line as the value.
    static const std::regex header(R"((?:^|\r?\n)(?:Proxy-)?Authorization:[ \t]*([^\r\n]+))", std::regex::icase);
    std::vector<std::string> values;
    for (std::sregex_iterator it(text.begin(), text.end(), header), end; it != end; ++it) {
        const std::string value = (*it)[1];
        values.push_back(value);
        // The digest's response alone is as secret as the whole header.
        static const std::regex response(R"(response="?([0-9a-fA-F]{16,}))");
        std::smatch match;
        // The response, when it has at least 16 hex digits, is added as a value of its own, so a
        // log line holding only the response fails the check too.
        if (std::regex_search(value, match, response)) values.push_back(match[1]);
    }
    return values;
}

}  // namespace

// Leftover process state of an earlier test is cleared before the test body runs.
JourneyTest::JourneyTest() : harness(harnessOptions()) { netphone::test::forgetAppProcessState(); }

// The recorder goes first and the client is destroyed and its queued work drained before the
// shared objects are reset, so that work still finds them; the logger's sink captures this fixture
// and must not outlive it.
JourneyTest::~JourneyTest() {
    recorder_.reset();
    DalmoClientAppDelegate::destroy();
    ui.drain();
    platform::Logger::shared().setSink(nullptr);
    platform::Logger::shared().setLevel(platform::LogLevel::Info);
    platform::AlertPresenter::setShared(nullptr);
    platform::SoundPlayer::setShared(nullptr);
    platform::Reachability::setShared(nullptr);
    PhoneNumberAttribution::resetForTesting();
    netphone::test::forgetAppProcessState();
}

void JourneyTest::SetUp() {
    // Every line the client logs, from the first on, at every level.
    platform::Logger::shared().setLevel(platform::LogLevel::Debug);
    // Installed before anything starts, so even the harness's and the launch's first lines reach
    // the buffer.
    platform::Logger::shared().setSink([this](platform::LogLevel, const std::string& line) { addLog(line); });
    server.setLog([this](const std::string& line) { addLog("http: " + line); });
    harness.server().setLog([this](const std::string& line) { addLog("sip: " + line); });

    // The harness reports failure as a message; an empty string means it started.
    ASSERT_EQ(harness.start(), "");
    ASSERT_TRUE(server.start());
    // The configuration hands out the SIP server of this run; it knows the test account by
    // its uid and its number, with the digest of its password, as the operator's does.
    server.dataSet().setDirectCallServer(harness.server().host(), harness.server().port());
    knowSipAccount(kAccountId, kAccount, kPassword);

    contactBackup.setLog([this](const std::string& line) { addLog("contact backup: " + line); });
    std::string error;
    // Its address is read back through baseUrl at each launch, so the port chosen here need not be
    // known in advance.
    ASSERT_TRUE(contactBackup.start(0, "127.0.0.1", &error)) << error;
    prepareProcess();

    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder is named suite__test under journeys; it is emptied and recreated so screens of an
    // earlier run never mix with this one's.
    screens_ = netphone::test::UiDriver::outputFolder() / "journeys" /
               (std::string(test->test_suite_name()) + "__" + test->name());
    std::error_code ignored;
    std::filesystem::remove_all(screens_, ignored);
    std::filesystem::create_directories(screens_, ignored);
    recorder_ = std::make_unique<platform::ui::ScreenRecorder>(screens_, 0.3);
}

void JourneyTest::TearDown() {
    // The client quits before the check, so its last log lines are in the buffer when it is
    // scanned.
    quit();
    checkLogsHoldNoSecret();
    recorder_.reset();
    std::error_code ignored;
    // scripts/run --headless keeps the screens of journeys that pass too, for a person to look at.
    const char* keep = std::getenv("NETPHONE_KEEP_JOURNEY_SCREENS");
    // Screens stay when the test failed, or when the variable is set to anything but empty or "0".
    if (HasFailure() || (keep && *keep && std::string(keep) != "0")) {
        std::cout << "[ screens  ] " << screens_.string() << std::endl;
    } else {
        std::filesystem::remove_all(screens_, ignored);
    }
}

// Run from SetUp and again from restart, since a new process needs the screens, presenter, players
// and carrier set once more.
void JourneyTest::prepareProcess() {
    // What the program sets before the launch (main.cpp), and the phone's device facts.
    installBuiltScreens();
    platform::AlertPresenter::setShared(std::make_shared<platform::ui::AlertViewPresenter>());
    platform::SoundPlayer::setShared(sounds);
    platform::Reachability::setShared(reachability_);
    platform::DeviceInfo::shared().setCarrier("460", "cn");  // a phone with a Chinese SIM
}

void JourneyTest::knowSipAccount(const std::string& uid, const std::string& phone, const std::string& password) {
    const std::string digest = operator_sim::SipDigest::md5Hex(password);
    auto& sip = harness.server();
    // Each of the uid and the phone number is known both bare and as user@host; an empty one is
    // skipped, so a phone-less account registers by uid alone.
    for (const std::string& user : {uid, phone}) {
        if (user.empty()) continue;
        sip.setAccount(user, digest);
        sip.setAccount(user + "@" + sip.host(), digest);
    }
    keepSecret(password);
    keepSecret(digest);
}

DalmoClientAppDelegate& JourneyTest::launch() { return launchAgainst(server.baseUrl()); }

DalmoClientAppDelegate& JourneyTest::launchAgainst(const std::string& serverAddress) {
    // The delegate is created against the given server, so a journey can point the client at
    // another address than this run's server.
    auto& app = DalmoClientAppDelegate::create({serverAddress});
    EXPECT_TRUE(app.didFinishLaunchingWithOptions());
    // The contact-backup service of this run (the configuration names the operator's port);
    // set before the launch's posted work reads it.
    CommonFunc::SetLocalDataString(contactBackup.baseUrl(), ContactBackupClient::kAddressKey);
    // finishLaunching and the drain run the posted launch work, which reads the backup address set
    // just above.
    platform::ui::Application::shared().finishLaunching();
    ui.drain();
    return app;
}

DalmoClientAppDelegate& JourneyTest::restart() {
    quit();
    // Transfers of the old process end with it, unanswered.
    platform::HttpClient::resetShared();
    netphone::test::forgetAppProcessState();
    // A new process starts inactive: its launch makes it active, which runs the activation
    // work (the configuration requests among it) as the program's start does.
    platform::ui::Application::shared().setApplicationState(platform::ui::Application::State::Inactive);
    prepareProcess();
    return launch();
}

void JourneyTest::quit() {
    // A no-op when no client runs, so TearDown after a journey that already quit does no harm.
    if (!DalmoClientAppDelegate::shareAppDelegate()) return;
    DalmoClientAppDelegate::destroy();
    ui.drain();
}

bool JourneyTest::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    // A step of 0ms hands the waiting to the UI driver without an explicit step between checks.
    return pump(condition, 0ms, timeout);
}

bool JourneyTest::pump(const std::function<bool()>& condition, std::chrono::milliseconds step,
                       std::chrono::milliseconds timeout) {
    return ui.pumpUntil(condition, step, timeout);
}

void JourneyTest::tapNamed(const std::string& objectName) {
    ASSERT_TRUE(ui.tap(ui.named(objectName)));
    ui.drain();
}

void JourneyTest::typeInto(const std::string& fieldName, const std::string& text) {
    ASSERT_TRUE(ui.tap(ui.named(fieldName)));
    // The tap and the typing are 300 ms apart on the driver's clock.
    ui.advance(300ms);
    ASSERT_TRUE(ui.typeText(text));
}

platform::ui::AlertView* JourneyTest::alert() { return platform::ui::AlertView::visibleAlert(); }

std::string JourneyTest::alertMessage() {
    auto* shown = alert();
    return shown ? shown->message() : std::string();
}

std::string JourneyTest::lineText(const std::string& objectName) const {
    auto* label = dynamic_cast<platform::ui::Label*>(ui.findNamed(objectName));
    // A missing label yields "<no name>", e.g. "<no calling.location>", so a comparison fails with
    // a readable value instead of a crash.
    return label ? label->text() : "<no " + objectName + ">";
}

void JourneyTest::signInThroughScreens(const std::string& account, const std::string& password) {
    auto* app = DalmoClientAppDelegate::shareAppDelegate();
    ASSERT_NE(app, nullptr);
    // Precondition: no account is stored, so the launch opened the registration window; its login
    // button leads to the login form.
    ASSERT_NE(app->registrationWindow(), nullptr) << "no account stored: the registration window opens";
    tapNamed("register.login");
    ui.advance(400ms);
    ASSERT_NO_FATAL_FAILURE(typeInto("login.account", account));
    ASSERT_NO_FATAL_FAILURE(typeInto("login.password", password));
    tapNamed("login.login");
    // The operator answers; the prompt stays two seconds, then the window goes.
    ASSERT_TRUE(pump([&] { return app->registrationWindow() == nullptr; }, 200ms)) << alertMessage();
    ui.advance(500ms);
    ASSERT_TRUE(dialTabShown());
}

void JourneyTest::signInOnTheDialTab(const std::string& account, const std::string& password) {
    // Marking the first run done before the launch skips the guide and opens the registration
    // window directly.
    CommonFunc::SetLocalDataString(std::string("1"), launch::isFirstLoad);  // not the first run
    launch();
    ASSERT_NO_FATAL_FAILURE(signInThroughScreens(account, password));
    auto dial = DialViewController::share();
    ASSERT_NE(dial, nullptr);
    // The dial pad's search is only usable once its first build succeeded and no build is still
    // running; the wait allows 30 s.
    ASSERT_TRUE(waitFor([&] { return dial->inputT9().bInitSuccess() && !dial->inputT9().bIniting(); }, 30s))
        << "the first search build never ended";
}

void JourneyTest::hangUpThroughTheCostSummary() {
    ASSERT_TRUE(ui.tap(ui.named("calling.end")));
    // The state changes with the tap itself, before any time passes.
    EXPECT_EQ(lineText("calling.state"), "通话结束");
    ui.advance(500ms);
    ASSERT_NE(alert(), nullptr) << "no cost summary";
    EXPECT_EQ(alertMessage(), kOneMinuteCostSummary);
    ASSERT_TRUE(ui.findButton("稍后再说"));
    ui.advance(500ms);  // the alert fades in
    ui.savePng("cost_summary");
    ASSERT_TRUE(ui.tap(ui.button("稍后再说")));
    ui.advance(500ms);
    ui.drain();
    EXPECT_EQ(ui.findType<CallingView>(), nullptr);
    // The operator's dialog must reach Terminated within 10 s, which shows the hang-up reached the
    // SIP server.
    EXPECT_TRUE(harness.server().waitForDialogState(harness.callId(), operator_sim::SipDialogState::Terminated, 10s));
}

void JourneyTest::tapBack() { tapShownButton("navbar.back"); }

void JourneyTest::tapShownButton(const std::string& objectName) {
    for (auto* button : ui.allOfType<platform::ui::Button>()) {
        // Buttons with the name that cannot be tapped now, such as those of screens further down a
        // stack, are skipped; the first tappable one is used.
        if (button->objectName().toStdString() != objectName || !ui.tappable(button)) continue;
        ASSERT_TRUE(ui.tap(button));
        ui.advance(500ms);
        return;
    }
    // Reached only when no tappable button has the name.
    FAIL() << "no button " << objectName << " on screen";
}

void JourneyTest::showTab(int tab) {
    ASSERT_TRUE(ui.tap(ui.named("tabshell.tab" + std::to_string(tab))));
    ui.advance(500ms);
}

void JourneyTest::tapRowTitled(const std::string& title) {
    for (auto* cell : ui.allOfType<platform::ui::TableViewCell>()) {
        // Cells without a text label are skipped, and the first tappable cell whose label equals
        // the title is used.
        if (!cell->textLabel() || cell->textLabel()->text() != title || !ui.tappable(cell)) continue;
        ASSERT_TRUE(ui.tap(cell));
        ui.advance(400ms);
        return;
    }
    FAIL() << "no row " << title << " on screen";
}

void JourneyTest::openMoreRow(const std::string& title) {
    // Tab 4 is the More tab.
    ASSERT_NO_FATAL_FAILURE(showTab(4));
    // The first visit asks for a new password; the person looks and comes back.
    if (alert() && ui.findButton("立即修改")) {
        ASSERT_TRUE(ui.tap(ui.button("立即修改")));
        ui.advance(500ms);
        ASSERT_NO_FATAL_FAILURE(tapBack());
    }
    auto more = MoreViewController::share();
    ASSERT_NE(more, nullptr);
    const auto& model = more->settingDataModel();
    // The model is walked section by section; a row's section and row index equal its index path
    // in the table.
    for (int s = 0; s < static_cast<int>(model.size()); ++s) {
        const auto& rows = model[static_cast<std::size_t>(s)].getChild();
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            if (rows[static_cast<std::size_t>(r)].asText() != title) continue;
            // Scrolling without animation and draining makes the row's cell exist, so
            // cellForRowAtIndexPath returns it.
            more->table()->scrollToRowAtIndexPath(platform::ui::IndexPath{s, r},
                                                  platform::ui::TableViewScrollPosition::Middle, false);
            ui.drain();
            auto* cell = more->table()->cellForRowAtIndexPath(platform::ui::IndexPath{s, r});
            ASSERT_NE(cell, nullptr);
            ASSERT_TRUE(ui.tap(cell));
            ui.advance(500ms);
            return;
        }
    }
    FAIL() << "no row " << title << " in the More tab";
}

platform::ui::ViewController* JourneyTest::tabScreen(int tab) const {
    const auto& tabs = DalmoClientAppDelegate::shareAppDelegate()->customTabBar()->viewControllers();
    // at throws for a tab index past the tab bar's controllers.
    platform::ui::ViewController* screen = tabs.at(static_cast<std::size_t>(tab)).get();
    if (auto* stack = dynamic_cast<platform::ui::NavigationController*>(screen))
        return stack->viewControllers().empty() ? nullptr : stack->viewControllers().front().get();
    return screen;
}

platform::ui::NavigationController* JourneyTest::tabStack(int tab) const {
    const auto& tabs = DalmoClientAppDelegate::shareAppDelegate()->customTabBar()->viewControllers();
    platform::ui::ViewController* screen = tabs.at(static_cast<std::size_t>(tab)).get();
    if (auto* stack = dynamic_cast<platform::ui::NavigationController*>(screen)) return stack;
    // A tab that is not a stack of its own is pushed on the tab bar's navigation, so that stack is
    // returned.
    return DalmoClientAppDelegate::shareAppDelegate()->tabBarNavigation().get();
}

std::vector<JourneyTest::CallLogRow> JourneyTest::callLogRows() {
    // Failures come back as one placeholder row, so a size or content check fails showing the
    // reason.
    if (!ui.tap(ui.named("tabshell.tab1"))) return {{"<no call log tab>", ""}};
    ui.advance(400ms);
    auto* log = dynamic_cast<CallListViewContoller*>(tabStack(1)->topViewController());
    if (!log) return {{"<no call log>", ""}};
    platform::ui::TableView* table = log->tableView();
    table->layoutIfNeeded();
    std::vector<CallLogRow> rows;
    for (int row = 0; row < table->numberOfRowsInSection(0); ++row) {
        platform::ui::TableViewCell* cell = table->cellForRowAtIndexPath({0, row});
        auto text = [cell](int tag) {
            auto* label = cell ? dynamic_cast<platform::ui::Label*>(cell->contentView()->viewWithTag(tag)) : nullptr;
            return label ? label->text() : std::string("<none>");
        };
        rows.push_back({text(MyCallListTableViewCell::kTagName), text(MyCallListTableViewCell::kTagNumber)});
    }
    return rows;
}

::testing::AssertionResult JourneyTest::dialTabShown() const {
    // The checks run in order and the first failing one is reported: a client, its main window
    // key, tab 0 selected, then the dial pad on screen.
    auto* app = DalmoClientAppDelegate::shareAppDelegate();
    if (!app) return ::testing::AssertionFailure() << "no application";
    if (!app->window()->isKeyWindow()) return ::testing::AssertionFailure() << "the main window is not key";
    if (app->customTabBar()->selectedIndex() != 0)
        return ::testing::AssertionFailure() << "tab " << app->customTabBar()->selectedIndex() << " is selected";
    if (!ui.findNamed("dial.sheet")) return ::testing::AssertionFailure() << "no dial pad";
    return ::testing::AssertionSuccess();
}

std::vector<std::string> JourneyTest::routes() const {
    std::vector<std::string> out;
    // Routes come in the order the server recorded the requests.
    for (const auto& request : server.requests()) out.push_back(request.route);
    return out;
}

std::size_t JourneyTest::countRoute(const std::string& route) const {
    std::size_t count = 0;
    for (const auto& request : server.requests()) count += request.route == route;
    return count;
}

void JourneyTest::keepSecret(const std::string& value) {
    // Values shorter than four characters are dropped, so a short value never matches ordinary log
    // text.
    if (value.size() >= 4) secrets_.push_back(value);
}

void JourneyTest::addLog(const std::string& line) {
    // Every sink and logLines share this lock, so a line added during a copy is not torn.
    std::lock_guard lock(logMutex_);
    log_->push_back(line);
}

std::vector<std::string> JourneyTest::logLines() const {
    std::lock_guard lock(logMutex_);
    return *log_;
}

void JourneyTest::checkLogsHoldNoSecret() {
    // Every Authorization value the client sent, to the SIP server and to the HTTP API.
    for (const auto& request : harness.server().requests())
        for (const auto& value : authorizationValues(request.text)) keepSecret(value);
    for (const auto& request : server.requests())
        for (const auto& value : authorizationValues(request.request.raw)) keepSecret(value);
    for (const auto& request : contactBackup.requests())
        for (const auto& value : authorizationValues(request.request.raw)) keepSecret(value);
    // Detached first, so no line arrives while the buffer is copied and checked.
    platform::Logger::shared().setSink(nullptr);
    server.setLog(nullptr);
    contactBackup.setLog(nullptr);
    harness.server().setLog(nullptr);

    const auto lines = logLines();
    // An empty log fails too, since a check over no lines would pass whatever the secrets.
    EXPECT_FALSE(lines.empty()) << "the journey logged nothing";
    // The log sits beside the screens folder, not inside it, so it survives the folder's removal
    // on success.
    const auto file = screens_.parent_path() / (screens_.filename().string() + ".log");
    std::ofstream out(file);
    for (const auto& line : lines) out << line << "\n";
    for (const auto& secret : secrets_) {
        for (const auto& line : lines) {
            // Each secret is checked against each line, and every offending line is reported.
            EXPECT_EQ(line.find(secret), std::string::npos) << "a secret in the log: " << line;
        }
    }
}

}  // namespace netphone::e2e
