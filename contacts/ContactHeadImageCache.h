#pragma once
// The contacts list's head images by record id text: an entry either holds the picture
// scaled for a row or says that the person has none (or none that decodes), so a person is
// looked at once. The list's background queue stores into it; rows read it on the main
// thread; every access takes the cache's own lock.
#include <QImage>

#include <map>
#include <mutex>
#include <optional>
#include <string>

class ContactHeadImageCache {
public:
    bool contains(const std::string& recordId) const;
    // The picture; nullopt when there is no entry or the entry has no picture.
    std::optional<QImage> image(const std::string& recordId) const;
    // A null image records "no picture".
    void store(const std::string& recordId, QImage image);
    void clear();

private:
    mutable std::mutex mutex_;
    std::map<std::string, QImage> entries_;
};
