#include "platform/kits/messaging/MessagingAppKit.h"

namespace platform {

MessagingAppKit& MessagingAppKit::shared() {
    static MessagingAppKit kit;
    return kit;
}

void MessagingAppKit::resetShared() {
    auto& kit = shared();
    std::lock_guard lock(kit.mutex_);
    kit.appId_.reset();
}

bool MessagingAppKit::registerApp(const std::string& appId) {
    std::lock_guard lock(mutex_);
    appId_ = appId;
    return !appId.empty();
}

std::optional<std::string> MessagingAppKit::registeredAppId() const {
    std::lock_guard lock(mutex_);
    return appId_;
}

}  // namespace platform
