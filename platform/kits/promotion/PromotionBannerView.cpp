/*
 * Builds a banner whose centred label shows promotion text fetched from the kit server's banner
 * path for the application key, and writes each public call to the kit's call record.
 * requestPromotionData clears the label and the loaded flag. loadFinished then either fills the
 * label and tells the delegate, or reports a failure. Taps reach the delegate only after a
 * successful load, and the background image is painted beneath the label.
 */
#include "platform/kits/promotion/PromotionBannerView.h"

#include "platform/ui/ImageDrawing.h"
#include "platform/ui/Label.h"

#include <QPainter>

namespace platform {

namespace {
constexpr char kBannerPath[] = "/promo/banner";
}

PromotionBannerView::PromotionBannerView(const ui::Rect& frame, std::string appKey, std::string slotId,
                                         std::weak_ptr<ui::ViewController> currentViewController)
    : ui::View(frame),
      appKey_(std::move(appKey)),
      slotId_(std::move(slotId)),
      currentViewController_(std::move(currentViewController)) {
    // The label is inset 10 on each side: for a 320-wide frame it spans x 10 to 310 at full
    // height.
    textLabel_ = makeSubview<ui::Label>(ui::Rect{10, 0, frame.size.width - 20, frame.size.height});
    textLabel_->setBackgroundColor(ui::Color::clearColor());
    textLabel_->setTextAlignment(ui::TextAlignment::Center);
    textLabel_->setFont(ui::Font::boldSystemFontOfSize(15));
    textLabel_->setTextColor(ui::Color::rgb(40, 40, 40));
    // Touches pass through the label so the banner's own touchesEnded receives them.
    textLabel_->setUserInteractionEnabled(false);
    setObjectName("promotion.banner");
    PromotionKit::shared().record("banner.init key=" + appKey_ + " slot=" + slotId_);
}

PromotionBannerView::~PromotionBannerView() = default;

void PromotionBannerView::setDelegate(ui::DelegatePointer<PromotionBannerViewDelegate> delegate) {
    delegate_ = std::move(delegate);
    PromotionKit::shared().record(delegate_ ? "banner.delegate set" : "banner.delegate none");
}

void PromotionBannerView::setBackgroundImage(const ui::Image& image) {
    backgroundImage_ = image;
    update();
}

void PromotionBannerView::requestPromotionData() {
    PromotionKit::shared().record("banner.request key=" + appKey_);
    loaded_ = false;
    textLabel_->setText({});
    // Assigning load_ destroys any earlier request's task once the new one is made.
    load_ = PromotionKit::shared().getJson(kBannerPath, {{"key", appKey_}},
                                           [this](std::optional<Value> answer) { loadFinished(answer); });
}

void PromotionBannerView::loadFinished(const std::optional<Value>& answer) {
    const Value* banner = answer ? &(*answer)["banner"] : nullptr;
    // Failure covers no answer, no dictionary under "banner", and any result other than 0 (a
    // missing result reads as -1). loaded_ stays false, so taps are still ignored.
    if (!banner || !banner->isDictionary() || (*answer)["result"].asInt(-1) != 0) {
        delegate_.tell([this](PromotionBannerViewDelegate& d) { d.bannerViewDidFailToLoad(*this); });
        return;
    }
    loaded_ = true;
    textLabel_->setText((*banner)["text"].asText());
    delegate_.tell([this](PromotionBannerViewDelegate& d) { d.bannerViewDidLoadData(*this); });
}

std::string PromotionBannerView::promotionText() const { return textLabel_->text(); }

void PromotionBannerView::touchesEnded(ui::Point point) {
    // A touch that ends outside the bounds, as when the finger slides off, is not a tap.
    if (!loaded_ || !bounds().contains(point)) return;
    PromotionKit::shared().record("banner.tap key=" + appKey_);
    delegate_.tell([this](PromotionBannerViewDelegate& d) { d.bannerViewDidTapPromotion(*this); });
}

void PromotionBannerView::drawContent(QPainter& painter) {
    // The image is stretched to rect(); with a null pixmap nothing is drawn and the background
    // colour shows.
    if (!backgroundImage_.pixmap().isNull()) painter.drawPixmap(rect(), backgroundImage_.pixmap());
}

}  // namespace platform
