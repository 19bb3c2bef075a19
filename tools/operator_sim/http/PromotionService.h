#pragma once
// The promotion server the ad kits talk to: one banner, the ad wall's offers and the
// recommended applications with their icons (small PNGs drawn here). Every answer needs the
// kit's application key; tests script failures through the API server's scripted answers.
#include "tools/operator_sim/http/HttpServerReply.h"
#include "tools/operator_sim/http/RawHttpRequest.h"

#include <optional>
#include <string>

namespace operator_sim {

class PromotionService {
public:
    static constexpr const char* kBannerPath = "/promo/banner";
    static constexpr const char* kAdWallPath = "/promo/adwall";
    static constexpr const char* kAppsPath = "/promo/apps";
    static constexpr const char* kIconPrefix = "/promo/icon/";
    static constexpr int kAppCount = 4;

    // The answer for a promotion path, or nothing when the path is not one of the service's.
    // `site` is where this server is reached (the icons' addresses start with it).
    static std::optional<HttpServerReply> answer(const RawHttpRequest& request, const std::string& site);

    // A solid square PNG of the side in pixels (icons of the recommended applications).
    static std::string solidPng(int side, unsigned char red, unsigned char green, unsigned char blue);
};

}  // namespace operator_sim
