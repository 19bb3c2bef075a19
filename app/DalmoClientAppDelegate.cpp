/*
 * Serves as the client's application delegate: it owns the main window, the tab shell and its
 * outer navigation controller, and the guide and registration windows. create and destroy manage
 * the single owned instance, while shareAppDelegate returns it only after
 * didFinishLaunchingWithOptions has recorded it. The launch runs its steps in order, starting
 * threads for analytics setup, contact loading and activation, which the destructor joins before
 * it releases what those threads use. Server configuration, detection alerts and push
 * notifications call back into this object through lambdas that capture this. Notification
 * payloads can move the user to a tab or a page and open web addresses, and crashes and channel
 * tracking are reported over HTTP.
 */
#include "app/DalmoClientAppDelegate.h"

#include "app/AppScreens.h"
#include "app/CustomTabBar.h"
#include "app/DetectionAlerts.h"
#include "app/LaunchSettings.h"
#include "app/PageControlViewController.h"
#include "app/WebAddress.h"
#include "recharge/RechargeReloadable.h"
#include "dial/pad/SwitchDisplayable.h"
#include "Common/ContactDataCollection.h"
#include "Common/PhoneNumberAttribution.h"
#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/ServerRequestSettings.h"
#include "LogicLayer/source/SettingKeys.h"
#include "LogicLayer/source/UrlTextEscaping.h"
#include "Net/BugReportController.h"
#include "Net/ClientPingControl.h"
#include "Net/MutilPointDetectController.h"
#include "platform/device/DeviceInfo.h"
#include "platform/foundation/BackgroundPriority.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/kits/messaging/MessagingAppKit.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpTask.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "voip/signalling/softphone/SoftPhoneController.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

using namespace platform::ui;

namespace {

constexpr char kDalmoClientAppDelegateTag[] = "app";
constexpr std::size_t kRechargeTab = 3;
const Color kBarBackground = Color::rgb(44, 44, 44);
const Color kBarTint = Color::rgb(58, 58, 58);
// Badge, sound and alert.
constexpr int kRemoteNotificationTypes = 7;
constexpr int kStatusBarBlackOpaque = 2;
constexpr int kAnalyticsReportPolicy = 1;
constexpr char kAnalyticsChannel[] = "iphone";
constexpr int kSipServerEchoes = 3;
// The pages that check the network again when the application returns from the background listen for it.
constexpr char kAppActiveFromBack[] = "APP_ACTIVE_FROM_BACK";
// A Linux device has no vendor lock to break: the crash summary's jailbreak part is always NO.
constexpr char kJailbreakIndicator[] = "NO";

// This owns the delegate; shared() holds only a plain pointer to it.
std::unique_ptr<DalmoClientAppDelegate>& instance() {
    static std::unique_ptr<DalmoClientAppDelegate> delegate;
    return delegate;
}

// Recorded by the launch sequence (step 2), not by creation.
std::atomic<DalmoClientAppDelegate*>& shared() {
    static std::atomic<DalmoClientAppDelegate*> delegate{nullptr};
    return delegate;
}


double screenHeight() { return Screen::main().bounds().height(); }

}  // namespace

DalmoClientAppDelegate* DalmoClientAppDelegate::shareAppDelegate() { return shared().load(); }

// The old delegate is destroyed first, so its threads are joined and its observers removed before
// the new one registers its own.
DalmoClientAppDelegate& DalmoClientAppDelegate::create(LaunchOptions options) {
    destroy();
    instance().reset(new DalmoClientAppDelegate(std::move(options)));
    return *instance();
}

void DalmoClientAppDelegate::destroy() {
    // The shared pointer is cleared before destruction, so shareAppDelegate returns null while the
    // destructor runs.
    shared().store(nullptr);
    instance().reset();
}

