#include "tests/account/AccountScreenFixture.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/BizJsonWriter.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/NetPhoneServerController.h"
#include "account/LoginViewController.h"
#include "account/LoginWindow.h"
#include "account/CountryIndex.h"
#include "account/RegisterViewController.h"
#include "account/SelectCountryViewController.h"
#include "platform/device/DeviceInfo.h"
#include "platform/foundation/Bundle.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressOverlay.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/support/operator/OperatorClientSettings.h"
#include "tests/support/ui/TabShellStandIn.h"
#include "tools/operator_sim/http/DefaultDataSet.h"

#include <thread>

using namespace std::chrono_literals;
using platform::Value;
using namespace platform::ui;
using netphone::test::pointClientAtOperator;

namespace account_test {

ShellStandIn::ShellStandIn() = default;

ShellStandIn::~ShellStandIn() {
    if (retryTimer_) retryTimer_->invalidate();
}

void ShellStandIn::post(int type, const std::string& bid, const std::string& fid, const std::string& biz) {
    auto request = std::make_unique<NetPhoneServerController>();
    Value info{Value::Dictionary{}};
    info.set("ver", "1.0");
    info.set("bid", bid);
    info.set("fid", fid);
    info.set("biz_str", biz);
    request->requestHttpServerType(NetPhoneHttpTypePost, type, info);
    requests_.push_back(std::move(request));
}

namespace {
// The stored account as the configuration requests name it: its id and its password's digest.
std::string signedInBiz() {
    // The password goes out only as its digest, next to the stored user id.
    return BizJsonWriter{{"uid", PublicFunc::GetUserID()},
                         {"pwd", NetPhoneServerController::md5_encryString(PublicFunc::GetUserPwd())}}
        .text();
}
}  // namespace

void ShellStandIn::getTempletConfigure() {
    post(NetPhoneServerTypeTemplateConfigPost, "appserver", "template_config", signedInBiz());
}

void ShellStandIn::getRecharegeListData() {
    post(NetPhoneServerTypeGoodsConfig, "term_conf", "goods_cfg", BizJsonWriter{{"uid", PublicFunc::GetUserID()}}.text());
}

void ShellStandIn::getDynamicConfigure() {
    post(NetPhoneServerTypeServiceConfigPost, "appserver", "service_config", signedInBiz());
}

// operation must be 0, 1 or 2, since it indexes kWords directly; the id and plain password go as
// parameters of the GET.
void ShellStandIn::setDisplayPhoneServer(int operation) {
    static const char* const kWords[] = {"search", "open", "stop"};
    auto request = std::make_unique<NetPhoneServerController>();
    Value info{Value::Dictionary{}};
    info.set("kDisplayPhoneAccount", PublicFunc::GetUserID());
    info.set("kDisplayPhonePwd", PublicFunc::GetUserPwd());
    info.set("kDisplayPhoneOperate", kWords[operation]);
    request->requestHttpServerType(NetPhoneHttpTypeGet, NetPhoneServerTypeOpenService, info);
    requests_.push_back(std::move(request));
}

// Cancels any pending timer first, so only one retry chain runs. Every 6 s the callback posts a
// uid-only service-configuration request and reschedules itself until count_ reaches limit_.
// Example: limit 3 and count 0 give posts at 6, 12 and 18 s; the firing at 24 s finds count 3 and
// stops.
void ShellStandIn::requestOutTimer() {
    if (retryTimer_) retryTimer_->invalidate();
    retryTimer_ = platform::RunLoop::main().schedule(6s, [this] {
        if (count_ >= limit_) return;
        ++count_;
        const std::string biz = BizJsonWriter{{"uid", PublicFunc::GetUserID()}}.text();
        post(NetPhoneServerTypeServiceConfigPost, "appserver", "service_config", biz);
        requestOutTimer();
    });
}

// Even when the upload has settled, the task is posted to the main loop rather than run inline.
void ShellStandIn::whenUploadMacSettled(std::function<void()> settled) {
    if (uploadSettled_) platform::RunLoop::main().post(std::move(settled));
    else waiting_.push_back(std::move(settled));
}

// False only records the flag; true posts every queued task in queue order and empties the queue,
// so each runs once.
void ShellStandIn::setUploadSettled(bool settled) {
    uploadSettled_ = settled;
    if (!settled) return;
    for (auto& task : waiting_) platform::RunLoop::main().post(std::move(task));
    waiting_.clear();
}

// A failed start is recorded without stopping construction. The operator is started before the
// client is pointed at it.
AccountScreenTest::AccountScreenTest()
    : reachability_(std::make_shared<platform::FixedReachability>(platform::NetworkType::WiFi)) {
    std::string error;
    EXPECT_TRUE(server_.start(0, "127.0.0.1", &error)) << error;
    pointClientAtOperator(server_, "1.0.0");
    platform::Reachability::setShared(reachability_);
    platform::DeviceInfo::shared().setHardwareAddress(std::array<unsigned char, 6>{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F});
    PublicFunc::SetAccountCountryCodeAndName(std::string("+86"), std::string("中国"));
    platform::AnalyticsKit::reset();
}

// The screens' containers go before the HTTP client is reset and the operator stopped; then the
// shared state is restored for the next test.
AccountScreenTest::~AccountScreenTest() {
    tabs_.reset();
    moreNavigation_.reset();
    platform::HttpClient::resetShared();
    server_.stop();
    platform::Reachability::setShared(nullptr);
    platform::DeviceInfo::resetShared();
    PublicFunc::resetAccountCountry();
}

// In tall mode the screen widget is resized first, so the window frame taken from the bounds fills
// it. The shell must know the window before LoginWindow::open receives the shell.
void AccountScreenTest::openLoginWindow(bool tall) {
    if (tall) {
        Screen::main().setTallMode(true);
        const Rect bounds = Screen::main().bounds();
        ui_.screenWidget().setFixedSize(static_cast<int>(bounds.width()), static_cast<int>(bounds.height()));
    }
    mainWindow_ = &ui_.makeWindow(Window::kLevelNormal);
    mainWindow_->setFrame(Screen::main().bounds());
    mainWindow_->setBackgroundColor(Color::rgb(200, 210, 230));
    mainWindow_->setObjectName("main.window");
    mainWindow_->makeKeyAndVisible();
    shell_.setMainWindow(mainWindow_);
    loginWindow_ = LoginWindow::open(&shell_);
    ui_.advance(400ms);
}

namespace {
constexpr const char* kBusyText = "系统繁忙，请稍后再试";
}  // namespace

// Order matters: the refusal, a reply with only a reason, the error pages, then the stopped
// operator. That case comes last, since stopping it ends every later request. A 500 status shows
// the busy text even when its body says success. The stopped case expects net_error, and it
// neither reaches the operator nor gets a reply.
std::vector<BadAnswer> AccountScreenTest::badAnswers(const std::string& route, BadAnswer refusal) {
    using operator_sim::HttpApiServer;
    using operator_sim::HttpServerReply;
    const std::string netError = platform::Bundle::main().localizedStringForKey("net_error");
    return {
        std::move(refusal),
        {"no result",
         [route](HttpApiServer& s) { s.scriptOnce(route, HttpServerReply::json(R"({"reason":"稍后再试"})")); },
         "稍后再试"},
        // Error pages and bodies that are not JSON are answers without a text of their own.
        {"HTTP 500",
         [route](HttpApiServer& s) {
             s.scriptOnce(route, HttpServerReply::text(500, "<html><body>500 Internal Server Error</body></html>",
                                                       "text/html"));
         },
         kBusyText},
        {"HTTP 500 saying success",
         [route](HttpApiServer& s) { s.scriptOnce(route, HttpServerReply::json(R"({"result":0,"uid":"10001"})", 500)); },
         kBusyText},
        {"not JSON", [route](HttpApiServer& s) { s.scriptOnce(route, HttpServerReply::text(200, "Bad Gateway")); },
         kBusyText},
        {"server stopped", [](HttpApiServer& s) { s.stop(); }, netError, false, false},
    };
}

void AccountScreenTest::openMoreStack(bool tall) {
    if (tall) {
        Screen::main().setTallMode(true);
        const Rect bounds = Screen::main().bounds();
        ui_.screenWidget().setFixedSize(static_cast<int>(bounds.width()), static_cast<int>(bounds.height()));
    }
    netphone::test::TabShellStandIn shell = netphone::test::showTabShell(ui_);
    tabs_ = shell.tabs;
    moreNavigation_ = shell.more;
    mainWindow_ = shell.window;
    mainWindow_->setObjectName("main.window");
    shell_.setMainWindow(mainWindow_);
    ui_.drain();
}

void AccountScreenTest::push(std::shared_ptr<ViewController> screen) {
    moreNavigation_->pushViewController(std::move(screen), true);
    ui_.advance(400ms);
}

ViewController* AccountScreenTest::topScreen() const {
    return moreNavigation_ ? moreNavigation_->topViewController() : nullptr;
}

// A phone login stores the phone and clears the e-mail under +86; an e-mail login does the reverse
// under +1.
void AccountScreenTest::storeAccount(const operator_sim::TestAccount& account, bool byEmail) {
    CommonFunc::SetLocalDataString(account.uid, "zqid");
    CommonFunc::SetLocalDataString(account.password, "zqpsw");
    CommonFunc::SetLocalDataString(byEmail ? std::nullopt : std::optional<std::string>(account.phone), "phone");
    CommonFunc::SetLocalDataString(byEmail ? std::optional<std::string>(account.email) : std::nullopt, "email");
    if (byEmail) PublicFunc::SetAccountCountryCodeAndName(std::string("+1"), std::string("美国"));
    else PublicFunc::SetAccountCountryCodeAndName(std::string("+86"), std::string("中国"));
}

void AccountScreenTest::tapRow(View* view, int section, int row) {
    // On a failed tapCell this returns at once, so the clock does not move over a missing tap.
    ASSERT_NO_FATAL_FAILURE(tapCell(view, IndexPath::indexPathForRow(row, section)));
    ui_.advance(400ms);
}

void AccountScreenTest::tapCell(View* view, const IndexPath& indexPath) {
    auto* table = dynamic_cast<TableView*>(view);
    ASSERT_TRUE(table);
    // The row is scrolled without animation and the loop drained before its cell is asked for, so
    // a row out of view has a cell to tap.
    table->scrollToRowAtIndexPath(indexPath, TableViewScrollPosition::Middle, false);
    ui_.drain();
    TableViewCell* cell = table->cellForRowAtIndexPath(indexPath);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(ui_.tap(cell));
    ui_.drain();
}

// Rows are searched section by section and the first name match wins; a name found nowhere records
// a non-fatal failure and yields row 0 of section 0.
IndexPath AccountScreenTest::countryRow(const SelectCountryViewController& picker, const std::string& name) {
    const auto& sections = picker.countryIndex()->sectionArray();
    for (int s = 0; s < static_cast<int>(sections.size()); ++s)
        for (int r = 0; r < static_cast<int>(sections[s].size()); ++r)
            if (sections[s][r].second == name) return IndexPath::indexPathForRow(r, s);
    ADD_FAILURE() << name << " is in no section";
    return IndexPath::indexPathForRow(0, 0);
}

void AccountScreenTest::pickCountry(NavigationController& navigation, const std::string& name) {
    auto* picker = dynamic_cast<SelectCountryViewController*>(navigation.topViewController());
    ASSERT_TRUE(picker);
    const IndexPath row = countryRow(*picker, name);
    tapRow(picker->tableView(), row.section, row.row);
}

// Done once the More stack's overlay is gone or has left the spinner mode; moreNavigation_ must
// exist.
bool AccountScreenTest::waitForOverlayMark() {
    return waitFor([this] {
        ProgressOverlay* overlay = ProgressOverlay::overlayForView(moreNavigation_->view());
        return !overlay || overlay->mode() != ProgressOverlayMode::Indeterminate;
    });
}

std::string AccountScreenTest::overlayText() const {
    ProgressOverlay* overlay = ProgressOverlay::overlayForView(moreNavigation_->view());
    return overlay ? overlay->text() : std::string();
}

bool AccountScreenTest::overlayShowsError() const {
    ProgressOverlay* overlay = ProgressOverlay::overlayForView(moreNavigation_->view());
    return overlay && overlay->mode() == ProgressOverlayMode::Error;
}

bool AccountScreenTest::overlayShowsSuccess() const {
    ProgressOverlay* overlay = ProgressOverlay::overlayForView(moreNavigation_->view());
    return overlay && overlay->mode() == ProgressOverlayMode::Success;
}

std::shared_ptr<RegisterViewController> AccountScreenTest::registerScreen() const {
    return LoginWindow::registerScreen(loginWindow_);
}

LoginViewController* AccountScreenTest::topLogin() const {
    auto* navigation = loginWindow_ ? dynamic_cast<NavigationController*>(loginWindow_->rootViewController()) : nullptr;
    return navigation ? dynamic_cast<LoginViewController*>(navigation->topViewController()) : nullptr;
}

// Drains before each check, so done runs at least once even with a zero timeout. Rounds sleep 5 ms
// of real time. A 150 ms wait that stays false drains about thirty times and returns false.
bool AccountScreenTest::waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (true) {
        ui_.drain();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(5ms);
    }
}

