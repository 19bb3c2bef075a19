#pragma once
// The Tencent microblog kit's authorisation object: it knows the authorisation page's address,
// is fed by the page that shows it (success with the token, open id and open key, failure,
// refusal), keeps the authorisation in the secret store under "TXaccessToken",
// "TXaccessSecret", "TXopenid", "TXopenkey" (never in the defaults file, never logged), posts
// "TencentOauthDidSuccess" and shows its own message box "绑定成功！" on success.
#include "platform/kits/social/SocialKeys.h"

#include <optional>
#include <string>
#include <vector>

namespace platform::social {

class TencentOAuth {
public:
    static constexpr const char* kDidSuccessNotification = "TencentOauthDidSuccess";
    static constexpr const char* kAccessToken = "TXaccessToken";
    static constexpr const char* kAccessSecret = "TXaccessSecret";
    static constexpr const char* kOpenId = "TXopenid";
    static constexpr const char* kOpenKey = "TXopenkey";
    static constexpr const char* kExpirationDate = "TXexpirationDate";

    struct Authorization {
        std::string accessToken;
        std::string accessSecret;
        std::string openId;
        std::string openKey;
    };

    TencentOAuth(SocialKeys keys, int authorizeType);

    // A stored, unexpired authorisation.
    static bool isAuthorized();
    static std::optional<Authorization> storedAuthorization();
    static void clearAuthorization();
    // The kit's message box asking for the application's app key.
    static void showMissingAppKeyMessage();

    std::string authorizeURL() const;

    void onSuccessfulAuthorize(const std::string& accessToken, const std::string& accessSecret,
                               const std::string& openId, const std::string& openKey, long long expiresIn);
    void onFailureAuthorize(int authorizeType, bool success, bool networkError);
    void onRefusedAuthorize(const std::string& url);

    // "success", "failure", "refused" in order.
    const std::vector<std::string>& calls() const { return calls_; }

private:
    SocialKeys keys_;
    int authorizeType_;
    std::vector<std::string> calls_;
};

}  // namespace platform::social