// The callbacks and observers all capture this; the destructor removes the observers and resets
// the objects holding the callbacks.
DalmoClientAppDelegate::DalmoClientAppDelegate(LaunchOptions options) : options_(std::move(options)) {
    window_ = new Window(Screen::main().bounds());
    window_->setObjectName(QStringLiteral("window.main"));
    // When the prompt fires, it only sets the show-update flag.
    updatePrompt_ = std::make_shared<UpdatePrompt>([this] { setBShowUpdateView(true); });
    serverConfigure_ = std::make_unique<ServerConfigure>(ServerConfigure::Host{
        [this] { reLoadRechaegeViewOnMainThread(); }, [this](int tag) { displayView(tag); },
        [this] { displayUpdateView(); },
        [this] { return isNeedReloadRechargeData(); }, [this](bool flag) { setIsNeedReloadRechargeData(flag); },
        [this] { return bShowUpdateView(); }, [this](bool flag) { setBUploadMacFlag(flag); }});
    detectionAlerts_ = std::make_shared<DetectionAlerts>(DetectionAlerts::Detection{
        [](bool flag) { MutilPointDetectController::instance().setIsDetectNetWebFlag(flag); },
        [] { MutilPointDetectController::instance().startMultilPointDetect(); }});
    activeObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        Application::kDidBecomeActive, [this](const std::string&, const platform::Value&) { applicationDidBecomeActive(); });
    foregroundObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        Application::kWillEnterForeground, [](const std::string&, const platform::Value&) {
            platform::NotificationCenter::defaultCenter().post(kAppActiveFromBack);
        });
}

void DalmoClientAppDelegate::displayUpdateView() { updatePrompt_->displayUpdateView(); }

DalmoClientAppDelegate::~DalmoClientAppDelegate() {
    // The contact store registers for address-book notices on the main loop and waits for it:
    // keep the loop turning until the store is built.
    auto& mainLoop = platform::RunLoop::main();
    if (addressListThread_.joinable() && mainLoop.isCurrent()) {
        while (!addressList_.waitFor(std::chrono::milliseconds(5))) mainLoop.runPending();
    }
    // The activation thread runs serverConfigure_->initActiveSetting, so it is joined before
    // serverConfigure_ is reset. The detection delegate is cleared first so that no detector
    // callback reaches this object during teardown.
    if (launchSettingThread_.joinable()) launchSettingThread_.join();
    MutilPointDetectController::instance().setDelegate(nullptr);
    if (activationThread_.joinable()) activationThread_.join();
    pingControl_.reset();
    serverConfigure_.reset();
    if (addressListThread_.joinable()) addressListThread_.join();
    auto& application = Application::shared();
    application.setRemoteNotificationHandlers({}, {});
    auto& center = platform::NotificationCenter::defaultCenter();
    if (launchObserver_) center.removeObserver(launchObserver_);
    center.removeObserver(activeObserver_);
    center.removeObserver(foregroundObserver_);
    SoftPhoneController::share().sp_destory();
    NavigationBar::setFlatAppearance(std::nullopt);
    CustomTabBar::resetShared();
    // Each window is deleted only while its QPointer still tracks it; closeRegistrationWindow
    // nulls the registration pointer itself.
    for (QPointer<Window>* window : {&guideWindow_, &registrationWindow_, &window_}) {
        if (*window) delete window->data();
    }
    // The tab bar was released from the shared pointer above, so nothing can reach it through
    // shareCustomTabBar once it is gone.
    customTabBar_.reset();
    tabBarNavigation_.reset();
}

