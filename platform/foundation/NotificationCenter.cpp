/*
 * Keeps observers as a list of id, name and shared handler under one mutex, and calls the ones
 * whose name matches a post. post() copies the matching handlers out under the lock, releases it,
 * and before each call checks that the id is still registered, so a handler removed by an earlier
 * handler of the same post is skipped. Because handlers are held by shared_ptr, a copy taken by
 * post() stays alive even after removeObserver() erases its entry. ScopedObserver ties one
 * registration to its own lifetime and hands it over on move.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <utility>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const std::string& name,
                                                               Handler handler) {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and grow with each call, so within one center an id is never handed out
    // twice, even after its observer is removed.
    ObserverId id = nextId_++;
    entries_.push_back({id, name, std::make_shared<Handler>(std::move(handler))});
    return id;
}

void NotificationCenter::removeObserver(ObserverId id) {
    std::shared_ptr<Handler> removed;  // released outside the lock: its captures may post
    std::lock_guard lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [id](const Entry& entry) { return entry.id == id; });
    if (it == entries_.end()) return;
    // Moving the handler out keeps it alive past erase(); a post() already under way holds its own
    // copy.
    removed = std::move(it->handler);
    entries_.erase(it);
}

void NotificationCenter::removeAllObservers() {
    std::vector<Entry> removed;
    std::lock_guard lock(mutex_);
    // The entries leave the vector under the lock and are destroyed when this returns, after the
    // lock guard, which was declared later, is gone.
    removed.swap(entries_);
}

void NotificationCenter::post(const std::string& name, const Value& userInfo) {
    std::vector<std::pair<ObserverId, std::shared_ptr<Handler>>> observers;
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_) {
            if (entry.name == name) observers.emplace_back(entry.id, entry.handler);
        }
    }
    // Handlers run without the lock so they can add, remove and post themselves.
    for (const auto& [id, handler] : observers) {
        // isRegistered() takes the lock again for each handler. Observers added during this post
        // are not in the snapshot and are not called this time.
        if (isRegistered(id) && *handler) (*handler)(name, userInfo);
    }
}

std::size_t NotificationCenter::observerCount(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return std::count_if(entries_.begin(), entries_.end(),
                         [&name](const Entry& entry) { return entry.name == name; });
}

bool NotificationCenter::isRegistered(ObserverId id) const {
    std::lock_guard lock(mutex_);
    return std::any_of(entries_.begin(), entries_.end(),
                       [id](const Entry& entry) { return entry.id == id; });
}

ScopedObserver::ScopedObserver(NotificationCenter& center, const std::string& name,
                               NotificationCenter::Handler handler)
    : center_(&center), id_(center.addObserver(name, std::move(handler))) {}

ScopedObserver::~ScopedObserver() {
    if (center_) center_->removeObserver(id_);
}

ScopedObserver::ScopedObserver(ScopedObserver&& other) noexcept
    : center_(std::exchange(other.center_, nullptr)), id_(std::exchange(other.id_, 0)) {}

ScopedObserver& ScopedObserver::operator=(ScopedObserver&& other) noexcept {
    if (this != &other) {
        // This object's own registration is dropped before it takes over the other's, so it is not
        // left behind in the center.
        if (center_) center_->removeObserver(id_);
        center_ = std::exchange(other.center_, nullptr);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

} // namespace platform
