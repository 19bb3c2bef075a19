/*
 * Wraps a map of record id to image in one mutex, so a background producer and main-thread readers
 * can share it. `contains` answers "has this person been looked at", while `image` answers "is
 * there something to draw".
 */
#include "contacts/ContactHeadImageCache.h"

bool ContactHeadImageCache::contains(const std::string& recordId) const {
    std::lock_guard lock(mutex_);
    return entries_.count(recordId) > 0;
}

std::optional<QImage> ContactHeadImageCache::image(const std::string& recordId) const {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(recordId);
    // A stored null image counts as an entry for `contains` but yields nullopt here, so a person
    // with no picture is neither drawn nor decoded again.
    if (it == entries_.end() || it->second.isNull()) return std::nullopt;
    return it->second;
}

void ContactHeadImageCache::store(const std::string& recordId, QImage image) {
    std::lock_guard lock(mutex_);
    entries_[recordId] = std::move(image);
}

void ContactHeadImageCache::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}
