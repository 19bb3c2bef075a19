#pragma once
// A horizontal pager: page views side by side in a paging scroll view, one empty page after
// the last, and a page indicator along the bottom 30 points. It tells its delegate the page
// it settles on. Besides a drag, the wheel and the arrow keys page it: its scroll view takes
// the keyboard focus when the pager is shown.
#include "platform/ui/DelegatePointer.h"
#include "platform/ui/ScrollViewDelegate.h"
#include "platform/ui/View.h"

#include <memory>
#include <vector>

namespace platform::ui {
class PageControl;
class ScrollView;
}  // namespace platform::ui

class PageScrollView;

class PageScrollViewDelegate {
public:
    virtual ~PageScrollViewDelegate() = default;
    virtual void pageScrollViewDidChangeCurrentPage(PageScrollView& pageScrollView, int currentPage) {}
};

class PageScrollView : public platform::ui::View {
public:
    explicit PageScrollView(const platform::ui::Rect& frame);
    ~PageScrollView() override;

    void setPages(std::vector<platform::ui::View*> pages);
    const std::vector<platform::ui::View*>& getPages() const { return pages_; }
    void setDelegate(platform::ui::DelegatePointer<PageScrollViewDelegate> delegate) { delegate_ = std::move(delegate); }
    PageScrollViewDelegate* getDelegate() const { return delegate_.get(); }

    int getCurrentPage() const;
    void setCurrentPage(int page);
    void layoutViews();
    void notifyPageChange();
    void pageControlDidChange(platform::ui::View& sender);

    platform::ui::ScrollView* scrollView() const { return scrollView_; }
    platform::ui::PageControl* pageControl() const { return pageControl_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The inner scroll view's callbacks, heard through a small relay it holds weakly.
    class ScrollRelay;
    void scrollViewDidEndDragging();
    void scrollViewDidEndDecelerating();

    platform::ui::ScrollView* scrollView_ = nullptr;
    platform::ui::PageControl* pageControl_ = nullptr;
    platform::ui::Rect pageRegion_;
    platform::ui::Rect controlRegion_;
    std::vector<platform::ui::View*> pages_;
    platform::ui::DelegatePointer<PageScrollViewDelegate> delegate_;
    std::shared_ptr<ScrollRelay> relay_;
};
