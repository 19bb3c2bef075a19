/*
 * Builds a modal picker with a dark bar holding the title and a cancel button. For the
 * photo-library source only, it also adds a scrolling grid of the album's pictures, four per row.
 * Taps reach picked or cancelled through weak references. Each forwards to the delegate while it
 * is alive, otherwise to a default delegate object whose handlers just dismiss the picker.
 */
#include "platform/kits/imagepicker/ImagePickerController.h"

#include "platform/kits/album/PhotoAlbum.h"
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <QPixmap>
#include <QString>

namespace platform {

using namespace ui;

namespace {
constexpr double kBarHeight = 44;
constexpr double kThumb = 75;
constexpr double kGap = 4;
}  // namespace

// Both default handlers dismiss the picker animated, so a subclass that overrides neither still
// closes it.
void ImagePickerControllerDelegate::imagePickerDidFinishPicking(ImagePickerController& picker, const QImage&) {
    picker.dismissViewController(true);
}

void ImagePickerControllerDelegate::imagePickerDidCancel(ImagePickerController& picker) {
    picker.dismissViewController(true);
}

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType sourceType) {
    // Only the photo library counts as available; a picker made for the camera still builds a
    // view, black and with no pictures.
    return sourceType == ImagePickerSourceType::PhotoLibrary;
}

void ImagePickerController::viewDidLoad() {
    const bool camera = sourceType_ == ImagePickerSourceType::Camera;
    view()->setBackgroundColor(camera ? Color::blackColor() : Color::whiteColor());
    setTitle(camera ? "拍照" : "照片");
    addBar();
    if (!camera) addPictures();
}

void ImagePickerController::addBar() {
    auto* bar = view()->makeSubview<View>(Rect{0, 0, 320, kBarHeight});
    bar->setBackgroundColor(Color::rgb(40, 40, 40));
    // The title is read after viewDidLoad has set it, so addBar must keep running after setTitle
    // for the bar to show the right text.
    auto* title = bar->makeSubview<Label>(Rect{0, 0, 320, kBarHeight}, this->title());
    title->setFont(Font::boldSystemFontOfSize(18));
    title->setTextColor(Color::whiteColor());
    title->setBackgroundColor(Color::clearColor());
    title->setTextAlignment(TextAlignment::Center);
    auto* cancel = bar->makeSubview<Button>(Rect{250, 7, 60, 30}, ButtonType::RoundedRect);
    cancel->setObjectName("imagePicker.cancel");
    cancel->setTitle("取消");
    std::weak_ptr<ViewController> weak = weak_from_this();
    cancel->addTarget(TouchUpInside, [weak](Control&) {
        if (auto self = std::static_pointer_cast<ImagePickerController>(weak.lock())) self->cancelled();
    });
}

void ImagePickerController::addPictures() {
    const Rect bounds = view()->bounds();
    auto* grid = view()->makeSubview<ScrollView>(Rect{0, kBarHeight, 320, bounds.size.height - kBarHeight});
    grid->setObjectName("imagePicker.pictures");
    const auto files = PhotoAlbum::shared().pictures();
    std::weak_ptr<ViewController> weak = weak_from_this();
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Position i fills column i%4 and row i/4 on a 79-point pitch. For example, i = 5 lands at
        // x = 4 + 79 = 83, y = 4 + 79 = 83.
        const double x = kGap + static_cast<double>(i % 4) * (kThumb + kGap);
        const double y = kGap + static_cast<double>(i / 4) * (kThumb + kGap);
        auto* button = grid->makeSubview<Button>(Rect{x, y, kThumb, kThumb});
        button->setObjectName(QString::fromStdString("imagePicker.picture." + std::to_string(i)));
        button->setBackgroundImage(Image::fromPixmap(QPixmap(QString::fromStdString(files[i].string()))));
        button->addTarget(TouchUpInside, [weak, file = files[i]](Control&) {
            if (auto self = std::static_pointer_cast<ImagePickerController>(weak.lock())) self->picked(file);
        });
        pictureButtons_.push_back(button);
    }
    // Rounds up: 5 files make 2 rows, giving a content height of 4 + 2×79 = 162. No files make 0
    // rows and a height of 4.
    const double rows = static_cast<double>((files.size() + 3) / 4);
    grid->setContentSize(Size{320, kGap + rows * (kThumb + kGap)});
}

void ImagePickerController::picked(const std::filesystem::path& file) {
    // The picture is loaded from its file at tap time; a file that no longer loads reaches the
    // delegate as a null QImage.
    const QImage image(QString::fromStdString(file.string()));
    // The local shared pointer keeps the picker alive while a delegate dismisses it.
    auto self = std::static_pointer_cast<ImagePickerController>(shared_from_this());
    if (auto delegate = delegate_.lock()) delegate->imagePickerDidFinishPicking(*self, image);
    else ImagePickerControllerDelegate().imagePickerDidFinishPicking(*self, image);
}

void ImagePickerController::cancelled() {
    auto self = std::static_pointer_cast<ImagePickerController>(shared_from_this());
    if (auto delegate = delegate_.lock()) delegate->imagePickerDidCancel(*self);
    else ImagePickerControllerDelegate().imagePickerDidCancel(*self);
}

}  // namespace platform