bool DalmoClientAppDelegate::didFinishLaunchingWithOptions() {
    // The launch stores a few dozen settings; the file is written once, at the end.
    const CommonFunc::SettingsBatch settings;
    // 1-2: the main window, the shared instance, the launch flags.
    window_->setWindowLevel(Window::kLevelNormal);
    window_->makeKeyAndVisible();
    // From here on, shareAppDelegate returns this object.
    shared().store(this);
    // The contact flag is reset before the loading thread starts, so contactDataCollection returns
    // null until that thread publishes.
    addressList_.reset();
    bShowUpdateView_ = false;

    initClientConfigure();                                              // 3
    getCurrentMccCountry();                                             // 4
    launchSettingThread_ = std::thread([this] { initLaunchSetting(); });  // 5
    addressListThread_ = std::thread([this] { initAddressListData(); });  // 6
    initSoftPhone();                                                    // 7
    initReportUpload();                                                 // 8
    // Pinging starts only later, when startPing finds a stored server list.
    pingControl_ = ClientPingControl::create();

    auto& application = Application::shared();
    application.setRemoteNotificationHandlers(
        [this](const std::string& token) { didRegisterForRemoteNotificationsWithDeviceToken(token); },
        [this](const std::string& error) { didFailToRegisterForRemoteNotificationsWithError(error); });
    application.registerForRemoteNotificationTypes(kRemoteNotificationTypes);  // 9
    application.setStatusBarStyle(kStatusBarBlackOpaque);
    // The recharge data is marked for reloading on the first configuration pass.
    isNeedReloadRechargeData_ = true;  // 10
    setBUploadMacFlag(true);

    NavigationBar::setFlatAppearance(NavigationBar::FlatAppearance{kBarBackground, kBarTint});
    // The tabs are built before detection starts, so detector callbacks find the tab bar in place.
    buildTabs();  // 11-14
    startDetection();

    launch::setAccountCountry(mccCountry_);  // 15
    if (launch::isFirstRun()) {              // 16
        launch::storeFirstRunDefaults();
        // The guide opens before the registration window, and openRegistrationWindow hands the
        // keyboard back to the guide.
        openGuideWindow();
    }
    if (launch::needsRegistration()) {  // 17
        openRegistrationWindow();
        // The contact backup flag is set only when credentials were never stored, not when
        // registration is needed again.
        if (launch::credentialsNeverStored()) CommonFunc::SetLocalDataBoolen(true, launch::autoBackupContact);
    }
    launchObserver_ = platform::NotificationCenter::defaultCenter().addObserver(  // 18
        Application::kDidFinishLaunching,
        [this](const std::string&, const platform::Value& options) { launchNotification(options); });
    application.setApplicationIconBadgeNumber(0);  // 19
    return true;
}

// The activation runs again each time the application becomes active.
void DalmoClientAppDelegate::applicationDidBecomeActive() { startActivation(); }

void DalmoClientAppDelegate::startActivation() {
    // The server address is recorded when the activation starts; currentServerAddressRight
    // compares the stored address against it later.
    activationServer_ = CommonFunc::GetLocalDataText(setting_key::kServerAddress);
    // Joining the previous run first keeps at most one activation thread, but the caller blocks
    // until that run ends.
    if (activationThread_.joinable()) activationThread_.join();
    activationThread_ = std::thread([this] { serverConfigure_->initActiveSetting(); });
}

void DalmoClientAppDelegate::reLoadRechaegeViewOnMainThread() {
    // Tab 3 is the recharge controller itself, not wrapped in a stack, so it is cast directly.
    // Fewer than four tabs, or a controller of another kind, means no reload.
    if (!customTabBar_ || customTabBar_->viewControllers().size() <= kRechargeTab) return;
    if (auto* recharge = dynamic_cast<RechargeReloadable*>(customTabBar_->viewControllers()[kRechargeTab].get())) {
        recharge->reloadViewData();
    }
}

void DalmoClientAppDelegate::initClientConfigure() {
    launch::initClientConfigure(platform::Bundle::main(), {options_.serverAddress, options_.contactBackupAddress,
                                                           options_.socialAddress});
}

void DalmoClientAppDelegate::getCurrentMccCountry() { mccCountry_ = launch::currentMccCountry(); }

void DalmoClientAppDelegate::initLaunchSetting() {
    const auto& bundle = platform::Bundle::main();
    platform::AnalyticsKit::shared().start(launch::configurationFileText(bundle, launch::kAnalyticsAppKey),
                                           kAnalyticsReportPolicy, kAnalyticsChannel);
    platform::MessagingAppKit::shared().registerApp(launch::configurationFileText(bundle, launch::kMessagingAppId));
}

void DalmoClientAppDelegate::initAddressListData() {
    // Made before this thread goes below the normal priority: its queue's thread lives on.
    auto& attribution = PhoneNumberAttribution::instance();
    // The contacts load while the first screen is drawn; the screen comes first.
    platform::background_priority::lowerThisThread();
    addressList_.reset();
    pContactDataCollection_ = ContactDataCollection::init();
    addressList_.publish();
    // The attribution data loads from its file only if it is neither loaded nor loading already.
    if (!attribution.bLoadDataFinished() && !attribution.bLoadDataing()) attribution.loadDataFromFile();
}

