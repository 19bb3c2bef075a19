#pragma once
// The messaging app's sharing kit. The application registers under its identifier, asks
// whether the messaging app is installed, sends it a message for a chat or the timeline,
// answers the app's message requests, and hands the URLs the app returns with to the kit,
// which calls the application's kit delegate with what came back.
// Ours plays the messaging app too (a test or a tool): the installed flag, the messages and
// answers the application sent, and returning to the application with a request or a
// response (the URL returned is the one the application is opened with). Any thread; the
// delegate is called on the thread that hands the URL over, outside the kit's lock.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// What a message shows: texts, a thumbnail and, for a web page, its address.
struct MessagingMediaMessage {
    std::string title;
    std::string description;
    std::string thumbnailName;  // the image the thumbnail was made of
    std::string thumbnailData;  // its bytes
    std::string webpageUrl;     // web-page media: the page's address
    std::string extInfo;        // app-content media: its extra information
};

// The two places a message goes.
enum class MessagingScene { Session = 0, Timeline = 1 };

// A message sent to the messaging app: text, or media.
struct MessagingSendRequest {
    bool bText = false;
    std::string text;
    MessagingMediaMessage message;
    int scene = static_cast<int>(MessagingScene::Session);
};

// The application's answer to the app's get-message request.
struct MessagingGetResponse {
    bool bText = false;
    std::string text;
    MessagingMediaMessage message;
};

// The messaging app asking the application: for a message to send (get) or to show one.
struct MessagingRequest {
    enum class Kind { GetMessage, ShowMessage };
    Kind kind = Kind::GetMessage;
    MessagingMediaMessage message;
};

// The messaging app's answer to a request of the application's; errCode 0 is success.
struct MessagingResponse {
    enum class Kind { SendMessage, Other };
    Kind kind = Kind::SendMessage;
    int errCode = 0;
};

class MessagingAppDelegate {
public:
    virtual ~MessagingAppDelegate() = default;
    virtual void onReq(const MessagingRequest& request) = 0;
    virtual void onResp(const MessagingResponse& response) = 0;
};

class MessagingAppKit {
public:
    static MessagingAppKit& shared();
    // Forgets the registration, what was sent and waiting returns; installed again.
    static void resetShared();

    bool registerApp(const std::string& appId);
    std::optional<std::string> registeredAppId() const;

    bool isAppInstalled() const;
    // Where the messaging app is downloaded.
    std::string installUrl() const;
    // False (nothing sent) when the app is not installed.
    bool sendReq(const MessagingSendRequest& request);
    bool sendResp(const MessagingGetResponse& response);
    // A URL the application was opened with: true when it is the messaging app returning
    // (the registered identifier as scheme, naming a waiting return); the delegate then hears
    // the request or response it carried.
    bool handleOpenURL(const std::string& url, MessagingAppDelegate& delegate);

    // --- The messaging app's side --------------------------------------------------------
    void setAppInstalled(bool installed);
    void setInstallUrl(std::string url);
    std::vector<MessagingSendRequest> sentRequests() const;
    std::vector<MessagingGetResponse> sentResponses() const;
    // The app returns to the application with a response or a request; the URL to open the
    // application with ("<app id>://return/<n>"). Empty before registration.
    std::string returnWithResponse(MessagingResponse response);
    std::string returnWithRequest(MessagingRequest request);

private:
    struct Return {
        std::optional<MessagingRequest> request;
        std::optional<MessagingResponse> response;
    };
    std::string queueReturn(Return item);

    mutable std::mutex mutex_;
    std::optional<std::string> appId_;
    bool installed_ = true;
    std::string installUrl_ = kDefaultInstallUrl;
    std::vector<MessagingSendRequest> sentRequests_;
    std::vector<MessagingGetResponse> sentResponses_;
    std::vector<std::optional<Return>> returns_;  // by number; taken once

    static constexpr const char* kDefaultInstallUrl = "itms-apps:///messaging-app";
};

}  // namespace platform