// The predicate never holds, so the 150 ms always runs out; the result is true whenever the
// operator recorded count requests within 10 s.
bool AccountScreenTest::waitForRequests(std::size_t count) {
    if (!server_.waitForRequests(count, 10s)) return false;
    // The answer travels back to the main loop; give it the time to arrive.
    return waitFor([] { return false; }, 150ms) || true;
}

// The 300 ms advance lets the field take focus before typing; empty text types nothing.
void AccountScreenTest::typeInto(TextField* field, const std::string& text) {
    ASSERT_TRUE(field);
    ASSERT_TRUE(ui_.tap(field));
    ui_.advance(300ms);
    if (!text.empty()) {
        ASSERT_TRUE(ui_.typeText(text));
    }
}

void AccountScreenTest::tapNamed(const std::string& objectName) {
    ASSERT_TRUE(ui_.tap(ui_.named(objectName)));
    ui_.drain();
}

std::string AccountScreenTest::labelText(const std::string& objectName) const {
    auto* label = dynamic_cast<Label*>(ui_.named(objectName));
    return label ? label->text() : "<no " + objectName + ">";
}

TextField* AccountScreenTest::textField(const std::string& objectName) const {
    return dynamic_cast<TextField*>(ui_.named(objectName));
}

// Counted before send, so only a request it causes ends the wait.
void AccountScreenTest::sendAndWaitForMark(const std::function<void()>& send) {
    const std::size_t before = server_.requestCount();
    send();
    ASSERT_TRUE(waitFor([&] { return server_.requestCount() > before; })) << "nothing reached the operator";
    ASSERT_TRUE(waitForOverlayMark());
}