std::shared_ptr<ContactDataCollection> DalmoClientAppDelegate::contactDataCollection() const {
    // Null until initAddressListData has published the collection.
    return addressList_.isFinished() ? pContactDataCollection_ : nullptr;
}

void DalmoClientAppDelegate::initSoftPhone() {
    auto& phone = SoftPhoneController::share();
    phone.setPlatform(std::string("ios"));
    phone.setName(std::string("tuvo"));
    phone.setVersion(CommonFunc::GetLocalDataString(setting_key::kVersion));
    // The softphone is started only after its platform, name and version are set.
    phone.sp_start();  // the launch goes on whatever it answers
}

void DalmoClientAppDelegate::initReportUpload() {
    // With a server of the command line, the report service and the channel tracking are that
    // operator too.
    if (options_.serverAddress) {
        CommonFunc::SetLocalDataString(*options_.serverAddress, BugReportController::kReportServiceAddress);
        CommonFunc::SetLocalDataString(*options_.serverAddress, kChannelTrackingAddress);
    }
    SoftPhoneController::share().setReportDelegate(BugReportController::sharedInstance());
    BugReportController::instance().getBugReportConfigure();
}

void DalmoClientAppDelegate::seedDetectionSettings() {
    // With no bundled configuration nothing is seeded. Only the three detector keys present in the
    // file are copied into local data.
    const auto configuration = platform::Bundle::main().dictionaryForResource("vasoClientConfigureFile");
    if (!configuration) return;
    for (const char* key : {MutilPointDetectController::kMutilPointTestAddress,
                            MutilPointDetectController::kAddreddToPingIpDic,
                            MutilPointDetectController::kPingNetWebAddress}) {
        if (configuration->contains(key)) CommonFunc::SetLocalDataValue((*configuration)[key], key);
    }
}

void DalmoClientAppDelegate::startDetection() {
    seedDetectionSettings();
    // The detector calls back into this object from here on; the destructor sets its delegate back
    // to null.
    MutilPointDetectController::instance().setDelegate(this);
}

void DalmoClientAppDelegate::startPing() {
    const platform::Value servers = CommonFunc::GetLocalDataValue("storeVoipList");
    // Nothing is pinged unless a ping control exists and the stored list is an array; each entry
    // is read as text and echoed three times.
    if (!pingControl_ || !servers.isArray()) return;
    std::vector<std::string> hosts;
    for (const auto& server : *servers.array()) hosts.push_back(server.asText());
    pingControl_->startPingWithHostList(hosts, kSipServerEchoes);
}

void DalmoClientAppDelegate::currentServerAddressRight() {
    // The detector probes at every activation, beside the activation's own requests. A probe
    // answered where those requests went says they arrived: sending them again would only
    // repeat them. One answered at another address (the second server, after the first
    // failed) means the activation's requests went nowhere, and they go again to this one.
    if (CommonFunc::GetLocalDataText(setting_key::kServerAddress) != activationServer_) startActivation();
}

void DalmoClientAppDelegate::appDidCloseWeb() { detectionAlerts_->updataUIWithCloseWeb(); }

void DalmoClientAppDelegate::detectMutilPointStart(int index) { detectionAlerts_->showPointTrying(index); }

void DalmoClientAppDelegate::detectMutilPointSucess(int index, const std::string&) {
    // A successful point means the activation runs again, against the address that answered,
    // before the alert is updated.
    startActivation();
    detectionAlerts_->showPointSucceeded(index);
}

void DalmoClientAppDelegate::detectMutilPointFailed(int index, bool end) {
    detectionAlerts_->showPointFailed(index, end);
}

void DalmoClientAppDelegate::detectNetworkSucess() { detectionAlerts_->updateUIWithDetectNetworkSuccess(); }

void DalmoClientAppDelegate::detectNetworkFailed() { detectionAlerts_->updateUIWithDetectNetworkfail(); }

void DalmoClientAppDelegate::styleNavigationBar(NavigationController& stack) const {
    stack.setTintColor(kBarTint);
    // Each navigation bar gets the same flat 320 by 44 picture, drawn at the screen's scale.
    stack.navigationBar()->setBackgroundImage(transformToSize({320, 44}));
}

