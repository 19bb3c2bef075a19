/*
 * Builds the pager from a paging, non-bouncing scroll view over the whole frame and a page
 * indicator in a 30-point strip at its bottom, and keeps the two in step. setPages lays the pages
 * out side by side and resets both to the first page. A settled scroll moves the indicator, and an
 * indicator change moves the scroll offset. Either one then reports the page under the offset to
 * the delegate if it still exists. A finished drag only hides the indicator once the view is well
 * into the empty page.
 */
#include "app/PageScrollView.h"

#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"

#include <QShowEvent>

using namespace platform::ui;

class PageScrollView::ScrollRelay : public ScrollViewDelegate {
public:
    explicit ScrollRelay(PageScrollView& owner) : owner_(owner) {}
    void scrollViewDidEndDragging(ScrollView&, bool) override { owner_.scrollViewDidEndDragging(); }
    void scrollViewDidEndDecelerating(ScrollView&) override { owner_.scrollViewDidEndDecelerating(); }

private:
    PageScrollView& owner_;
};

PageScrollView::PageScrollView(const Rect& frame)
    : View(frame),
      pageRegion_(frame),
      controlRegion_{frame.x(), frame.height() - 30, frame.width(), 30},
      relay_(std::make_shared<ScrollRelay>(*this)) {
    scrollView_ = makeSubview<ScrollView>(pageRegion_);
    scrollView_->setObjectName(QStringLiteral("guide.pages"));
    scrollView_->setPagingEnabled(true);
    scrollView_->setBounces(false);
    // relay_ is already built in the initialiser list, so the scroll view has a live delegate from
    // the start.
    scrollView_->setDelegate(relay_);

    pageControl_ = makeSubview<PageControl>(controlRegion_);
    pageControl_->setObjectName(QStringLiteral("guide.indicator"));
    pageControl_->addTarget(ValueChanged, [this](Control& sender) { pageControlDidChange(sender); });
}

PageScrollView::~PageScrollView() = default;

void PageScrollView::showEvent(QShowEvent* event) {
    View::showEvent(event);
    scrollView_->setFocus(Qt::OtherFocusReason);
}

void PageScrollView::setPages(std::vector<View*> pages) {
    // Old pages leave the scroll view before the list is replaced; the result of
    // removeFromSuperview is not needed here.
    for (View* page : pages_) (void)page->removeFromSuperview();
    pages_ = std::move(pages);
    scrollView_->setContentOffset({0, 0});
    const double pageWidth = pageRegion_.width();
    // The content is one page wider than the pages: 4 pages of width 320 give 1600, leaving an
    // empty fifth page to scroll onto, while the indicator counts only the 4.
    scrollView_->setContentSize({pageWidth * static_cast<double>(pages_.size() + 1), pageRegion_.height()});
    scrollView_->setShowsHorizontalScrollIndicator(false);
    pageControl_->setNumberOfPages(static_cast<int>(pages_.size()));
    pageControl_->setCurrentPage(0);
    layoutViews();
}

void PageScrollView::layoutViews() {
    const double width = pageRegion_.width();
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        View* page = pages_[i];
        // Page i sits at x = i × width, so with width 320 page 2 starts at 640.
        page->setFrame({static_cast<double>(i) * width, 0, width, pageRegion_.height()});
        scrollView_->addSubview(page);
    }
}

int PageScrollView::getCurrentPage() const {
    // Truncating division: an offset of 800 with width 320 gives page 2, and a view resting on the
    // empty page after 4 pages reports 4.
    return static_cast<int>(scrollView_->contentOffset().x / pageRegion_.width());
}

void PageScrollView::setCurrentPage(int page) {
    scrollView_->setContentOffset({page * pageRegion_.width(), scrollView_->contentOffset().y}, true);
    pageControl_->setCurrentPage(page);
}

void PageScrollView::pageControlDidChange(View& sender) {
    // Only the pager's own indicator moves the scroll view, but the delegate is told in every
    // case.
    if (&sender == pageControl_) setCurrentPage(pageControl_->currentPage());
    notifyPageChange();
}

void PageScrollView::scrollViewDidEndDragging() {
    // With 4 pages of width 320 this is 3.5 × 320 = 1120, so the indicator hides once more than
    // half of the empty page shows.
    const double lastHalf = pageRegion_.width() * (static_cast<double>(pages_.size()) - 0.5);
    if (scrollView_->contentOffset().x >= lastHalf) pageControl_->setVisible(false);
}

void PageScrollView::scrollViewDidEndDecelerating() {
    pageControl_->setCurrentPage(getCurrentPage());
    notifyPageChange();
}

void PageScrollView::notifyPageChange() {
    // The delegate is held so that it can vanish; with none left, nothing is reported.
    if (auto delegate = delegate_.lock()) delegate->pageScrollViewDidChangeCurrentPage(*this, getCurrentPage());
}
