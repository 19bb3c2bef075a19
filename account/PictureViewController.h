#pragma once
// A picture file shown full size ("查看大图") with "保存到相册", which saves it to the photo
// album. Its only opener is a photo sheet of the profile screen that nothing shows.
#include "platform/ui/AlertPresenter.h"
#include "platform/ui/ViewController.h"

#include <optional>
#include <string>

namespace platform::ui {
class ImageView;
}

class PictureViewController : public platform::ui::ViewController, public platform::AlertDelegate {
public:
    static constexpr int kSavingTag = 11;
    static constexpr int kFailedTag = 1;
    static constexpr int kSavedTag = 1000;

    // `initWithPath:`.
    explicit PictureViewController(std::string filePath);

    const std::string& filePath() const { return filePath_; }
    platform::ui::ImageView* pictureView() const { return picture_; }

    void OnSaveToPhonto();

    void viewDidLoad() override;
    void alertViewClickedButtonAtIndex(int tag, int buttonIndex) override;

private:
    void didFinishSaving(const std::optional<std::string>& error);

    std::string filePath_;
    platform::ui::ImageView* picture_ = nullptr;
    std::optional<platform::AlertId> pSaveingAlertView_;
};