void DalmoClientAppDelegate::buildTabs() {
    auto& screens = AppScreens::shared();
    std::vector<std::shared_ptr<ViewController>> tabs;
    // Only tabs 0 to 2 get their own navigation stack. Tabs 3 and 4 are added bare and use the
    // outer navigation bar, which matches CustomTabBar's kFirstTabWithoutStack.
    for (const auto& maker : {screens.dial, screens.callList, screens.contacts}) {
        auto stack = std::make_shared<NavigationController>(maker());
        styleNavigationBar(*stack);
        tabs.push_back(stack);
    }
    tabs.push_back(screens.recharge());
    tabs.push_back(screens.more());

    customTabBar_ = std::make_shared<CustomTabBar>();
    customTabBar_->setViewControllers(tabs);
    customTabBar_->setCurrentSelectedIndex(0);
    // This is only the starting frame: the first selectedTab inside initImageFrame moves the bar
    // and background to barY().
    const double barY = Screen::main().isTall() ? 455 : 367;
    customTabBar_->initImageFrame({0, barY, 320, CustomTabBar::kBarHeight}, "", "tab_bg.png");

    // The shell is wrapped in the outer navigation controller only after initImageFrame, so its
    // first outer layout happens on the next tab selection.
    tabBarNavigation_ = std::make_shared<NavigationController>(customTabBar_);
    styleNavigationBar(*tabBarNavigation_);
    // The outer bar starts hidden; layoutOuterNavigation shows it for tabs 3 and 4.
    tabBarNavigation_->setNavigationBarHidden(true);
    View* outer = tabBarNavigation_->view();
    outer->setObjectName(QStringLiteral("tabBarNavigation"));
    outer->setFrame(window_->bounds());
    window_->addSubview(outer);
    tabBarNavigation_->completeAppearance(true, false);
}

Rect DalmoClientAppDelegate::fullScreenFrame() const { return {0, 0, 320, screenHeight()}; }

void DalmoClientAppDelegate::openGuideWindow() {
    guideWindow_ = new Window(Rect{0, 20, 320, screenHeight()});
    guideWindow_->setObjectName(QStringLiteral("window.guide"));
    guideWindow_->setWindowLevel(Window::kLevelGuide);
    // Ending the guide returns control to guideEnded, which picks the next key window.
    auto guide = std::make_shared<PageControlViewController>();
    guide->setDismissHandler([this] { guideEnded(); });
    guideWindow_->setRootViewController(guide);
    guideWindow_->makeKeyAndVisible();
}

void DalmoClientAppDelegate::guideEnded() {
    // The guide's window is gone; what lay beneath takes the keyboard and the touches.
    if (registrationWindow_ && !registrationWindow_->hidden()) {
        registrationWindow_->makeKeyWindow();
    } else if (window_) {
        window_->makeKeyWindow();
    }
    // A service configuration stored while the guide was the key window refreshed no banner;
    // the dial tab now in sight shows what it holds.
    displayView(SwitchDisplayable::kFreeTrialBannerTag);
}

void DalmoClientAppDelegate::openRegistrationWindow() {
    // The screen factory may return no window, and then nothing else is set up.
    registrationWindow_ = AppScreens::shared().openRegistrationWindow();
    if (!registrationWindow_) return;
    registrationWindow_->setObjectName(QStringLiteral("window.registration"));
    if (auto* stack = dynamic_cast<NavigationController*>(registrationWindow_->rootViewController())) {
        styleNavigationBar(*stack);
    }
    // The guide, when shown, stays the key window above it.
    if (guideWindow_) guideWindow_->makeKeyWindow();
}

void DalmoClientAppDelegate::closeRegistrationWindow() {
    if (registrationWindow_) {
        registrationWindow_->setVisible(false);
        // The window is hidden at once and deleted later; nulling the pointer stops the destructor
        // from deleting it again.
        registrationWindow_->deleteLater();
        registrationWindow_ = nullptr;
    }
    if (window_) window_->makeKeyWindow();
}

void DalmoClientAppDelegate::setSelectedTab(int tabIndex) {
    // Does nothing before buildTabs; out-of-range indexes are dropped by SelectedIndex.
    if (customTabBar_) customTabBar_->SelectedIndex(tabIndex);
}

// --- Push notifications ------------------------------------------------------------------

void DalmoClientAppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(const std::string& token) {
    // The token's printed form ("<0a1b2c3d 4e5f...>") without blanks and brackets.
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    // Each byte becomes two lowercase hex digits, high nibble first: byte 0x0a gives "0a".
    for (unsigned char byte : token) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0f];
    }
    CommonFunc::SetLocalDataString(hex, kDeviceToken);
}

void DalmoClientAppDelegate::didFailToRegisterForRemoteNotificationsWithError(const std::string& error) {
    platform::Logger::shared().info(kDalmoClientAppDelegateTag, "push registration failed: " + error);
}

void DalmoClientAppDelegate::didReceiveRemoteNotification(const platform::Value& userInfo) {
    auto& application = Application::shared();
    // In the foreground only the icon badge is cleared. A tap that brings the application up acts
    // on the payload, and background delivery does nothing.
    switch (application.applicationState()) {
    case Application::State::Active: application.setApplicationIconBadgeNumber(0); break;
    case Application::State::Inactive: didResponseNotifications(userInfo); break;
    case Application::State::Background: break;
    }
}

void DalmoClientAppDelegate::launchNotification(const platform::Value& launchOptions) {
    didResponseNotifications(launchOptions);
}

void DalmoClientAppDelegate::didResponseNotifications(const platform::Value& notification) {
    if (!notification.isDictionary()) return;
    static const std::string kLaunchKey = "UIApplicationLaunchOptionsRemoteNotificationKey";
    // A launch dictionary carries the payload under this key; a notification received directly is
    // the payload itself.
    const platform::Value& payload = notification.contains(kLaunchKey) ? notification[kLaunchKey] : notification;
    auto& application = Application::shared();
    application.setApplicationIconBadgeNumber(1);
    application.setApplicationIconBadgeNumber(0);
    const platform::Value& redirect = payload["redirect"];
    const std::string type = redirect["type"].asText();
    const platform::Value& target = redirect["target"];
    if (type == "ui") {
        const auto id = CommonFunc::GetLocalDataString(setting_key::zqid);
        const auto password = CommonFunc::GetLocalDataString(setting_key::zqpsw);
        // Tab jumps require a stored, non-empty id and password. A missing target reads as -1,
        // which matches no tab.
        if (id && !id->empty() && password && !password->empty()) jumpTabBarrForPush(static_cast<int>(target.asInt(-1)));
    } else if (type == "url") {
        // A notification's address never opens a file or runs a script.
        const std::string url = target.asText();
        if (isWebAddress(url)) {
            application.openURL(url);
        } else {
            platform::Logger::shared().info(kDalmoClientAppDelegateTag, "push address not opened: not http(s)");
        }
    }
}

void DalmoClientAppDelegate::jumpTabBarrForPush(int target) {
    // The outer stack is popped first so the tab shell is on top before the tab changes.
    if (tabBarNavigation_) tabBarNavigation_->popToRootViewController(false);
    if (target == 100) {
        setSelectedTab(0);
    } else if (target == 200) {
        setSelectedTab(1);
    } else if (target == 300) {
        setSelectedTab(2);
    } else if (target == 400 || target == 401) {
        setSelectedTab(3);
    } else if (target >= 500 && target <= 515) {
        setSelectedTab(4);
        jumpPageForPush(target % 100);
    }
}

void DalmoClientAppDelegate::jumpPageForPush(int page) {
    if (page < 1 || page > 15) return;
    // If no page opener is registered, nothing opens.
    if (const auto& open = AppScreens::shared().morePage) open(page);
}

void DalmoClientAppDelegate::displayView(int viewTag) {
    Window* key = Application::shared().keyWindow();
    if (!key) return;
    // Nothing happens if there is no key window or the tagged view cannot switch its display.
    if (auto* switchable = dynamic_cast<SwitchDisplayable*>(key->viewWithTag(viewTag))) switchable->displaySwitchView();
}

