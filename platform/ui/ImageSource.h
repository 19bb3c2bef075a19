#pragma once
// The pixels behind an Image and its copies: a bundle file, decoded the first time they are
// asked for, or a pixmap drawn in memory. The size and scale are known without decoding.
#include "platform/ui/Geometry.h"

#include <QPixmap>
#include <QString>
#include <atomic>
#include <mutex>
#include <string>

namespace platform::ui {

class ImageSource {
public:
    // A file whose header gave its size in pixels; fileScale is 2 for an "@2x" file.
    ImageSource(std::string name, QString path, QSize pixels, double fileScale);
    // Pixels already drawn; their device pixel ratio is the scale.
    explicit ImageSource(QPixmap pixmap);
    ImageSource(const ImageSource&) = delete;
    ImageSource& operator=(const ImageSource&) = delete;

    bool isNull() const { return pixels_.isEmpty(); }
    Size size() const;
    double scale() const { return scale_; }
    // Decodes on the first call; every later call, from any copy, gets the same pixmap.
    const QPixmap& pixmap();
    bool isDecoded() const { return decoded_.load(std::memory_order_acquire); }

private:
    void decode();

    std::string name_;
    QString path_;  // empty for drawn pixels
    QSize pixels_;
    double scale_ = 1;
    std::once_flag decodeOnce_;
    std::atomic<bool> decoded_{false};
    QPixmap pixmap_;
};

}  // namespace platform::ui
