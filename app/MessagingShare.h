#pragma once
// The application delegate's hand-off to the messaging app: the invitation page shared to a
// chat, a text shared to the timeline, the not-installed alerts (110 after a text, 111 after
// a page) whose "下载" opens the app's install address, the timeline outcome, messages the
// app asks the client to show, and answers to its message requests. `scene` is the target of
// the last share (1, the timeline, until the first). Main loop.
#include "platform/kits/messaging/MessagingAppKit.h"
#include "platform/ui/AlertView.h"

#include <memory>
#include <string>

class MessagingShare : public platform::MessagingAppDelegate,
                       public platform::ui::AlertViewDelegate,
                       public std::enable_shared_from_this<MessagingShare> {
public:
    static constexpr int kTextNotInstalledAlertTag = 110;
    static constexpr int kPageNotInstalledAlertTag = 111;
    // The application's own URL scheme (the payment client's return address).
    static constexpr const char* kOwnScheme = "tuVO";
    // The product's mobile web site, a configuration value.
    static constexpr const char* kMobileSiteAddress = "kMobileSiteAddress";

    // The invitation page: the site, then "/x" (or `marker`) and the stored user id; the site
    // alone without a user id.
    static std::string invitationAddress(const std::string& marker = "/x");

    // sendNewsContent
    void sendNewsContent();
    // sendTextContent:
    void sendTextContent(const std::string& text);
    // application:openURL:sourceApplication:annotation:
    bool openURL(const std::string& url);
    // RespNewsContent, RespTextContent:
    void RespNewsContent();
    void RespTextContent(const std::string& text);

    void onReq(const platform::MessagingRequest& request) override;
    void onResp(const platform::MessagingResponse& response) override;
    void onShowMediaMessage(const platform::MessagingMediaMessage& message);
    void viewContent(const platform::MessagingMediaMessage& message);

    void clickedButtonAtIndex(platform::ui::AlertView& alert, int buttonIndex) override;

    int scene() const { return scene_; }

private:
    void sendOrOfferDownload(const platform::MessagingSendRequest& request, int alertTag);
    static void showAlert(const std::string& title, const std::string& message);

    int scene_ = 1;
};
