/*
 * Keeps the Tencent authorisation as five secret-store entries: the token and its expiry through
 * SocialToken, with the secret, open id and open key beside them. onSuccessfulAuthorize writes
 * them, and the static helpers read or wipe them. The failure and refusal callbacks only record
 * themselves in calls_.
 */
#include "platform/kits/social/TencentOAuth.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SecretStore.h"
#include "platform/kits/social/SocialToken.h"
#include "platform/kits/social/SocialUrl.h"
#include "platform/ui/AlertPresenter.h"

namespace platform::social {
namespace {

// The token and its expiry; the open id, open key and secret sit beside it.
SocialToken token() { return SocialToken(TencentOAuth::kAccessToken, TencentOAuth::kExpirationDate); }

// A one-button alert shown through the shared presenter.
void showBox(const std::string& message) {
    AlertRequest box;
    box.message = message;
    box.buttonTitles = {"确定"};
    AlertPresenter::shared()->show(std::move(box));
}

}  // namespace

TencentOAuth::TencentOAuth(SocialKeys keys, int authorizeType) : keys_(std::move(keys)), authorizeType_(authorizeType) {}

bool TencentOAuth::isAuthorized() { return storedAuthorization().has_value(); }

std::optional<TencentOAuth::Authorization> TencentOAuth::storedAuthorization() {
    const auto accessToken = token().validToken();
    if (!accessToken) return std::nullopt;
    auto& secrets = SecretStore::shared();
    Authorization authorization{*accessToken, secrets.get(kAccessSecret).value_or(""),
                                secrets.get(kOpenId).value_or(""), secrets.get(kOpenKey).value_or("")};
    // A valid token alone is not enough: without an open id there is no authorisation. A missing
    // secret or open key reads as empty.
    if (authorization.openId.empty()) return std::nullopt;
    return authorization;
}

void TencentOAuth::clearAuthorization() {
    token().clear();
    auto& secrets = SecretStore::shared();
    // Together with token().clear(), this removes all five entries, so isAuthorized is false
    // afterwards.
    for (const char* name : {kAccessSecret, kOpenId, kOpenKey}) secrets.remove(name);
}

void TencentOAuth::showMissingAppKeyMessage() { showBox("请设置应用的App Key"); }

std::string TencentOAuth::authorizeURL() const {
    return keys_.address + "/cgi-bin/oauth2/authorize?" +
           formBody({{"client_id", keys_.appKey}, {"response_type", "token"}, {"redirect_uri", keys_.redirectURI},
                     {"wap", "2"}});
}

void TencentOAuth::onSuccessfulAuthorize(const std::string& accessToken, const std::string& accessSecret,
                                         const std::string& openId, const std::string& openKey, long long expiresIn) {
    calls_.push_back("success");
    // An expiresIn of zero or less falls back to 604800 seconds.
    token().store(accessToken, expiresIn > 0 ? expiresIn : 604800);
    auto& secrets = SecretStore::shared();
    secrets.set(kAccessSecret, accessSecret);
    secrets.set(kOpenId, openId);
    secrets.set(kOpenKey, openKey);
    // The notification goes out only after every entry is written, so observers already see the
    // stored authorisation.
    NotificationCenter::defaultCenter().post(kDidSuccessNotification);
    showBox("绑定成功！");
}

void TencentOAuth::onFailureAuthorize(int, bool, bool) { calls_.push_back("failure"); }

void TencentOAuth::onRefusedAuthorize(const std::string&) { calls_.push_back("refused"); }

}  // namespace platform::social
