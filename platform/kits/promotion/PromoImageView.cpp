/*
 * Shows a grey placeholder until an http or https image has downloaded and decoded. Each new
 * address first drops the previous download task, so only the latest address can replace the
 * picture.
 */
#include "platform/kits/promotion/PromoImageView.h"

#include "platform/kits/promotion/PromotionKit.h"

#include <QPixmap>

namespace platform {

PromoImageView::PromoImageView(const ui::Rect& frame) : ui::ImageView(frame, placeholderImage()) {}

PromoImageView::~PromoImageView() = default;

ui::Image PromoImageView::placeholderImage() {
    QPixmap pixmap(112, 112);
    pixmap.fill(QColor(220, 220, 220));
    return ui::Image::fromPixmap(pixmap, "promo_placeholder");
}

void PromoImageView::setImageWithUrl(const std::string& url) {
    url_ = url;
    // Resetting before the scheme check releases the earlier task even when the new address is
    // refused.
    download_.reset();
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return;
    download_ = PromotionKit::getBytes(url, [this](std::optional<std::string> body) {
        if (!body) return;
        QPixmap pixmap;
        // Bytes that QPixmap cannot decode leave both the placeholder image and placeholder_ as
        // they were.
        if (!pixmap.loadFromData(reinterpret_cast<const uchar*>(body->data()), static_cast<uint>(body->size()))) return;
        placeholder_ = false;
        setImage(ui::Image::fromPixmap(pixmap, url_));
    });
}

}  // namespace platform
