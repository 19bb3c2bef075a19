/*
 * Shows one picture file scaled to fit on black and saves it to the photo album on request. Saving
 * runs in steps: OnSaveToPhonto reads the file and shows a progress box, the album calls back
 * through a weak pointer, and didFinishSaving closes the box and reports the outcome.
 * Acknowledging the success message pops the screen.
 */
#include "account/PictureViewController.h"

#include "Common/PublicFunc.h"
#include "account/LoginAlerts.h"
#include "platform/kits/album/PhotoAlbum.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

#include <QImage>
#include <QPixmap>
#include <QString>

using namespace platform::ui;

PictureViewController::PictureViewController(std::string filePath) : filePath_(std::move(filePath)) {}

void PictureViewController::viewDidLoad() {
    setTitle("查看大图");
    // The bar button holds only a weak pointer, so the screen is not kept alive by its own button
    // and a tap after it has gone does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>("保存到相册", BarButtonItemStyle::Plain, [weak] {
        if (auto self = std::dynamic_pointer_cast<PictureViewController>(weak.lock())) self->OnSaveToPhonto();
    }));
    // The picture centred on black, as large as it fits.
    picture_ = view()->makeSubview<ImageView>(Rect{0, 0, 320, 366});
    picture_->setObjectName("picture.view");
    picture_->setBackgroundColor(Color::blackColor());
    picture_->setContentMode(ContentMode::ScaleAspectFit);
    picture_->setImage(Image::fromPixmap(QPixmap(QString::fromStdString(filePath_))));
}

void PictureViewController::OnSaveToPhonto() {
    const QImage image(QString::fromStdString(filePath_));
    // An unreadable or missing file saves nothing and shows no progress box.
    if (image.isNull()) return;
    pSaveingAlertView_ = PublicFunc::ShowProcessBox(kSavingTag, LoginAlerts::localized("saving"));
    std::weak_ptr<ViewController> weak = weak_from_this();
    platform::PhotoAlbum::shared().saveImage(image, [weak](const std::optional<std::string>& error) {
        if (auto self = std::dynamic_pointer_cast<PictureViewController>(weak.lock())) self->didFinishSaving(error);
    });
}

void PictureViewController::didFinishSaving(const std::optional<std::string>& error) {
    // The progress box is dismissed and forgotten before either message, so a later save starts
    // from an empty id.
    if (pSaveingAlertView_) platform::AlertPresenter::shared()->dismiss(*pSaveingAlertView_);
    pSaveingAlertView_.reset();
    const std::string button = LoginAlerts::localized("me_know");
    if (error) {
        PublicFunc::ShowMessageBox(kFailedTag, "", LoginAlerts::localized("save_fail") + "(" + *error + ")。", button);
        return;
    }
    PublicFunc::ShowMessageBox(kSavedTag, "", LoginAlerts::localized("success_save"), button,
                               std::static_pointer_cast<platform::AlertDelegate>(
                                   std::dynamic_pointer_cast<PictureViewController>(shared_from_this())));
}

void PictureViewController::alertViewClickedButtonAtIndex(int tag, int) {
    // Only the success message, tagged kSavedTag, leaves the screen; the failure message uses
    // kFailedTag and keeps it open.
    if (tag != kSavedTag) return;
    if (NavigationController* navigation = navigationController()) navigation->popViewController(true);
}
