#pragma once
// The promotion banner kit's view: made with the kit's application key, a slot id and the
// screen it sits on; asked for its promotion data, it loads it from the promotion server in
// the background and draws the promotion over its background colour (or image). A tap on a
// loaded promotion is the delegate's to hear; opening the promoted item is the kit's.
#include "platform/kits/promotion/PromotionKit.h"
#include "platform/ui/DelegatePointer.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace platform::ui {
class Label;
class ViewController;
}  // namespace platform::ui

namespace platform {

class PromotionBannerView;

class PromotionBannerViewDelegate {
public:
    virtual ~PromotionBannerViewDelegate() = default;
    virtual void bannerViewDidLoadData(PromotionBannerView&) {}
    virtual void bannerViewDidFailToLoad(PromotionBannerView&) {}
    virtual void bannerViewDidTapPromotion(PromotionBannerView&) {}
};

class PromotionBannerView : public ui::View {
public:
    PromotionBannerView(const ui::Rect& frame, std::string appKey, std::string slotId,
                        std::weak_ptr<ui::ViewController> currentViewController);
    ~PromotionBannerView() override;

    const std::string& appKey() const { return appKey_; }
    const std::string& slotId() const { return slotId_; }
    std::shared_ptr<ui::ViewController> currentViewController() const { return currentViewController_.lock(); }

    void setDelegate(ui::DelegatePointer<PromotionBannerViewDelegate> delegate);
    PromotionBannerViewDelegate* delegate() const { return delegate_.get(); }
    void setBackgroundImage(const ui::Image& image);
    const ui::Image& backgroundImage() const { return backgroundImage_; }

    // Starts loading the promotion (again); the delegate hears how it ends.
    void requestPromotionData();
    bool loaded() const { return loaded_; }
    // The promotion's text as drawn; empty until loaded.
    std::string promotionText() const;

protected:
    bool touchesBegan(ui::Point) override { return loaded_; }
    void touchesEnded(ui::Point point) override;
    void drawContent(QPainter& painter) override;

private:
    void loadFinished(const std::optional<Value>& answer);

    std::string appKey_;
    std::string slotId_;
    std::weak_ptr<ui::ViewController> currentViewController_;
    ui::DelegatePointer<PromotionBannerViewDelegate> delegate_;
    ui::Image backgroundImage_;
    ui::Label* textLabel_ = nullptr;
    bool loaded_ = false;
    std::unique_ptr<HttpTask> load_;
};

}  // namespace platform
