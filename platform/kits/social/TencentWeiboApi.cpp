/*
 * Publishes one text per call as a form POST, built from the keys and the authorisation given at
 * construction. The answer is parsed as JSON and recorded in calls_, and on success the default
 * notification center announces it. task_ holds the handle of the latest request, replacing any
 * earlier one.
 */
#include "platform/kits/social/TencentWeiboApi.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/kits/social/SocialUrl.h"
#include "platform/net/HttpClient.h"

namespace platform::social {

TencentWeiboApi::TencentWeiboApi(SocialKeys keys, std::string accessToken, std::string accessSecret,
                                 std::string openId, int authorizeType)
    : keys_(std::move(keys)),
      accessToken_(std::move(accessToken)),
      accessSecret_(std::move(accessSecret)),
      openId_(std::move(openId)),
      authorizeType_(authorizeType) {}

TencentWeiboApi::~TencentWeiboApi() = default;

void TencentWeiboApi::publishText(const std::string& text, const std::string& longitude, const std::string& latitude,
                                  const std::string& format, const std::string& clientIp, const std::string& syncFlag) {
    HttpRequest request;
    request.method = "POST";
    request.url = keys_.address + "/api/t/add";
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    // The pairs go out in this order, each percent-encoded by formBody. Empty location or
    // client-address values are still sent as empty fields.
    request.body = formBody({{"oauth_consumer_key", keys_.appKey},
                             {"access_token", accessToken_},
                             {"openid", openId_},
                             {"oauth_version", "2.a"},
                             {"scope", "all"},
                             {"format", format},
                             {"content", text},
                             {"clientip", clientIp},
                             {"longitude", longitude},
                             {"latitude", latitude},
                             {"syncflag", syncFlag}});
    task_ = HttpClient::shared().send(std::move(request), [this](HttpResult result) {
        const auto answer = result.ok() ? Value::fromJson(result.response->body) : std::nullopt;
        // Success needs a dictionary whose "ret" is 0. A missing or non-zero ret, a non-JSON body
        // or a transport failure all count as failed, and failure is only recorded.
        const bool ok = answer && answer->isDictionary() && answer->contains("ret") && (*answer)["ret"].asInt(-1) == 0;
        calls_.push_back(ok ? "publish ok" : "publish failed");
        if (ok) NotificationCenter::defaultCenter().post(kSendSuccessedNotification);
    });
}

}  // namespace platform::social
