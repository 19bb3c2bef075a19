/*
 * Builds a welcome guide of kPageCount full-width image pages in a paging scroll view. When the
 * scroll view reports a page index at or past the page count, the controller ends the guide once:
 * on a later run-loop turn it hides and deletes the hosting window and then calls dismissed_.
 */
#include "app/PageControlViewController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

#include <QPointer>

using namespace platform::ui;

namespace {

std::string pageImageName(int page) {
    const std::string base = "slidingscreen0" + std::to_string(page);
    // Page 3 gives "slidingscreen03.png", or "slidingscreen03-os5.png" on a tall screen.
    return base + (Screen::main().isTall() ? "-os5.png" : ".png");
}

}  // namespace

void PageControlViewController::loadView() {
    // 548 on tall screens and 460 otherwise, matching the height of the scroll view set below.
    const double pageHeight = Screen::main().isTall() ? 548 : 460;
    std::vector<View*> pageViews;
    pages_.clear();
    for (int i = 1; i <= kPageCount; ++i) {
        auto* page = new ImageView(Rect{0, 0, 320, pageHeight}, Image::named(pageImageName(i)));
        page->setObjectName(QString::fromStdString("guide.page" + std::to_string(i)));
        pages_.push_back(page);
        pageViews.push_back(page);
    }
    scrollView_ = new PageScrollView(Rect{0, 0, 320, pageHeight});
    scrollView_->setObjectName(QStringLiteral("guide"));
    setView(scrollView_);
    scrollView_->setPages(std::move(pageViews));
    scrollView_->setDelegate(std::static_pointer_cast<PageScrollViewDelegate>(
        std::static_pointer_cast<PageControlViewController>(shared_from_this())));
}

void PageControlViewController::pageScrollViewDidChangeCurrentPage(PageScrollView& pageScrollView, int currentPage) {
    // ending_ lets the teardown run once even if more callbacks arrive. An index below the page
    // count means the user is still inside the guide.
    if (ending_ || currentPage < static_cast<int>(pageScrollView.getPages().size())) return;
    ending_ = true;
    // The window (the view's superview) holds this controller: both go on the run loop, after
    // the scroll view's callback has returned.
    QPointer<Window> window = dynamic_cast<Window*>(view()->superview());
    std::function<void()> dismissed = dismissed_;
    // The QPointer turns null if the window is destroyed before the post runs. The copied callback
    // keeps the lambda from touching this controller after the deletion.
    platform::RunLoop::main().post([window, dismissed] {
        if (window) {
            window->setVisible(false);
            window->deleteLater();
        }
        if (dismissed) dismissed();
    });
}
