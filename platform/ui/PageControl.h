#pragma once
// The row of dots under a paged view: one dot per page, the current page's white, the others
// grey. A tap on the right half of the control moves one page on, on the left half one page
// back, and sends ValueChanged, so the paged view can follow; at either end a tap does nothing.
#include "platform/ui/Control.h"

namespace platform::ui {

class PageControl : public Control {
public:
    explicit PageControl(const Rect& frame = {});

    int numberOfPages() const { return pages_; }
    // A negative count is taken as none; the current page moves back inside the new count.
    void setNumberOfPages(int pages);
    int currentPage() const { return current_; }
    // Kept within the pages there are; sends nothing (only a tap does).
    void setCurrentPage(int page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool hides);

    Color pageIndicatorTintColor() const { return dotColor_; }
    void setPageIndicatorTintColor(const Color& color);
    Color currentPageIndicatorTintColor() const { return currentDotColor_; }
    void setCurrentPageIndicatorTintColor(const Color& color);

    // The room the dots of `pages` pages take (the height a person's finger needs).
    static Size sizeForNumberOfPages(int pages);
    Size sizeThatFits(Size) const override { return sizeForNumberOfPages(pages_); }
    std::string describe() const override;

protected:
    void drawContent(QPainter& painter) override;
    void touchesEnded(Point point) override;
    void tappedInside() override;

private:
    int pages_ = 0;
    int current_ = 0;
    bool hidesForSinglePage_ = false;
    Color dotColor_ = Color::white(0.5);
    Color currentDotColor_ = Color::whiteColor();
    Point liftedAt_;
};

}  // namespace platform::ui