void AccountScreenTest::sendExpectingFailure(const BadAnswer& bad, const std::function<void()>& send) {
    const std::size_t before = server_.requestCount();
    send();
    // A bad answer that never reaches the operator, like the stopped one, waits only for the mark.
    if (bad.reachesServer) {
        ASSERT_TRUE(waitFor([&] { return server_.requestCount() > before; })) << "nothing reached the operator";
    }
    ASSERT_TRUE(waitForOverlayMark());
    EXPECT_TRUE(overlayShowsError());
    EXPECT_EQ(overlayText(), bad.text);
}

void AccountScreenTest::backToMoreRoot() {
    moreNavigation_->popToRootViewController(false);
    ui_.drain();
}

AlertView* AccountScreenTest::alert() { return AlertView::visibleAlert(); }

std::string AccountScreenTest::alertMessage() {
    AlertView* shown = alert();
    return shown ? shown->message() : std::string();
}

std::vector<std::string> AccountScreenTest::routes() const {
    std::vector<std::string> out;
    for (const auto& request : server_.requests()) out.push_back(request.route);
    return out;
}

std::size_t AccountScreenTest::countRoute(const std::string& route) const {
    std::size_t count = 0;
    for (const auto& request : server_.requests()) count += request.route == route ? 1 : 0;
    return count;
}

std::string AccountScreenTest::setting(const char* key) { return CommonFunc::GetLocalDataString(key).value_or(""); }

void AccountScreenTest::saveScreen(const std::string& name) { ui_.savePng(name); }

}  // namespace account_test
