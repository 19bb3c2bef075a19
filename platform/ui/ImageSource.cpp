#include "platform/ui/ImageSource.h"

#include "platform/foundation/Logger.h"

#include <QImageReader>

namespace platform::ui {

ImageSource::ImageSource(std::string name, QString path, QSize pixels, double fileScale)
    : name_(std::move(name)), path_(std::move(path)), pixels_(pixels), scale_(fileScale) {}

ImageSource::ImageSource(QPixmap pixmap)
    : pixels_(pixmap.isNull() ? QSize() : pixmap.size()),
      scale_(pixmap.isNull() ? 1.0 : pixmap.devicePixelRatio()),
      pixmap_(std::move(pixmap)) {
    decoded_.store(true, std::memory_order_release);
}

Size ImageSource::size() const {
    if (isNull()) return {};
    return {pixels_.width() / scale_, pixels_.height() / scale_};
}

const QPixmap& ImageSource::pixmap() {
    if (!path_.isEmpty()) std::call_once(decodeOnce_, [this] { decode(); });
    return pixmap_;
}

// Read through QImageReader rather than QPixmap::load, which also files the pixels in Qt's
// process-wide pixmap cache: a picture no screen holds any more would stay decoded there.
void ImageSource::decode() {
    QImage image = QImageReader(path_).read();
    if (image.isNull()) {
        // The header was read when the image was made, so screens have laid out for its size;
        // a file that cannot be decoded fills that size in magenta rather than nothing.
        Logger::shared().warning("Image", "image \"" + name_ + "\" could not be decoded from " + path_.toStdString());
        image = QImage(pixels_, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(255, 0, 255));
    }
    pixmap_ = QPixmap::fromImage(std::move(image));
    pixmap_.setDevicePixelRatio(scale_);
    decoded_.store(true, std::memory_order_release);
}

}  // namespace platform::ui
