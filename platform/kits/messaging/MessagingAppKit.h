#pragma once
// The messaging app's sharing kit, as far as start-up uses it: the application registers
// under its identifier. Ours records the identifier. Any thread.
#include <mutex>
#include <optional>
#include <string>

namespace platform {

class MessagingAppKit {
public:
    static MessagingAppKit& shared();
    static void resetShared();

    bool registerApp(const std::string& appId);
    std::optional<std::string> registeredAppId() const;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> appId_;
};

}  // namespace platform
