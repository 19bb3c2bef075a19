/*
 * Collects pages in one function-local registry that page files fill from their static
 * initialisers, and hands out a copy sorted by group.
 */
#include "tools/ui_gallery/GalleryPage.h"

#include <algorithm>

namespace gallery {

GalleryRegistry& GalleryRegistry::shared() {
    // Built on first use: page files register from their static initialisers, in any order.
    static GalleryRegistry registry;
    return registry;
}

// Duplicates are kept as they come.
void GalleryRegistry::add(GalleryPage page) { pages_.push_back(std::move(page)); }

std::vector<GalleryPage> GalleryRegistry::pages() const {
    std::vector<GalleryPage> sorted = pages_;
    // stable_sort keeps each group's pages in registration order; the stored list itself stays
    // unsorted.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const GalleryPage& a, const GalleryPage& b) { return a.group < b.group; });
    return sorted;
}

GalleryPageRegistration::GalleryPageRegistration(std::string group, std::string state,
                                                 std::function<void(platform::ui::View&)> build) {
    GalleryRegistry::shared().add({std::move(group), std::move(state), std::move(build)});
}

}  // namespace gallery
