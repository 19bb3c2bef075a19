#pragma once
// The device's photo album, in our stand-in a folder of the sandbox (Library/PhotoAlbum): a
// save writes the picture there as a PNG and reports to the caller on the main loop, with the
// error's description when it failed. Tests can make the next saves fail.
#include <QImage>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class PhotoAlbum {
public:
    // nullopt: saved; else what went wrong.
    using Completion = std::function<void(const std::optional<std::string>& error)>;

    static PhotoAlbum& shared();

    void saveImage(const QImage& image, Completion done);
    std::filesystem::path folder() const;
    std::vector<std::filesystem::path> pictures() const;

    // Tests: every save fails with this description until cleared.
    void setFailure(std::optional<std::string> description) { failure_ = std::move(description); }

private:
    std::optional<std::string> failure_;
};

}  // namespace platform
