#pragma once
// The image picker, presented modally over a screen. Our stand-in has no camera: the camera
// source shows an empty black finder with only "取消"; the photo library shows the pictures
// of the photo album stand-in, four to a row, and a tap on one picks it. The delegate hears
// the picked picture or the cancel; a delegate that does not handle them (and no delegate)
// leaves the picker to dismiss itself, as the phone's picker does.
#include "platform/ui/ViewController.h"

#include <QImage>

#include <filesystem>
#include <memory>
#include <vector>

namespace platform::ui {
class Button;
}

namespace platform {

class ImagePickerController;

enum class ImagePickerSourceType { PhotoLibrary, Camera };

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    virtual void imagePickerDidFinishPicking(ImagePickerController& picker, const QImage& image);
    virtual void imagePickerDidCancel(ImagePickerController& picker);
};

class ImagePickerController : public ui::ViewController {
public:
    explicit ImagePickerController(ImagePickerSourceType sourceType) : sourceType_(sourceType) {}

    // Whether this machine has the source: the album always, a camera never.
    static bool isSourceTypeAvailable(ImagePickerSourceType sourceType);

    ImagePickerSourceType sourceType() const { return sourceType_; }
    void setDelegate(std::weak_ptr<ImagePickerControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    // The album's pictures offered, in the album's order (tests tap them).
    const std::vector<ui::Button*>& pictureButtons() const { return pictureButtons_; }

    void viewDidLoad() override;

private:
    void addBar();
    void addPictures();
    void picked(const std::filesystem::path& file);
    void cancelled();

    ImagePickerSourceType sourceType_;
    std::weak_ptr<ImagePickerControllerDelegate> delegate_;
    std::vector<ui::Button*> pictureButtons_;
};

}  // namespace platform
