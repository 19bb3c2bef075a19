/*
 * Builds the share messages for the messaging kit and answers its callbacks. Both send paths
 * record the share's target in scene_ before sending. sendOrOfferDownload then either hands the
 * request to the kit or shows an alert whose tag tells which kind of share failed, and
 * clickedButtonAtIndex acts only on those two tags. onResp uses scene_ to report only timeline
 * shares, and the Resp methods answer the messaging app's own requests with the invitation page or
 * a text.
 */
#include "app/MessagingShare.h"

#include "LogicLayer/source/CommonFunc.h"
#include "LogicLayer/source/ServerRequestSettings.h"
#include "LogicLayer/source/SettingKeys.h"
#include "LogicLayer/source/UrlTextEscaping.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Logger.h"
#include "platform/ui/Application.h"


using platform::MessagingAppKit;
using platform::MessagingMediaMessage;
using platform::ui::AlertView;

namespace {

constexpr char kMessagingShareTag[] = "share";
constexpr char kPageTitle[] = "Tuvo网络电话";
constexpr char kPageDescription[] = "国内最先进网络电话，长途低至0.05元！注册就送话费，还有免费显号哦!";
constexpr char kShareTextSetting[] = "share_text_weixin";

// The bundle's picture, as the thumbnail's bytes (none when it is missing).
std::string resourceBytes(const std::string& name, const std::string& type) {
    // A missing picture yields zero thumbnail bytes rather than an error.
    return platform::Bundle::main().textForResource("images/" + name, type).value_or("");
}

MessagingMediaMessage invitationPage(const std::string& description, const std::string& thumbnailType,
                                     const std::string& marker) {
    MessagingMediaMessage message;
    message.title = kPageTitle;
    message.description = description;
    message.thumbnailName = "apps." + thumbnailType;
    message.thumbnailData = resourceBytes("apps", thumbnailType);
    // The thumbnail and marker depend on the caller: sendNewsContent uses the jpg and "/x",
    // RespNewsContent the png and "/a".
    message.webpageUrl = MessagingShare::invitationAddress(marker);
    return message;
}

// The shown-message alert's text: the messaging app's texts go in as text, never as a format.
std::string shownMessageText(const MessagingMediaMessage& message) {
    return "标题：" + message.title + " \n内容：" + message.description + " \n附带信息：" + message.extInfo +
           " \n缩略图:" + std::to_string(message.thumbnailData.size()) + " bytes\n\n";
}

}  // namespace

std::string MessagingShare::invitationAddress(const std::string& marker) {
    const std::string site = ServerRequestSettings::configurationValue(kMobileSiteAddress);
    const std::string userId = CommonFunc::GetLocalDataString(setting_key::zqid).value_or("");
    // With site S and user id 123 the result is S, then the marker, then 123 percent-escaped. No
    // stored id, or an empty one, gives S alone.
    if (userId.empty()) return site;
    return site + marker + url_text::percentEscape(userId);
}

void MessagingShare::sendNewsContent() {
    std::string description = CommonFunc::GetLocalDataString(kShareTextSetting).value_or("");
    // An empty or absent stored share text falls back to the built-in description.
    if (description.empty()) description = kPageDescription;
    platform::MessagingSendRequest request;
    request.bText = false;
    request.message = invitationPage(description, "jpg", "/x");
    // The session scene is recorded before sending, so onResp later skips this share's outcome.
    scene_ = static_cast<int>(platform::MessagingScene::Session);
    request.scene = scene_;
    sendOrOfferDownload(request, kPageNotInstalledAlertTag);
}

void MessagingShare::sendTextContent(const std::string& text) {
    platform::MessagingSendRequest request;
    request.bText = true;
    request.text = text;
    scene_ = static_cast<int>(platform::MessagingScene::Timeline);
    request.scene = scene_;
    sendOrOfferDownload(request, kTextNotInstalledAlertTag);
}

void MessagingShare::sendOrOfferDownload(const platform::MessagingSendRequest& request, int alertTag) {
    auto& kit = MessagingAppKit::shared();
    if (kit.isAppInstalled()) {
        kit.sendReq(request);
        return;
    }
    // The alert holds only a weak reference to this object. weak_from_this is empty unless this
    // object is owned by a shared_ptr, and in that case the taps reach no delegate.
    auto* alert = new AlertView("提示", "您还没有安装微信，请先下载。", weak_from_this(), "取消", {"下载"});
    alert->setTag(alertTag);
    alert->show();
}

bool MessagingShare::openURL(const std::string& url) {
    // The exact scheme: the payment client's return needs nothing more.
    if (url.compare(0, std::char_traits<char>::length(kOwnScheme) + 1, std::string(kOwnScheme) + ":") == 0) return true;
    return MessagingAppKit::shared().handleOpenURL(url, *this);
}

void MessagingShare::RespNewsContent() {
    platform::MessagingGetResponse response;
    response.bText = false;
    response.message = invitationPage(kPageDescription, "png", "/a");
    MessagingAppKit::shared().sendResp(response);
}

void MessagingShare::RespTextContent(const std::string& text) {
    platform::MessagingGetResponse response;
    response.bText = true;
    response.text = text;
    MessagingAppKit::shared().sendResp(response);
}

void MessagingShare::onReq(const platform::MessagingRequest& request) {
    if (request.kind == platform::MessagingRequest::Kind::ShowMessage) onShowMediaMessage(request.message);
}

void MessagingShare::onResp(const platform::MessagingResponse& response) {
    if (response.kind != platform::MessagingResponse::Kind::SendMessage) return;
    // Only timeline shares, the ones from sendTextContent, get an alert. An errCode of 0 reads as
    // success and any other code as failure.
    if (scene_ != static_cast<int>(platform::MessagingScene::Timeline)) return;
    showAlert("分享", response.errCode == 0 ? "分享成功" : "分享失败");
}

void MessagingShare::onShowMediaMessage(const MessagingMediaMessage& message) { viewContent(message); }

void MessagingShare::viewContent(const MessagingMediaMessage& message) {
    showAlert("消息来自微信", shownMessageText(message));
}

void MessagingShare::clickedButtonAtIndex(AlertView& alert, int buttonIndex) {
    if (alert.tag() != kTextNotInstalledAlertTag && alert.tag() != kPageNotInstalledAlertTag) return;
    // Index 0 is the 取消 cancel button and 1 is 下载, the only other button.
    if (buttonIndex != 1) return;
    const std::string address = MessagingAppKit::shared().installUrl();
    // If nothing opens the address, it is only logged and no alert follows.
    if (!platform::ui::Application::shared().openURL(address))
        platform::Logger::shared().info(kMessagingShareTag, "nothing opens the install address");
}

void MessagingShare::showAlert(const std::string& title, const std::string& message) {
    (new AlertView(title, message, {}, "OK"))->show();
}
