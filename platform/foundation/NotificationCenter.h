#pragma once
// Synchronous notifications by name: post() calls every observer of that name, in the order
// they were added, on the posting thread. Observers may remove themselves (or others) while
// being called; one removed during a post is not called after its removal (a call that
// another thread has already begun may still be under way).
#include "platform/foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

class NotificationCenter {
public:
    using ObserverId = std::uint64_t;
    using Handler = std::function<void(const std::string& name, const Value& userInfo)>;

    // The process-wide centre; tests reset it with defaultCenter().removeAllObservers().
    static NotificationCenter& defaultCenter();

    ObserverId addObserver(const std::string& name, Handler handler);
    void removeObserver(ObserverId id);
    void post(const std::string& name, const Value& userInfo = {});
    std::size_t observerCount(const std::string& name) const;
    void removeAllObservers();

private:
    bool isRegistered(ObserverId id) const;

    struct Entry {
        ObserverId id;
        std::string name;
        std::shared_ptr<Handler> handler;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    ObserverId nextId_ = 1;
};

// Removes its observer when destroyed.
class ScopedObserver {
public:
    ScopedObserver() = default;
    ScopedObserver(NotificationCenter& center, const std::string& name,
                   NotificationCenter::Handler handler);
    ~ScopedObserver();
    ScopedObserver(ScopedObserver&& other) noexcept;
    ScopedObserver& operator=(ScopedObserver&& other) noexcept;
    ScopedObserver(const ScopedObserver&) = delete;
    ScopedObserver& operator=(const ScopedObserver&) = delete;

private:
    NotificationCenter* center_ = nullptr;
    NotificationCenter::ObserverId id_ = 0;
};

} // namespace platform
