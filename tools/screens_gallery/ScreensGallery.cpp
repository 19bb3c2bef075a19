/*
 * Runs the client application in this process against local operator and social-network
 * simulators, and saves a titled PNG of each screen it can reach into one folder. run fixes the
 * order: start the three simulators on free ports, seed settings, address book, call log and a
 * message, launch the application with the simulators' base addresses, then shoot the tabs, the
 * pages pushed onto tab stacks, the guide and login windows and the in-call screen, and finally
 * write the manifest. Between steps, settle runs the Qt event loop and the main-loop bridge so the
 * screen can draw, and dismissAlerts clears alerts that would cover a shot. shots_ collects only
 * the shots whose PNG was saved.
 */
#include "tools/screens_gallery/ScreensGallery.h"

#include "account/AccountManagementViewController.h"
#include "account/AccountManagerViewController.h"
#include "account/AccountSettingViewController.h"
#include "account/BindMobileViewController.h"
#include "account/FindMyPassWordViewController.h"
#include "account/LoginViewController.h"
#include "account/LoginWindow.h"
#include "account/ModifyPWDViewController.h"
#include "account/PictureViewController.h"
#include "account/QueryTheBalanceViewController.h"
#include "account/RegisterViewController.h"
#include "account/SelectCountryViewController.h"
#include "account/UserInfoViewController.h"
#include "app/BuiltScreens.h"
#include "app/TabWiring.h"
#include "contacts/ContactsTabScreens.h"
#include "app/CustomTabBar.h"
#include "app/DalmoClientAppDelegate.h"
#include "app/LaunchSettings.h"
#include "app/PageControlViewController.h"
#include "app/RechargeTabWiring.h"
#include "Common/DB_SystemMessage.h"
#include "Common/PublicFunc.h"
#include "contacts/AddresslistViewController.h"
#include "contacts/ContactDetailViewController.h"
#include "contacts/ContactManagerViewController.h"
#include "dial/call/CallWrapper.h"
#include "dial/calllog/CallListViewContoller.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/DB_CallContacts.h"
#include "LogicLayer/source/SettingKeys.h"
#include "more/AboutTeskViewController.h"
#include "more/CallSetUpViewController.h"
#include "more/CityCodeSettingViewController.h"
#include "more/DisplayPhoneSettingController.h"
#include "more/HelpViewController.h"
#include "more/IdeaFeedbackViewController.h"
#include "more/MessageDetailViewController.h"
#include "more/MessageListViewController.h"
#include "more/MessageViewController.h"
#include "more/ServiceTermsViewController.h"
#include "more/TariffViewInfoController.h"
#include "platform/addressbook/AddressBook.h"
#include "platform/foundation/Bundle.h"
#include "platform/addressbook/AddressBookLabels.h"
#include "platform/device/DeviceInfo.h"
#include "platform/net/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/AlertViewPresenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/MainLoopBridge.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "recharge/FavourableInfoViewController.h"
#include "recharge/FeedbackPrizesViewController.h"
#include "recharge/MoneyInfoNode.h"
#include "recharge/PresentCostViewController.h"
#include "recharge/PromoGridViewController.h"
#include "recharge/RechargeInfoViewController.h"
#include "recharge/SelectPayTypeViewController.h"
#include "recharge/SendSMSViewController.h"
#include "recharge/ShareViewController.h"
#include "recharge/SignInAdViewController.h"
#include "recharge/UnRechargeInputViewController.h"
#include "recharge/WalletDetailViewController.h"
#include "recharge/WalletViewController.h"
#include "recharge/WeiboListViewController.h"
#include "tools/operator_sim/http/ContactBackupServer.h"
#include "tools/operator_sim/http/HttpApiServer.h"
#include "tools/operator_sim/social/SocialService.h"

#include <QCoreApplication>
#include <iostream>
#include <thread>

using namespace std::chrono_literals;
using platform::ui::NavigationController;
using platform::ui::ViewController;