Image DalmoClientAppDelegate::transformToSize(Size size) {
    const double scale = Screen::main().scale();
    const int width = static_cast<int>(size.width * scale);
    const int height = static_cast<int>(size.height * scale);
    // Every navigation bar asks for the same flat picture: one is drawn per size and shared
    // (copies of a pixmap share its pixels), not a 640x88 picture held for each bar.
    static std::mutex mutex;
    // The cache is keyed by pixel size and scale. For example, 320 by 44 at scale 2 is drawn once
    // as a 640 by 88 pixmap with a device pixel ratio of 2.
    static std::map<std::tuple<int, int, double>, Image> drawn;
    // The static map is shared by every caller, so it is read and filled under the mutex.
    std::lock_guard lock(mutex);
    auto [picture, added] = drawn.try_emplace({width, height, scale});
    if (added) {
        QPixmap pixmap(width, height);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(kBarBackground.toQColor());
        picture->second = Image::fromPixmap(pixmap, "transformToSize");
    }
    return picture->second;
}

void DalmoClientAppDelegate::setBUploadMacFlag(bool flag) {
    std::vector<std::function<void()>> settled;
    {
        std::lock_guard lock(uploadMacMutex_);
        bUploadMacFlag_ = flag;
        // Waiters are released only when the flag becomes true. They are posted to the main loop
        // after the lock is dropped, so none of them runs under the mutex.
        if (flag) settled.swap(uploadMacWaiters_);
    }
    for (auto& callback : settled) platform::RunLoop::main().post(std::move(callback));
}

void DalmoClientAppDelegate::whenUploadMacSettled(std::function<void()> settled) {
    {
        std::lock_guard lock(uploadMacMutex_);
        // While the flag is false the callback waits; otherwise it is posted to the main loop at
        // once, never run inline.
        if (!bUploadMacFlag_) {
            uploadMacWaiters_.push_back(std::move(settled));
            return;
        }
    }
    platform::RunLoop::main().post(std::move(settled));
}

void DalmoClientAppDelegate::hideTabBarController() {
    if (customTabBar_) customTabBar_->setBarHiddenForFullScreen(true);
}

void DalmoClientAppDelegate::showTabBarController() {
    if (customTabBar_) customTabBar_->setBarHiddenForFullScreen(false);
}

// --- Crash hand-off and channel tracking ---------------------------------------------------

void DalmoClientAppDelegate::onCrash(const std::exception* exception) {
    // A null exception sends no report.
    if (!exception) return;
    const std::string detail = stringEncodeString(exception->what());
    // The summary is the platform string, "_", and the jailbreak indicator, each escaped
    // separately.
    const std::string summary =
        stringEncodeString(CommonFunc::platformString()) + "_" + stringEncodeString(kJailbreakIndicator);
    BugReportController::instance().uploadClientCrashReportWithDetail(detail, summary);
}

std::string DalmoClientAppDelegate::stringEncodeString(std::string_view text) {
    // The shared escaping keeps the apostrophe; here it is escaped as well.
    std::string escaped;
    // For example, "it's" becomes "it%27s", assuming percentEscape has left the apostrophe as it
    // is.
    for (char c : url_text::percentEscape(text)) escaped += c == '\'' ? std::string("%27") : std::string(1, c);
    return escaped;
}

namespace {

bool isTrackingKey(const std::string& key) {
    // Exactly 32 lowercase hex characters are accepted; any uppercase letter or other length is
    // rejected.
    return key.size() == 32 &&
           std::all_of(key.begin(), key.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

void DalmoClientAppDelegate::trackChannelMonitor() {
    std::string address = ServerRequestSettings::configurationValue(kChannelTrackingAddress);
    const std::string key = ServerRequestSettings::configurationValue(kChannelTrackingKey);
    while (!address.empty() && address.back() == '/') address.pop_back();
    // The key becomes part of the path: anything but the service's key form is not sent.
    if (address.empty() || !isTrackingKey(key)) {
        platform::Logger::shared().info(kDalmoClientAppDelegateTag, "channel tracking not configured");
        return;
    }
    platform::HttpRequest request;
    // A missing MAC address is sent as an empty value.
    request.url = address + "/ping/" + key + "/?devicename=" +
                  url_text::percentEscape(platform::DeviceInfo::shared().deviceName()) +
                  "&mac=" + url_text::percentEscape(CommonFunc::getMacAddress().value_or(""));
    // The reply is ignored; channelTracking_ only keeps the task held.
    channelTracking_ = platform::HttpClient::shared().send(std::move(request), [](platform::HttpResult) {});
}
