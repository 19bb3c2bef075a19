#pragma once
// Shows the gallery's pages one at a time in a window of the application's screen, or writes
// each of them as a PNG of the whole screen at scale 2.
#include "tools/ui_gallery/GalleryPage.h"

#include <QPointer>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {
class View;
class Window;
}  // namespace platform::ui

namespace gallery {

class Gallery {
public:
    explicit Gallery(std::vector<GalleryPage> pages = GalleryRegistry::shared().pages());

    const std::vector<GalleryPage>& pages() const { return pages_; }
    // The page named "Group__state", or the first page of the group "Group".
    std::optional<std::size_t> find(const std::string& name) const;

    // Builds page `index` afresh (counting round past either end) in place of the one shown.
    void show(std::ptrdiff_t index);
    std::size_t current() const { return current_; }
    // The page's view in the window (title bar and content), nullptr before the first show.
    platform::ui::View* shownPage() const;

    struct WriteResult {
        std::vector<std::filesystem::path> files;
        std::string error;  // empty when every page was written
        bool ok() const { return error.empty(); }
    };
    // Writes every page into the folder (made when missing) as <Group>__<state>.png.
    WriteResult writeAll(const std::filesystem::path& folder);

private:
    platform::ui::Window& window();

    std::vector<GalleryPage> pages_;
    std::size_t current_ = 0;
    QPointer<platform::ui::Window> window_;  // the application's screen owns it
    QPointer<platform::ui::View> shown_;
};

}  // namespace gallery
