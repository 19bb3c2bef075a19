#pragma once
// The spinner: twelve spokes around a centre, the leading one brightest and the ones behind
// it fading, turning one spoke per step on a repeating timer of the main run loop (a
// ManualClock steps it in tests). A large white, a small white and a small grey style; the
// frame's size follows the style. With hidesWhenStopped (the default) it shows only while it
// animates.
#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"

namespace platform::ui {

enum class ActivityIndicatorViewStyle { WhiteLarge, White, Gray };

class ActivityIndicatorView : public View {
public:
    static constexpr int kSpokes = 12;
    // One turn a second.
    static constexpr Clock::Duration kStepInterval = std::chrono::milliseconds(1000 / kSpokes);

    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);
    ~ActivityIndicatorView() override;

    ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    // Resizes the view to the style's size around its centre.
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style);
    // The spokes' colour; the style's own until set.
    Color color() const { return color_; }
    void setColor(const Color& color);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return timer_ != nullptr; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    // The brightest spoke now, 0 (twelve o'clock) to 11, clockwise.
    int leadingSpoke() const { return leading_; }

    static Size sizeForStyle(ActivityIndicatorViewStyle style);
    Size sizeThatFits(Size) const override { return sizeForStyle(style_); }
    std::string describe() const override;

protected:
    void drawContent(QPainter& painter) override;

private:
    void step();

    ActivityIndicatorViewStyle style_;
    Color color_;
    bool hidesWhenStopped_ = true;
    int leading_ = 0;
    TimerHandle timer_;
};

}  // namespace platform::ui
