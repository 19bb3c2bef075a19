/*
 * Keeps a token and its absolute expiry under two secret-store keys. The token counts as valid
 * only while both entries exist, the token is non-empty and the expiry lies after now.
 */
#include "platform/kits/social/SocialToken.h"

#include "platform/foundation/SecretStore.h"

#include <chrono>

namespace platform::social {
namespace {

long long nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

}  // namespace

void SocialToken::store(const std::string& token, long long expiresInSeconds) const {
    auto& secrets = SecretStore::shared();
    secrets.set(tokenKey_, token);
    // The expiry is stored as an absolute time: at now 1000 with 3600 seconds, it is "4600".
    secrets.set(expiryKey_, std::to_string(nowSeconds() + expiresInSeconds));
}

std::optional<std::string> SocialToken::validToken() const {
    auto& secrets = SecretStore::shared();
    const auto token = secrets.get(tokenKey_);
    const auto expiry = secrets.get(expiryKey_);
    if (!token || token->empty() || !expiry) return std::nullopt;
    try {
        // An unreadable expiry counts as expired, and so does one equal to now.
        if (std::stoll(*expiry) <= nowSeconds()) return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    return token;
}

void SocialToken::clear() const {
    auto& secrets = SecretStore::shared();
    secrets.remove(tokenKey_);
    secrets.remove(expiryKey_);
}

}  // namespace platform::social
