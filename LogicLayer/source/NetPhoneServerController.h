#pragma once
// The one client through which the application talks to the operator's API server. A caller
// creates its own instance, sets itself as delegate and asks for one numbered request type
// with an info dictionary: a signed GET from the request table, or a signed form POST to the
// common interface. The answer reaches the delegate on the main run loop.
//
// One request at a time: a new request cancels the one still running. After stopRequest(),
// or once the instance is destroyed, no callback of any earlier request arrives (call both on
// the main run loop's thread). A delegate may destroy the instance inside its callback.
#include "LogicLayer/source/NetPhoneServerControllerDelegate.h"
#include "LogicLayer/source/NetPhoneServerType.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Value.h"
#include "platform/net/HttpClient.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class NetPhoneServerController {
public:
    // The text handed to the delegate when the reply has no (or an empty) "reason".
    static constexpr const char* kDefaultFeedback = "系统繁忙，请稍后再试";

    struct Timeouts {
        platform::Clock::Duration get = std::chrono::seconds(40);
        platform::Clock::Duration shortGet = std::chrono::seconds(10);  // types 4 and 19
        std::optional<platform::Clock::Duration> post;  // nullopt: the HTTP client's default (10 s)
    };

    NetPhoneServerController();
    ~NetPhoneServerController();  // cancels and detaches the request
    NetPhoneServerController(const NetPhoneServerController&) = delete;
    NetPhoneServerController& operator=(const NetPhoneServerController&) = delete;

    void setDelegate(NetPhoneServerControllerDelegate* delegate);  // not owned
    NetPhoneServerControllerDelegate* delegate() const;

    // The one entry: httpKind NetPhoneHttpTypeGet builds the GET of the request type,
    // NetPhoneHttpTypePost the common-interface POST from the info's ver, bid, fid and
    // biz_str; any other kind starts nothing. A GET type without a row, or a password the
    // cipher cannot carry, ends in requestNetPhoneServerFailed (delivered later, never from
    // inside this call).
    void requestHttpServerType(int httpKind, int requestType, const platform::Value& info);

    // Builds the GET URL of the current request type into requestURL(); false (requestURL()
    // unchanged) for a type without a row or an unencodable value.
    bool connectRequestURL(const platform::Value& info);
    void buildPostRequestWithDic(const platform::Value& info);
    // The form body: ver, bid, fid, pid, biz, sign in this order, each value escaped; the
    // sign is over the raw values and the common-interface secret.
    std::string commonInterfaceRequestPostData(const platform::Value& info) const;
    // Cancels the request in flight; no callback of it follows.
    void stopRequest();

    static std::string md5_encryString(std::string_view text);
    // RC4 under the signing key, upper-case hex; nullopt for text outside ISO Latin-1.
    static std::optional<std::string> rc4_encryString(std::string_view text);

    std::string requestURL() const;
    int requestNetPhoneServerType() const;
    void setRequestNetPhoneServerType(int type);
    std::string feedbackString() const;
    platform::Value returnDic() const;
    bool isRequestInFlight() const;

    // Tests shorten the time-outs; the HTTP client defaults to HttpClient::shared().
    void setTimeouts(const Timeouts& timeouts);
    void setHttpClient(platform::HttpClient* client);

private:
    void send(platform::HttpRequest request, bool carriesSecrets);
    void failLater(const char* why);
    void requestFinished(int type, bool carriesSecrets, const platform::HttpResult& result);
    void notifyFailed(int type);
    platform::HttpClient& httpClient() const;

    mutable std::mutex mutex_;
    std::unique_ptr<platform::HttpTask> request_;
    std::shared_ptr<int> pendingFailure_;  // a failure waiting on the main loop
    std::string requestURL_;
    int requestType_ = 0;
    platform::Value returnDic_;
    std::string feedbackString_;
    bool lastRequestCarriesSecrets_ = false;
    NetPhoneServerControllerDelegate* delegate_ = nullptr;
    Timeouts timeouts_;
    platform::HttpClient* client_ = nullptr;
};
