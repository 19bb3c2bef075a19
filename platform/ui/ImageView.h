#pragma once
// Shows an image (or its highlighted one while highlighted). Like a label it takes no
// touches unless told to.
#include "platform/ui/ImageDrawing.h"
#include "platform/ui/View.h"

namespace platform::ui {

class ImageView : public View {
public:
    explicit ImageView(const Rect& frame = {}, const Image& image = {});
    // Sized to the image, at the origin.
    explicit ImageView(const Image& image);

    const Image& image() const { return image_; }
    void setImage(const Image& image);
    void setHighlightedImage(const Image& image);
    void setHighlighted(bool highlighted);
    ContentMode contentMode() const { return mode_; }
    void setContentMode(ContentMode mode);

    Size sizeThatFits(Size) const override { return image_.size(); }
    std::string describe() const override;

protected:
    void drawContent(QPainter& painter) override;

private:
    Image image_;
    Image highlightedImage_;
    bool highlighted_ = false;
    ContentMode mode_ = ContentMode::ScaleToFill;
};

}  // namespace platform::ui
