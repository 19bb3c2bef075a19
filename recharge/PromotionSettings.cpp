/*
 * Resolves the promotion keys and server address from stored settings with fixed fallbacks. It
 * opens the ad wall with the earn-credit answers after counting the analytics event and
 * configuring the kits.
 */
#include "recharge/PromotionSettings.h"

#include "Common/PublicFunc.h"
#include "LogicLayer/source/CommonFunc.h"
#include "platform/kits/analytics/AnalyticsKit.h"
#include "platform/kits/promotion/PromotionKit.h"

namespace promotion_settings {

namespace {

std::string settingOr(const char* key, const std::string& fallback) {
    // A missing setting and an empty one both give the fallback.
    const std::string value = CommonFunc::GetLocalDataString(key).value_or("");
    return value.empty() ? fallback : value;
}

}  // namespace

std::string bannerKey() { return settingOr(kBannerKeySetting, kDefaultBannerKey); }

std::string adWallKey() { return settingOr(kAdWallKeySetting, kDefaultAdWallKey); }

void configureKits() {
    platform::PromotionKit::shared().setServerAddress(
        settingOr(kServerAddressSetting, CommonFunc::GetLocalDataString("kServerAddress").value_or("")));
}

std::string AdWallAnswers::adWallUserId() { return PublicFunc::GetUserID(); }

void openAdWall(AdWallAnswers& answers, platform::ui::ViewController& screen) {
    platform::AnalyticsKit::shared().event(kAdWallEventId);
    configureKits();
    // Only a weak reference to the shown wall is kept, so adWall() is empty once the wall is gone.
    answers.adWall_ = platform::AdWallViewController::showAdWall(answers, screen);
}

}  // namespace promotion_settings