namespace {

// The operator's test account (operator_sim's default data).
constexpr char kAccountId[] = "10001";
// Saved into local settings by seedHome, together with kAccountId, as the account's id and
// password.
constexpr char kAccountPassword[] = "123456";
// One number used for a person, a call log entry and the call shot, so those entries all refer to
// the same subscriber.
constexpr char kZhangSanMobile[] = "13800138000";

// Tab indices as the tab bar and the app delegate take them; shootTabs also indexes its titles by
// them.
enum Tab { kDialTab = 0, kCallLogTab = 1, kContactsTab = 2, kRechargeTab = 3, kMoreTab = 4 };

// Every number given is labelled mobile.
platform::Person person(std::string firstName, std::string lastName, std::vector<std::string> mobiles) {
    platform::Person p;
    p.firstName = std::move(firstName);
    p.lastName = std::move(lastName);
    for (auto& number : mobiles) p.phones.push_back({platform::AddressBookLabels::kMobile, std::move(number)});
    return p;
}

// Selecting is a tap on the tab's button, and a tap on the dial tab while it is shown slides its
// pad away: a tab already shown is left as it is, so the dial tab is shot with its pad.
void selectTab(int tab) {
    auto bar = CustomTabBar::shareCustomTabBar();
    if (bar && bar->currentSelectedIndex() == tab) return;
    // Does nothing when no application delegate exists yet.
    if (auto* app = DalmoClientAppDelegate::shareAppDelegate()) app->setSelectedTab(tab);
}

}  // namespace

ScreensGallery::ScreensGallery(std::filesystem::path folder) : folder_(std::move(folder)) {}

// The delegate is destroyed first, then work still queued on the main-loop bridge is run, and then
// the shared alert presenter that launch installed is removed.
ScreensGallery::~ScreensGallery() {
    DalmoClientAppDelegate::destroy();
    platform::ui::MainLoopBridge::drain();
    platform::AlertPresenter::setShared(nullptr);
}

// An empty result with *error set means a step failed; a launch that came up but saved no shot
// also gives an empty list, with *error left untouched.
std::vector<GalleryShot> ScreensGallery::run(std::string* error) {
    if (!startOperator(error)) return {};
    seedHome();
    launch();
    // A launch that left no delegate or no window has nothing to shoot.
    if (!DalmoClientAppDelegate::shareAppDelegate() || !DalmoClientAppDelegate::shareAppDelegate()->window()) {
        if (error) *error = "the application did not launch";
        return {};
    }
    shootTabs();
    shootPages();
    shootWindows();
    shootCall();
    // The manifest lists the saved shots in shooting order.
    GalleryIndex::writeManifest(folder_, shots_);
    return shots_;
}

bool ScreensGallery::startOperator(std::string* error) {
    server_ = std::make_unique<operator_sim::HttpApiServer>();
    std::string why;
    if (!server_->start(0, "127.0.0.1", &why)) {
        if (error) *error = "the operator's HTTP API did not start: " + why;
        return false;
    }
    // The other services on free ports too: the configuration's own ports may be another
    // program's.
    contactBackup_ = std::make_unique<operator_sim::ContactBackupServer>(operator_sim::ApiConfig{}, &server_->dataSet());
    // The backup service is given the API server's data set, so both answer from the same data.
    if (!contactBackup_->start(0, "127.0.0.1", &why)) {
        if (error) *error = "the operator's contact backup did not start: " + why;
        return false;
    }
    social_ = std::make_unique<operator_sim::SocialService>();
    if (!social_->start(0, "127.0.0.1", &why)) {
        if (error) *error = "the social networks' pages did not start: " + why;
        return false;
    }
    return true;
}

void ScreensGallery::seedHome() {
    // A subscriber past the first run with the operator's test account, on a phone with a
    // Chinese SIM on Wi-Fi, with a few people in the address book, calls and a message.
    platform::DeviceInfo::shared().setCarrier("460", "cn");
    platform::Reachability::setShared(std::make_shared<platform::FixedReachability>(platform::NetworkType::WiFi));
    // Marks the first run as past and the offers as read; these must be in place before launch.
    CommonFunc::SetLocalDataString(std::string("1"), launch::isFirstLoad);
    CommonFunc::SetLocalDataBoolen(true, setting_key::favourable_info_read);
    CommonFunc::SetLocalDataString(std::string(kAccountId), setting_key::zqid);
    CommonFunc::SetLocalDataString(std::string(kAccountPassword), setting_key::zqpsw);

    // People are added only to an empty address book, so a rerun in the same home does not
    // duplicate them; the call log rows and the message are added on every run.
    if (auto book = platform::AddressBook::create(); book && book->people().empty()) {
        for (auto p : {person("三", "张", {kZhangSanMobile}), person("四", "李", {"13900139000", "02188886666"}),
                       person("五", "王", {"13700137000"}), person("Alice", "", {"+14155550100"})})
            book->addPerson(std::make_shared<platform::Person>(std::move(p)));
        book->save();
    }
    DB_CallContacts log(PublicFunc::GetUserPath());
    log.createCallContactFromAddressString(kZhangSanMobile, "北京", CallWrapper::CallTypeDirect, "00:03:12", -1);
    log.createCallContactFromAddressString("13700137000", "上海", CallWrapper::CallTypeCallBack, "00:00", -1);
    log.createCallContactFromAddressString("02155556666", "上海", 1, "00:00", -1);
    DB_SystemMessage::instance().insertData("充值100元送20元话费，活动截止本月底。", "2026-12-01 10:00:00",
                                            "充值优惠", "gallery-1", "1");
}

