#pragma once
// The root object of the client. Created with the main window (create()), it runs the launch
// sequence: seeds the settings from the bundle's client configuration, starts the soft phone,
// builds the five-tab shell, picks the account country, and puts the first-run guide and the
// registration screen in windows of their own above the main window. Other screens reach it
// (shareAppDelegate) to switch tabs, refresh the dial pad's banner, hide the tab bar and read
// the launch flags.
#include "app/AddressListReadiness.h"
#include "app/CrashSaveDelegate.h"
#include "app/MessagingShare.h"
#include "app/ServerConfigure.h"
#include "app/UpdatePrompt.h"
#include "Net/MutilPointDetectControllerDelegate.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

#include <QPointer>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace platform {
class HttpTask;
}  // namespace platform

namespace platform::ui {
class NavigationController;
}  // namespace platform::ui

class ClientPingControl;
class ContactDataCollection;
class CustomTabBar;
class DetectionAlerts;
class PageControlViewController;

class DalmoClientAppDelegate : public MutilPointDetectControllerDelegate, public CrashSaveDelegate {
public:
    // What the program's command line changes about the launch.
    struct LaunchOptions {
        // Replace the configuration file's servers before the settings are seeded (see
        // launch::ServerAddresses).
        std::optional<std::string> serverAddress;
        std::optional<std::string> contactBackupAddress;
        std::optional<std::string> socialAddress;
    };

    // The delegate recorded by the launch sequence; null before launch.
    static DalmoClientAppDelegate* shareAppDelegate();
    // Creates the delegate and its main window (what the main interface file does); the
    // process keeps it until destroy().
    static DalmoClientAppDelegate& create(LaunchOptions options = {});
    // Ends the delegate: stops the soft phone, waits for its launch threads, closes its
    // windows (the program's end, and tests between cases).
    static void destroy();

    ~DalmoClientAppDelegate() override;
    DalmoClientAppDelegate(const DalmoClientAppDelegate&) = delete;
    DalmoClientAppDelegate& operator=(const DalmoClientAppDelegate&) = delete;

    // Application life-cycle events.
    bool didFinishLaunchingWithOptions();
    void applicationDidBecomeActive();
    void applicationDidEnterBackground() {}
    void applicationWillTerminate() {}
    void applicationDidReceiveMemoryWarning() {}

    platform::ui::Window* window() const { return window_; }
    std::shared_ptr<CustomTabBar> customTabBar() const { return customTabBar_; }
    std::shared_ptr<platform::ui::NavigationController> tabBarNavigation() const { return tabBarNavigation_; }
    // The windows above the main window while they are open (null otherwise).
    platform::ui::Window* guideWindow() const { return guideWindow_; }
    platform::ui::Window* registrationWindow() const { return registrationWindow_; }
    // The account screens close the registration window after a login or a registration:
    // it is released on the run loop and the main window becomes key again.
    void closeRegistrationWindow();

