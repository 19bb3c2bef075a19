#pragma once
// A scroll view: a window onto a larger content view that moves. The content offset is the
// content point shown at the view's top-left; the content size and inset bound it. A person
// drags the content with the mouse (press, move, release anywhere over it: a move of more than
// a few points becomes a drag and cancels the touch of the control under the pointer, as a
// finger does on the phone), turns the wheel, or, when the view has the keyboard focus, presses
// an arrow key. Paging snaps to multiples of the bounds; there a wheel's turn or an arrow key
// turns one page, which settles as a flick's page does.
// While it scrolls, thin dark indicator bars show where the visible part lies.
//
// Subviews added through the scroll view (addSubview, makeSubview, insertSubview...) go into
// its content view and scroll with it. Those calls hide View's own; through a View* they
// would place the view on the scroll view itself, fixed over the content.
//
// Settling (the snap to a page, the bounce back from an edge, the glide after a flick) steps
// on the main run loop's clock, so a test with a ManualClock moves time to see it end. A flick
// is measured on that clock too: moves that take no time have no speed and stop at release.
//
// The delegate is not owned (DelegatePointer, as the toolkit's other delegates): a controller
// is held through its weak_ptr and gets no calls once it is gone; a view that owns the scroll
// view as a subview may pass itself as a plain pointer.
#include "platform/foundation/RunLoop.h"
#include "platform/ui/DelegatePointer.h"
#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/View.h"

#include <QPointF>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QWheelEvent;

namespace platform::ui {

class ScrollView : public View {
public:
    explicit ScrollView(const Rect& frame = {});
    ~ScrollView() override;

    // The view that moves; what is added to the scroll view lives here, in content points.
    View* contentView() const { return content_; }
    template <class T, class... Args>
    T* makeSubview(Args&&... args) {
        return content_->makeSubview<T>(std::forward<Args>(args)...);
    }
    void addSubview(View* view) { content_->addSubview(view); }
    void insertSubview(View* view, int index) { content_->insertSubview(view, index); }
    void insertSubviewBelow(View* view, View* sibling) {
        content_->insertSubviewBelow(view, sibling);
    }
    void insertSubviewAbove(View* view, View* sibling) {
        content_->insertSubviewAbove(view, sibling);
    }
    void bringSubviewToFront(View* view) { content_->bringSubviewToFront(view); }
    void sendSubviewToBack(View* view) { content_->sendSubviewToBack(view); }
    std::vector<View*> subviews() const { return content_->subviews(); }

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    Point contentOffset() const { return offset_; }
    // Not animated: moves at once and tells the delegate didScroll. Animated: glides there on
    // the run loop's clock, didScroll on each step, then didEndScrollingAnimation.
    void setContentOffset(Point offset, bool animated = false);
    const EdgeInsets& contentInset() const { return inset_; }
    void setContentInset(const EdgeInsets& inset);
    // The offsets a drag may rest at: the inset's corner up to the content's far end.
    Point minimumContentOffset() const;
    Point maximumContentOffset() const;

