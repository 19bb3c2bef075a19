#pragma once
// The Sina microblog kit: log-in through the network's authorisation page (the root screen
// shows the page and hands back the code; the kit exchanges it for a token kept in the secret
// store), the logged-in state, log-out, and posting a status. Answers reach the delegate on
// the main loop; every call the program makes is recorded for tests.
#include "platform/kits/social/SocialKeys.h"
#include "platform/net/HttpTask.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::social {

class SinaWeibo;

class SinaWeiboDelegate {
public:
    virtual ~SinaWeiboDelegate() = default;
    // The log-in needs the authorisation page at the address; its code goes back through
    // SinaWeibo::didReceiveAuthorizeCode.
    virtual void sinaweiboWantsAuthorizePage(SinaWeibo& weibo, const std::string& authorizeURL) = 0;
    virtual void sinaweiboDidLogIn(SinaWeibo&) {}
    virtual void sinaweiboLogInDidFail(SinaWeibo&, const std::string& error) {}
    virtual void sinaweiboDidLogOut(SinaWeibo&) {}
    virtual void sinaweiboAlreadyLoggedIn(SinaWeibo&) {}
    virtual void sinaweiboAuthorizeExpired(SinaWeibo&) {}
    virtual void sinaweiboNotAuthorized(SinaWeibo&) {}
    virtual void sinaweiboDidPost(SinaWeibo&) {}
    // errorCode: the answer's "error_code" (0 when the post got no answer at all).
    virtual void sinaweiboPostDidFail(SinaWeibo&, int errorCode) {}
};

class SinaWeibo {
public:
    static constexpr const char* kTokenName = "SinaWeibo";

    SinaWeibo(SocialKeys keys, std::weak_ptr<SinaWeiboDelegate> delegate);
    ~SinaWeibo();

    void setUserExclusive(bool exclusive) { userExclusive_ = exclusive; }
    bool isLoggedIn() const;
    std::string authorizeURL() const;

    void logIn();
    void logOut();
    void didReceiveAuthorizeCode(const std::string& code);
    void postStatus(const std::string& text);

    // "logIn", "authorizeCode", "logOut", "post" in the order they were made.
    const std::vector<std::string>& calls() const { return calls_; }

private:
    SocialKeys keys_;
    std::weak_ptr<SinaWeiboDelegate> delegate_;
    bool userExclusive_ = false;
    std::unique_ptr<HttpTask> task_;
    std::vector<std::string> calls_;
};

}  // namespace platform::social
