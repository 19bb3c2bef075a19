#pragma once
// One item of a tab bar: its image (the selected image while selected), its title under the
// image and a red badge at the image's top right. An image without a title fills the item,
// as the tab shell's full-size item images do.
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

#include <string>

namespace platform::ui {

class TabBarItem;

class TabBarButton : public Control {
public:
    explicit TabBarButton(const Rect& frame = {});

    void setItem(const TabBarItem& item);
    const std::string& title() const { return title_; }
    const std::string& badgeValue() const { return badge_; }
    // The image drawn in the current state.
    const Image& currentImage() const;
    // Where the badge is drawn; empty without a badge.
    Rect badgeRect() const;
    std::string describe() const override;

protected:
    void drawContent(QPainter& painter) override;

private:
    Rect imageArea() const;

    std::string title_;
    Image image_;
    Image selectedImage_;
    std::string badge_;
};

}  // namespace platform::ui
