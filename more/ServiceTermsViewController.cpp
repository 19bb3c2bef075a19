/*
 * Shows the bundled service-terms text in a read-only scrolling text view. make fixes, before the
 * view loads, whether the page draws its own 44-point bar with a title and back button or sets its
 * title for a hosting navigation bar. viewDidLoad reads that choice once, so changing it after
 * loading has no effect.
 */
#include "more/ServiceTermsViewController.h"

#include "more/MoreTexts.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"

using namespace platform::ui;

std::shared_ptr<ServiceTermsViewController> ServiceTermsViewController::make(bool customNavigation) {
    auto terms = std::make_shared<ServiceTermsViewController>();
    terms->setIsNeedCustomNavigation(customNavigation);
    return terms;
}

void ServiceTermsViewController::viewDidLoad() {
    constexpr double kOwnBarHeight = 44;
    double top = 0;
    if (isNeedCustomNavigation_) {
        auto* bar = view()->makeSubview<ImageView>(Rect{0, 0, 320, kOwnBarHeight}, Image::named("navigation_bg.png"));
        bar->setUserInteractionEnabled(true);
        auto* title = bar->makeSubview<Label>(Rect{0, 5, 320, 30}, "服务条款");
        title->setTextColor(Color::whiteColor());
        title->setFont(Font::boldSystemFontOfSize(19));
        title->setTextAlignment(TextAlignment::Center);
        title->setBackgroundColor(Color::clearColor());
        auto* backButton = bar->makeSubview<Button>(Rect{5, 5, 50, 30});
        backButton->setTitle("返回");
        backButton->setTitleFont(Font::systemFontOfSize(14));
        backButton->setBackgroundImage(Image::named("backNormalImage.png"));
        backButton->setBackgroundImage(Image::named("bigHighledImage.png"), StateHighlighted);
        backButton->setObjectName("terms.back");
        // The tap closure holds only a weak reference, so the button does not keep the controller
        // alive; once the controller is gone, a tap does nothing.
        std::weak_ptr<ViewController> weak = weak_from_this();
        backButton->addTarget(TouchUpInside, [weak](Control&) {
            if (auto self = std::static_pointer_cast<ServiceTermsViewController>(weak.lock())) self->back();
        });
        top = kOwnBarHeight;
    } else {
        setTitle("服务条款");
    }
    // The text starts below the page's own bar when one is drawn (top 44), and is 504 tall on tall
    // screens, 416 otherwise.
    textView_ = view()->makeSubview<TextView>(Rect{0, top, 320, Screen::main().isTall() ? 504.0 : 416.0});
    textView_->setText(more_texts::bundleText("serviceTerms"));
    textView_->setEditable(false);
    textView_->setScrollEnabled(true);
    textView_->setObjectName("terms.text");
}

void ServiceTermsViewController::back() {
    // Without a hosting navigation controller the back button does nothing.
    if (NavigationController* navigation = navigationController()) navigation->popViewController(true);
}