void ScreensGallery::launch() {
    // Built screens are installed and the shared alert presenter is set before the delegate
    // exists, so both are in place for anything launch does.
    installBuiltScreens();
    platform::AlertPresenter::setShared(std::make_shared<platform::ui::AlertViewPresenter>());
    auto& app = DalmoClientAppDelegate::create({server_->baseUrl(), contactBackup_->baseUrl(), social_->baseUrl()});
    app.didFinishLaunchingWithOptions();
    platform::ui::Application::shared().finishLaunching();
    // Two seconds for launch work to finish drawing before the alerts raised at start are
    // dismissed.
    settle(2s);
    dismissAlerts();
}

// --- Shots ------------------------------------------------------------------------------------

void ScreensGallery::shootTabs() {
    // Indexed by tab number, in the order of the Tab values.
    static const char* const kTitles[] = {"拨号 (dial pad)", "通话记录 (call log)", "联系人 (contacts)",
                                          "充值 (recharge)", "更多 (more)"};
    // Each tab goes to tabN.png; coming back from More to dial afterwards is a real switch, so the
    // dial tab is shown with its pad.
    for (int tab = kDialTab; tab <= kMoreTab; ++tab) {
        showTab(tab);
        settle(1s);
        dismissAlerts();
        shoot("tab" + std::to_string(tab) + ".png", kTitles[tab]);
    }
    // The dial tab's second tap slides the pad away.
    showTab(kDialTab);
    if (auto bar = CustomTabBar::shareCustomTabBar(); bar && !bar->buttons().empty()) {
        // The button is tapped directly, past selectTab's guard, because the dial tab is already
        // selected and only this second tap slides the pad away.
        bar->selectedTab(*bar->buttons()[0]);
        settle(800ms);
        shoot("tab0_pad_hidden.png", "拨号, 拨号盘收起 (dial pad slid away)");
        bar->selectedTab(*bar->buttons()[0]);
        settle(800ms);
    }
}

