#pragma once
// One run of the gallery on one screen size: the operator's HTTP API, contact-backup service
// and social networks' pages in-process on ephemeral ports (the client is given every one), a subscriber's home in the given folder (the operator's test account, a
// few contacts, calls and a system message), the application object launched headless as the
// program launches it, and then every screen put on the screen in turn, each written as a
// PNG into the folder. Windows of their own (guide, login window, in-call screen) are shot
// as they cover the shell; the pages are pushed onto the stack of the tab they belong to.
#include "tools/screens_gallery/GalleryIndex.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace operator_sim {
class ContactBackupServer;
class HttpApiServer;
class SocialService;
}
namespace platform::ui {
class NavigationController;
class ViewController;
}  // namespace platform::ui

class ScreensGallery {
public:
    explicit ScreensGallery(std::filesystem::path folder);
    ~ScreensGallery();

    // Shoots every screen; the shots taken, in order (also written as the folder's manifest).
    // Empty with the reason in `error` when the operator or the launch failed.
    std::vector<GalleryShot> run(std::string* error);

private:
    bool startOperator(std::string* error);
    void seedHome();
    void launch();

    void shootWindows();
    void shootTabs();
    void shootPages();
    void shootCall();

    // Pushes the page onto the stack of the tab, shoots it and goes back to the tab's root.
    void shootPage(int tab, const std::string& file, const std::string& title,
                   const std::function<std::shared_ptr<platform::ui::ViewController>()>& make);
    platform::ui::NavigationController* showTab(int tab);
    void shoot(const std::string& file, const std::string& title);
    // Lets the screens, their timers and the operator's answers run for a while in real time.
    void settle(std::chrono::milliseconds time);
    // A box left over a screen is answered with its cancel button.
    void dismissAlerts();

    std::filesystem::path folder_;
    std::unique_ptr<operator_sim::HttpApiServer> server_;
    std::unique_ptr<operator_sim::ContactBackupServer> contactBackup_;
    std::unique_ptr<operator_sim::SocialService> social_;
    std::vector<GalleryShot> shots_;
};
