#pragma once
// The Tencent microblog kit's API client: publishes a text with the stored authorisation and
// posts "TencentSendWeiboSuccessed" when the network took it. A failed post is only recorded.
#include "platform/kits/social/SocialKeys.h"
#include "platform/net/HttpTask.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::social {

class TencentWeiboApi {
public:
    static constexpr const char* kSendSuccessedNotification = "TencentSendWeiboSuccessed";

    TencentWeiboApi(SocialKeys keys, std::string accessToken, std::string accessSecret, std::string openId,
                    int authorizeType);
    ~TencentWeiboApi();

    void publishText(const std::string& text, const std::string& longitude, const std::string& latitude,
                     const std::string& format, const std::string& clientIp, const std::string& syncFlag);

    // "publish ok" / "publish failed" as answers came.
    const std::vector<std::string>& calls() const { return calls_; }

private:
    SocialKeys keys_;
    std::string accessToken_;
    std::string accessSecret_;
    std::string openId_;
    int authorizeType_;
    std::unique_ptr<HttpTask> task_;
    std::vector<std::string> calls_;
};

}  // namespace platform::social
