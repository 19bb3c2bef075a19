#pragma once
// The promotion kits as the earn-credit screens use them: the banner/grid key and the ad-wall
// key (settings, defaulting to the keys the service was issued), where the kits find the
// promotion server, the analytics event that marks an ad-wall entry, and the answers every
// ad-wall delegate of these screens gives (key, application type "iphone", the user id).
#include "platform/kits/promotion/AdWallViewController.h"

#include <memory>
#include <string>

namespace platform::ui {
class ViewController;
}

namespace promotion_settings {

inline constexpr char kBannerKeySetting[] = "kPromotionAppKey";
inline constexpr char kAdWallKeySetting[] = "kAdWallAppKey";
inline constexpr char kServerAddressSetting[] = "kPromotionServerAddress";
inline constexpr char kDefaultBannerKey[] = "7c4d1f09ab3e6d82c5f0e7a4";
inline constexpr char kDefaultAdWallKey[] = "7E5A31C4F29B8D6E";
inline constexpr char kAdWallAppType[] = "iphone";
// Counted before the ad wall opens, from the earn-credit screen and the check-in page.
inline constexpr char kAdWallEventId[] = "ClickAdWall";

std::string bannerKey();
std::string adWallKey();
// Points the kits at the promotion server (the setting, else the operator's server address).
void configureKits();

// The ad-wall answers of the earn-credit screens, and the wall they opened last.
class AdWallAnswers : public platform::AdWallDelegate {
public:
    std::string adWallAppKey() override { return adWallKey(); }
    std::string adWallAppType() override { return kAdWallAppType; }
    std::string adWallUserId() override;

    std::shared_ptr<platform::AdWallViewController> adWall() const { return adWall_.lock(); }

private:
    friend void openAdWall(AdWallAnswers& answers, platform::ui::ViewController& screen);
    std::weak_ptr<platform::AdWallViewController> adWall_;
};

// Counts the ad-wall event, then shows the wall over the screen with the screen's answers.
void openAdWall(AdWallAnswers& answers, platform::ui::ViewController& screen);

}  // namespace promotion_settings
