#pragma once
// A progress bar: a rounded track filled from the left by progress (0-1). The default style
// is the white track of a screen, the bar style the darker one of a toolbar. The bar is 9
// points high, centred in the frame's height.
#include "platform/ui/View.h"

namespace platform::ui {

enum class ProgressViewStyle { Default, Bar };

class ProgressView : public View {
public:
    static constexpr double kBarHeight = 9;

    explicit ProgressView(const Rect& frame = {}, ProgressViewStyle style = ProgressViewStyle::Default);

    ProgressViewStyle progressViewStyle() const { return style_; }
    void setProgressViewStyle(ProgressViewStyle style);
    double progress() const { return progress_; }
    // Kept within 0-1 (not a number counts as 0).
    void setProgress(double progress);
    // The filled part's and the track's colours; clear keeps the style's own.
    void setProgressTintColor(const Color& color);
    void setTrackTintColor(const Color& color);

    Size sizeThatFits(Size size) const override { return {size.width, kBarHeight}; }
    std::string describe() const override;

protected:
    void drawContent(QPainter& painter) override;

private:
    ProgressViewStyle style_;
    double progress_ = 0;
    Color progressTint_;
    Color trackTint_;
};

}  // namespace platform::ui
