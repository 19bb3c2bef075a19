#pragma once
// The Renren kit: one shared client per process (configured with the configuration's keys),
// the valid log-in (a token in the secret store), the kit's own authorisation screen pushed on
// the caller's navigation stack, and API requests ("status.set"). Answers reach the delegate
// on the main loop.
#include "platform/foundation/Value.h"
#include "platform/kits/social/SocialKeys.h"
#include "platform/kits/social/SocialUrl.h"
#include "platform/net/HttpTask.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
class NavigationController;
}

namespace platform::social {

class Renren;

class RenrenDelegate {
public:
    virtual ~RenrenDelegate() = default;
    virtual void renrenDidLogin(Renren&) {}
    virtual void renrenFailedToLogin(Renren&, int errorCode, const std::string& description) {}
    virtual void renrenDidReceiveResponse(Renren&, const Value& result) {}
    virtual void renrenDidFailWithError(Renren&, int errorCode, const std::string& description) {}
};

class Renren {
public:
    static constexpr const char* kTokenName = "Renren";

    static Renren& shared();
    // Tests: a fresh client (the stored token stays).
    static void resetShared();

    void configure(SocialKeys keys) { keys_ = std::move(keys); }
    const SocialKeys& keys() const { return keys_; }

    bool isSessionValid() const;
    void logout();
    std::string authorizeURL(const std::vector<std::string>& permissions) const;
    // Pushes the kit's authorisation screen on the stack.
    void authorizationInNavigationController(const std::vector<std::string>& permissions,
                                             platform::ui::NavigationController& navigation,
                                             std::weak_ptr<RenrenDelegate> delegate);
    void requestWithParams(const Params& params, std::weak_ptr<RenrenDelegate> delegate);

    // The authorisation screen's results.
    void authorizationSucceeded(const std::string& token, long long expiresIn);
    void authorizationFailed(int errorCode, const std::string& description);

    // "authorize", "request <method>", "login ok", "login failed" in order.
    const std::vector<std::string>& calls() const { return calls_; }

private:
    SocialKeys keys_;
    std::weak_ptr<RenrenDelegate> loginDelegate_;
    std::unique_ptr<HttpTask> task_;
    std::vector<std::string> calls_;
};

}  // namespace platform::social
