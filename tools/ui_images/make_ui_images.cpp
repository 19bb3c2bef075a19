// Draws every image of resources/images.json into the bundle, at 1x and 2x:
//   make_ui_images MANIFEST OUTDIR
// writes OUTDIR/images/<name>.png and <name>@2x.png (".jpg" for names the screens write
// with ".jpg"), or only the scales an entry lists. Exit status 0 on success; a malformed entry stops it with the reason.
#include "tools/ui_images/ImageManifest.h"
#include "tools/ui_images/ImagePainter.h"
#include "tools/ui_images/OffscreenGui.h"

#include <QFontInfo>

#include <filesystem>
#include <iostream>

namespace {

int failWith(const std::string& reason) {
    std::cerr << "make_ui_images: " << reason << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return failWith("usage: make_ui_images MANIFEST OUTDIR");
    const std::filesystem::path folder = std::filesystem::path(argv[2]) / "images";

    try {
        const ImageManifest manifest = ImageManifest::load(argv[1]);
        const OffscreenGui gui;
        // A missing CJK font would draw every Chinese title as empty boxes: refuse instead.
        const QFontInfo font{QFont(ImagePainter::kFontFamily)};
        if (font.family() != ImagePainter::kFontFamily)
            return failWith(std::string("font \"") + ImagePainter::kFontFamily +
                            "\" is not installed (fonts-noto-cjk)");

        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) return failWith("cannot create " + folder.string() + ": " + error.message());

        ImagePainter painter;
        for (const ImageEntry& entry : manifest.entries()) {
            for (int scale : entry.scales) {
                const auto file = folder / entry.fileName(scale);
                if (!painter.draw(entry, scale)
                         .save(QString::fromStdString(file.string()),
                               entry.isJpeg() ? "JPG" : "PNG", 92))
                    return failWith("cannot write " + file.string());
            }
        }
        std::cout << "make_ui_images: " << manifest.entries().size() << " images in "
                  << folder.string() << "\n";
    } catch (const ManifestError& error) {
        return failWith(error.what());
    }
    return 0;
}
