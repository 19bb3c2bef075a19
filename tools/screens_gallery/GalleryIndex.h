#pragma once
// The gallery's index.html: one row per screen, its PNG on each screen size side by side.
// Each size's run leaves a manifest in its folder, one "file<TAB>title" line per screen shot.
#include <filesystem>
#include <string>
#include <vector>

struct GalleryShot {
    std::string file;   // PNG name inside the size's folder
    std::string title;  // what the screen is, for a person
};

class GalleryIndex {
public:
    static constexpr const char* kManifest = "screens.tsv";

    static void writeManifest(const std::filesystem::path& folder, const std::vector<GalleryShot>& shots);
    static std::vector<GalleryShot> readManifest(const std::filesystem::path& folder);
    // index.html in `folder`, with the sizes' subfolders as columns; false when it cannot be written.
    static bool writeIndex(const std::filesystem::path& folder, const std::vector<std::string>& sizes);
};
