#pragma once
// The first-run guide: four full-screen pictures paged horizontally with an indicator.
// Settling on the empty page after the last ends the guide: its window and this controller
// are released on the run loop (never inside the scroll callback that ended it), and the
// dismiss handler hears of it.
#include "app/PageScrollView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <vector>

namespace platform::ui {
class ImageView;
}

class PageControlViewController : public platform::ui::ViewController, public PageScrollViewDelegate {
public:
    static constexpr int kPageCount = 4;

    void loadView() override;
    void pageScrollViewDidChangeCurrentPage(PageScrollView& pageScrollView, int currentPage) override;

    // Called on the run loop once the guide's window has been released.
    void setDismissHandler(std::function<void()> handler) { dismissed_ = std::move(handler); }

    PageScrollView* scrollView() const { return scrollView_; }
    const std::vector<platform::ui::ImageView*>& pages() const { return pages_; }

private:
    std::vector<platform::ui::ImageView*> pages_;
    PageScrollView* scrollView_ = nullptr;
    std::function<void()> dismissed_;
    bool ending_ = false;
};