void ScreensGallery::shootPages() {
    // The call log's detail of its first row, and the contacts tab's detail of a person.
    if (auto* stack = showTab(kCallLogTab)) {
        // The stack's first controller is the call log list; the detail is opened through the
        // first row's accessory button, and only when the log has rows, which seedHome provides.
        if (auto log = std::dynamic_pointer_cast<CallListViewContoller>(stack->viewControllers().front());
            log && log->tableView() && !log->callArray().empty()) {
            log->accessoryButtonTappedForRowWithIndexPath(*log->tableView(), {0, 0});
            settle(1s);
            shoot("calllog_detail.png", "通话记录详情 (call log detail)");
            // An unanimated pop back to the list, so the next tab switch starts from the root.
            stack->popToRootViewController(false);
            settle(300ms);
        }
    }
    if (auto book = platform::AddressBook::create()) {
        for (const auto& p : book->people()) {
            // Only the seeded person with this last name is shot; every match would write the same
            // file.
            if (!p->lastName || *p->lastName != "李") continue;
            const int id = static_cast<int>(p->recordId);
            // The record id is captured by value for the factory, which shootPage runs once the
            // tab is shown.
            shootPage(kContactsTab, "contact_detail.png", "联系人详情 (contact detail)", [id] {
                return contactsTabScreens().makeContactDetail(id);
            });
        }
    }
    shootPage(kContactsTab, "contact_backup.png", "通讯录备份 (contact backup)",
              [] { return std::make_shared<ContactManagerViewController>(); });

    // Recharge and rewards.
    // The recharge tab hands the pay-type screen the goods chosen before it pushes it.
    shootPage(kRechargeTab, "pay_type.png", "充值方式 (pay type)", [] {
        auto payType = std::make_shared<SelectPayTypeViewController>();
        MoneyInfoNode selection;
        selection.setMoneyStr("30");
        selection.setMoneyNameStr("30元套餐");
        selection.setGoodIDStr("2");
        payType->setSelectInfo(selection);
        return payType;
    });
    // The pay-type screen hands the card entry the chosen goods and card kind before it pushes it.
    shootPage(kRechargeTab, "recharge_card.png", "移动卡充值 (card entry)", [] {
        auto entry = std::make_shared<UnRechargeInputViewController>();
        MoneyInfoNode selection;
        selection.setPayCodeStr("8");
        selection.setPayKindStr("701");
        selection.setGoodTypesStr("2");
        selection.setMoneyStr("100");
        selection.setMoneyBuyNumber("1");
        selection.setGoodIDStr("1");
        entry->setContentInfo(selection);
        return entry;
    });
    shootPage(kRechargeTab, "recharge_info.png", "充值说明 (recharge info)",
              [] { return std::make_shared<RechargeInfoViewController>(); });
    shootPage(kRechargeTab, "favourable_info.png", "优惠信息 (offers)",
              [] { return std::make_shared<FavourableInfoViewController>(appTabSwitching()); });
    shootPage(kMoreTab, "wallet.png", "赚话费 (earn credit)", [] { return makeWalletScreen(); });
    shootPage(kMoreTab, "wallet_detail.png", "赚话费详情 (earn credit detail)", [] {
        auto detail = std::make_shared<WalletDetailViewController>(nullptr, nullptr);
        detail->setTypeString("1");
        detail->setHeadString("邀请好友，赚取话费");
        detail->setMessageString("每成功邀请一位好友注册，即送5元话费。");
        return detail;
    });
    shootPage(kMoreTab, "feedback_prizes.png", "有奖反馈 (feedback prizes)",
              [] { return std::make_shared<FeedbackPrizesViewController>(); });
    shootPage(kMoreTab, "sign_in.png", "签到 (check-in)", [] { return std::make_shared<SignInAdViewController>(); });
    shootPage(kMoreTab, "promo_grid.png", "精品推荐 (recommended apps)", [] { return std::make_shared<PromoGridViewController>(); });
    shootPage(kMoreTab, "present_cost.png", "分享送话费 (share for credit)",
              [] { return std::make_shared<PresentCostViewController>(nullptr); });
    shootPage(kMoreTab, "weibo_list.png", "微博分享 (microblog list)", [] { return std::make_shared<WeiboListViewController>(); });
    shootPage(kMoreTab, "share.png", "分享 (share)", [] { return std::make_shared<ShareViewController>(1); });
    shootPage(kMoreTab, "sms_invite.png", "短信邀请 (SMS invitation)", [] { return std::make_shared<SendSMSViewController>(); });

    // Account.
    shootPage(kMoreTab, "account_manager.png", "账户管理 (account manager)", [] { return AccountManagerViewController::make(&appAccountShell()); });
    shootPage(kMoreTab, "account_management.png", "账户管理, 旧版 (older account menu)",
              [] { return std::make_shared<AccountManagementViewController>(&appAccountShell()); });
    shootPage(kMoreTab, "account_switch.png", "切换账号 (account switch)",
              [] { return std::make_shared<AccountSettingViewController>(&appAccountShell()); });
    shootPage(kMoreTab, "modify_password.png", "修改密码 (change password)", [] { return std::make_shared<ModifyPWDViewController>(&appAccountShell()); });
    shootPage(kMoreTab, "balance.png", "余额查询 (balance)", [] { return std::make_shared<QueryTheBalanceViewController>(&appAccountShell()); });
    shootPage(kMoreTab, "bind_mobile.png", "绑定手机 (bind mobile)", [] { return std::make_shared<BindMobileViewController>(); });
    shootPage(kMoreTab, "find_password.png", "找回密码 (password recovery)",
              [] { return FindMyPassWordViewController::make(false, false); });
    // Nothing in the app opens the profile screens; they are shot as their own stack shows them.
    shootPage(kMoreTab, "profile.png", "个人资料 (profile)", [] { return std::make_shared<UserInfoViewController>(&appAccountShell()); });
    // Shot only when the bundle holds the image; its path is captured as a string for the factory.
    if (const auto photo = platform::Bundle::main().pathForResource("images/defaultPhoto@2x", "png"))
        shootPage(kMoreTab, "picture.png", "查看大图 (picture)",
                  [file = photo->string()] { return std::make_shared<PictureViewController>(file); });

    // More.
    shootPage(kMoreTab, "call_settings.png", "拨打设置 (call settings)", [] { return std::make_shared<CallSetUpViewController>(); });
    shootPage(kMoreTab, "caller_display.png", "来电显示 (caller display)",
              [] { return std::make_shared<DisplayPhoneSettingController>(appTabSwitching()); });
    shootPage(kMoreTab, "city_code.png", "区号设置 (area code)", [] { return std::make_shared<CityCodeSettingViewController>(); });
    shootPage(kMoreTab, "message_centre.png", "消息中心 (message centre)",
              [] { return std::make_shared<MessageViewController>(DB_SystemMessage::instance(), selectTab); });
    shootPage(kMoreTab, "message_list.png", "系统消息 (message list)",
              [] { return std::make_shared<MessageListViewController>(DB_SystemMessage::instance()); });
    shootPage(kMoreTab, "message_detail.png", "消息详情 (message detail)", [] {
        auto detail = std::make_shared<MessageDetailViewController>();
        detail->setMessageDetail("充值100元送20元话费，活动截止本月底。");
        detail->setTime("2026-12-01 10:00:00");
        return detail;
    });
    shootPage(kMoreTab, "feedback.png", "意见反馈 (feedback)", [] { return std::make_shared<IdeaFeedbackViewController>(); });
    shootPage(kMoreTab, "help.png", "帮助 (help)", [] { return std::make_shared<HelpViewController>(); });
    shootPage(kMoreTab, "about.png", "关于 (about)", [] { return std::make_shared<AboutTeskViewController>(); });
    shootPage(kMoreTab, "service_terms.png", "服务条款 (service terms)", [] { return ServiceTermsViewController::make(false); });
    shootPage(kMoreTab, "tariff.png", "资费说明 (tariff)", [] { return std::make_shared<TariffViewInfoController>(); });
}

