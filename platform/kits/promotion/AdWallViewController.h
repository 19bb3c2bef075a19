#pragma once
// The ad-wall kit: a screen of featured applications that pay call minutes for trying them.
// The application hands it a delegate that names the kit's application key, the application
// type and the user; the wall asks for the offers of that user and shows them in a modal
// screen of its own over the application's screen, until the user closes it.
#include "platform/kits/promotion/PromotionKit.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class Label;
class ScrollView;
}  // namespace platform::ui

namespace platform {

class AdWallDelegate {
public:
    virtual ~AdWallDelegate() = default;
    virtual std::string adWallAppKey() = 0;
    virtual std::string adWallAppType() = 0;
    virtual std::string adWallUserId() = 0;
};

class AdWallViewController : public ui::ViewController {
public:
    struct Offer {
        std::string title;
        std::string description;
        int minutes = 0;
    };

    // Asks the delegate for its answers, then shows the wall (in a navigation stack with a
    // close button) over `host`, sliding up, and starts loading the offers.
    static std::shared_ptr<AdWallViewController> showAdWall(AdWallDelegate& delegate, ui::ViewController& host);

    AdWallViewController(std::string appKey, std::string appType, std::string userId);
    ~AdWallViewController() override;

    const std::string& appKey() const { return appKey_; }
    const std::string& appType() const { return appType_; }
    const std::string& userId() const { return userId_; }
    const std::vector<Offer>& offers() const { return offers_; }
    // "加载中…", then empty once offers are shown, or the failure text.
    std::string statusText() const;
    void close();

protected:
    void viewDidLoad() override;

private:
    void loadOffers();
    void offersLoaded(const std::optional<Value>& answer);
    void showOffers();

    std::string appKey_;
    std::string appType_;
    std::string userId_;
    std::vector<Offer> offers_;
    ui::Label* statusLabel_ = nullptr;
    ui::ScrollView* list_ = nullptr;
    std::unique_ptr<HttpTask> load_;
};

}  // namespace platform