    void setSelectedTab(int tabIndex);
    // Push notifications (main loop). The device token is kept as lower-case hex in
    // kDeviceToken; a failed registration stores nothing. A notification (the platform calls
    // didReceiveRemoteNotification) while active only clears the icon's badge; one the user
    // opened (inactive) is followed; in the background nothing happens. A launch options
    // dictionary that comes with the finished-launching notification is followed too.
    static constexpr const char* kDeviceToken = "kDeviceToken";
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::string& token);
    void didFailToRegisterForRemoteNotificationsWithError(const std::string& error);
    void didReceiveRemoteNotification(const platform::Value& userInfo);
    // An opened notification (or launch options carrying one): its redirect "ui" jumps to the
    // target's tab or page when an account is stored; "url" opens an http(s) address.
    void didResponseNotifications(const platform::Value& notification);
    // A push notification of kind "ui" with a target: the shell's stack back at its root, then
    // 100 tab 0, 200 tab 1, 300 tab 2, 400/401 tab 3, 500-515 tab 4 and, from 501, the More
    // tab's page of the target's remainder after division by 100.
    void jumpTabBarrForPush(int target);
    void jumpPageForPush(int page);
    void displayView(int viewTag);
    static platform::ui::Image transformToSize(platform::ui::Size size);

    bool bFinishLoadAddressListData() const { return addressList_.isFinished(); }
    // Blocks until the contact store is complete (the dial pad's first search build).
    void waitForAddressListData() const { addressList_.wait(); }
    const AddressListReadiness& addressListReadiness() const { return addressList_; }
    AddressListReadiness& addressListReadiness() { return addressList_; }
    // The store built at launch; read it once bFinishLoadAddressListData is YES.
    std::shared_ptr<ContactDataCollection> contactDataCollection() const;

    int mccCountry() const { return mccCountry_; }
    bool bUploadMacFlag() const { return bUploadMacFlag_; }
    // YES runs the waiting callbacks on the main loop.
    void setBUploadMacFlag(bool flag);
    // `settled` runs once on the main loop when the activation upload has settled (posted at
    // once when it already has).
    void whenUploadMacSettled(std::function<void()> settled);
    bool isNeedReloadRechargeData() const { return isNeedReloadRechargeData_; }
    void setIsNeedReloadRechargeData(bool flag) { isNeedReloadRechargeData_ = flag; }
    bool bShowUpdateView() const { return bShowUpdateView_; }
    void setBShowUpdateView(bool shown) { bShowUpdateView_ = shown; }
    // The new-version prompt when the stored configuration names a newer version (main loop).
    void displayUpdateView();
    // The delegate of the update prompt and of the store-page alert (tag 22222).
    std::shared_ptr<UpdatePrompt> updatePrompt() const { return updatePrompt_; }
    // The configuration requests, activation tasks and service-configuration retries.
    ServerConfigure& serverConfigure() { return *serverConfigure_; }
    int displayPhoneOperate() const { return serverConfigure_->displayPhoneOperate(); }
    int iCountRequest() const { return serverConfigure_->iCountRequest(); }
    void setICountRequest(int count) { serverConfigure_->setICountRequest(count); }
    int NeedCountRequest() const { return serverConfigure_->NeedCountRequest(); }
    void setNeedCountRequest(int limit) { serverConfigure_->setNeedCountRequest(limit); }
    // Runs the activation work on a thread of its own (after the previous one has ended), with
    // the API server address it then goes to noted (main loop).
    void startActivation();
    // The recharge tab reloads its goods and pay types (through RechargeReloadable).
    void reLoadRechaegeViewOnMainThread();
    // Sharing through the messaging app (see MessagingShare): the invitation page to a chat,
    // a text to the timeline; URLs the application is opened with; answers to the messaging
    // app's requests. `scene` is the target of the last share.
    void sendNewsContent() { messagingShare_->sendNewsContent(); }
    void sendTextContent(const std::string& text) { messagingShare_->sendTextContent(text); }
    bool openURL(const std::string& url) { return messagingShare_->openURL(url); }
    void RespNewsContent() { messagingShare_->RespNewsContent(); }
    void RespTextContent(const std::string& text) { messagingShare_->RespTextContent(text); }
    std::shared_ptr<MessagingShare> messagingShare() const { return messagingShare_; }
    int scene() const { return messagingShare_->scene(); }

    // No effect: CustomTabBar's operation of the same name sets a tab's badge; forwarding
    // would draw tab 4's count a second time over the unread label.
    void setBadgeValue(int value, int tabIndex) {}
    // A ping run over the stored SIP servers (`storeVoipList`), 3 echoes each; the fastest
    // becomes the setting `voip`. Any thread.
    void startPing();
    std::shared_ptr<ClientPingControl> pingControl() const { return pingControl_; }
    DetectionAlerts& detectionAlerts() { return *detectionAlerts_; }

    // The access-point and network detection's reports (main loop). An answered probe starts
    // the activation work again only when the API server is another than the one the last
    // activation's requests went to.
    void currentServerAddressRight() override;
    void appDidCloseWeb() override;
    void detectMutilPointStart(int index) override;
    void detectMutilPointSucess(int index, const std::string& accessPoint) override;
    void detectMutilPointFailed(int index, bool end) override;
    void detectNetworkSucess() override;
    void detectNetworkFailed() override;

    void hideTabBarController();
    void showTabBarController();

    // Settings naming the analytics service's channel tracking: its address and the tracking
    // key (32 lower-case hex digits).
    static constexpr const char* kChannelTrackingAddress = "kChannelTrackingAddress";
    static constexpr const char* kChannelTrackingKey = "kChannelTrackingKey";
    // Hands the exception's report to the crash upload (waits for it while uploads are on).
    // Nothing starts it yet.
    void onCrash(const std::exception* exception) override;
    // UTF-8 percent-escaped, "!*'();:@&=+$,/?%#[]" included; empty for empty text.
    static std::string stringEncodeString(std::string_view text);
    // One GET to the channel tracking ("/ping/<key>/" with the device name and the hardware
    // address); the answer is not looked at. Nothing starts it yet.
    void trackChannelMonitor();

private:
    explicit DalmoClientAppDelegate(LaunchOptions options);

    void initClientConfigure();
    void getCurrentMccCountry();
    void initLaunchSetting();
    void initAddressListData();
    void initSoftPhone();
    void initReportUpload();
    void seedDetectionSettings();
    void startDetection();
    void buildTabs();
    void openGuideWindow();
    void openRegistrationWindow();
    void guideEnded();
    void launchNotification(const platform::Value& launchOptions);
    platform::ui::Rect fullScreenFrame() const;
    void styleNavigationBar(platform::ui::NavigationController& stack) const;

    LaunchOptions options_;
    QPointer<platform::ui::Window> window_;
    QPointer<platform::ui::Window> guideWindow_;
    QPointer<platform::ui::Window> registrationWindow_;
    std::shared_ptr<platform::ui::NavigationController> tabBarNavigation_;
    std::shared_ptr<CustomTabBar> customTabBar_;

    AddressListReadiness addressList_;
    std::shared_ptr<ContactDataCollection> pContactDataCollection_;
    std::thread launchSettingThread_;
    std::thread addressListThread_;

    std::atomic<int> mccCountry_{0};
    std::atomic<bool> bShowUpdateView_{false};
    std::atomic<bool> isNeedReloadRechargeData_{false};
    std::atomic<bool> bUploadMacFlag_{false};
    std::mutex uploadMacMutex_;
    std::vector<std::function<void()>> uploadMacWaiters_;
    std::shared_ptr<MessagingShare> messagingShare_ = std::make_shared<MessagingShare>();
    std::unique_ptr<ServerConfigure> serverConfigure_;
    std::shared_ptr<UpdatePrompt> updatePrompt_;
    std::shared_ptr<ClientPingControl> pingControl_;
    std::shared_ptr<DetectionAlerts> detectionAlerts_;
    std::thread activationThread_;
    // The API server the last activation's requests went to.
    std::string activationServer_;
    std::unique_ptr<platform::HttpTask> channelTracking_;
    std::uint64_t launchObserver_ = 0;
    std::uint64_t activeObserver_ = 0;
    // Back from the background: "APP_ACTIVE_FROM_BACK" for the pages that check the network then.
    std::uint64_t foregroundObserver_ = 0;
};