void ScreensGallery::shootWindows() {
    // The first-run guide, in its window above everything.
    {
        // A window of its own, 320 wide and as tall as the screen, placed 20 down, on the guide
        // level so it lies above the application's windows.
        auto* guideWindow = new platform::ui::Window(platform::ui::Rect{0, 20, 320, platform::ui::Screen::main().bounds().height()});
        guideWindow->setWindowLevel(platform::ui::Window::kLevelGuide);
        guideWindow->setRootViewController(std::make_shared<PageControlViewController>());
        guideWindow->makeKeyAndVisible();
        settle(800ms);
        shoot("guide.png", "引导页 (first-run guide)");
        guideWindow->setVisible(false);
        // Hidden first so the next shot no longer shows it; deleteLater frees it from the event
        // loop, which the following settle runs.
        guideWindow->deleteLater();
        settle(300ms);
    }
    // The login window: the registration screen at its root, the login form it pushes, and the
    // country picker and password recovery the login form opens.
    platform::ui::Window* window = LoginWindow::open(&appAccountShell());
    settle(800ms);
    shoot("register.png", "注册 (registration window)");
    auto registration = LoginWindow::registerScreen(window);
    if (registration) {
        // clickLogin pushes the login form onto the registration screen's stack.
        registration->clickLogin();
        settle(800ms);
        shoot("login.png", "登录 (login)");
        if (auto* stack = registration->navigationController()) {
            // Opened by the login form's country row: the login window hides its navigation
            // bar, so the picker draws its own.
            auto* login = dynamic_cast<LoginViewController*>(stack->topViewController());
            // The table is looked up by its object name; without the login form or its table the
            // country picker is skipped, but the password recovery shot still runs.
            auto* table = login ? login->view()->findChild<platform::ui::TableView*>("login.table") : nullptr;
            if (table) {
                login->didSelectRowAtIndexPath(*table, {0, 0});
                settle(800ms);
                // Shot only if the tap really put the picker on top; popping back to the login
                // form happens either way.
                if (dynamic_cast<SelectCountryViewController*>(stack->topViewController()))
                    shoot("select_country.png", "选择国家 (country picker)");
                stack->popToViewController(login, false);
            }
            // Pushed directly onto the login window's stack rather than opened from the login
            // form.
            stack->pushViewController(FindMyPassWordViewController::make(true, true), false);
            settle(800ms);
            shoot("find_password_login.png", "找回密码, 登录窗口 (password recovery from login)");
            stack->popToRootViewController(false);
            settle(300ms);
        }
        LoginWindow::close(*registration, &appAccountShell());
    }
    settle(500ms);
}

