/*
 * Saves pictures as PNG files in a folder under the sandbox library and lists them. The outcome of
 * each save reaches the caller's completion through a post to the main run loop, never inline. A
 * failure description set beforehand replaces the write entirely.
 */
#include "platform/kits/album/PhotoAlbum.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <system_error>

namespace platform {

PhotoAlbum& PhotoAlbum::shared() {
    static PhotoAlbum album;
    return album;
}

std::filesystem::path PhotoAlbum::folder() const { return Sandbox::current().library() / "PhotoAlbum"; }

std::vector<std::filesystem::path> PhotoAlbum::pictures() const {
    std::vector<std::filesystem::path> out;
    // If the folder cannot be opened, for instance before the first save creates it, the error is
    // swallowed and the list is empty.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder(), error))
        if (entry.is_regular_file()) out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

void PhotoAlbum::saveImage(const QImage& image, Completion done) {
    // A set failure skips both the directory creation and the write, but the completion is still
    // posted with that description.
    std::optional<std::string> error = failure_;
    if (!error) {
        std::error_code made;
        std::filesystem::create_directories(folder(), made);
        const auto stamp = std::chrono::system_clock::now().time_since_epoch().count();
        const std::filesystem::path file = folder() / ("IMG_" + std::to_string(stamp) + ".png");
        if (made) error = made.message();
        else if (image.isNull() || !image.save(QString::fromStdString(file.string()), "PNG"))
            error = "the picture could not be written";
    }
    // The completion is moved into the posted task, so a null completion is simply skipped when
    // the task runs.
    RunLoop::main().post([done = std::move(done), error] {
        if (done) done(error);
    });
}

}  // namespace platform
