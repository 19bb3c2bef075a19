#pragma once
// What a scroll view tells its delegate, in this order for a drag: willBeginDragging,
// didScroll for each move, didEndDragging(willDecelerate), and when it decelerates
// willBeginDecelerating, didScroll while it settles, didEndDecelerating. An animated
// setContentOffset ends with didEndScrollingAnimation instead. Every callback is optional.
namespace platform::ui {

class ScrollView;

class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& scrollView) {}
    virtual void scrollViewWillBeginDragging(ScrollView& scrollView) {}
    virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView& scrollView) {}
    virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) {}
};

}  // namespace platform::ui