void ScreensGallery::shootCall() {
    // The in-call screen while the call is being set up (no SIP server answers here).
    showTab(kDialTab);
    // Starts a direct call to the seeded number so the in-call screen shows while the connection
    // is being tried.
    CallWrapper::share().startToConnect(kZhangSanMobile, "张三", CallWrapper::CallTypeDirect, -1);
    settle(1500ms);
    dismissAlerts();
    shoot("in_call.png", "通话中 (in-call screen)");
}

// Pushes one screen onto a tab's stack, shoots it and restores the stack; the factory runs only
// once a stack is found, and a missing stack only logs to stderr.
void ScreensGallery::shootPage(int tab, const std::string& file, const std::string& title,
                               const std::function<std::shared_ptr<ViewController>()>& make) {
    NavigationController* stack = showTab(tab);
    if (!stack) {
        std::cerr << "screens_gallery: no stack for tab " << tab << "; " << file << " not shot\n";
        return;
    }
    stack->pushViewController(make(), false);
    settle(1s);
    dismissAlerts();
    shoot(file, title);
    // A screen presented over the pushed page is dismissed before popping, so it does not cover
    // the next shot.
    if (stack->presentedViewController()) stack->dismissViewController(false);
    stack->popToRootViewController(false);
    settle(300ms);
    // Alerts the page raised while leaving are cleared too.
    dismissAlerts();
}

// Selects the tab, lets it settle, and returns the navigation stack to push onto, or null when the
// bar, its selected controller or that controller's stack is missing.
NavigationController* ScreensGallery::showTab(int tab) {
    selectTab(tab);
    settle(300ms);
    auto bar = CustomTabBar::shareCustomTabBar();
    ViewController* root = bar ? bar->selectedViewController() : nullptr;
    if (!root) return nullptr;
    // The dial, call log and contacts tabs have stacks of their own; the recharge and More
    // tabs push onto the stack that holds the whole shell.
    if (auto* stack = dynamic_cast<NavigationController*>(root)) return stack;
    return root->navigationController();
}

void ScreensGallery::shoot(const std::string& file, const std::string& title) {
    const auto path = folder_ / file;
    // A shot is recorded only when its save succeeds, and its path is printed to stdout; a failed
    // save only logs to stderr.
    if (!platform::ui::Application::shared().grabScreen(2).save(QString::fromStdString(path.string()))) {
        std::cerr << "screens_gallery: could not write " << path.string() << "\n";
        return;
    }
    shots_.push_back({file, title});
    std::cout << path.string() << "\n";
}

void ScreensGallery::settle(std::chrono::milliseconds time) {
    // Loops until the deadline: each pass handles Qt events for up to 20 ms, runs the bridge's
    // queued work and sleeps 10 ms, so settle(300ms) lasts at least 300 ms and can run over by
    // about one pass.
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        platform::ui::MainLoopBridge::drain();
        std::this_thread::sleep_for(10ms);
    }
}

void ScreensGallery::dismissAlerts() {
    // At most five alerts per call, so an alert that keeps coming back cannot stall the run; each
    // is closed with its cancel button, or button 0 when it has none, and the pause lets a
    // following alert appear.
    for (int i = 0; i < 5; ++i) {
        auto* alert = platform::ui::AlertView::visibleAlert();
        if (!alert) return;
        const int cancel = alert->cancelButtonIndex();
        alert->dismissWithClickedButtonIndex(cancel >= 0 ? cancel : 0, false);
        settle(300ms);
    }
}
