/*
 * Holds an image, an optional highlighted image, a highlight flag and a content mode; each setter
 * stores its value and asks for a repaint, and drawing picks one image and hands it to drawImage
 * across the view's whole rect.
 */
#include "platform/ui/ImageView.h"

#include <QPainter>

namespace platform::ui {

ImageView::ImageView(const Rect& frame, const Image& image) : View(frame), image_(image) {
    setUserInteractionEnabled(false);
}

ImageView::ImageView(const Image& image) : ImageView(Rect{{0, 0}, image.size()}, image) {}

void ImageView::setImage(const Image& image) {
    image_ = image;
    update();
}

void ImageView::setHighlightedImage(const Image& image) {
    highlightedImage_ = image;
    update();
}

void ImageView::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    update();
}

void ImageView::setContentMode(ContentMode mode) {
    mode_ = mode;
    update();
}

void ImageView::drawContent(QPainter& painter) {
    // A highlighted view with no highlighted image set keeps showing the plain image rather than
    // nothing.
    const Image& shown = highlighted_ && !highlightedImage_.isNull() ? highlightedImage_ : image_;
    drawImage(painter, shown, QRectF(rect()), mode_);
}

std::string ImageView::describe() const {
    return View::describe() + (image_.name().empty() ? "" : " image " + image_.name());
}

}  // namespace platform::ui
