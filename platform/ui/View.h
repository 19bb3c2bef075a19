#pragma once
// A view: a QWidget placed by its frame in points (absolute geometry, no layouts), with the
// phone toolkit's tag, alpha, background, corner, border and ordered subviews. Subviews are
// owned by their superview (Qt parent); a view without a superview is owned by a WidgetOwner
// (a controller's root view, a window's host).
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace platform::ui {

class GestureRecognizer;

class View : public QWidget {
public:
    explicit View(const Rect& frame = {});
    ~View() override;

    // Makes a view of type T as the topmost subview; the superview owns it from the start.
    template <class T, class... Args>
    T* makeSubview(Args&&... args) {
        auto* view = new T(std::forward<Args>(args)...);
        addSubview(view);
        return view;
    }

    Rect frame() const { return frame_; }
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return {0, 0, frame_.size.width, frame_.size.height}; }
    Point center() const { return frame_.center(); }
    void setCenter(Point center);
    // Where the view is drawn now: differs from frame() while an animation runs.
    Rect presentationFrame() const;

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // Depth first, the view itself first; nullptr when no view has the tag.
    View* viewWithTag(int tag);

    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    double presentationAlpha() const { return presentedAlpha_; }
    // The alpha the view is drawn with: its own times its superviews'.
    double effectiveAlpha() const;

    const Transform& transform() const { return transform_; }
    void setTransform(const Transform& transform);

    bool userInteractionEnabled() const { return userInteraction_; }
    void setUserInteractionEnabled(bool enabled);

    Color backgroundColor() const { return background_; }
    void setBackgroundColor(const Color& color);
    void setCornerRadius(double radius);
    double cornerRadius() const { return cornerRadius_; }
    void setBorder(double width, const Color& color);
    // Subviews are always cut at the view's bounds for touches; drawing is cut too.
    void setClipsToBounds(bool clips) { clipsToBounds_ = clips; }
    bool clipsToBounds() const { return clipsToBounds_; }

    // Hidden views draw nothing and take no touches; a view is shown when its superview is.
    bool hidden() const { return hidden_; }
    void setVisible(bool visible) override;

    View* superview() const;
    // Back to front.
    std::vector<View*> subviews() const;
    // The view takes the subview from any former superview and puts it in front.
    void addSubview(View* view);
    void insertSubview(View* view, int index);
    void insertSubviewBelow(View* view, View* sibling);
    void insertSubviewAbove(View* view, View* sibling);
    void bringSubviewToFront(View* view);
    void sendSubviewToBack(View* view);
    // Takes the view out of its superview; it is released on the run loop unless the caller
    // keeps the returned owner.
    [[nodiscard]] std::unique_ptr<View, void (*)(View*)> removeFromSuperview();
    bool isDescendantOfView(const View* view) const;

    // The size that fits the view's content, given the space offered.
    virtual Size sizeThatFits(Size size) const { return frame_.size; }
    void sizeToFit();

    // Converts a point from this view's coordinates to another view's (nullptr: the window).
    Point convertPoint(Point point, const View* to) const;
    Rect convertRect(const Rect& rect, const View* to) const;

    // Touches, in this view's coordinates. A view that handles a touch returns true from
    // touchesBegan and then sees it move and end; otherwise the touch goes to its superview.
    virtual bool touchesBegan(Point point) { return false; }
    virtual void touchesMoved(Point point) {}
    virtual void touchesEnded(Point point) {}
    virtual void touchesCancelled() {}

    void addGestureRecognizer(std::unique_ptr<GestureRecognizer> recognizer);
    const std::vector<std::unique_ptr<GestureRecognizer>>& gestureRecognizers() const {
        return recognizers_;
    }

    // Animates the frames, alphas and transforms that `changes` sets, over `seconds` on the
    // main run loop's clock, then calls `completion(true)` once. With zero seconds the
    // changes apply at once and the completion is posted to the run loop.
    static void animate(double seconds, const std::function<void()>& changes,
                        std::function<void(bool)> completion = {});
    static void animate(double seconds, double delay, const std::function<void()>& changes,
                        std::function<void(bool)> completion = {});

    // A short name for logs and the test driver's messages: type, tag, object name, text.
    virtual std::string describe() const;

protected:
    // Draws the background, corners and border; subclasses draw their content after it,
    // with the painter's opacity already set to effectiveAlpha().
    virtual void drawContent(QPainter& painter) {}
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class Animator;
    friend class LongPressGestureRecognizer;
    // A recogniser that took over the touch: the view's own handling of it ends as cancelled
    // (a long press on a button sends no tap when the finger lifts).
    void cancelOwnTouch();
    void applyGeometry(const Rect& frame, const Transform& transform);
    void applyAlpha(double alpha);
    void updateMouseTransparency();
    void repaintSubtree();

    Rect frame_;
    Transform transform_;
    int tag_ = 0;
    double alpha_ = 1;
    double presentedAlpha_ = 1;
    bool userInteraction_ = true;
    Color background_;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::blackColor();
    bool clipsToBounds_ = false;
    bool touchTracking_ = false;
    bool hidden_ = false;
    std::vector<std::unique_ptr<GestureRecognizer>> recognizers_;
};

}  // namespace platform::ui
