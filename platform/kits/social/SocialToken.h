#pragma once
// A network's access token in the secret store (never in the defaults file, never logged),
// with its expiry as seconds since the epoch.
#include <optional>
#include <string>

namespace platform::social {

class SocialToken {
public:
    // `name` prefixes the secret store's entries ("<name>AccessToken", "<name>ExpirationDate").
    explicit SocialToken(const std::string& name)
        : tokenKey_(name + "AccessToken"), expiryKey_(name + "ExpirationDate") {}
    SocialToken(std::string tokenKey, std::string expiryKey)
        : tokenKey_(std::move(tokenKey)), expiryKey_(std::move(expiryKey)) {}

    void store(const std::string& token, long long expiresInSeconds) const;
    // The stored token while it has not expired.
    std::optional<std::string> validToken() const;
    bool isValid() const { return validToken().has_value(); }
    void clear() const;

private:
    std::string tokenKey_;
    std::string expiryKey_;
};

}  // namespace platform::social
