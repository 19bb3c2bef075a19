#pragma once
// The progress overlay the screens show while they wait for a server: a dark rounded box with
// a spinner and a text, centred over a view, with a clear mask over the whole view that takes
// every touch, so nothing under it can be tapped while it is up. It ends by hiding (at once or
// after a delay), or by first turning into a success or error mark with a text that stays
// for a given time. A text-only mode shows the box with the text alone.
//
// The overlay is a subview of the view it covers, owned by it; once hidden it leaves the view
// and is released on the run loop, so a screen keeps at most a QPointer to it.
#include "platform/foundation/RunLoop.h"
#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace platform::ui {

class ActivityIndicatorView;
class ImageView;
class Label;

enum class ProgressOverlayMode { Indeterminate, Text, Success, Error };

class ProgressOverlay : public View {
public:
    // Covers `frame` of its superview-to-be; showInView is the usual way in.
    explicit ProgressOverlay(const Rect& frame);
    ~ProgressOverlay() override;

    // Covers the view and shows the box with a spinner and the text (none when empty).
    static ProgressOverlay* showInView(View* view, const std::string& text = {}, bool animated = true);
    // The frontmost overlay shown in the view and not yet hiding; nullptr when none.
    static ProgressOverlay* overlayForView(View* view);
    // Hides that overlay; false when there was none.
    static bool hideForView(View* view, bool animated);

    ProgressOverlayMode mode() const { return mode_; }
    void setMode(ProgressOverlayMode mode);
    const std::string& text() const;
    void setText(const std::string& text);
    // Moves the box up (negative) or down from the view's centre.
    void setYOffset(double offset);
    // A black veil over the view instead of the clear mask.
    void setDimsBackground(bool dims);

    // Hides after the delay (seconds on the main run loop's clock), fading when animated; a
    // later call replaces an earlier pending one.
    void hide(bool animated, double afterDelay = 0);
    // Shows the mark and the text, then hides after the delay.
    void showSuccess(const std::string& text, double delay);
    void showError(const std::string& text, double delay);
    bool hiding() const { return hiding_; }
    // Called once, when the overlay has left the view.
    void setCompletion(std::function<void()> completion) { completion_ = std::move(completion); }

    // The dark box, in the overlay's coordinates.
    View* box() const { return box_; }
    std::string describe() const override;

protected:
    // The mask: every touch on the covered view ends here.
    bool touchesBegan(Point) override { return true; }

private:
    void layoutBox();
    void finishHiding();

    ProgressOverlayMode mode_ = ProgressOverlayMode::Indeterminate;
    View* box_ = nullptr;
    ActivityIndicatorView* spinner_ = nullptr;
    ImageView* mark_ = nullptr;
    Label* label_ = nullptr;
    double yOffset_ = 0;
    bool dims_ = false;
    bool hiding_ = false;
    TimerHandle hideTimer_;
    std::function<void()> completion_;
};

}  // namespace platform::ui