    bool pagingEnabled() const { return paging_; }
    void setPagingEnabled(bool enabled) { paging_ = enabled; }
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    // Lets a drag move the content along an axis even when it fits (tables do vertically).
    void setAlwaysBounceVertical(bool bounce) { alwaysBounceVertical_ = bounce; }
    void setAlwaysBounceHorizontal(bool bounce) { alwaysBounceHorizontal_ = bounce; }
    bool scrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool shows);
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool shows);
    // Kept for the screens that set it; the status bar that would use it has no tap here.
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool scrolls) { scrollsToTop_ = scrolls; }

    // The mouse is down over the content / the content follows it / it settles after release.
    bool isTracking() const { return touch_.down; }
    bool isDragging() const { return touch_.dragging; }
    bool isDecelerating() const { return motion_ && motion_->decelerating; }
    // True while a scroll indicator is drawn.
    bool showsIndicatorNow() const;

    // Scrolls the least needed to show the rect (content points); nothing when it shows.
    void scrollRectToVisible(const Rect& rect, bool animated);
    // Shows the indicators briefly, as the phone does when a list first appears.
    void flashScrollIndicators();

    void setDelegate(DelegatePointer<ScrollViewDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    ScrollViewDelegate* delegate() const { return scrollDelegate().get(); }

    void setFrame(const Rect& frame) override;

protected:
    // The delegate for one call (a table's delegate is also its scroll delegate).
    virtual std::shared_ptr<ScrollViewDelegate> scrollDelegate() const { return delegate_.lock(); }
    // Called when the visible part changed (offset, frame, content size), before the delegate
    // hears didScroll, so a subclass places its content (a table its cells) first.
    virtual void visibleRectDidChange() {}
    // Draws under the content's subviews, in content points (a table's empty-row lines).
    virtual void drawContentUnderlay(QPainter& painter, const Rect& visible) {}
    // A view fixed on the scroll view (backgrounds, a table's index): it does not scroll.
    template <class T, class... Args>
    T* makeFixedSubview(bool behindContent, Args&&... args) {
        T* view = View::makeSubview<T>(std::forward<Args>(args)...);
        placeFixedSubview(view, behindContent);
        return view;
    }
    // Takes a view the caller made into the fixed layer.
    void addFixedSubview(View* view, bool behindContent);
    // The part of the content shown now, in content points.
    Rect visibleContentRect() const;

    bool touchesBegan(Point point) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class ContentView;
    class Indicator;
    struct Touch {
        bool down = false;
        bool dragging = false;
        Point start;        // where the mouse went down, in the scroll view's points
        Point startOffset;  // the offset then: the content follows the finger from there
        bool alongX = false;
        bool alongY = false;
        std::vector<std::pair<Clock::TimePoint, Point>> samples;
        quint64 lastMoveTime = 0;
        QPointF lastMovePoint;
    };
    struct Motion {
        Point from;
        Point to;
        Clock::TimePoint start;
        Clock::Duration duration;
        bool decelerating = false;
    };

    void placeFixedSubview(View* view, bool behindContent);
    bool isContentWidget(QObject* object) const;
    bool canScrollAlongX() const;
    bool canScrollAlongY() const;
    Point pointFromGlobal(const QPointF& global) const;
    void onPress(QObject* receiver, const QPointF& global);
    bool onMove(QObject* receiver, const QPointF& global);
    bool onRelease(const QPointF& global);
    bool beginDrag(QObject* receiver, Point point);
    void cancelTouchesFrom(QObject* receiver);
    void dragTo(Point point);
    void endDrag(Point point);
    Point releaseVelocity(Point point) const;
    Point pageTarget(Point velocity) const;
    double rubberBand(double value, double low, double high) const;
    Point clampedOffset(Point offset) const;
    // A wheel's turn or an arrow key: false when the content is at its end that way.
    bool scrollStep(Point delta);
    bool turnPage(Point direction);

    void applyOffset(Point offset);
    void layoutContent();
    void startMotion(Point to, double seconds, bool decelerating);
    void stepMotion();
    void stopMotion();
    void showIndicators();
    void hideIndicatorsLater();
    void layoutIndicators();

    View* content_ = nullptr;
    Indicator* vertical_ = nullptr;
    Indicator* horizontal_ = nullptr;
    Size contentSize_;
    Point offset_;
    EdgeInsets inset_;
    bool paging_ = false;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool scrollEnabled_ = true;
    bool showsVertical_ = true;
    bool showsHorizontal_ = true;
    bool scrollsToTop_ = true;
    bool indicatorsShown_ = false;
    Touch touch_;
    std::optional<Motion> motion_;
    TimerHandle motionTimer_;
    TimerHandle indicatorTimer_;
    DelegatePointer<ScrollViewDelegate> delegate_;
};

}  // namespace platform::ui
