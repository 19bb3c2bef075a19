#pragma once
// The service terms from the bundle's "serviceTerms" text. Pushed from the about page under
// the navigation bar's title, and from the registration screen, whose window shows no
// navigation bar: that one sets IsNeedCustomNavigation before the view loads and the page
// draws its own bar with a "返回" button.
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <memory>

class ServiceTermsViewController : public platform::ui::ViewController {
public:
    ServiceTermsViewController() = default;
    // The page as its openers make it; the registration screen asks for the own bar.
    static std::shared_ptr<ServiceTermsViewController> make(bool customNavigation);

    bool IsNeedCustomNavigation() const { return isNeedCustomNavigation_; }
    void setIsNeedCustomNavigation(bool need) { isNeedCustomNavigation_ = need; }
    platform::ui::TextView* textView() const { return textView_; }

    // Pops the screen (the own bar's back button).
    void back();

protected:
    void viewDidLoad() override;

private:
    bool isNeedCustomNavigation_ = false;
    platform::ui::TextView* textView_ = nullptr;
};
